// The Wipe run on real files: the question, the passes as the file sees them,
// directories, links, and what every failure leaves behind.

#include "tests/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#ifndef _WIN32
#include <fcntl.h>
#include <stdio.h>
#endif

#include "crypto/ChunkBuffer.h"
#include "operations/RunOperation.h"

using namespace umorvek;
using namespace umorvek::test;
namespace fs = std::filesystem;

namespace {

using V = std::vector<std::string>;

const std::string Temp = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.aaaaaaa";

// What the cipher step leaves in a file of Size bytes: the ones step's 0xFF
// bytes encrypted like a file under the SHA-1 of the text as the key.
std::string ReferenceCipherStep(const std::string& KeyText, std::size_t Size)
{
    const auto Key = OracleSha1(KeyText);
    return ReferenceEncrypt(std::string(Key.begin(), Key.end()), std::string(Size, '\xFF'));
}

// The trace as short words: "<fill>@<position>+<size>", "flush", "close".
V Steps(const std::vector<TFaultyFileSystem::TEvent>& Trace)
{
    V Words;
    for (const auto& Event : Trace) {
        if (Event.Op == TFileOp::Write)
            Words.push_back(std::string(1, Event.Fill) + "@" + std::to_string(Event.Position) + "+" +
                            std::to_string(Event.Size));
        else
            Words.push_back(Event.Op == TFileOp::Flush ? "flush" : Event.Op == TFileOp::Close ? "close" : "?");
    }
    return Words;
}

// One pass over a file of Size bytes: three steps from the start in pieces of
// StreamChunkSize, the short (possibly empty) last piece written too, each
// step flushed.
V ExpectedPass(std::size_t Size)
{
    V Words;
    for (const char Fill : {'0', 'F', 'x'}) {
        for (std::size_t At = 0;; At += StreamChunkSize) {
            const std::size_t Piece = std::min<std::size_t>(StreamChunkSize, Size - At);
            Words.push_back(std::string(1, Piece == 0 ? '-' : Fill) + "@" + std::to_string(At) + "+" +
                            std::to_string(Piece));
            if (Piece < StreamChunkSize)
                break;
        }
        Words.push_back("flush");
    }
    Words.push_back("close");
    return Words;
}

class WipeTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // These look at the wiped files' own calls; the note that names a
        // file while it stands under the temporary name has tests of its own.
        State.JournalFolder.clear();
        State.PassCount = 1;
        State.ConfirmWipe = [this](const std::string& Title, const std::string& Text) {
            Questions.push_back({Title, Text});
            return Answer;
        };
        State.AlertBeep = [this] { ++Beeps; };
        State.Clock = [this] { return Now; };
    }
    void Wipe(const V& Entries)
    {
        State.FileList = Entries;
        RunOperation(State, opWipe);
    }
    void MakeDir(const std::string& Name) { fs::create_directories(Dir / Name); }
    bool Exists(const std::string& Name) const { return fs::exists(fs::symlink_status(Dir / Name)); }
    std::vector<std::string> ListingOf(const std::string& Name) const
    {
        V Names;
        for (const auto& Entry : fs::directory_iterator(Dir / Name))
            Names.push_back(Entry.path().filename().string());
        std::sort(Names.begin(), Names.end());
        return Names;
    }
    bool CurrentIs(const std::string& Name) const
    {
        return fs::equivalent(fs::current_path(), Name.empty() ? Dir : Dir / NativePath(Name));
    }

    bool Answer = true;
    std::vector<std::pair<std::string, std::string>> Questions;
    int Beeps = 0;
    std::tm Now = FixedNow();
};

} // namespace

TEST_F(WipeTest, AnswerNoTouchesNothing)
{
    Write("a", "alpha");
    Write("b", "beta");
    MakeDir("d");
    Write("d/c", "gamma");
    const fs::path Before = fs::current_path();
    Answer = false;
    Wipe({PathOf("a"), PathOf("d"), PathOf("*")});
    EXPECT_EQ(LogLines, V{"Wipe aborted..."});
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0].first, "Confirm");
    EXPECT_EQ(Questions[0].second, "Are you sure you want to wipe all these files?\r"
                                   "Note: Once a file is deleted there is no way\r"
                                   "to recover it.");
    EXPECT_EQ(Listing(), (V{"a", "b", "d"}));
    EXPECT_EQ(Read("a"), "alpha");
    EXPECT_EQ(Read("b"), "beta");
    EXPECT_EQ(Read("d/c"), "gamma");
    EXPECT_EQ(fs::current_path(), Before);
}

