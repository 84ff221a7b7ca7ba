// Encryption and decryption in place: the file format, computed from an
// independent Twofish, and what every failure leaves behind.

#include "tests/TestSupport.h"

#include <chrono>
#include <cstring>

#include "journal/Journal.h"
#include "operations/Recovery.h"
#include "operations/RunOperation.h"
#include "tests/Fixtures.h"

using namespace umorvek;
using namespace umorvek::test;
namespace fs = std::filesystem;

namespace {

class CryptTest : public TempDirTest {
protected:
    void Run(TOperationKind Kind, const std::vector<std::string>& Entries, const std::string& Password)
    {
        State.FileList = Entries;
        State.ActivePassword = Password;
        RunOperation(State, Kind);
    }
};

using V = std::vector<std::string>;

// Around the ends of blocks, of 8192-byte chunks and of the 1 MiB regions the
// transform reads and writes at once.
constexpr std::size_t Region = static_cast<std::size_t>(JournalRegionSize);
const std::size_t FormatSizes[] = {0, 1, 5, 15, 16, 17, 20, 8191, 8192, 8193, 8195, 16384, Region - 1, Region, Region + 17};

} // namespace

TEST_F(CryptTest, FormatMatchesIndependentCipherAndDecryptionRestores)
{
    for (const std::size_t KeyLength : {1, 16, 17, 24, 25, 32}) {
        const std::string Password = RandomBytes(KeyLength, static_cast<uint32_t>(KeyLength));
        SCOPED_TRACE("password of " + std::to_string(KeyLength) + " bytes");
        std::map<std::string, std::string> Plain;
        V Entries, EncryptedLines, DecryptedLines;
        for (const std::size_t Size : FormatSizes) {
            const std::string Name = "f" + std::to_string(Size);
            Plain[Name] = RandomBytes(Size, static_cast<uint32_t>(Size * 31 + KeyLength));
            Entries.push_back(Write(Name, Plain[Name]));
            EncryptedLines.push_back("File encrypted... " + Name);
            DecryptedLines.push_back("File Decrypted... " + Name);
        }
        LogLines.clear();
        Run(opEncrypt, Entries, Password);
        EXPECT_EQ(LogLines, EncryptedLines);
        for (const auto& [Name, Bytes] : Plain)
            EXPECT_EQ(Hex(Read(Name)), Hex(ReferenceEncrypt(Password, Bytes))) << Name;

        LogLines.clear();
        Run(opDecrypt, Entries, Password);
        EXPECT_EQ(LogLines, DecryptedLines);
        for (const auto& [Name, Bytes] : Plain)
            EXPECT_EQ(Read(Name), Bytes) << Name;
    }
}

// One file, encrypted once on Linux under a key of each size: it decrypts
// to its plain text and encrypts back byte for byte on every system the
// tests run on.
TEST_F(CryptTest, SharedFixtureIsTheSameOnEverySystem)
{
    const std::string& Plain = Fixture("shared.plain");
    const std::pair<const char*, const char*> Cases[] = {
        {"shared fixture", "shared.encrypted-16"},
        {"shared fixture, 24 key", "shared.encrypted-24"},
        {"shared fixture for a 32-byte key", "shared.encrypted-32"},
    };
    for (const auto& [Password, Name] : Cases) {
        SCOPED_TRACE(Name);
        const std::string& Encrypted = Fixture(Name);
        EXPECT_EQ(Hex(ReferenceEncrypt(Password, Plain)), Hex(Encrypted));
        Write("f", Encrypted);
        LogLines.clear();
        Run(opDecrypt, {PathOf("f")}, Password);
        EXPECT_TRUE(Read("f") == Plain);
        Run(opEncrypt, {PathOf("f")}, Password);
        EXPECT_TRUE(Read("f") == Encrypted);
        EXPECT_EQ(LogLines, (V{"File Decrypted... f", "File encrypted... f"}));
    }
}

TEST_F(CryptTest, SameFirstBlockAndSameTailEncryptAlike)
{
    const std::string Head = RandomBytes(16, 7);
    Write("a", Head + "tail-A-xyz");
    Write("b", Head + "other-tail");
    Run(opEncrypt, {PathOf("a"), PathOf("b")}, "secret");
    const std::string A = Read("a"), B = Read("b");
    EXPECT_EQ(A.substr(0, 16), B.substr(0, 16));
    EXPECT_NE(A.substr(16), B.substr(16));
    // The tail does not depend on the blocks before it.
    Write("c", RandomBytes(32, 8) + "tail-A-xyz");
    Run(opEncrypt, {PathOf("c")}, "secret");
    EXPECT_EQ(Read("c").substr(32), A.substr(16));
}

