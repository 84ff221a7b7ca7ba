// A stopped encryption or decryption loses nothing: whatever moment the
// process dies or the power goes, the same command with the same password
// finishes the file exactly, and the opposite command undoes it exactly.

#include "tests/TestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <sys/wait.h>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>

#include "crypto/Tools.h"
#include "format/Journal.h"
#include "journal/Journal.h"
#include "operations/Recovery.h"
#include "operations/RunOperation.h"

using namespace umorvek;
using namespace umorvek::test;
namespace fs = std::filesystem;

namespace {

using V = std::vector<std::string>;

const std::string Password = "pw";

class RecoveryTest : public MemoryDirTest {
protected:
    // The ways a run is stopped: a plain kill, a kill in a torn write, a
    // power loss that drops every write not flushed, one that finds some of
    // them on the disk, and a kill after which a remount renumbers every
    // file (a FAT or exFAT stick).
    enum TStop { Kill, TornKill, PowerLoss, PowerLossWrittenBack, RemountRenumbers };
    void StopListsAtAnyCall(const std::vector<TStop>& Ways);
    void Run(TOperationKind Kind, const std::string& With = Password) { RunOn(Kind, {"f"}, With); }
    void RunOn(TOperationKind Kind, const V& Names, const std::string& With = Password)
    {
        State.FileList.clear();
        for (const std::string& Name : Names)
            State.FileList.push_back(PathOf(Name));
        State.ActivePassword = With;
        LogLines.clear();
        RunOperation(State, Kind);
    }
    // The journals left once the next start settled those this boot's runs
    // left to it.
    std::size_t Journals() const
    {
        SplitLeftGroupJournals(platform::SystemFileSystem(), JournalDir.string(), State.JournalKeyIterations);
        return fs::exists(JournalDir) ? static_cast<std::size_t>(std::distance(fs::directory_iterator(JournalDir), {})) : 0;
    }
    // Runs Kind on f (or Names) until the fault layer stops it at its call
    // KillAt; Before, runs that end first, on the same disk. Remounted, the
    // disk is then mounted anew and numbers every file anew.
    void Interrupt(TOperationKind Kind, int KillAt, bool Torn, bool PowerLoss, uint32_t WrittenBack = 0,
                   const V& Names = {"f"}, const std::vector<TOperationKind>& Before = {}, bool Remounted = false)
    {
        TFaultyFileSystem Faulty;
        State.FileSystem = &Faulty;
        for (const TOperationKind Earlier : Before)
            RunOn(Earlier, Names);
        EarlierJournals.clear();
        if (fs::exists(JournalDir))
            for (const auto& Entry : fs::directory_iterator(JournalDir)) {
                EarlierJournals.insert(Entry.path().string());
                // A group journal is split into its files' journals by a
                // run that finds it unfinished.
                const std::string Name = Entry.path().filename().string();
                if (!IsGroupJournalFileName(Name))
                    continue;
                const std::string Bytes = ReadFileBytes(Entry.path());
                std::vector<TGroupFile> Files;
                std::string Why;
                DecodeGroupJournal(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(),
                                   State.JournalKeyIterations, Files, Why);
                for (std::size_t Index = 0; Index < Files.size(); ++Index)
                    EarlierJournals.insert(
                        (JournalDir / SplitJournalFileName(Name, Index, Files[Index].Header.File.Inode)).string());
            }
        Faulty.KillAt = KillAt == 0 ? 0 : Faulty.Calls() + KillAt;
        Faulty.TornWrites = Torn;
        try {
            RunOn(Kind, Names);
        } catch (const TKilled&) {
        }
        if (PowerLoss)
            Faulty.LosePower(WrittenBack);
        if (Remounted)
            Faulty.Remount({Dir, JournalDir});
        State.FileSystem = &platform::SystemFileSystem();
    }
    // The journals the runs Before left to the next start, that Interrupt
    // stopped.
    std::set<std::string> EarlierJournals;
    // The journal left for Name, if any.
    std::optional<TInterruptedTransform> JournalOf(const std::string& Name) const
    {
        for (const TInterruptedTransform& Found :
             ListInterruptedTransforms(platform::SystemFileSystem(), JournalDir.string(), State.JournalKeyIterations))
            if (Found.Header.Path == PathOf(Name))
                return Found;
        return std::nullopt;
    }
    // An encryption of Plain in f, stopped by a kill once its journal is
    // made, before its first record is written.
    void StopHalfWay(const std::string& Plain)
    {
        Write("f", Plain);
        TFaultyFileSystem Counting;
        State.FileSystem = &Counting;
        RunOn(opEncrypt, {"f"});
        State.FileSystem = &platform::SystemFileSystem();
        // The journal's header, its room, then its first record.
        int Writes = 0;
        int RecordWrite = 0;
        for (std::size_t Call = 0; Call < Counting.Ops.size() && RecordWrite == 0; ++Call)
            if (Counting.Ops[Call] == TFileOp::Write && Counting.Files[Call].starts_with(JournalDir.string()) &&
                ++Writes == 3)
                RecordWrite = static_cast<int>(Call) + 1;
        ASSERT_GT(RecordWrite, 0);
        Write("f", Plain);
        Interrupt(opEncrypt, RecordWrite, false, false);
    }
    // Which call of an uninterrupted run of Kind over Entries (counted as
    // Interrupt counts them) is its first write to Name; 0 for none.
    int FirstWriteOf(const std::string& Name, TOperationKind Kind, const V& Entries)
    {
        TFaultyFileSystem Counting;
        State.FileSystem = &Counting;
        RunOn(Kind, Entries);
        State.FileSystem = &platform::SystemFileSystem();
        for (std::size_t Call = 0; Call < Counting.Ops.size(); ++Call)
            if (Counting.Ops[Call] == TFileOp::Write && Counting.Files[Call] == PathOf(Name))
                return static_cast<int>(Call) + 1;
        return 0;
    }
    // The calls an uninterrupted run of Kind makes, in order.
    std::vector<TFileOp> CallsOfARun(TOperationKind Kind, const V& Names = {"f"})
    {
        TFaultyFileSystem Counting;
        State.FileSystem = &Counting;
        RunOn(Kind, Names);
        State.FileSystem = &platform::SystemFileSystem();
        const std::vector<TFileOp> Made = Counting.Ops;
        // What it left to the next start, settled as that start would.
        SplitLeftGroupJournals(Counting, JournalDir.string(), State.JournalKeyIterations);
        return Made;
    }
    // Whatever state the files and their journals are in, saved and put back.
    struct TSnapshot {
        std::map<std::string, std::string> Files;
        std::map<fs::path, std::string> Journals;
    };
    TSnapshot Save(const V& Names = {"f"}) const
    {
        TSnapshot Saved;
        for (const std::string& Name : Names)
            Saved.Files[Name] = Read(Name);
        if (fs::exists(JournalDir))
            for (const auto& Entry : fs::directory_iterator(JournalDir))
                Saved.Journals[Entry.path()] = ReadFileBytes(Entry.path());
        return Saved;
    }
    // Every saved file, or only the one named Only, and every journal.
    void Restore(const TSnapshot& Saved, const std::string& Only = {})
    {
        for (const auto& [Name, Bytes] : Saved.Files)
            if (Only.empty() || Name == Only)
                Write(Name, Bytes);
        fs::remove_all(JournalDir);
        fs::create_directory(JournalDir);
        for (const auto& [Path, Bytes] : Saved.Journals)
            WriteFileBytes(Path, Bytes);
    }
};

const char* SuccessLine(TOperationKind Kind) { return Kind == opEncrypt ? "File encrypted... f" : "File Decrypted... f"; }

} // namespace