TEST_F(WipeTest, EmptyListAsksNothingAndLogsNothing)
{
    Wipe({});
    EXPECT_TRUE(Questions.empty());
    EXPECT_TRUE(LogLines.empty());
}

TEST_F(WipeTest, PassCountsFromNoneToSeveral)
{
    for (const int32_t Passes : {-5, 0, 1, 3}) {
        SCOPED_TRACE("passes " + std::to_string(Passes));
        const std::string Name = "p" + std::to_string(Passes);
        Write(Name, RandomBytes(100, 4));
        TFaultyFileSystem Faulty;
        State.FileSystem = &Faulty;
        State.PassCount = Passes;
        LogLines.clear();
        Questions.clear();
        Wipe({PathOf(Name)});
        EXPECT_EQ(LogLines, (V{"Wiping with " + std::to_string(Passes) + " passes", Name, "File(s) wiped"}));
        EXPECT_EQ(Questions.size(), 1u);
        EXPECT_TRUE(Listing().empty());
        const auto Closes = std::count_if(Faulty.Trace.begin(), Faulty.Trace.end(),
                                          [](const auto& Event) { return Event.Op == TFileOp::Close; });
        EXPECT_EQ(Closes, std::max(Passes, 0));
        if (Passes <= 0) {
            EXPECT_TRUE(Faulty.Trace.empty()) << "nothing may be overwritten";
        }
    }
    EXPECT_EQ(Beeps, 0);
}

TEST_F(WipeTest, EachPassWritesZerosOnesThenCipherOverTheWholeFile)
{
    const struct {
        std::size_t Size;
        int32_t Passes;
    } Cases[] = {{StreamChunkSize * 2 + 10, 2}, {10, 1}, {StreamChunkSize, 1}, {StreamChunkSize * 2, 2}, {0, 2}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Size) + " bytes, " + std::to_string(C.Passes) + " passes");
        Write("f", RandomBytes(C.Size, 5));
        TFaultyFileSystem Faulty;
        State.FileSystem = &Faulty;
        State.PassCount = C.Passes;
        LogLines.clear();
        Wipe({PathOf("f")});
        V Expected;
        for (int32_t Pass = 0; Pass < C.Passes; ++Pass) {
            const V One = ExpectedPass(C.Size);
            Expected.insert(Expected.end(), One.begin(), One.end());
        }
        EXPECT_EQ(Steps(Faulty.Trace), Expected);
        EXPECT_EQ(LogLines, (V{"Wiping with " + std::to_string(C.Passes) + " passes", "f", "File(s) wiped"}));
        EXPECT_TRUE(Listing().empty());
    }
}