TEST_F(CryptTest, TwiceEncryptedIsUndoneByTwoDecryptions)
{
    const std::string Original = RandomBytes(8195, 9);
    Write("f", Original);
    Run(opEncrypt, {PathOf("f"), PathOf("f")}, "pw");
    EXPECT_EQ(Read("f"), ReferenceEncrypt("pw", ReferenceEncrypt("pw", Original)));
    Run(opDecrypt, {PathOf("f")}, "pw");
    EXPECT_EQ(Read("f"), ReferenceEncrypt("pw", Original));
    Run(opDecrypt, {PathOf("f")}, "pw");
    EXPECT_EQ(Read("f"), Original);
}

TEST_F(CryptTest, WrongPasswordDecryptsWithoutComplaint)
{
    const std::string Original = RandomBytes(100, 10);
    Write("f", Original);
    Run(opEncrypt, {PathOf("f")}, "right");
    LogLines.clear();
    Run(opDecrypt, {PathOf("f")}, "wrong");
    EXPECT_EQ(LogLines, V{"File Decrypted... f"});
    EXPECT_NE(Read("f"), Original);
    EXPECT_EQ(fs::file_size(Dir / "f"), Original.size());
}

TEST_F(CryptTest, UnopenableFileStopsTheRun)
{
    const struct {
        TOperationKind Kind;
        std::string Line;
    } Cases[] = {
        {opEncrypt, "morvek: can't open file: locked"},
        {opDecrypt, "morvek: can't open file:  locked"},
    };
    for (const auto& C : Cases) {
        LogLines.clear();
        const std::string A = RandomBytes(40, 1), Locked = RandomBytes(40, 2), Z = RandomBytes(40, 3);
        Write("a", A);
        Write("locked", Locked);
        MakeReadOnly(Dir / "locked");
        Write("z", Z);
        Run(C.Kind, {PathOf("*")}, "pw");
        EXPECT_EQ(LogLines, (V{(C.Kind == opEncrypt ? "File encrypted... a" : "File Decrypted... a"), C.Line}));
        EXPECT_NE(Read("a"), A);
        EXPECT_EQ(Read("locked"), Locked);
        EXPECT_EQ(Read("z"), Z);
        MakeWritable(Dir / "locked");
        fs::remove(Dir / "locked");
    }
}

TEST_F(CryptTest, PasswordTooLongForAKey)
{
    const std::string Password(33, 'p');
    const std::string A = RandomBytes(50, 1), B = RandomBytes(50, 2);
    Write("a", A);
    Write("b", B);

    Run(opEncrypt, {PathOf("a"), PathOf("b")}, Password);
    EXPECT_EQ(LogLines, V{"Fatal Error #54: Disk entered Joda Master meditation coma... can't encrypt!"});

    LogLines.clear();
    try {
        Run(opDecrypt, {PathOf("a"), PathOf("b")}, Password);
        FAIL() << "the key-length failure must leave the run";
    } catch (const std::runtime_error& Error) {
        EXPECT_STREQ(Error.what(), "Key length must be between 1 and 32 bytes");
    }
    EXPECT_TRUE(LogLines.empty());
    EXPECT_EQ(Read("a"), A);
    EXPECT_EQ(Read("b"), B);
}