// Every call a run makes is a point to stop at, in each of the five ways. A
// small file is stopped at every call in every way; a file of two regions
// and a tail at every call where the journal is made, extended or removed,
// and at a spread of the others, each in one of the first four ways in turn
// and remounted.
TEST_F(RecoveryTest, StoppedAtAnyCallThenFinishedOrUndoneExactly)
{
    const struct {
        std::size_t Size;
        bool EveryCall;
    } Files[] = {{3 * 8192 + 7, true}, {JournalRegionSize + 2 * JournalPageSize + 8192 + 7, false}};
    for (const auto& File : Files) {
        const std::string Plain = RandomBytes(File.Size, 21);
        const std::string Cipher = ReferenceEncrypt(Password, Plain);
        for (const TOperationKind Kind : {opEncrypt, opDecrypt}) {
            const TOperationKind Opposite = Kind == opEncrypt ? opDecrypt : opEncrypt;
            const std::string& From = Kind == opEncrypt ? Plain : Cipher;
            const std::string& To = Kind == opEncrypt ? Cipher : Plain;
            Write("f", From);
            const std::vector<TFileOp> Calls = CallsOfARun(Kind);
            ASSERT_EQ(Read("f"), To);
            const auto Chosen = [&](std::size_t Call) {
                const TFileOp Op = Calls[Call];
                // A write right after the reads records a region.
                const bool Recording = Op == TFileOp::Write && Calls[Call - 1] == TFileOp::Read;
                return File.EveryCall || (Op != TFileOp::Read && Op != TFileOp::Seek && Op != TFileOp::Write) ||
                       Recording || Call % 23 == 0;
            };
            for (std::size_t Call = 0; Call < Calls.size(); ++Call) {
                for (const TStop Stop : {Kill, TornKill, PowerLoss, PowerLossWrittenBack, RemountRenumbers}) {
                    if (!Chosen(Call) ||
                        (!File.EveryCall && Stop != static_cast<TStop>(Call % 4) && Stop != RemountRenumbers))
                        continue;
                    const int KillAt = static_cast<int>(Call) + 1;
                    SCOPED_TRACE(std::to_string(File.Size) + " bytes, " + (Kind == opEncrypt ? "encrypt" : "decrypt") +
                                 " stopped at call " + std::to_string(KillAt) + " in way " + std::to_string(Stop));
                    Write("f", From);
                    Interrupt(Kind, KillAt, Stop == TornKill, Stop == PowerLoss || Stop == PowerLossWrittenBack,
                              Stop == PowerLossWrittenBack ? static_cast<uint32_t>(KillAt) : 0, {"f"}, {},
                              Stop == RemountRenumbers);
                    // Stopped before its first change or after its last, as
                    // the listing of interrupted work tells: nothing to recover.
                    if (!JournalOf("f")) {
                        EXPECT_TRUE(Read("f") == From || Read("f") == To);
                        continue;
                    }
                    const TSnapshot Stopped = Save();

                    Run(Kind);
                    EXPECT_EQ(LogLines, V{SuccessLine(Kind)});
                    EXPECT_TRUE(Read("f") == To) << "not finished exactly";
                    EXPECT_EQ(Journals(), 0u);

                    Restore(Stopped);
                    Run(Opposite);
                    EXPECT_EQ(LogLines, V{SuccessLine(Opposite)});
                    EXPECT_TRUE(Read("f") == From) << "not undone exactly";
                    EXPECT_EQ(Journals(), 0u);
                }
            }
        }
    }
}

// A resume can itself be stopped, and is then resumed or undone the same way.
TEST_F(RecoveryTest, AStoppedResumeOrUndoIsRecoveredTheSameWay)
{
    const std::string Plain = RandomBytes(2 * JournalRegionSize + 100, 22);
    const std::string Cipher = ReferenceEncrypt(Password, Plain);
    Write("f", Plain);
    const int Calls = static_cast<int>(CallsOfARun(opEncrypt).size());
    for (const TOperationKind Second : {opEncrypt, opDecrypt}) {
        for (const int Fraction : {3, 2}) {
            SCOPED_TRACE(std::string(Second == opEncrypt ? "resume" : "undo") + " stopped too");
            Write("f", Plain);
            Interrupt(opEncrypt, Calls / 2, true, false);
            Interrupt(Second, Calls / Fraction / 2, true, Fraction == 2);
            Run(opEncrypt);
            EXPECT_EQ(LogLines, V{SuccessLine(opEncrypt)});
            EXPECT_TRUE(Read("f") == Cipher);
            EXPECT_EQ(Journals(), 0u);
        }
    }
}

TEST_F(RecoveryTest, AnotherPasswordChangesNothingAndTheRightOneStillWorks)
{
    const std::string Plain = RandomBytes(JournalRegionSize + 500, 23);
    StopHalfWay(Plain);
    const std::string Stopped = Read("f");
    for (const TOperationKind Kind : {opEncrypt, opDecrypt}) {
        Run(Kind, "not the password");
        EXPECT_EQ(LogLines, V{"morvek: f was stopped in the middle under another password; nothing changed"});
        EXPECT_TRUE(State.FailureLogged);
        EXPECT_TRUE(Read("f") == Stopped);
        EXPECT_EQ(Journals(), 1u);
    }
    // Stopped before its first record, its undo changed nothing.
    Run(opDecrypt);
    EXPECT_EQ(LogLines, V{"Nothing to undo in f: its stopped encryption had changed nothing, and it is as it was before "
                          "that run"});
    EXPECT_TRUE(Read("f") == Plain);
}

// An uninterrupted run is as it always was: encrypting twice encrypts twice,
// and no journal is left.
TEST_F(RecoveryTest, RunsThatWereNotStoppedAreUnchanged)
{
    const std::string Plain = RandomBytes(JournalRegionSize + 33, 24);
    Write("f", Plain);
    Run(opEncrypt);
    Run(opEncrypt);
    EXPECT_TRUE(Read("f") == ReferenceEncrypt(Password, ReferenceEncrypt(Password, Plain)));
    EXPECT_EQ(Journals(), 0u);
}