TEST_F(WipeTest, CipherStepIsKeyedByTheNameAndTheClockOfItsPass)
{
    // The clock moves on a second at every reading, so each pass has a key of its own.
    int Readings = 0;
    State.Clock = [&] {
        std::tm T = Now;
        T.tm_sec += Readings++;
        return T;
    };
    const std::string Name = ByteName("k e y \xE9");
    const struct {
        int32_t Passes;
        int FailingOpen;
        std::string TimeOfLastPass;
    } Cases[] = {
        {2, 2, "12/15/26 5:04:44 pm"},
        {3, 3, "12/15/26 5:04:45 pm"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE("the open of pass " + std::to_string(C.FailingOpen) + " fails");
        const std::string Folder = "c" + std::to_string(C.Passes) + "/";
        MakeDir(Folder);
        const std::string Original = RandomBytes(8192 + 37, 6);
        Write(Folder + Name, Original);
        TFaultyFileSystem Faulty;
        State.FileSystem = &Faulty;
        Faulty.FailOn(TFileOp::Open, C.FailingOpen);
        State.PassCount = C.Passes;
        Readings = 0;
        LogLines.clear();
        Wipe({PathOf(Folder + Name)});
        EXPECT_EQ(LogLines, (V{"Wiping with " + std::to_string(C.Passes) + " passes", Name,
                               "morvek: can't get file to wipe: " + Name,
                               "Errors where reported while wiping :: " + Name, "File might be corrupted.",
                               "File(s) wiped"}));
        EXPECT_EQ(ListingOf(Folder), V{Temp});
        const std::string Left = Read(Folder + Temp);
        const std::string Expected = ReferenceCipherStep(Name + C.TimeOfLastPass, Original.size());
        ASSERT_EQ(Left.size(), Expected.size());
        const auto Differ = std::mismatch(Left.begin(), Left.end(), Expected.begin());
        EXPECT_TRUE(Differ.first == Left.end()) << "first difference at byte " << (Differ.first - Left.begin());
        EXPECT_NE(Left, Original);
    }
}

TEST_F(WipeTest, UnopenableFileKeepsTheTemporaryNameAndTheRunGoesOn)
{
    const std::string B = RandomBytes(300, 7);
    Write("a", "ay");
    Write("b", B);
    Write("c", "sea");
    Write("next", "next");
    TFaultyFileSystem Faulty;
    State.FileSystem = &Faulty;
    // a takes the first two opens; b cannot be opened for its first pass.
    Faulty.FailOn(TFileOp::Open, 3);
    State.PassCount = 2;
    Wipe({PathOf("?"), PathOf("next")});
    EXPECT_EQ(LogLines, (V{"Wiping with 2 passes", "a", "b", "morvek: can't get file to wipe: b",
                           "Errors where reported while wiping :: b", "File might be corrupted.", "c", "next",
                           "File(s) wiped"}));
    EXPECT_EQ(Beeps, 1);
    // c and next find the temporary name taken and are wiped under their own.
    EXPECT_EQ(Listing(), V{Temp});
    EXPECT_EQ(Read(Temp), B);
}

TEST_F(WipeTest, LargestPassCountIsLoggedWithoutOverflow)
{
    Write("f", "content");
    TFaultyFileSystem Faulty;
    State.FileSystem = &Faulty;
    Faulty.FailOn(TFileOp::Open, 1);
    State.PassCount = INT32_MAX;
    Wipe({PathOf("f")});
    EXPECT_EQ(LogLines, (V{"Wiping with 2147483647 passes", "f", "morvek: can't get file to wipe: f",
                           "Errors where reported while wiping :: f", "File might be corrupted.", "File(s) wiped"}));
    EXPECT_EQ(Read(Temp), "content");
}

TEST_F(WipeTest, ReadOnlyFilesAreWiped)
{
    Write("plain", "p");
    Write("ro", RandomBytes(20000, 8));
    MakeReadOnly(Dir / "ro");
    State.PassCount = 2;
    Wipe({PathOf("*")});
    EXPECT_EQ(LogLines, (V{"Wiping with 2 passes", "plain", "ro", "File(s) wiped"}));
    EXPECT_TRUE(Listing().empty());
}

TEST_F(WipeTest, NamesAreLoggedBareAndShareTheTemporaryNameInTurn)
{
    Write("with space", "1");
    Write(ByteName("caf\xE9"), "2");
    Write("Z", "3");
    Wipe({PathOf("*")});
    EXPECT_EQ(LogLines, (V{"Wiping with 1 passes", ByteName("caf\xE9"), "with space", "Z", "File(s) wiped"}));
    EXPECT_TRUE(Listing().empty());
}

TEST_F(WipeTest, FileWithTheTemporaryNameIsLeftAlone)
{
    Write(Temp, "not mine");
    Write("f", RandomBytes(50, 9));
    State.PassCount = 2;
    Wipe({PathOf("f")});
    EXPECT_EQ(LogLines, (V{"Wiping with 2 passes", "f", "File(s) wiped"}));
    EXPECT_EQ(Listing(), V{Temp});
    EXPECT_EQ(Read(Temp), "not mine");
}

TEST_F(WipeTest, ListedDirectoryIsWipedAndRemovedAndEndsTheRun)
{
    Write("A", "a");
    MakeDir("B");
    Write("B/b1", RandomBytes(9000, 10));
    Write("B/b2", "read-only");
    MakeReadOnly(Dir / "B/b2");
    Write("C", "untouched");
    Wipe({PathOf("A"), PathOf("B"), PathOf("C")});
    EXPECT_EQ(LogLines, (V{"Wiping with 1 passes", "A", "b1", "b2", "Directory wiped: " + PathOf("B")}));
    EXPECT_EQ(Listing(), V{"C"});
    EXPECT_EQ(Read("C"), "untouched");
    EXPECT_TRUE(CurrentIs(""));
}

TEST_F(WipeTest, UnopenableFileInsideADirectory)
{
    // Through "." the directory stays; by its path its removal fails, since
    // the unopenable file is still in it under the temporary name.
    const struct {
        bool ByDot;
        V TailLines;
    } Cases[] = {
        {true, {"Directory wiped: ."}},
        {false, {}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.ByDot ? "entry ." : "entry by path");
        const std::string Folder = C.ByDot ? "dot" : "path";
        MakeDir(Folder);
        Write(Folder + "/b1", "first");
        Write(Folder + "/b2", "second");
        Write(Folder + "/b3", "third");
        TFaultyFileSystem Faulty;
        State.FileSystem = &Faulty;
        Faulty.FailOn(TFileOp::Open, 2);
        LogLines.clear();
        Beeps = 0;
        if (C.ByDot) {
            fs::current_path(Dir / Folder);
            Wipe({"."});
        } else {
            EXPECT_THROW(Wipe({PathOf(Folder)}), platform::TIoError);
        }
        V Expected{"Wiping with 1 passes", "b1", "b2", "morvek: can't get file to wipe: b2",
                   "Errors where reported while wiping: b2", "File might be corrupted.", "b3"};
        Expected.insert(Expected.end(), C.TailLines.begin(), C.TailLines.end());
        EXPECT_EQ(LogLines, Expected);
        EXPECT_EQ(Beeps, 1);
        EXPECT_EQ(ListingOf(Folder), V{Temp});
        EXPECT_EQ(Read(Folder + "/" + Temp), "second");
        EXPECT_TRUE(CurrentIs(C.ByDot ? Folder : ""));
    }
}

TEST_F(WipeTest, DotWipesTheCurrentDirectoryAndKeepsIt)
{
    MakeDir("here");
    Write("here/x", "x");
    Write("here/y", RandomBytes(8192, 11));
    const std::string Hidden = WriteHidden("here/hidden", "h");
    Write("after", "after");
    fs::current_path(Dir / "here");
    Wipe({".", PathOf("after")});
    EXPECT_EQ(LogLines, (V{"Wiping with 1 passes", "x", "y", "Directory wiped: ."}));
    EXPECT_EQ(ListingOf("here"), V{fs::path(Hidden).filename().string()});
    EXPECT_EQ(Read("after"), "after");
    EXPECT_TRUE(CurrentIs("here"));

    // The next run removes directories again.
    MakeDir("next");
    Write("next/n", "n");
    LogLines.clear();
    Wipe({PathOf("next")});
    EXPECT_EQ(LogLines, (V{"Wiping with 1 passes", "n", "Directory wiped: " + PathOf("next")}));
    EXPECT_FALSE(Exists("next"));
}

TEST_F(WipeTest, DirectoryWithNothingToWipeStays)
{
    MakeDir("empty");
    MakeDir("hiddenonly");
    const std::string Hidden = WriteHidden("hiddenonly/h", "h");
    MakeDir("subonly/sub");
    Write("after", "after");
    for (const std::string Name : {"empty", "hiddenonly", "subonly"}) {
        SCOPED_TRACE(Name);
        LogLines.clear();
        Wipe({PathOf(Name), PathOf("after")});
        EXPECT_EQ(LogLines, (V{"Wiping with 1 passes", "morvek: file not found: " + PathOf(Name) + "\\*.*"}));
        EXPECT_TRUE(fs::is_directory(Dir / Name));
        EXPECT_TRUE(CurrentIs(Name));
    }
    EXPECT_EQ(Read("after"), "after");
    EXPECT_EQ(Read(Hidden), "h");
}

TEST_F(WipeTest, DirectoryThatStillHoldsSomethingIsNotRemoved)
{
    MakeDir("outside");
    Write("outside/o", "outside");
    struct TCase {
        std::string Folder, Leftover, Reason;
    };
    MakeDir("hidden");
    const std::string Hidden = WriteHidden("hidden/h", "h");
    MakeDir("sub/inner");
    Write("sub/inner/i", "i");
    std::vector<TCase> Cases = {
        {"hidden", fs::path(Hidden).filename().string(), "a hidden file"},
        {"sub", "inner", "a subfolder"},
    };
    if constexpr (LinksAreTested) {
        MakeDir("dirlink");
        fs::create_directory_symlink(Dir / "outside", Dir / "dirlink/link");
        Cases.push_back({"dirlink", "link", "an entry it does not wipe"});
    }
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Folder);
        Write(C.Folder + "/f", "f");
        LogLines.clear();
        // The system's error, then the folder and why it stays.
        try {
            Wipe({PathOf(C.Folder)});
            ADD_FAILURE() << "the folder was removed";
        } catch (const platform::TIoError& Error) {
            EXPECT_EQ(std::string(Error.what()),
                      platform::TIoError::FromSystemCode(Error.Code()).what() + std::string(": the folder ") +
                          PathOf(C.Folder) + " still holds " + C.Reason + " (" + C.Leftover + "), so it was not removed");
        }
        EXPECT_EQ(LogLines, (V{"Wiping with 1 passes", "f"}));
        EXPECT_EQ(ListingOf(C.Folder), V{C.Leftover});
        EXPECT_TRUE(CurrentIs(""));
    }
    EXPECT_EQ(Read(Hidden), "h");
    EXPECT_EQ(Read("sub/inner/i"), "i");
    EXPECT_EQ(Read("outside/o"), "outside");
}