// A failure half way through a file puts the file back as it was and takes
// its journal away; later files are untouched. A failure after the whole
// file is transformed and durable leaves it transformed.
TEST_F(CryptTest, AFailureHalfWayPutsTheFileBack)
{
    const std::size_t Size = RecordsPerFlush * JournalRegionSize + 5;
    const std::string Plain = RandomBytes(Size, 11);
    const std::string Cipher = ReferenceEncrypt("pw", Plain);
    const std::string Later = RandomBytes(64, 12);
    const std::string NoJournal = "morvek: can't keep a journal for f in " + JournalDir.string();
    const std::string NotFlushed = "morvek: " + JournalsLeft(JournalDir.string());
    // The calls for f: the journal is created (create, two writes); then
    // the first group of regions is read (a read each), recorded (one
    // write, a flush) and written back (a write each); then the last region
    // the same way; the journal is marked finished and closed, and so is later's;
    // at the end (where the run settles its own journals) the disk is
    // flushed once and the journals removed.
    const struct {
        TFileOp Op;
        int Nth;
        bool WholeFileDone;
        const std::string* Line; // the run's own line rather than the operation's failure
    } Cases[] = {
        {TFileOp::Create, 1, false, &NoJournal},
        {TFileOp::Read, static_cast<int>(RecordsPerFlush) + 1, false, nullptr},
        {TFileOp::Flush, 2, false, nullptr},
        {TFileOp::Write, 6, false, nullptr},
        {TFileOp::FlushFileSystem, 1, true, &NotFlushed},
    };
    for (const auto& C : Cases) {
        // Where a file system cannot be flushed at once, each file is flushed
        // as it ends; where the system has a boot id, the flush is the next
        // start's (below).
        if (C.Op == TFileOp::FlushFileSystem &&
            (!platform::SystemFileSystem().CanFlushFileSystems() || !platform::SystemFileSystem().BootId().empty()))
            continue;
        for (const TOperationKind Kind : {opEncrypt, opDecrypt}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(C.Op)) + (Kind == opEncrypt ? " encrypt" : " decrypt"));
            const std::string& From = Kind == opEncrypt ? Plain : Cipher;
            const std::string& To = Kind == opEncrypt ? Cipher : Plain;
            fs::remove_all(JournalDir);
            Write("f", From);
            Write("later", Later);
            TFaultyFileSystem Faulty;
            Faulty.FailOn(C.Op, C.Nth, platform::ioDiskFull);
            State.FileSystem = &Faulty;
            // The calls counted are f's, then later's.
            State.Jobs = 1;
            LogLines.clear();
            if (C.Line != nullptr) {
                Run(Kind, {PathOf("f"), PathOf("later")}, "pw");
                const std::string Done = Kind == opEncrypt ? "File encrypted... " : "File Decrypted... ";
                EXPECT_EQ(LogLines, (C.WholeFileDone ? V{Done + "f", Done + "later", *C.Line} : V{*C.Line}));
            } else if (Kind == opEncrypt) {
                Run(Kind, {PathOf("f"), PathOf("later")}, "pw");
                EXPECT_EQ(LogLines, V{"Fatal Error #54: Disk entered Joda Master meditation coma... can't encrypt!"});
            } else {
                try {
                    Run(Kind, {PathOf("f"), PathOf("later")}, "pw");
                    ADD_FAILURE() << "the I/O failure must leave the run";
                } catch (const platform::TIoError& Error) {
                    EXPECT_STREQ(Error.what(), "Disk full");
                }
                EXPECT_TRUE(LogLines.empty());
            }
            EXPECT_EQ(Hex(Read("f")), Hex(C.WholeFileDone ? To : From));
            if (C.WholeFileDone) {
                // The journals stay, and the same command finds both files done.
                State.FileSystem = &platform::SystemFileSystem();
                EXPECT_FALSE(fs::is_empty(JournalDir));
                LogLines.clear();
                Run(Kind, {PathOf("f"), PathOf("later")}, "pw");
                const std::string Done = Kind == opEncrypt ? "File encrypted... " : "File Decrypted... ";
                EXPECT_EQ(LogLines, (V{Done + "f", Done + "later"}));
                EXPECT_EQ(Hex(Read("f")), Hex(To));
                Write("later", Later);
            }
            EXPECT_EQ(Read("later"), Later);
            EXPECT_TRUE(fs::is_empty(JournalDir));
        }
    }
}

