// A stopped encryption or decryption loses nothing: whatever moment the
// process dies or the power goes, the same command with the same password
// finishes the file exactly, and the opposite command undoes it exactly.

#include "tests/TestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "operations/Journal.h"
#include "operations/RunOperation.h"

using namespace umorvek;
using namespace umorvek::test;
namespace fs = std::filesystem;

namespace {

using V = std::vector<std::string>;

const std::string Password = "pw";

class RecoveryTest : public MemoryDirTest {
protected:
    void Run(TOperationKind Kind, const std::string& With = Password)
    {
        State.FileList = {PathOf("f")};
        State.ActivePassword = With;
        LogLines.clear();
        RunOperation(State, Kind);
    }
    std::size_t Journals() const
    {
        return fs::exists(JournalDir) ? static_cast<std::size_t>(std::distance(fs::directory_iterator(JournalDir), {})) : 0;
    }
    // Runs Kind on f until the fault layer stops it at its call KillAt.
    void Interrupt(TOperationKind Kind, int KillAt, bool Torn, bool PowerLoss, uint32_t WrittenBack = 0)
    {
        TFaultyFileSystem Faulty;
        Faulty.KillAt = KillAt;
        Faulty.TornWrites = Torn;
        State.FileSystem = &Faulty;
        try {
            Run(Kind);
        } catch (const TKilled&) {
        }
        if (PowerLoss)
            Faulty.LosePower(WrittenBack);
        State.FileSystem = &platform::SystemFileSystem();
    }
    // An encryption of Plain in f, stopped half way by a kill.
    void StopHalfWay(const std::string& Plain)
    {
        Write("f", Plain);
        const int Calls = static_cast<int>(CallsOfARun(opEncrypt).size());
        Write("f", Plain);
        Interrupt(opEncrypt, Calls / 2, false, false);
    }
    // The calls an uninterrupted run of Kind makes, in order.
    std::vector<TFileOp> CallsOfARun(TOperationKind Kind)
    {
        TFaultyFileSystem Counting;
        State.FileSystem = &Counting;
        Run(Kind);
        State.FileSystem = &platform::SystemFileSystem();
        return Counting.Ops;
    }
    // Whatever state f and its journal are in, saved and put back.
    struct TSnapshot {
        std::string File;
        std::map<fs::path, std::string> Journals;
    };
    TSnapshot Save() const
    {
        TSnapshot Saved{Read("f"), {}};
        if (fs::exists(JournalDir))
            for (const auto& Entry : fs::directory_iterator(JournalDir))
                Saved.Journals[Entry.path()] = ReadFileBytes(Entry.path());
        return Saved;
    }
    void Restore(const TSnapshot& Saved)
    {
        Write("f", Saved.File);
        fs::remove_all(JournalDir);
        fs::create_directory(JournalDir);
        for (const auto& [Path, Bytes] : Saved.Journals)
            WriteFileBytes(Path, Bytes);
    }
};

const char* SuccessLine(TOperationKind Kind) { return Kind == opEncrypt ? "File encrypted... f" : "File Decrypted... f"; }

} // namespace

// Every call a run makes is a point to stop at, in each of four ways: a
// plain kill, a kill in a torn write, a power loss that drops every write not
// flushed, and one that finds some of them on the disk. A small file is
// stopped at every call in every way; a file of two regions and a tail at
// every call where the journal is made, extended or removed, and at a spread
// of the others, each in one way in turn.
TEST_F(RecoveryTest, StoppedAtAnyCallThenFinishedOrUndoneExactly)
{
    enum TStop { Kill, TornKill, PowerLoss, PowerLossWrittenBack };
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
            // Once the journal is removed, the file's last pages are the
            // system's to write out: a power loss then that finds only some of
            // them on the disk is the window the promise leaves open (README).
            const std::size_t Removed = static_cast<std::size_t>(
                std::find(Calls.begin(), Calls.end(), TFileOp::Delete) - Calls.begin());
            for (std::size_t Call = 0; Call < Calls.size(); ++Call) {
                for (const TStop Stop : {Kill, TornKill, PowerLoss, PowerLossWrittenBack}) {
                    if (!Chosen(Call) || (!File.EveryCall && Stop != static_cast<TStop>(Call % 4)) ||
                        (Stop == PowerLossWrittenBack && Call > Removed))
                        continue;
                    const int KillAt = static_cast<int>(Call) + 1;
                    SCOPED_TRACE(std::to_string(File.Size) + " bytes, " + (Kind == opEncrypt ? "encrypt" : "decrypt") +
                                 " stopped at call " + std::to_string(KillAt) + " in way " + std::to_string(Stop));
                    Write("f", From);
                    Interrupt(Kind, KillAt, Stop == TornKill, Stop >= PowerLoss,
                              Stop == PowerLossWrittenBack ? static_cast<uint32_t>(KillAt) : 0);
                    // Stopped before its first change or after its last, as
                    // the listing of interrupted work tells: nothing to recover.
                    if (ListInterruptedTransforms(platform::SystemFileSystem(), JournalDir.string()).empty()) {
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
    Run(opDecrypt);
    EXPECT_EQ(LogLines, V{"File Decrypted... f"});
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
        return Counting.Calls();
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

// A page the marks know in neither state (torn inside, or another file under
// the same identity) is never guessed at: nothing changes.
TEST_F(RecoveryTest, APageTheJournalDoesNotKnowChangesNothing)
{
    // Stopped in the second region, whose first page is then changed: the
    // first region, which undoing would rewrite, must stay as it is too.
    const std::string Plain = RandomBytes(2 * JournalRegionSize + 500, 28);
    Write("f", Plain);
    const int Calls = static_cast<int>(CallsOfARun(opEncrypt).size());
    Write("f", Plain);
    Interrupt(opEncrypt, Calls * 3 / 4, false, false);
    std::string Stopped = Read("f");
    Stopped[JournalRegionSize + 5] = static_cast<char>(Stopped[JournalRegionSize + 5] ^ 1);
    Write("f", Stopped);
    for (const TOperationKind Kind : {opEncrypt, opDecrypt}) {
        Run(Kind);
        EXPECT_EQ(LogLines, V{"morvek: f does not match the journal of its stopped run; nothing changed"});
        EXPECT_TRUE(Read("f") == Stopped);
        EXPECT_EQ(Journals(), 1u);
    }
}