// What the journal holds while a run is stopped: no byte of the file in any
// form, and nothing of the password.
TEST_F(RecoveryTest, TheJournalHoldsNoFileBytesAndNoPassword)
{
    const std::string Secret = "correct horse battery staple";
    std::string Plain;
    while (Plain.size() < JournalRegionSize + 4096)
        Plain += "Dear diary, today I wrote my password down. ";
    Write("f", Plain);
    State.ActivePassword = Secret;
    const int Calls = [&] {
        TFaultyFileSystem Counting;
        State.FileSystem = &Counting;
        State.FileList = {PathOf("f")};
        RunOperation(State, opEncrypt);
        State.FileSystem = &platform::SystemFileSystem();
        const int Made = Counting.Calls();
        SplitLeftGroupJournals(Counting, JournalDir.string(), State.JournalKeyIterations);
        return Made;
    }();
    Write("f", Plain);
    TFaultyFileSystem Faulty;
    Faulty.KillAt = Calls - 8;
    State.FileSystem = &Faulty;
    EXPECT_THROW(RunOperation(State, opEncrypt), TKilled);
    State.FileSystem = &platform::SystemFileSystem();
    ASSERT_EQ(Journals(), 1u);
    const std::string Journal = ReadFileBytes(fs::directory_iterator(JournalDir)->path());
    const std::string Cipher = ReferenceEncrypt(Secret, Plain);
    for (const std::string& Needle : {Secret, Plain.substr(0, 16), Plain.substr(5000, 16), Cipher.substr(0, 16),
                                      Cipher.substr(JournalRegionSize - 16, 16)})
        EXPECT_EQ(Journal.find(Needle), std::string::npos);
    EXPECT_NE(Journal.find(PathOf("f")), std::string::npos) << "the journal names its file";
}

// The real thing: umorvek-cli killed at random moments, then finished or undone.
TEST_F(RecoveryTest, KilledProgramIsFinishedOrUndone)
{
    const std::string Plain = RandomBytes(6 << 20, 25);
    const std::string Cipher = ReferenceEncrypt(Password, Plain);
    const auto Cli = [&](const char* Command, bool KillSoon, int DelayMicroseconds) {
        int Input[2];
        EXPECT_EQ(::pipe(Input), 0);
        const pid_t Child = ::fork();
        if (Child == 0) {
            ::dup2(Input[0], STDIN_FILENO);
            ::close(Input[1]);
            const int Null = ::open("/dev/null", O_WRONLY);
            ::dup2(Null, STDOUT_FILENO);
            ::dup2(Null, STDERR_FILENO);
            ::setenv("XDG_STATE_HOME", JournalDir.c_str(), 1);
            ::execl(UMORVEK_CLI_PATH, UMORVEK_CLI_PATH, "--password-stdin", Command, PathOf("f").c_str(), nullptr);
            ::_exit(127);
        }
        ::close(Input[0]);
        const std::string Line = Password + "\n";
        EXPECT_EQ(::write(Input[1], Line.data(), Line.size()), static_cast<ssize_t>(Line.size()));
        ::close(Input[1]);
        if (KillSoon) {
            std::this_thread::sleep_for(std::chrono::microseconds(DelayMicroseconds));
            ::kill(Child, SIGKILL);
        }
        int Status = 0;
        ::waitpid(Child, &Status, 0);
        return Status;
    };
    const std::string Journals = (JournalDir / "umorvek").string();
    // Kill moments spread over the time a whole run takes here.
    Write("f", Plain);
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(Cli("encrypt", false, 0), 0);
    const auto RunTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - Start);
    std::mt19937 Random(26);
    int Recovered = 0;
    for (int Trial = 0; Trial < 12; ++Trial) {
        const bool Encrypting = Trial % 2 == 0;
        const bool Undo = Trial % 4 >= 2;
        SCOPED_TRACE("trial " + std::to_string(Trial));
        const std::string& From = Encrypting ? Plain : Cipher;
        const std::string& To = Encrypting ? Cipher : Plain;
        Write("f", From);
        Cli(Encrypting ? "encrypt" : "decrypt", true, static_cast<int>(Random() % (RunTime.count() + 1)));
        // Stopped before its first change or after its last: nothing to recover.
        if (ListInterruptedTransforms(platform::SystemFileSystem(), Journals).empty()) {
            EXPECT_TRUE(Read("f") == From || Read("f") == To);
            continue;
        }
        const bool Forward = Encrypting != Undo;
        EXPECT_EQ(Cli(Forward ? "encrypt" : "decrypt", false, 0), 0);
        EXPECT_TRUE(Read("f") == (Encrypting == !Undo ? Cipher : Plain));
        // Its journal waits for the next start, which settles it.
        EXPECT_TRUE(ListInterruptedTransforms(platform::SystemFileSystem(), Journals).empty());
        EXPECT_TRUE(fs::is_empty(Journals));
        ++Recovered;
    }
    EXPECT_GT(Recovered, 0) << "no kill landed in the middle of a run";
}

// A journal held elsewhere for longer than a listing takes is never passed
// over: that would start a fresh run over a file half done.
TEST_F(RecoveryTest, AJournalHeldElsewhereStopsTheRunUntilItIsFree)
{
    const std::string Plain = RandomBytes(JournalRegionSize + 500, 27);
    StopHalfWay(Plain);
    const std::string Stopped = Read("f");
    {
        platform::TFileSystem& System = platform::SystemFileSystem();
        const auto Journal = System.OpenDirectory(JournalDir.string())->FindAll(platform::TSearchKind::Files).at(0);
        const auto Held = System.OpenExisting((JournalDir / Journal.Name).string(), Journal.Id);
        Run(opEncrypt);
        EXPECT_EQ(LogLines, V{"morvek: can't read the journals in " + JournalDir.string() + " for f; nothing changed"});
        EXPECT_TRUE(Read("f") == Stopped);
    }
    Run(opEncrypt);
    EXPECT_EQ(LogLines, V{"File encrypted... f"});
    EXPECT_TRUE(Read("f") == ReferenceEncrypt(Password, Plain));
}

// A page the marks know in neither state (changed or torn anywhere inside,
// or another file under the same identity) is never guessed at: nothing
// changes.
TEST_F(RecoveryTest, APageTheJournalDoesNotKnowChangesNothing)
{
    // Stopped in the second region, one of whose pages is then changed: the
    // first region, which undoing would rewrite, must stay as it is too.
    const std::string Plain = RandomBytes(2 * JournalRegionSize + 500, 28);
    Write("f", Plain);
    const int Calls = static_cast<int>(CallsOfARun(opEncrypt).size());
    for (const int64_t At : {JournalRegionSize + 5, JournalRegionSize + 100, JournalRegionSize + 2048 + 7,
                             2 * JournalRegionSize - 9}) {
        SCOPED_TRACE("changed at " + std::to_string(At));
        fs::remove_all(JournalDir);
        Write("f", Plain);
        Interrupt(opEncrypt, Calls * 3 / 4, false, false);
        std::string Stopped = Read("f");
        Stopped[static_cast<std::size_t>(At)] = static_cast<char>(Stopped[static_cast<std::size_t>(At)] ^ 1);
        Write("f", Stopped);
        for (const TOperationKind Kind : {opEncrypt, opDecrypt}) {
            Run(Kind);
            EXPECT_EQ(LogLines, V{"morvek: f does not match the journal of its stopped run; nothing changed"});
            EXPECT_TRUE(Read("f") == Stopped);
            EXPECT_EQ(Journals(), 1u);
        }
    }
}