// A run settles its own journals: its finished files' journals are marked
// with this boot, its disks flushed once at its end, and then they go; a
// removal that fails keeps them, which the run says, and a run on their
// files settles them by their marks. No other start removes them on their
// mark.
TEST_F(CryptTest, TheJournalsOfARunAreSettledByTheRunItself)
{
    platform::TFileSystem& System = platform::SystemFileSystem();
    const std::string Plain = RandomBytes(JournalRegionSize + 9, 21);
    const std::string Other = RandomBytes(5000, 22);
    Write("f", Plain);
    Write("g", Other);
    LogLines.clear();
    Run(opEncrypt, {PathOf("f"), PathOf("g")}, "pw");
    ASSERT_EQ(LogLines, (V{"File encrypted... f", "File encrypted... g"}));
    EXPECT_TRUE(fs::is_empty(JournalDir));

    // No journal can be removed.
    TFaultyFileSystem Failing;
    Failing.BeforeCall = [](TFileOp Op, int) {
        if (Op == TFileOp::Delete)
            throw platform::TIoError(platform::ioAccessDenied);
    };
    State.FileSystem = &Failing;
    LogLines.clear();
    Run(opDecrypt, {PathOf("f"), PathOf("g")}, "pw");
    State.FileSystem = &System;
    EXPECT_EQ(LogLines, (V{"File Decrypted... f", "File Decrypted... g", "morvek: " + JournalsLeft(JournalDir.string())}));
    // f is large and has a journal of its own; g went under a group journal.
    std::vector<fs::path> Journals(fs::directory_iterator(JournalDir), {});
    ASSERT_EQ(Journals.size(), 2u);
    fs::path OfG;
    for (const fs::path& Journal : Journals) {
        const std::string Bytes = ReadFileBytes(Journal);
        const auto* Data = reinterpret_cast<const uint8_t*>(Bytes.data());
        std::vector<TGroupFile> Files(1);
        std::string Why;
        const bool Group = IsGroupJournalFileName(Journal.filename().string());
        ASSERT_EQ(Group ? DecodeGroupJournal(Data, Bytes.size(), State.JournalKeyIterations, Files, Why)
                        : DecodeJournalHeader(Data, journal_format::HeaderSize, State.JournalKeyIterations,
                                              Files[0].Header, Why),
                  THeaderState::Whole);
        ASSERT_EQ(Files.size(), 1u);
        EXPECT_EQ(Files[0].Header.End, TJournalHeader::TEnd::Transformed);
        EXPECT_EQ(Files[0].Header.FinishedBoot, System.BootId());
        if (Group)
            OfG = Journal;
    }
    // g's journal finished in a boot that is over. Listing them settles
    // nothing (their marks say they ended, which no one can prove without
    // the password), and splits g's group into g's own journal.
    ASSERT_FALSE(OfG.empty());
    FinishedInBoot(OfG, "pw", State.JournalKeyIterations, "an earlier boot");
    const std::vector<TInterruptedTransform> Left =
        ListInterruptedTransforms(System, JournalDir.string(), State.JournalKeyIterations);
    ASSERT_EQ(Left.size(), 2u);
    EXPECT_EQ(Left[0].Header.FinishedBoot, System.BootId());
    EXPECT_EQ(Left[1].Header.Path, PathOf("g"));
    EXPECT_EQ(Left[1].Header.FinishedBoot, "an earlier boot");
    EXPECT_FALSE(IsGroupJournalFileName(fs::path(Left[1].Journal).filename().string()));

    // The next run on them settles them by their marks: as they are, they are done.
    LogLines.clear();
    Run(opDecrypt, {PathOf("f"), PathOf("g")}, "pw");
    EXPECT_EQ(LogLines, (V{"File Decrypted... f", "File Decrypted... g"}));
    EXPECT_EQ(Read("f"), Plain);
    EXPECT_EQ(Read("g"), Other);
    EXPECT_TRUE(fs::is_empty(JournalDir));
}