TEST_F(WipeTest, EntriesThatNameNoFileStopTheRun)
{
    MakeDir("rodir");
    Write("rodir/inside", "1");
    const bool ReadOnlyDir = MakeReadOnly(Dir / "rodir");
    const std::string HiddenDir = HiddenName("hiddendir");
    MakeDir(HiddenDir);
    Write(HiddenDir + "/inside", "2");
    Hide(Dir / HiddenDir);
    MakeDir("real");
    Write("real/inside", "3");
    const std::string Hidden = WriteHidden("hidden", "4");
    Write("after", "after");
    struct TCase {
        std::string Entry, Line;
    };
    std::vector<TCase> Cases = {
        {PathOf(HiddenDir), "morvek: file not found: " + PathOf(HiddenDir)},
        {PathOf(Hidden), "morvek: file not found: " + PathOf(Hidden)},
        {PathOf("missing"), "morvek: file not found: " + PathOf("missing")},
        {PathOf("nowhere/f"), "morvek: can't find directory: " + PathOf("nowhere/")},
    };
    if (ReadOnlyDir)
        Cases.push_back({PathOf("rodir"), "morvek: file not found: " + PathOf("rodir")});
    if constexpr (LinksAreTested) {
        fs::create_directory_symlink(Dir / "real", Dir / "dirlink");
        Cases.push_back({PathOf("dirlink"), "morvek: file not found: " + PathOf("dirlink")});
    }
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Entry);
        Write("first", "first");
        LogLines.clear();
        Wipe({PathOf("first"), C.Entry, PathOf("after")});
        EXPECT_EQ(LogLines, (V{"Wiping with 1 passes", "first", C.Line}));
        EXPECT_FALSE(Exists("first"));
    }
    EXPECT_EQ(Read("rodir/inside"), "1");
    EXPECT_EQ(Read(HiddenDir + "/inside"), "2");
    EXPECT_EQ(Read("real/inside"), "3");
    EXPECT_EQ(Read(Hidden), "4");
    EXPECT_EQ(Read("after"), "after");
}