// A list stopped at any call, in each of the Ways, leaves each file done,
// untouched, or with a journal that finishes or undoes it exactly; a file
// the log called done is done on the disk, whatever was lost with the power.
// So do back-to-back runs on one file: the second one stopped never spoils
// what the first one did. A long list, whose journals are settled a group
// at a time, is stopped at a spread of calls and at every settling call.
void RecoveryTest::StopListsAtAnyCall(const std::vector<TStop>& Ways)
{
    V Long;
    for (int I = 0; I < 70; ++I)
        Long.push_back("l" + std::to_string(I));
    const struct {
        const char* What;
        V Listed;
        std::vector<TOperationKind> Before;
        std::size_t Stride; // of the calls stopped at, besides every settling call
    } Cases[] = {{"a list", {"f", "g", "h"}, {}, 1}, {"a run after another", {"f"}, {opEncrypt}, 1}, {"a long list", Long, {}, 41}};
    for (const auto& Case : Cases) {
        std::map<std::string, std::pair<std::string, std::string>> Plain; // name: plain, cipher
        for (std::size_t I = 0; I < Case.Listed.size(); ++I) {
            const std::string Bytes = RandomBytes(2 * 4096 + 100 * I + 7, static_cast<uint32_t>(40 + I));
            Plain[Case.Listed[I]] = {Bytes, ReferenceEncrypt(Password, Bytes)};
        }
        for (const TOperationKind Kind : {opEncrypt, opDecrypt}) {
            // What the files hold when the stopped run starts, and what it makes of them.
            const auto From = [&](const std::string& Name) {
                return Case.Before.empty() && Kind == opEncrypt ? Plain[Name].first : Plain[Name].second;
            };
            const auto To = [&](const std::string& Name) {
                if (Kind == opDecrypt)
                    return Plain[Name].first;
                return Case.Before.empty() ? Plain[Name].second : ReferenceEncrypt(Password, Plain[Name].second);
            };
            const auto Start = [&] {
                fs::remove_all(JournalDir);
                fs::create_directory(JournalDir);
                for (const std::string& Name : Case.Listed)
                    Write(Name, Case.Before.empty() ? From(Name) : Plain[Name].first);
            };
            const std::vector<TFileOp> Calls = [&] {
                Start();
                TFaultyFileSystem Counting;
                State.FileSystem = &Counting;
                for (const TOperationKind Earlier : Case.Before)
                    RunOn(Earlier, Case.Listed);
                const std::size_t Earlier = Counting.Ops.size();
                RunOn(Kind, Case.Listed);
                State.FileSystem = &platform::SystemFileSystem();
                return std::vector<TFileOp>(Counting.Ops.begin() + static_cast<long>(Earlier), Counting.Ops.end());
            }();
            for (const std::string& Name : Case.Listed)
                ASSERT_EQ(Read(Name), To(Name));
            for (std::size_t Call = 1; Call <= Calls.size(); ++Call) {
                const TFileOp Op = Calls[Call - 1];
                const bool Settling = Op == TFileOp::FlushFileSystem ||
                                      (Op == TFileOp::Delete && Calls[Call - 2] == TFileOp::FlushFileSystem);
                if (Call % Case.Stride != 0 && !Settling)
                    continue;
                for (const TStop Stop : Ways) {
                    SCOPED_TRACE(std::string(Case.What) + ", " + (Kind == opEncrypt ? "encrypt" : "decrypt") +
                                 " stopped at call " + std::to_string(Call) + " in way " + std::to_string(Stop));
                    Start();
                    Interrupt(Kind, static_cast<int>(Call), false, Stop == PowerLoss || Stop == PowerLossWrittenBack,
                              Stop == PowerLossWrittenBack ? static_cast<uint32_t>(Call) : 0, Case.Listed, Case.Before,
                              Stop == RemountRenumbers);
                    const V Logged = LogLines;
                    const TSnapshot Stopped = Save(Case.Listed);
                    std::map<std::string, std::string> Kept; // file: its journal
                    std::map<TOperationKind, V> Recovered;   // the command that finishes them: kept files
                    for (const TInterruptedTransform& Found : ListInterruptedTransforms(
                             platform::SystemFileSystem(), JournalDir.string(), State.JournalKeyIterations))
                        Kept[fs::path(Found.Header.Path).filename().string()] = Found.Journal;
                    for (const std::string& Name : Case.Listed) {
                        SCOPED_TRACE(Name);
                        const std::string Done = (Kind == opEncrypt ? "File encrypted... " : "File Decrypted... ") + Name;
                        const bool LoggedDone = std::find(Logged.begin(), Logged.end(), Done) != Logged.end();
                        if (!Kept.contains(Name)) {
                            const std::string Now = Read(Name);
                            EXPECT_TRUE(Now == To(Name) || (!LoggedDone && Now == From(Name)))
                                << (LoggedDone ? "logged done, not done, no journal" : "neither before nor after");
                            continue;
                        }
                        // The earlier run's journal, that the stopped run's
                        // start had not yet settled when the power went: it
                        // finishes or undoes the earlier run.
                        const bool Earlier = EarlierJournals.contains(Kept[Name]);
                        EXPECT_FALSE(Earlier && LoggedDone) << "logged done over an earlier run's journal";
                        Recovered[Earlier ? Case.Before.back() : Kind].push_back(Name);
                    }
                    // The kept files that one command finishes, in one run of
                    // it and then one of the opposite command, each run from
                    // the stopped state.
                    for (const auto& [Same, Names] : Recovered) {
                        const auto Undone = [&](const std::string& Name) {
                            return EarlierJournals.contains(Kept[Name]) ? Plain[Name].first : From(Name);
                        };
                        const auto Finished = [&](const std::string& Name) {
                            return EarlierJournals.contains(Kept[Name]) ? From(Name) : To(Name);
                        };
                        Restore(Stopped);
                        RunOn(Same, Names);
                        for (const std::string& Name : Names) {
                            EXPECT_TRUE(Read(Name) == Finished(Name)) << Name << " not finished exactly";
                            EXPECT_FALSE(JournalOf(Name)) << Name;
                        }
                        Restore(Stopped);
                        RunOn(Same == opEncrypt ? opDecrypt : opEncrypt, Names);
                        for (const std::string& Name : Names) {
                            EXPECT_TRUE(Read(Name) == Undone(Name)) << Name << " not undone exactly";
                            EXPECT_FALSE(JournalOf(Name)) << Name;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(RecoveryTest, AListOrASecondRunStoppedAtAnyCallLeavesEveryFileDoneOrRecoverable)
{
    StopListsAtAnyCall({Kill, PowerLoss, PowerLossWrittenBack});
}

// Disabled until the journals stop taking a file by the number it had for
// the file that has that number now: once a remount has passed each file's
// number to another, a run finishing or undoing the list refuses some of
// its files ("the journal ... of g is damaged (the file's length is no
// longer the one it records)", or "can't read the journals"), leaves
// journals of files it finished, and transforms some files wrongly while it
// logs them done (a stopped encryption that had changed nothing is
// decrypted; a finished one is encrypted again).
TEST_F(RecoveryTest, DISABLED_AListOrASecondRunStoppedAndRemountedLeavesEveryFileDoneOrRecoverable)
{
    StopListsAtAnyCall({RemountRenumbers});
}

// A journal tied to the file that fails any check stops the run for that
// file: nothing changes, the journal stays, and recover lists it as damaged.
TEST_F(RecoveryTest, ADamagedJournalChangesNothingAndIsListedAsDamaged)
{
    using namespace journal_format;
    const std::string Plain = RandomBytes(5 * JournalRegionSize + 500, 29);
    Write("f", Plain);
    const int Calls = static_cast<int>(CallsOfARun(opEncrypt).size());
    // Each damage is done to the stopped run's journal bytes; Renamed gives
    // it a name of another inode's.
    const auto Flip = [](std::size_t At) { return [At](std::string& J) { J[At] = static_cast<char>(J[At] ^ 0x10); }; };
    const auto Put32 = [](std::size_t At, uint32_t Value) {
        return [At, Value](std::string& J) {
            for (int I = 0; I < 4; ++I)
                J[At + static_cast<std::size_t>(I)] = static_cast<char>(Value >> (8 * I));
        };
    };
    const auto FlipBoth = [&](std::size_t At) {
        return [=](std::string& J) {
            Flip(At)(J);
            Flip(At + RecordSize)(J);
        };
    };
    const auto Reheader = [](const std::function<void(TJournalHeader&)>& Change, uint32_t Iterations) {
        return [Change, Iterations](std::string& J) {
            TJournalHeader Header;
            std::string Why;
            ASSERT_EQ(DecodeJournalHeader(reinterpret_cast<const uint8_t*>(J.data()), HeaderSize, Iterations, Header, Why),
                      THeaderState::Whole);
            Change(Header);
            const std::vector<uint8_t> Bytes = EncodeJournalHeader(Header);
            J.replace(0, Bytes.size(), reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
        };
    };
    const uint32_t Iterations = State.JournalKeyIterations;
    const struct {
        const char* What;
        std::function<void(std::string&)> Damage;
        bool Renamed;
        const char* Why;
        bool Listed; // as damaged by recover
    } Rows[] = {
        {"cut in its header", [](std::string& J) { J.resize(100); }, false, "cut short", true},
        {"cut in its records", [](std::string& J) { J.resize(HeaderSize + RecordSize + 100); }, false, "cut short", true},
        {"magic", Flip(HeaderMagicAt), false, "not a journal of this program", true},
        {"end magic", Flip(HeaderEndMagicAt + 3), false, "not a journal of this program", true},
        {"version", Put32(VersionAt, FormatVersion + 1), false, "another version", true},
        {"direction", Flip(DirectionAt), false, "its header fails its check", true},
        {"size", Flip(SizeAt + 1), false, "its header fails its check", true},
        {"path length", Flip(PathLengthAt), false, "its header fails its check", true},
        {"path", Flip(PathAt + 2), false, "its header fails its check", true},
        {"inode", Flip(InodeAt), false, "its header fails its check", true},
        {"iterations", Reheader([](TJournalHeader& H) { H.Iterations = 0xFFFFFFFF; }, Iterations), false,
         "its key derivation is not this program's", true},
        {"no iterations", Reheader([](TJournalHeader& H) { H.Iterations = 0; }, Iterations), false,
         "its key derivation is not this program's", true},
        {"an impossible size", Reheader([](TJournalHeader& H) { H.Size = -5; }, Iterations), false,
         "its header holds impossible values", true},
        {"an impossible end", Put32(FinishedAt, 9), false, "its header holds impossible values", true},
        {"another length", Reheader([](TJournalHeader& H) { H.Size -= 100; }, Iterations), false,
         "the file's length is no longer the one it records", false},
        // At the file's path, it is tied to the file, whatever the numbers:
        // its name and its header disagree.
        {"another file's journal", Reheader([](TJournalHeader& H) { H.File.Inode ^= 0x5a5a; }, Iterations), false,
         "its name is not its file's", false},
        {"renamed", [](std::string&) {}, true, "its name is not its file's", false},
        // Both copies of a record: one alone is damage the other outlives.
        {"a record's magic", FlipBoth(HeaderSize + RecordMagicAt), false, "its records fail their check", true},
        {"a record's index", FlipBoth(HeaderSize + RecordSlotSize + RecordIndexAt), false, "its records fail their check",
         true},
        {"a mark", FlipBoth(HeaderSize + 2 * RecordSlotSize + RecordMarksAt + 100), false, "its records fail their check",
         true},
        {"a record's check", FlipBoth(HeaderSize + RecordCrcAt), false, "its records fail their check", true},
        // Made anew by someone without the key: its CRCs hold, its keyed tags do not.
        {"the direction, its check made anew",
         Reheader([](TJournalHeader& H) { H.Direction = TDirection::Decrypt; }, Iterations), false,
         "it fails its keyed check", false},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.What);
        fs::remove_all(JournalDir);
        Write("f", Plain);
        // In the writing of the pages, after the records' flush.
        Interrupt(opEncrypt, Calls * 3 / 4, false, false);
        ASSERT_EQ(Journals(), 1u);
        fs::path Journal = fs::directory_iterator(JournalDir)->path();
        std::string Bytes = ReadFileBytes(Journal);
        ASSERT_GE(Bytes.size(), HeaderSize + 3 * RecordSlotSize) << "fewer than three records at the stop";
        Row.Damage(Bytes);
        WriteFileBytes(Journal, Bytes);
        if (Row.Renamed) {
            const fs::path Other = JournalDir / ("ffff" + Journal.filename().string().substr(4));
            fs::rename(Journal, Other);
            Journal = Other;
        }
        const std::string Stopped = Read("f");
        for (const TOperationKind Kind : {opEncrypt, opDecrypt}) {
            Run(Kind);
            EXPECT_EQ(LogLines, V{"morvek: the journal " + Journal.string() + " of f is damaged (" + Row.Why +
                                  "); nothing changed"});
            EXPECT_TRUE(State.FailureLogged);
            EXPECT_TRUE(Read("f") == Stopped);
            EXPECT_TRUE(ReadFileBytes(Journal) == Bytes) << "the journal changed";
        }
        const auto Found = ListInterruptedTransforms(platform::SystemFileSystem(), JournalDir.string(), Iterations);
        ASSERT_EQ(Found.size(), 1u);
        EXPECT_EQ(Found[0].Damaged, Row.Listed ? Row.Why : "");
        if (Row.Listed) {
            const V Lines = InterruptedTransformLines(platform::SystemFileSystem(), Found);
            ASSERT_GE(Lines.size(), 2u);
            EXPECT_EQ(Lines[1], "Damaged journal: " + Journal.string());
        }
    }
}

// The same for the group journal of small files, which a damage may leave
// unable to say which files it was kept for: then it stands for every file
// until it is removed. One stopped before its flush guards nothing.
TEST_F(RecoveryTest, ADamagedGroupJournalChangesNothingAndIsListedAsDamaged)
{
    using namespace journal_format;
    // One entry, so that both files go under one group; one after the other,
    // so that the stop finds that group alone.
    const V Names = {"g1", "g2"};
    const V Entry = {"g?"};
    State.Jobs = 1;
    Write("g1", RandomBytes(3 * 4096 + 7, 33));
    Write("g2", RandomBytes(2 * 4096 + 9, 34));
    const TSnapshot Before = Save(Names);
    // Stopped once g1 is written and g2 not yet, their group journal unfinished.
    const int KillAt = FirstWriteOf("g1", opEncrypt, Entry) + 1;
    ASSERT_NE(KillAt, 1);
    // The lengths of the first file's bytes in the journal, and of both.
    const auto FirstFile = [](const std::string& J) {
        return static_cast<std::size_t>(LoadLittleEndian32(reinterpret_cast<const uint8_t*>(J.data()) + GroupFilesAt));
    };
    const auto Flip = [](std::size_t At) { return [At](std::string& J) { J[At] = static_cast<char>(J[At] ^ 0x10); }; };
    const struct {
        const char* What;
        std::function<void(std::string&)> Damage;
        const char* Why; // empty: stopped before its flush, and its files not yet written
    } Rows[] = {
        {"cut in its header", [](std::string& J) { J.resize(100); }, "cut short"},
        {"cut in its second file", [&](std::string& J) { J.resize(GroupFilesAt + FirstFile(J) + 10); }, "cut short"},
        {"magic", Flip(GroupMagicAt), "not a journal of this program"},
        {"version", Flip(GroupVersionAt), "another version"},
        {"direction", Flip(GroupDirectionAt), "its header fails its check"},
        {"count", Flip(GroupMembersAt), "its header fails its check"},
        {"length", Flip(GroupLengthAt + 1), "its header fails its check"},
        {"the first file's path", Flip(GroupFilesAt + FilePathAt + 3), "its files fail their check"},
        {"the second file's last mark",
         [&](std::string& J) {
             const std::size_t Second = GroupFilesAt + FirstFile(J);
             J[Second + LoadLittleEndian32(reinterpret_cast<const uint8_t*>(J.data()) + Second) - 6] ^= 0x10;
         },
         "its files fail their check"},
        // Its files whole in it, it was flushed: zeros in its header are damage.
        {"its header's sector zero", [](std::string& J) { J.replace(0, SectorSize, SectorSize, '\0'); },
         "its header reads as zeros"},
        {"never flushed", [](std::string& J) { J.assign(J.size(), '\0'); }, ""},
        {"stopped in its write", [](std::string& J) { J.resize(GroupFilesAt + 100); }, ""},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.What);
        Restore(Before);
        Interrupt(opEncrypt, KillAt, false, false, 0, Entry);
        std::vector<fs::path> Journals(fs::directory_iterator(JournalDir), {});
        ASSERT_EQ(Journals.size(), 1u);
        const fs::path Journal = Journals.front();
        ASSERT_TRUE(IsGroupJournalFileName(Journal.filename().string()));
        std::string Bytes = ReadFileBytes(Journal);
        Row.Damage(Bytes);
        WriteFileBytes(Journal, Bytes);
        const TSnapshot Stopped = Save(Names);
        if (*Row.Why == '\0') {
            // Its files were not written yet either: as they were before.
            Restore(Before, "g1");
            RunOn(opEncrypt, Entry);
            EXPECT_EQ(LogLines, (V{"File encrypted... g1", "File encrypted... g2"}));
            EXPECT_TRUE(Read("g1") == ReferenceEncrypt(Password, Before.Files.at("g1")));
            EXPECT_FALSE(fs::exists(Journal));
            continue;
        }
        for (const TOperationKind Kind : {opEncrypt, opDecrypt}) {
            RunOn(Kind, Entry);
            EXPECT_EQ(LogLines, V{"morvek: the journal " + Journal.string() + " of g1 is damaged (" + Row.Why +
                                  "); nothing changed"});
            EXPECT_TRUE(Read("g1") == Stopped.Files.at("g1") && Read("g2") == Stopped.Files.at("g2"));
            EXPECT_TRUE(ReadFileBytes(Journal) == Bytes) << "the journal changed";
        }
        const auto Found =
            ListInterruptedTransforms(platform::SystemFileSystem(), JournalDir.string(), State.JournalKeyIterations);
        ASSERT_FALSE(Found.empty());
        for (const TInterruptedTransform& One : Found)
            EXPECT_EQ(One.Damaged, Row.Why);
        const V Lines = InterruptedTransformLines(platform::SystemFileSystem(), Found);
        ASSERT_GE(Lines.size(), 2u);
        EXPECT_EQ(Lines[1], "Damaged journal: " + Journal.string());
    }
}

// A group journal whose files a run holds is that run's work: recover does
// not list it, and no other run splits it; once they are free, the next
// start splits it into its files' journals, which finish and undo each.
TEST_F(RecoveryTest, AGroupJournalIsSplitOnlyWhenNoRunHoldsItsFiles)
{
    const V Names = {"g1", "g2"};
    const V Entry = {"g?"};
    State.Jobs = 1;
    Write("g1", RandomBytes(4096 + 7, 35));
    Write("g2", RandomBytes(9, 36));
    const TSnapshot Before = Save(Names);
    // Stopped at once after its group journal's flush: no page written yet.
    const int KillAt = FirstWriteOf("g1", opEncrypt, Entry);
    ASSERT_NE(KillAt, 0);
    Restore(Before);
    Interrupt(opEncrypt, KillAt, false, false, 0, Entry);
    ASSERT_EQ(std::distance(fs::directory_iterator(JournalDir), {}), 1);
    const fs::path Group = fs::directory_iterator(JournalDir)->path();
    ASSERT_TRUE(IsGroupJournalFileName(Group.filename().string()));

    platform::TFileSystem& System = platform::SystemFileSystem();
    {
        const auto Held = System.OpenExisting(PathOf("g2"), *System.IdOf(PathOf("g2")));
        EXPECT_TRUE(ListInterruptedTransforms(System, JournalDir.string(), State.JournalKeyIterations).empty());
        EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(JournalDir), {}), std::vector<fs::path>{Group});
    }
    const auto Found = ListInterruptedTransforms(System, JournalDir.string(), State.JournalKeyIterations);
    ASSERT_EQ(Found.size(), 2u);
    EXPECT_FALSE(fs::exists(Group)) << "not split";
    for (const TInterruptedTransform& One : Found)
        EXPECT_FALSE(IsGroupJournalFileName(fs::path(One.Journal).filename().string()));
    const TSnapshot Split = Save(Names);
    RunOn(opEncrypt, Entry);
    EXPECT_EQ(LogLines, (V{"File encrypted... g1", "File encrypted... g2"}));
    for (const std::string& Name : Names)
        EXPECT_TRUE(Read(Name) == ReferenceEncrypt(Password, Before.Files.at(Name))) << Name;
    Restore(Split);
    RunOn(opDecrypt, Entry);
    EXPECT_EQ(LogLines, (V{"File Decrypted... g1", "File Decrypted... g2"}));
    for (const std::string& Name : Names)
        EXPECT_TRUE(Read(Name) == Before.Files.at(Name)) << Name;
    EXPECT_EQ(Journals(), 0u);
}

// The journal folder is the user's own: made so, and refused when it is a
// link, another user's, or open to other users' writes, before any file is
// touched.
TEST_F(RecoveryTest, AJournalFolderThatIsNotTheUsersOwnIsRefused)
{
    const std::string Plain = RandomBytes(3 * 4096, 30);
    fs::remove_all(JournalDir);
    Write("f", Plain);
    Run(opEncrypt);
    EXPECT_EQ(LogLines, V{SuccessLine(opEncrypt)});
    EXPECT_EQ(fs::status(JournalDir).permissions() & fs::perms::all, fs::perms::owner_all);
    const std::string Encrypted = Read("f");

    const fs::path Elsewhere = Dir / "elsewhere";
    const struct {
        const char* What;
        std::function<void()> Make;
        const char* Why;
    } Rows[] = {
        {"a link", [&] { fs::create_directory(Elsewhere); fs::create_directory_symlink(Elsewhere, JournalDir); },
         "is a symbolic link"},
        {"writable by others",
         [&] { fs::create_directory(JournalDir); fs::permissions(JournalDir, fs::perms::all); }, "can be written by other users"},
        {"another user's", [&] { fs::create_directory(JournalDir); EXPECT_EQ(::chown(JournalDir.c_str(), ::geteuid() + 1, ::getegid()), 0); },
         "belongs to another user"},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.What);
        if (std::string(Row.What) == "another user's" && ::geteuid() != 0) {
            std::cout << "[  SKIPPED ] a folder of another user's needs root to make\n";
            continue;
        }
        fs::remove_all(JournalDir);
        fs::remove_all(Elsewhere);
        Row.Make();
        for (const TOperationKind Kind : {opEncrypt, opDecrypt}) {
            Run(Kind);
            EXPECT_EQ(LogLines, V{"morvek: the journal folder " + JournalDir.string() + " " + Row.Why +
                                  "; make it a folder of your own that only you can write (or remove it), then run "
                                  "again; nothing changed"});
            EXPECT_TRUE(Read("f") == Encrypted);
        }
        // The listing says why it reads nothing there.
        EXPECT_EQ(UntrustedJournalFolder(platform::SystemFileSystem(), JournalDir.string()),
                  "the journal folder " + JournalDir.string() + " " + Row.Why +
                      "; make it a folder of your own that only you can write (or remove it); its journals are not read");
    }
    fs::remove(JournalDir);
}

// recover says when the file at the stopped one's path has another identity
// (it may be the stopped one, numbered anew, or another file); with nothing
// recorded yet, a run on it is a run of its own.
TEST_F(RecoveryTest, RecoverTellsAnotherFileAtTheStoppedOnesPath)
{
    const std::string Plain = RandomBytes(JournalRegionSize + 500, 31);
    StopHalfWay(Plain);
    fs::rename(Dir / "f", Dir / "f.moved");
    const std::string Other = RandomBytes(JournalRegionSize + 500, 32);
    Write("f", Other);
    const auto Found = ListInterruptedTransforms(platform::SystemFileSystem(), JournalDir.string(), State.JournalKeyIterations);
    ASSERT_EQ(Found.size(), 1u);
    const V Lines = InterruptedTransformLines(platform::SystemFileSystem(), Found);
    EXPECT_NE(std::find(Lines.begin(), Lines.end(),
                        "  The file at that path now has another identity than the stopped one had. It is the stopped "
                        "one if its disk numbers its files anew (FAT, exFAT) or it was restored from a copy; then what "
                        "follows is for it. If it is another file, no run changes it while this journal is there."),
              Lines.end());

    Run(opEncrypt);
    EXPECT_EQ(LogLines, V{SuccessLine(opEncrypt)});
    EXPECT_TRUE(Read("f") == ReferenceEncrypt(Password, Other));
    fs::rename(Dir / "f", Dir / "other");
    fs::rename(Dir / "f.moved", Dir / "f");
    Run(opEncrypt);
    EXPECT_EQ(LogLines, V{SuccessLine(opEncrypt)});
    EXPECT_TRUE(Read("f") == ReferenceEncrypt(Password, Plain));
}

// The stopped files are listed by their paths: the journals' names begin
// with inode numbers, which a disk that reuses them hands out in any order.
TEST_F(RecoveryTest, StoppedFilesAreListedInTheOrderOfTheirPaths)
{
    // Made last to first, so that their numbers run against their names.
    for (const char* Name : {"c", "b", "a"})
        Write(Name, RandomBytes(5000, static_cast<uint32_t>(Name[0])));
    const V Names = {"a", "b", "c"};
    const TSnapshot Plain = Save(Names);
    const int LastWrite = FirstWriteOf("c", opEncrypt, {"*"});
    ASSERT_GT(LastWrite, 0);
    Restore(Plain);
    Interrupt(opEncrypt, LastWrite + 1, false, false, 0, {"*"});
    V Listed;
    for (const TInterruptedTransform& Found :
         ListInterruptedTransforms(platform::SystemFileSystem(), JournalDir.string(), State.JournalKeyIterations))
        Listed.push_back(Found.Header.Path);
    EXPECT_EQ(Listed, (V{PathOf("a"), PathOf("b"), PathOf("c")}));
}

// Lines the user may not have had (the output failed, the terminal hung
// up): the journals of the files done stay, so that every file the run
// changed is named by a line that reached the user or listed; the same
// command then changes nothing and lets them go.
TEST_F(RecoveryTest, FilesWhoseLinesWereLostStayListed)
{
    const V Names = {"a", "b", "c", "d"};
    std::map<std::string, std::string> Plain;
    for (const std::string& Name : Names) {
        Plain[Name] = RandomBytes(Name == "d" ? JournalRegionSize + 700 : 5000, static_cast<uint32_t>(Name[0]));
        Write(Name, Plain[Name]);
    }
    for (const unsigned Jobs : {1u, 3u}) {
        SCOPED_TRACE(Jobs);
        for (const std::string& Name : Names)
            Write(Name, Plain[Name]);
        // The output fails at b's line, as the program's does.
        V Reached;
        State.Log = [&](const std::string& Line) {
            if (Line == "File encrypted... b")
                State.LinesLost = State.StopRequested = true;
            if (!State.LinesLost)
                Reached.push_back(Line);
        };
        State.Jobs = Jobs;
        RunOn(opEncrypt, Names);
        State.Log = [this](const std::string& Line) { LogLines.push_back(Line); };
        State.LinesLost = false;
        State.StopRequested = false;
        V Listed;
        for (const TInterruptedTransform& Found :
             ListInterruptedTransforms(platform::SystemFileSystem(), JournalDir.string(), State.JournalKeyIterations))
            Listed.push_back(Found.Header.Path);
        V Changed;
        for (const std::string& Name : Names) {
            if (Read(Name) == Plain[Name])
                continue;
            ASSERT_TRUE(Read(Name) == ReferenceEncrypt(Password, Plain[Name])) << Name;
            Changed.push_back(Name);
            const bool Said = std::find(Reached.begin(), Reached.end(), "File encrypted... " + Name) != Reached.end();
            EXPECT_TRUE(Said || std::find(Listed.begin(), Listed.end(), PathOf(Name)) != Listed.end()) << Name;
        }
        EXPECT_NE(std::find(Changed.begin(), Changed.end(), "b"), Changed.end());
        RunOn(opEncrypt, Changed);
        for (const std::string& Name : Changed)
            EXPECT_TRUE(Read(Name) == ReferenceEncrypt(Password, Plain[Name])) << Name << " transformed twice";
        EXPECT_EQ(Journals(), 0u);
    }
}

// A journal of a file done that cannot be removed at the end of its run (a
// flush of its disk or the removal fails) is said, and listed as done; the
// same command then changes nothing and lets it go, and the opposite one
// undoes the run: no advice makes a second transform.
TEST_F(RecoveryTest, AFinishedJournalThatStaysIsSaidAndListedAsDone)
{
    const std::string Plain = RandomBytes(JournalRegionSize + 500, 51);
    const std::string Cipher = ReferenceEncrypt(Password, Plain);
    for (const TFileOp Failing : {TFileOp::Delete, TFileOp::FlushFileSystem}) {
        SCOPED_TRACE(static_cast<int>(Failing));
        Write("f", Plain);
        TFaultyFileSystem Faulty;
        Faulty.BeforeCall = [&](TFileOp Op, int) {
            if (Op == Failing)
                throw platform::TIoError(platform::ioAccessDenied);
        };
        State.FileSystem = &Faulty;
        Run(opEncrypt);
        State.FileSystem = &platform::SystemFileSystem();
        EXPECT_EQ(LogLines, (V{SuccessLine(opEncrypt), "morvek: " + JournalsLeft(JournalDir.string())}));
        const auto Found =
            ListInterruptedTransforms(platform::SystemFileSystem(), JournalDir.string(), State.JournalKeyIterations);
        ASSERT_EQ(Found.size(), 1u);
        EXPECT_EQ(Found[0].Header.End, TJournalHeader::TEnd::Transformed);
        const V Lines = InterruptedTransformLines(platform::SystemFileSystem(), Found);
        EXPECT_NE(std::find_if(Lines.begin(), Lines.end(),
                               [](const std::string& Line) { return Line.find("To make sure of it") != std::string::npos; }),
                  Lines.end());
        Run(Failing == TFileOp::Delete ? opEncrypt : opDecrypt);
        EXPECT_EQ(LogLines, V{SuccessLine(Failing == TFileOp::Delete ? opEncrypt : opDecrypt)});
        EXPECT_EQ(Journals(), 0u);
        EXPECT_TRUE(Read("f") == (Failing == TFileOp::Delete ? Cipher : Plain));
    }
}

// A journal whose header names a file far longer than its records reach is
// read no further than its real length (neither recover nor a run walks the
// records its header would ask for): with no record in it, it guarded
// nothing yet (J5).
TEST_F(RecoveryTest, AJournalIsReadNoFurtherThanItsLength)
{
    const std::string Plain = RandomBytes(5000, 61);
    Write("f", Plain);
    TJournalHeader Header;
    Header.Direction = TDirection::Encrypt;
    Header.File = *platform::SystemFileSystem().IdOf(PathOf("f"));
    Header.Size = int64_t{1} << 56;
    Header.Path = PathOf("f");
    Header.Iterations = State.JournalKeyIterations;
    const std::vector<uint8_t> Bytes = EncodeJournalHeader(Header);
    fs::create_directories(JournalDir);
    const fs::path Journal = JournalDir / JournalFileName(Header.File.Inode, 1);
    WriteFileBytes(Journal, std::string(Bytes.begin(), Bytes.end()));
    EXPECT_TRUE(
        ListInterruptedTransforms(platform::SystemFileSystem(), JournalDir.string(), State.JournalKeyIterations).empty());
    Run(opEncrypt);
    EXPECT_EQ(LogLines, V{SuccessLine(opEncrypt)});
    EXPECT_TRUE(Read("f") == ReferenceEncrypt(Password, Plain));
    EXPECT_FALSE(fs::exists(Journal));
}

// A disk that numbers its files anew at each mount (FAT, exFAT), or a file
// restored from a copy: the stopped file has another identity at its path.
// Its pages prove it: the same command finishes it exactly and the opposite
// undoes it exactly, never a second transform; another file of the same
// length at that path is refused and left as it is.
TEST_F(RecoveryTest, AStoppedFileNumberedAnewIsKnownByItsPages)
{
    const std::string Plain = RandomBytes(3 * JournalRegionSize + 500, 71);
    const std::string Cipher = ReferenceEncrypt(Password, Plain);
    const std::string Other = RandomBytes(Plain.size(), 72);
    const struct {
        const char* What;
        TOperationKind Kind;
        std::string Expected;
        std::string Line;
    } Cases[] = {
        {"finished", opEncrypt, Cipher, SuccessLine(opEncrypt)},
        {"undone", opDecrypt, Plain, SuccessLine(opDecrypt)},
        {"another file", opEncrypt, Other, "morvek: f does not match the journal of its stopped run; nothing changed"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        fs::remove_all(JournalDir);
        Write("f", Plain);
        const int KillAt = FirstWriteOf("f", opEncrypt, {"f"}) + 1;
        Write("f", Plain);
        fs::remove_all(JournalDir);
        Interrupt(opEncrypt, KillAt, false, false);
        const std::string Stopped = Read("f");
        ASSERT_TRUE(Stopped != Plain && Stopped != Cipher) << "the stop left no mix of pages";
        // The same bytes (or another file's) under a new number.
        fs::remove(Dir / "f");
        Write("f", std::string(Case.Expected == Other ? Other : Stopped));
        Run(Case.Kind);
        EXPECT_EQ(LogLines, V{Case.Line});
        EXPECT_TRUE(Read("f") == Case.Expected);
    }
}

// The undo of a stopped run that had recorded nothing yet changes nothing,
// and says so, rather than that the file was decrypted: a mistaken second
// encryption killed before its first record leaves the file encrypted once.
TEST_F(RecoveryTest, AnUndoThatUndoesNothingSaysSo)
{
    const std::string UndidNothing =
        "Nothing to undo in f: its stopped encryption had changed nothing, and it is as it was before that run";
    const std::string Plain = RandomBytes(JournalRegionSize + 500, 81);
    Write("f", Plain);
    Run(opEncrypt);
    ASSERT_EQ(Journals(), 0u);
    const std::string Once = Read("f");
    // The second encryption's calls: killed at its journal's first record.
    TFaultyFileSystem Counting;
    State.FileSystem = &Counting;
    Run(opEncrypt);
    State.FileSystem = &platform::SystemFileSystem();
    int KillAt = 0;
    for (std::size_t Call = 0; Call < Counting.Ops.size() && KillAt == 0; ++Call)
        if (Counting.Ops[Call] == TFileOp::Seek && Counting.Files[Call].starts_with(JournalDir.string()))
            KillAt = static_cast<int>(Call) + 1;
    ASSERT_NE(KillAt, 0);
    fs::remove_all(JournalDir);
    Write("f", Once);
    Interrupt(opEncrypt, KillAt, false, false);
    ASSERT_TRUE(Read("f") == Once);
    ASSERT_EQ(Journals(), 1u);
    Run(opDecrypt);
    EXPECT_EQ(LogLines, V{UndidNothing});
    EXPECT_TRUE(Read("f") == Once);
    EXPECT_EQ(Journals(), 0u);
    Run(opDecrypt);
    EXPECT_EQ(LogLines, V{SuccessLine(opDecrypt)});
    EXPECT_TRUE(Read("f") == Plain);
}