// Another program at work on the file while a run transforms it: noticed on
// POSIX, refused by Windows itself.
TEST_F(CryptTest, AFileHeldOrChangedByAnotherIsNeverReportedDone)
{
    // Two regions and a bit: the change comes between the reads of the first
    // and the second.
    const std::string Plain = RandomBytes(2 * JournalRegionSize + 7, 14);
    const std::string Unlisted = RandomBytes(2 * JournalRegionSize + 7, 15);
    const std::string FatalLine = "Fatal Error #54: Disk entered Joda Master meditation coma... can't encrypt!";
    const struct {
        const char* What;
        std::function<void()> Meanwhile;
        // What a decryption leaves with: a file cut short is read beyond its end.
        int Code;
    } Cases[] = {
        {"truncated", [&] { fs::resize_file(Dir / "f", JournalRegionSize + 8192); }, platform::ioReadBeyondEnd},
        {"extended", [&] { fs::resize_file(Dir / "f", 3 * JournalRegionSize); }, platform::ioSharingViolation},
        {"replaced by rename",
         [&] {
             Write("new", Unlisted);
             fs::rename(Dir / "new", Dir / "f");
         },
         platform::ioSharingViolation},
    };
    for (const auto& C : Cases) {
        for (const TOperationKind Kind : {opEncrypt, opDecrypt}) {
            SCOPED_TRACE(std::string(C.What) + (Kind == opEncrypt ? " encrypt" : " decrypt"));
            Write("f", Plain);
            bool Changed = false;
            TFaultyFileSystem Meddling;
            Meddling.BeforeCall = [&](TFileOp Op, int Call) {
                if (Op != TFileOp::Read || Call != 2)
                    return;
                try {
                    C.Meanwhile();
                    Changed = true;
                } catch (const fs::filesystem_error&) {
                }
            };
            State.FileSystem = &Meddling;
            LogLines.clear();
            if (!OtherProgramsReachHeldFiles) {
                // Refused by the system: the run ends as if it had been alone.
                Run(Kind, {PathOf("f")}, "pw");
                EXPECT_FALSE(Changed);
                EXPECT_EQ(LogLines, V{Kind == opEncrypt ? "File encrypted... f" : "File Decrypted... f"});
                continue;
            }
            if (Kind == opEncrypt) {
                Run(Kind, {PathOf("f")}, "pw");
                EXPECT_EQ(LogLines, V{FatalLine});
            } else {
                try {
                    Run(Kind, {PathOf("f")}, "pw");
                    ADD_FAILURE() << "the change must leave the run";
                } catch (const platform::TIoError& Error) {
                    EXPECT_EQ(Error.Code(), C.Code);
                }
                EXPECT_TRUE(LogLines.empty());
            }
            EXPECT_TRUE(Changed);
            EXPECT_TRUE(State.FailureLogged || Kind == opDecrypt);
            if (std::string(C.What) == "replaced by rename") {
                EXPECT_EQ(Read("f"), Unlisted);
            }
        }
    }
}

// The same for small files gathered into a group: one changed by another
// program while its group's journal is made keeps that program's bytes,
// whatever its length, and fails; the file before it is done, the file
// after it untouched.
TEST_F(CryptTest, AGroupWritesOverNoFileAnotherChanged)
{
    if (!OtherProgramsReachHeldFiles)
        GTEST_SKIP() << "the system keeps every other program out of a held file";
    const std::string FatalLine = "Fatal Error #54: Disk entered Joda Master meditation coma... can't encrypt!";
    const std::string A = RandomBytes(200000, 21), B = RandomBytes(200000, 22), C = RandomBytes(200000, 23);
    const struct {
        const char* What;
        std::string Bytes;
    } Changes[] = {
        {"shorter", "39 bytes of another program's own text"},
        {"longer", RandomBytes(200001, 24)},
        {"as long", RandomBytes(200000, 25)},
    };
    State.Jobs = 1;
    for (const auto& Change : Changes) {
        for (const TOperationKind Kind : {opEncrypt, opDecrypt}) {
            SCOPED_TRACE(std::string(Change.What) + (Kind == opEncrypt ? " encrypt" : " decrypt"));
            fs::remove_all(JournalDir);
            Write("a", A);
            Write("b", B);
            Write("c", C);
            TFaultyFileSystem Meddling;
            Meddling.BeforeCall = [&](TFileOp Op, int Call) {
                // The group's journal is made durable: its files are read.
                if (Op == TFileOp::FlushFolder && Call == 1)
                    Write("b", Change.Bytes);
            };
            State.FileSystem = &Meddling;
            LogLines.clear();
            bool Escaped = false;
            try {
                Run(Kind, {PathOf("*")}, "pw");
            } catch (const platform::TIoError& Error) {
                Escaped = true;
                EXPECT_EQ(Error.Code(), platform::ioSharingViolation);
            }
            State.FileSystem = &platform::SystemFileSystem();
            EXPECT_EQ(Escaped, Kind == opDecrypt);
            EXPECT_EQ(LogLines, (Kind == opEncrypt ? V{"File encrypted... a", FatalLine} : V{"File Decrypted... a"}));
            // Decrypted, it is what encrypts to the bytes it had.
            EXPECT_TRUE(Kind == opEncrypt ? Read("a") == ReferenceEncrypt("pw", A) : ReferenceEncrypt("pw", Read("a")) == A);
            EXPECT_TRUE(Read("b") == Change.Bytes) << "another program's bytes were written over";
            EXPECT_TRUE(Read("c") == C);
        }
    }
}