TEST_F(WipeTest, TrailingSlashOnADirectoryEntry)
{
    // The slash would make the path resolve through a link; the link is
    // still what was listed, and the directory it points to was not. As the
    // folder part of the entry, the link is not entered either.
    MakeDir("B");
    Write("B/b", "b");
    MakeDir("real");
    Write("real/inside", "kept");
    struct TCase {
        std::string Entry;
        V Lines;
    };
    std::vector<TCase> Cases = {
        {PathOf("B") + "/", {"Wiping with 1 passes", "b", "Directory wiped: " + PathOf("B") + "/"}},
    };
    if constexpr (LinksAreTested) {
        fs::create_directory_symlink(Dir / "real", Dir / "dirlink");
        Cases.push_back(
            {PathOf("dirlink") + "/", {"Wiping with 1 passes", "morvek: can't find directory: " + PathOf("dirlink") + "/"}});
    }
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Entry);
        LogLines.clear();
        EXPECT_NO_THROW(Wipe({C.Entry}));
        EXPECT_EQ(LogLines, C.Lines);
    }
    EXPECT_FALSE(Exists("B"));
    if constexpr (LinksAreTested) {
        EXPECT_TRUE(Exists("dirlink"));
    }
    EXPECT_EQ(ListingOf("real"), V{"inside"});
}

TEST_F(WipeTest, UnexpectedFailuresInAFileEscape)
{
    // A 10-byte file and two passes: three writes, three flushes and one close a pass.
    const struct {
        TFileOp Op;
        int Nth;
        int Code;
        const char* What;
    } Cases[] = {
        {TFileOp::Write, 4, platform::ioDiskFull, "first write of the second pass"},
        {TFileOp::Read, 1, platform::ioReadBeyondEnd, "first read"},
        {TFileOp::Seek, 2, platform::ioAccessDenied, "a seek back"},
        {TFileOp::Position, 1, platform::ioAccessDenied, "noting a position"},
        {TFileOp::Flush, 3, platform::ioDiskFull, "flush after the cipher step"},
        {TFileOp::Close, 2, platform::ioAccessDenied, "close of the second pass"},
        {TFileOp::Delete, 1, platform::ioAccessDenied, "delete"},
    };
    int Index = 0;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        const std::string Folder = "case" + std::to_string(Index++);
        MakeDir(Folder);
        const std::string Original = RandomBytes(10, 12);
        Write(Folder + "/f", Original);
        Write(Folder + "/g", "next");
        TFaultyFileSystem Faulty;
        State.FileSystem = &Faulty;
        Faulty.FailOn(C.Op, C.Nth, C.Code);
        State.PassCount = 2;
        LogLines.clear();
        try {
            Wipe({PathOf(Folder + "/f"), PathOf(Folder + "/g")});
            ADD_FAILURE() << "the failure must escape the run";
        } catch (const platform::TIoError& Error) {
            EXPECT_EQ(Error.Code(), C.Code);
        }
        EXPECT_FALSE(State.WipeSucceeded) << "a file that was not deleted is not reported wiped";
        EXPECT_EQ(LogLines, (V{"Wiping with 2 passes", "f"}));
        EXPECT_EQ(ListingOf(Folder), (V{Temp, "g"}));
        EXPECT_EQ(Read(Folder + "/g"), "next");
        if (C.Op == TFileOp::Delete) {
            EXPECT_NE(Read(Folder + "/" + Temp), Original);
        }
    }
    EXPECT_EQ(Beeps, 0);
}

TEST_F(WipeTest, DirectoryChangeAndRemovalFailures)
{
    const struct {
        TFileOp Op;
        int Nth;
        bool Escapes;
        V Lines;
        V Left;
        const char* Cwd;
    } Cases[] = {
        {TFileOp::SetCurrentDirectory, 1, false, {"Wiping with 1 passes", "morvek: can't find directory: " + PathOf("B")},
         {"b1"}, ""},
        {TFileOp::SetCurrentDirectory, 2, true, {"Wiping with 1 passes", "b1"}, {}, "B"},
        {TFileOp::RemoveDirectory, 1, true, {"Wiping with 1 passes", "b1"}, {}, ""},
    };
    MakeDir("B");
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Op == TFileOp::RemoveDirectory ? "remove" : "change directory, call ") +
                     std::to_string(C.Nth));
        fs::current_path(Dir);
        Write("B/b1", "b1");
        TFaultyFileSystem Faulty;
        State.FileSystem = &Faulty;
        Faulty.FailOn(C.Op, C.Nth);
        LogLines.clear();
        if (C.Escapes)
            EXPECT_THROW(Wipe({PathOf("B")}), platform::TIoError);
        else
            Wipe({PathOf("B")});
        EXPECT_EQ(LogLines, C.Lines);
        EXPECT_EQ(ListingOf("B"), C.Left);
        EXPECT_TRUE(CurrentIs(C.Cwd));
    }
}

TEST_F(WipeTest, CurrentDirectoryAfterTheRun)
{
    const struct {
        V Files;
        V Entries;
        std::string Cwd;
    } Cases[] = {
        {{"one/f", "two/g"}, {PathOf("one/f"), PathOf("two/g")}, "two"},
        {{"one/f", "one/h"}, {PathOf("one/f"), "h"}, "one"},
        {{"one/f", "one/g"}, {PathOf("one/f"), PathOf("nowhere/x"), PathOf("one/g")}, "one"},
        {{"one/f", "D/d"}, {PathOf("one/f"), PathOf("D")}, ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Entries.back());
        for (const std::string& File : C.Files) {
            MakeDir(fs::path(File).parent_path().string());
            Write(File, "x");
        }
        Wipe(C.Entries);
        EXPECT_TRUE(CurrentIs(C.Cwd));
    }
    EXPECT_TRUE(Exists("one/g")) << "an entry after a missing folder is not reached";
}

TEST_F(WipeTest, AnotherFileSwappedOntoTheTemporaryNameIsNotOverwritten)
{
    Write("f", "listed");
    Write("victim", "precious");
    // Between the rename and the pass's open, another program puts a hard
    // link of its own file at the temporary name.
    TFaultyFileSystem Swapping;
    Swapping.BeforeCall = [&](TFileOp Op, int Call) {
        if (Op != TFileOp::Open || Call != 1)
            return;
        fs::rename(Dir / Temp, Dir / "stashed");
        fs::create_hard_link(Dir / "victim", Dir / Temp);
    };
    State.FileSystem = &Swapping;
    Wipe({PathOf("f")});
    EXPECT_EQ(LogLines, (V{"Wiping with 1 passes", "f", "morvek: can't get file to wipe: f",
                           "Errors where reported while wiping :: f", "File might be corrupted.", "File(s) wiped"}));
    EXPECT_EQ(Beeps, 1);
    EXPECT_TRUE(State.FailureLogged);
    EXPECT_EQ(Read("victim"), "precious");
    EXPECT_EQ(Read(Temp), "precious");
    EXPECT_EQ(Read("stashed"), "listed");
}