TEST_F(CryptTest, ASecondRunOnTheSameFileIsRefused)
{
    const std::string Plain = RandomBytes(2 * 8192 + 3, 16);
    Write("f", Plain);
    // The second run starts while the first one holds the file, at its read.
    TFaultyFileSystem First;
    bool SecondRan = false;
    First.BeforeCall = [&](TFileOp Op, int Call) {
        if (Op != TFileOp::Read || Call != 1)
            return;
        SecondRan = true;
        TRunState Second;
        V SecondLines;
        Second.Log = [&](const std::string& Line) { SecondLines.push_back(Line); };
        Second.FileList = {PathOf("f")};
        Second.ActivePassword = "pw";
        RunOperation(Second, opEncrypt);
        EXPECT_EQ(SecondLines, V{"morvek: can't open file: f"});
        EXPECT_TRUE(Second.FailureLogged);
    };
    State.FileSystem = &First;
    Run(opEncrypt, {PathOf("f")}, "pw");
    EXPECT_TRUE(SecondRan);
    EXPECT_EQ(LogLines, V{"File encrypted... f"});
    EXPECT_FALSE(State.FailureLogged);
    EXPECT_EQ(Hex(Read("f")), Hex(ReferenceEncrypt("pw", Plain)));
}

// A file whose full path is longer than a journal holds is refused before
// any change, alone or in a group: its journal would cut the path (and a
// group's would be one its reader refuses, which stops every run).
TEST_F(CryptTest, APathTooLongForAJournalIsRefusedBeforeAnyChange)
{
    if (!TestsReachLongPaths)
        GTEST_SKIP() << "the test's own file calls reach no path so long here";
    fs::path Deep = Dir;
    while ((Deep / "f").string().size() <= journal_format::MaxPathLength + 20)
        Deep /= std::string(40, 'd');
    std::error_code Made;
    fs::create_directories(Deep, Made);
    if (Made)
        GTEST_SKIP() << "this system makes no folder of a path so long: " << Made.message();
    const std::string Line = "morvek: can't keep a journal for f: its full path is longer than " +
                             std::to_string(journal_format::MaxPathLength) + " bytes; nothing changed";
    for (const std::size_t Size : {std::size_t{5000}, Region + 17}) {
        SCOPED_TRACE(Size);
        const std::string Plain = RandomBytes(Size, 5);
        WriteFileBytes(Deep / "f", Plain);
        for (const TOperationKind Kind : {opEncrypt, opDecrypt}) {
            LogLines.clear();
            Run(Kind, {(Deep / "f").string()}, "pw");
            EXPECT_EQ(LogLines, V{Line});
            EXPECT_TRUE(State.FailureLogged);
            EXPECT_TRUE(ReadFileBytes(Deep / "f") == Plain);
            EXPECT_TRUE(!fs::exists(JournalDir) || fs::is_empty(JournalDir));
        }
    }
}

// A round trip leaves each file as it was, its modification time included,
// whichever way it goes: no journal (empty), a group of small files, one
// alone under its own journal; one worker or several. A write after the
// time is given back would set it anew.
TEST_F(CryptTest, ARoundTripKeepsTheModificationTime)
{
    // Whole seconds, which every file system's clock holds exactly.
    const fs::file_time_type Then(std::chrono::floor<std::chrono::seconds>(
        (fs::file_time_type::clock::now() - std::chrono::hours(24 * 40)).time_since_epoch()));
    const std::size_t Sizes[] = {0, 100, 3000, Region + 17};
    for (const unsigned Jobs : {1u, 4u}) {
        SCOPED_TRACE("jobs " + std::to_string(Jobs));
        State.Jobs = Jobs;
        std::map<std::string, std::string> Plain;
        std::map<std::string, fs::file_time_type> Times;
        V Entries;
        for (const std::size_t Size : Sizes) {
            const std::string Name = "t" + std::to_string(Jobs) + "-" + std::to_string(Size);
            Plain[Name] = RandomBytes(Size, static_cast<uint32_t>(Size + Jobs));
            Entries.push_back(Write(Name, Plain[Name]));
            Times[Name] = Then + std::chrono::seconds(Size);
            fs::last_write_time(Dir / Name, Times[Name]);
        }
        for (const TOperationKind Kind : {opEncrypt, opDecrypt}) {
            Run(Kind, Entries, "time kept");
            for (const auto& [Name, Time] : Times)
                EXPECT_TRUE(fs::last_write_time(Dir / Name) == Time) << Name << (Kind == opEncrypt ? " encrypted" : " decrypted");
        }
        for (const auto& [Name, Bytes] : Plain)
            EXPECT_EQ(Read(Name), Bytes) << Name;
    }

}