TEST_F(WipeTest, AnotherFileMovedOntoTheTemporaryNameBeforeTheRemovalIsKept)
{
    Write("f", "listed");
    Write("g", "next");
    Write("victim", "precious");
    // After the last pass, another program moves its own file over the
    // temporary name: the name no longer stands for the wiped file, so it is
    // not removed, and the run ends with the failure, not "File(s) wiped".
    TFaultyFileSystem Swapping;
    Swapping.BeforeCall = [&](TFileOp Op, int) {
        if (Op == TFileOp::Delete)
            fs::rename(Dir / "victim", Dir / Temp);
    };
    State.FileSystem = &Swapping;
    EXPECT_THROW(Wipe({PathOf("f"), PathOf("g")}), platform::TIoError);
    EXPECT_EQ(LogLines, (V{"Wiping with 1 passes", "f"}));
    EXPECT_FALSE(State.WipeSucceeded);
    EXPECT_EQ(Read(Temp), "precious");
    EXPECT_EQ(Read("g"), "next");
}

TEST_F(WipeTest, FileHeldByAnotherRunIsNotWiped)
{
    Write("held", "keep");
    Write("free", "x");
    auto Holder = platform::SystemFileSystem().OpenExisting(PathOf("held"), *platform::SystemFileSystem().IdOf(PathOf("held")));
    Wipe({PathOf("*")});
    EXPECT_EQ(LogLines, (V{"Wiping with 1 passes", "free", "held", "morvek: can't get file to wipe: held",
                           "Errors where reported while wiping :: held", "File might be corrupted.", "File(s) wiped"}));
    Holder.reset();
    // It keeps whichever name it had when it could not be opened.
    const std::string Kept = OtherProgramsReachHeldFiles ? Temp : "held";
    EXPECT_EQ(Read(Kept), "keep");
    EXPECT_EQ(Listing(), V{Kept});
}

#ifndef _WIN32
// POSIX alone: files whose mode cannot change, symbolic links, names that
// hold * and ? or differ only in case, and folders swapped atomically.

namespace {

// Makes a file immutable for as long as it lives, so that even root cannot
// change its mode; the folder can only be removed once it is undone.
class TImmutable {
public:
    explicit TImmutable(fs::path Path) : Path(std::move(Path)) { Set = Chattr("+i"); }
    ~TImmutable()
    {
        if (Set && !Chattr("-i"))
            ADD_FAILURE() << "cannot make " << Path << " mutable again";
    }
    TImmutable(const TImmutable&) = delete;
    TImmutable& operator=(const TImmutable&) = delete;
    bool Applied() const { return Set; }

private:
    bool Chattr(const char* Flag) const
    {
        return std::system(("chattr " + std::string(Flag) + " '" + Path.string() + "' 2>/dev/null").c_str()) == 0;
    }
    fs::path Path;
    bool Set = false;
};

} // namespace

TEST_F(WipeTest, FileWhoseModeCannotChangeStopsTheRun)
{
    MakeDir("d");
    Write("a", "a");
    Write("locked", "keep");
    Write("z", "zed");
    Write("d/b1", "b");
    Write("d/locked", "keep");
    Write("d/z", "zed");
    TImmutable Locked(Dir / "locked");
    TImmutable LockedInDir(Dir / "d/locked");
    if (!Locked.Applied() || !LockedInDir.Applied())
        GTEST_SKIP() << "chattr +i failed here (needs root and a file system with the immutable flag)";

    const struct {
        std::string Entry, Folder, FirstName;
    } Cases[] = {
        {PathOf("*"), "", "a"},
        {PathOf("d"), "d", "b1"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Entry);
        LogLines.clear();
        Wipe({C.Entry, PathOf("z")});
        EXPECT_EQ(LogLines, (V{"Wiping with 1 passes", C.FirstName,
                               "morvek: can't wipe locked, file might be in use.", "Wipe stopped."}));
        const std::string In = C.Folder.empty() ? "" : C.Folder + "/";
        EXPECT_FALSE(Exists(In + C.FirstName));
        EXPECT_EQ(Read(In + "locked"), "keep");
        EXPECT_EQ(Read(In + "z"), "zed");
        EXPECT_TRUE(CurrentIs(C.Folder));
    }
    EXPECT_TRUE(fs::is_directory(Dir / "d"));
}

TEST_F(WipeTest, LinksAreRemovedAndWhatTheyPointToIsKept)
{
    for (const bool ReadOnlyTarget : {false, true}) {
        SCOPED_TRACE(ReadOnlyTarget ? "read-only target" : "writable target");
        const std::string Case = ReadOnlyTarget ? "ro/" : "rw/";
        MakeDir(Case + "in");
        MakeDir(Case + "out");
        MakeDir(Case + "dir");
        Write(Case + "out/target", "precious");
        if (ReadOnlyTarget)
            MakeReadOnly(Dir / (Case + "out/target"));
        fs::create_symlink(Dir / (Case + "out/target"), Dir / (Case + "in/link"));
        fs::create_symlink(Dir / (Case + "out/missing"), Dir / (Case + "in/dangling"));
        fs::create_directory_symlink(Dir / (Case + "out"), Dir / (Case + "in/dirlink"));
        fs::create_symlink(Dir / (Case + "out/target"), Dir / (Case + "dir/link"));
        const auto ModeBefore = fs::status(Dir / (Case + "out/target")).permissions();
        TFaultyFileSystem Faulty;
        State.FileSystem = &Faulty;
        State.PassCount = 2;
        LogLines.clear();

        Wipe({PathOf(Case + "in/*")});
        EXPECT_EQ(LogLines, (V{"Wiping with 2 passes", "dangling", "link", "File(s) wiped"}));
        EXPECT_EQ(ListingOf(Case + "in"), V{"dirlink"});

        LogLines.clear();
        Wipe({PathOf(Case + "dir")});
        EXPECT_EQ(LogLines, (V{"Wiping with 2 passes", "link", "Directory wiped: " + PathOf(Case + "dir")}));
        EXPECT_FALSE(Exists(Case + "dir"));

        EXPECT_TRUE(Faulty.Trace.empty()) << "nothing may be written through a link";
        EXPECT_EQ(ListingOf(Case + "out"), V{"target"});
        EXPECT_EQ(Read(Case + "out/target"), "precious");
        EXPECT_EQ(fs::status(Dir / (Case + "out/target")).permissions(), ModeBefore);
    }
}

TEST_F(WipeTest, OnlyTheListedNameIsWipedWhateverItHolds)
{
    const V Names = {"*", "SECRET.TXT", "Secret.txt", "notes1.txt", "notes?.txt", "secret.txt"};
    const struct {
        const char* Entry;
        const char* Wiped;
    } Cases[] = {
        {"Secret.txt", "Secret.txt"}, // case twins beside it stay
        {"*", "*"},                   // a file named * is not a pattern
        {"notes?.txt", "notes?.txt"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Entry);
        for (const std::string& Name : Names)
            Write(Name, "x");
        LogLines.clear();
        Wipe({PathOf(C.Entry)});
        EXPECT_EQ(LogLines, (V{"Wiping with 1 passes", C.Wiped, "File(s) wiped"}));
        V Left = Names;
        Left.erase(std::find(Left.begin(), Left.end(), C.Wiped));
        EXPECT_EQ(Listing(), Left);
    }
}

// Another program keeps swapping the listed folder with a link to a folder
// that was never listed, while wipes of the folder and of its files run.
// Whatever each run manages, nothing outside is ever touched.
TEST_F(WipeTest, AListedFolderSwappedForALinkNeverLeadsOutside)
{
    MakeDir("outside");
    const V Kept = {"keep1", "keep2", "keep3"};
    for (const std::string& Name : Kept)
        Write("outside/" + Name, "precious");
    std::atomic<int> Round = 0;
    std::atomic<bool> Done = false;
    const auto Listed = [&](int R) { return PathOf("listed" + std::to_string(R)); };
    const auto Swap = [&](int R) { return PathOf("swap" + std::to_string(R)); };
    std::thread Swapper([&] {
        while (!Done) {
            const int R = Round;
            ::renameat2(AT_FDCWD, Listed(R).c_str(), AT_FDCWD, Swap(R).c_str(), RENAME_EXCHANGE);
        }
    });
    State.PassCount = 1;
    for (int R = 1; R <= 60; ++R) {
        fs::create_directory(Dir / ("listed" + std::to_string(R)));
        for (const std::string& Name : Kept)
            WriteFileBytes(Listed(R) + "/" + Name, "listed");
        fs::create_directory_symlink(Dir / "outside", Swap(R));
        Round = R;
        const std::string Entry = R % 2 == 0 ? Listed(R) : Listed(R) + "/*";
        try {
            Wipe({Entry});
        } catch (const platform::TIoError&) {
            // The folder may be swapped away just before its removal.
        }
    }
    Done = true;
    Swapper.join();
    EXPECT_EQ(ListingOf("outside"), Kept);
    for (const std::string& Name : Kept)
        EXPECT_EQ(Read("outside/" + Name), "precious");
}
#endif
