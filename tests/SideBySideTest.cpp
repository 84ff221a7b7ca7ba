// A list's files side by side: the runner on tasks whose timing the test
// sets, then hash, check, encrypt and decrypt on real files, each against
// the same run one file after another.

#include "tests/TestSupport.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "operations/RunOperation.h"
#include "operations/Verify.h"
#include "run/SideBySide.h"

using namespace umorvek;
using namespace umorvek::test;
namespace fs = std::filesystem;

namespace {

using V = std::vector<std::string>;

// What the tasks did, in the order they did it.
struct TEvents {
    std::mutex Mutex;
    V Seen;
    std::atomic<int> Started = 0;
    std::atomic<int> Ran = 0;
    void Add(const std::string& Event)
    {
        std::lock_guard Lock(Mutex);
        Seen.push_back(Event);
    }
    bool Has(const std::string& Event)
    {
        std::lock_guard Lock(Mutex);
        return std::find(Seen.begin(), Seen.end(), Event) != Seen.end();
    }
};

// Waits, within reason, for what another worker is to do.
void AwaitCount(const std::atomic<int>& Count, int Least)
{
    const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Count < Least && std::chrono::steady_clock::now() < Limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

enum class TEnd { Done, Stops, Throws, StopRequested };

class TFakeTask final : public TFileTask {
public:
    TFakeTask(TEvents& Events, int Index, TEnd End = TEnd::Done, int AwaitStarted = 0)
        : Events(Events), Index(Index), End(End), AwaitStarted(AwaitStarted)
    {
    }
    TFileOutcome Work(TFileContext& State) override
    {
        ++Events.Started;
        AwaitCount(Events.Started, AwaitStarted);
        State.StartFileWork("f" + std::to_string(Index), 2);
        State.AdvanceFileWork(1);
        State.Line("line " + std::to_string(Index));
        ++Events.Ran;
        switch (End) {
        case TEnd::Done:
        case TEnd::StopRequested:
            break;
        case TEnd::Stops:
            State.FailureLine("failed " + std::to_string(Index));
            return TFileOutcome::StopsTheRun;
        case TEnd::Throws:
            throw platform::TIoError(platform::ioReadBeyondEnd);
        }
        return TFileOutcome::Done;
    }
    TFileOutcome Finish(TFileContext& State) override
    {
        Events.Add("finish " + std::to_string(Index));
        State.Line("finished " + std::to_string(Index));
        return TFileOutcome::Done;
    }
    void Undo() override { Events.Add("undo " + std::to_string(Index)); }

private:
    TEvents& Events;
    const int Index;
    const TEnd End;
    const int AwaitStarted;
};

class SideBySideTest : public TempDirTest {};

} // namespace

// The first file ends last, yet every line comes in list order, each file's
// Finish at its turn, and progress reaches the caller on the run's thread.
TEST_F(SideBySideTest, LinesComeInListOrderWhicheverFileEndsFirst)
{
    TEvents Events;
    const std::thread::id RunThread = std::this_thread::get_id();
    bool ProgressElsewhere = false;
    std::set<std::string> Reported;
    State.OnProgress = [&](const TProgress& Progress) {
        ProgressElsewhere = ProgressElsewhere || std::this_thread::get_id() != RunThread;
        Reported.insert(Progress.File);
    };
    {
        TSideBySide Runner(State, 3);
        // File 0 waits until all six have started.
        ASSERT_TRUE(Runner.Add(std::make_unique<TFakeTask>(Events, 0, TEnd::Done, 6)));
        for (int Index = 1; Index < 6; ++Index)
            ASSERT_TRUE(Runner.Add(std::make_unique<TFakeTask>(Events, Index)));
        ASSERT_TRUE(Runner.Drain());
    }
    V Expected;
    for (int Index = 0; Index < 6; ++Index)
        Expected.insert(Expected.end(), {"line " + std::to_string(Index), "finished " + std::to_string(Index)});
    EXPECT_EQ(LogLines, Expected);
    EXPECT_EQ(Events.Seen, (V{"finish 0", "finish 1", "finish 2", "finish 3", "finish 4", "finish 5"}));
    EXPECT_FALSE(ProgressElsewhere);
    EXPECT_EQ(Reported, (std::set<std::string>{"f0", "f1", "f2", "f3", "f4", "f5"}));
    EXPECT_FALSE(State.FailureLogged);
}

// File 1 ends the run after the files behind it have started: its lines are
// the last, the files after it are put back and none is finished, and the
// runner takes no more files. An exception is thrown at its turn.
TEST_F(SideBySideTest, AFileThatEndsTheRunPutsBackTheStartedFilesAfterIt)
{
    const struct {
        const char* Name;
        TEnd End;
        V Lines;
    } Cases[] = {
        {"a failure", TEnd::Stops, {"line 0", "finished 0", "line 1", "failed 1"}},
        {"an exception", TEnd::Throws, {"line 0", "finished 0", "line 1"}},
        {"a stop request", TEnd::StopRequested, {"line 0", "finished 0", "line 1", "finished 1"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        LogLines.clear();
        State.StopRequested = false;
        State.FailureLogged = false;
        // A stop requested as file 1's line is shown, as the command line
        // does when it cannot write a line.
        State.Log = [&](const std::string& Line) {
            LogLines.push_back(Line);
            if (Case.End == TEnd::StopRequested && Line == "line 1")
                State.StopRequested = true;
        };
        TEvents Events;
        bool Thrown = false;
        bool Taken = true;
        try {
            TSideBySide Runner(State, 3);
            ASSERT_TRUE(Runner.Add(std::make_unique<TFakeTask>(Events, 0)));
            // File 1 ends once files 2 and 3 have started too.
            ASSERT_TRUE(Runner.Add(std::make_unique<TFakeTask>(Events, 1, Case.End, 4)));
            for (int Index = 2; Index < 6 && Taken; ++Index)
                Taken = Runner.Add(std::make_unique<TFakeTask>(Events, Index));
            // A line of the run's own, after the files: never written.
            Runner.FailureLine("after the files");
            EXPECT_FALSE(Runner.Drain());
            Taken = Taken && Runner.Add(std::make_unique<TFakeTask>(Events, 9));
        } catch (const platform::TIoError& Error) {
            Thrown = true;
            EXPECT_EQ(Error.Code(), platform::ioReadBeyondEnd);
        }
        EXPECT_EQ(Thrown, Case.End == TEnd::Throws);
        EXPECT_FALSE(Taken && !Thrown) << "a file was taken after the run stopped";
        EXPECT_EQ(LogLines, Case.Lines);
        EXPECT_EQ(State.FailureLogged, Case.End == TEnd::Stops);
        EXPECT_FALSE(Events.Has("finish 2") || Events.Has("finish 3"));
        EXPECT_TRUE(Events.Has("undo 2") && Events.Has("undo 3"));
        for (int Index = 0; Index < 2; ++Index)
            EXPECT_FALSE(Events.Has("undo " + std::to_string(Index)));
        // Only what began is put back.
        int Undone = 0;
        for (const std::string& Event : Events.Seen)
            Undone += Event.starts_with("undo ");
        EXPECT_EQ(Undone, Events.Started - 2);
    }
    State.StopRequested = false;
}

// Lines the run's thread logs between files (a missing entry) keep their
// place among the files' lines, whatever order the files end in.
TEST_F(SideBySideTest, TheRunsOwnLinesKeepTheirPlace)
{
    TEvents Events;
    {
        TSideBySide Runner(State, 2);
        ASSERT_TRUE(Runner.Add(std::make_unique<TFakeTask>(Events, 0, TEnd::Done, 2)));
        Runner.FailureLine("between");
        ASSERT_TRUE(Runner.Add(std::make_unique<TFakeTask>(Events, 1)));
        EXPECT_TRUE(Runner.Drain());
        State.Log("after");
    }
    EXPECT_EQ(LogLines, (V{"line 0", "finished 0", "between", "line 1", "finished 1", "after"}));
    EXPECT_TRUE(State.FailureLogged);
}

namespace {

// What a list is run with.
enum class TWhat { Hash, Check, Encrypt, Decrypt };

// Where the runs in Root keep their journals.
std::string JournalsOf(const fs::path& Root) { return Root.string() + "-journals"; }

// One list, run one file after another and then side by side on a fresh
// copy of the same folder: what each leaves.
class SideBySideRunTest : public TempDirTest {
protected:
    struct TOutcome {
        V Lines;
        bool Failed = false;
        bool Escaped = false;
        std::string Counts;
        std::map<std::string, std::string> Files; // below the folder, with contents
        std::string Cwd;
        // The journals left once the next start settled those of finished files.
        std::size_t Journals = 0;
        bool operator==(const TOutcome&) const = default;
    };

    TOutcome RunIn(const std::string& Folder, const std::function<void(const fs::path&)>& Prepare, const V& Entries,
                   TWhat What, unsigned Jobs)
    {
        const fs::path Root = Dir / Folder;
        fs::create_directories(Root);
        Prepare(Root);
        State.Clock = FixedNow;
        State.Jobs = Jobs;
        State.JournalFolder = JournalsOf(Root);
        State.JournalKeyIterations = 2;
        State.ActivePassword = "pw";
        State.FileList.clear();
        for (const std::string& Entry : Entries)
            State.FileList.push_back(Entry.starts_with('/') ? Entry : (Root / Entry).string());
        State.ShownEntries = Entries;
        State.Progress = {};
        LogLines.clear();
        TOutcome Outcome;
        try {
            switch (What) {
            case TWhat::Check: {
                const TVerifyCounts Counts = VerifyEveryListedFile(State);
                Outcome.Counts = std::to_string(Counts.Matched) + " " + std::to_string(Counts.Differed) + " " +
                                 std::to_string(Counts.MissingFiles) + " " +
                                 std::to_string(Counts.MissingReports) + " " + std::to_string(Counts.Unreadable) + " " +
                                 std::to_string(Counts.Malformed);
                break;
            }
            case TWhat::Hash:
                RunOperation(State, opHash);
                break;
            case TWhat::Encrypt:
                RunOperation(State, opEncrypt);
                break;
            case TWhat::Decrypt:
                RunOperation(State, opDecrypt);
                break;
            }
        } catch (const platform::TIoError&) {
            Outcome.Escaped = true;
        }
        Outcome.Lines = LogLines;
        Outcome.Failed = State.FailureLogged;
        Outcome.Cwd = fs::relative(fs::current_path(), Root).string();
        for (const auto& Entry : fs::recursive_directory_iterator(Root))
            if (Entry.is_regular_file())
                Outcome.Files[fs::relative(Entry.path(), Root).string()] = ReadFileBytes(Entry.path());
        SplitLeftGroupJournals(platform::SystemFileSystem(), State.JournalFolder, State.JournalKeyIterations);
        if (fs::exists(State.JournalFolder))
            Outcome.Journals = static_cast<std::size_t>(std::distance(fs::directory_iterator(State.JournalFolder), {}));
        fs::current_path(Dir);
        return Outcome;
    }
};

void Put(const fs::path& Path, const std::string& Bytes)
{
    fs::create_directories(Path.parent_path());
    WriteFileBytes(Path, Bytes);
}

} // namespace

// Folders changing between entries, wildcards that meet the reports the run
// writes, a file met twice, a report that cannot be replaced in the middle
// of the list, an entry that names nothing, the checks of what a hash left,
// a file that cannot be encrypted before files already under way, and an
// interrupted run's file behind it: side by side, every one ends as the run
// one file after another, its files and journals included.
TEST_F(SideBySideRunTest, EveryListEndsAsOneFileAfterAnotherEndsIt)
{
    const auto Files = [](const fs::path& Root) {
        for (const char* Name : {"d1/a", "d1/b", "d2/c", "d2/e", "d1/f"})
            Put(Root / Name, std::string(Name) + RandomBytes(70000, static_cast<uint32_t>(Name[3])));
    };
    const auto WithReports = [&](const fs::path& Root) {
        Files(Root);
        Put(Root / "d1/a.hsh", "an old report");
        Put(Root / "d2/e.hsh", "an old report");
    };
    const auto ReadOnly = [](const fs::path& Path) {
        fs::permissions(Path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    };
    const auto ReadOnlyReport = [&](const fs::path& Root) {
        Files(Root);
        Put(Root / "d2/c.hsh", "kept");
        ReadOnly(Root / "d2/c.hsh");
    };
    const auto Hashed = [&](const fs::path& Root) {
        Files(Root);
        TRunState Hashing;
        Hashing.Jobs = 1;
        Hashing.Clock = FixedNow;
        Hashing.FileList = {(Root / "d1/*").string(), (Root / "d2/c").string()};
        RunOperation(Hashing, opHash);
        Put(Root / "d1/b", "changed");
        Put(Root / "d2/e.hsh", "not a report");
        fs::current_path(Dir);
    };
    // A file that cannot be opened for writing stops an encryption.
    const auto ReadOnlyFile = [&](const fs::path& Root) {
        Files(Root);
        ReadOnly(Root / "d1/b");
    };
    // d1/b's encryption killed once its pages are written, before its
    // journal says so: the journal finishes or undoes it.
    const auto Interrupted = [&](const fs::path& Root) {
        Files(Root);
        Put(Root / "d1/b", RandomBytes(3 << 20, 9));
        TRunState Encrypting;
        Encrypting.Jobs = 1;
        Encrypting.JournalFolder = JournalsOf(Root);
        Encrypting.JournalKeyIterations = 2;
        Encrypting.ActivePassword = "pw";
        Encrypting.FileList = {(Root / "d1/b").string()};
        const std::string Plain = ReadFileBytes(Root / "d1/b");
        TFaultyFileSystem Counting;
        Encrypting.FileSystem = &Counting;
        RunOperation(Encrypting, opEncrypt);
        // The last write marks the journal finished; the one before it is
        // the last of the file's pages.
        std::vector<std::size_t> Writes;
        for (std::size_t Call = 0; Call < Counting.Ops.size(); ++Call)
            if (Counting.Ops[Call] == TFileOp::Write)
                Writes.push_back(Call);
        ASSERT_GE(Writes.size(), 2u);
        SplitLeftGroupJournals(platform::SystemFileSystem(), Encrypting.JournalFolder, 2);
        WriteFileBytes(Root / "d1/b", Plain);
        TFaultyFileSystem Killing;
        // Calls count from 1: the call after that write.
        Killing.KillAt = static_cast<int>(Writes[Writes.size() - 2]) + 2;
        Encrypting.FileSystem = &Killing;
        EXPECT_THROW(RunOperation(Encrypting, opEncrypt), TKilled);
        fs::current_path(Dir);
    };
    const auto ReadOnlyBeforeInterrupted = [&](const fs::path& Root) {
        Interrupted(Root);
        ReadOnly(Root / "d1/a");
    };
    const struct {
        const char* Name;
        std::function<void(const fs::path&)> Prepare;
        V Entries;
        TWhat What;
    } Cases[] = {
        {"folders in turn", Files, {"d1/a", "d2/c", "d1/b", "d1/f", "d2/e"}, TWhat::Hash},
        {"wildcards over old and new reports", WithReports, {"d1/*", "d2/*", "d1/a.hsh", "d1/*"}, TWhat::Hash},
        {"a file met twice", Files, {"d1/a", "d1/b", "d1/a", "d1/f"}, TWhat::Hash},
        {"a read-only report", ReadOnlyReport, {"d1/a", "d1/b", "d2/c", "d2/e", "d1/f"}, TWhat::Hash},
        {"an entry that names nothing", Files, {"d1/a", "d1/b", "d1/nothing", "d1/f"}, TWhat::Hash},
        {"a folder that is not there", Files, {"d1/a", "d1/b", "d3/a", "d1/f"}, TWhat::Hash},
        {"checks", Hashed, {"d1/*", "d2/*", "d1/gone", "d3/a", "d2/c"}, TWhat::Check},
        {"encryption of folders in turn", Files, {"d1/a", "d2/c", "d1/*", "d2/e"}, TWhat::Encrypt},
        {"encryption of a file met twice", Files, {"d1/a", "d1/b", "d1/a", "d1/f"}, TWhat::Encrypt},
        {"encryption stopped by a read-only file", ReadOnlyFile, {"d1/a", "d1/b", "d1/f", "d2/*"}, TWhat::Encrypt},
        {"decryption over an interrupted encryption", Interrupted, {"d1/*", "d2/c"}, TWhat::Decrypt},
        {"encryption stopped before an interrupted one", ReadOnlyBeforeInterrupted, {"d1/*"}, TWhat::Encrypt},
        {"decryption of a folder that is not there", Files, {"d1/a", "d3/a", "d1/f"}, TWhat::Decrypt},
    };
    int Copy = 0;
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TOutcome OneByOne = RunIn("copy" + std::to_string(++Copy), Case.Prepare, Case.Entries, Case.What, 1);
        ASSERT_FALSE(OneByOne.Lines.empty());
        for (const unsigned Jobs : {2u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(Jobs) + " workers");
            const TOutcome SideBySide = RunIn("copy" + std::to_string(++Copy), Case.Prepare, Case.Entries, Case.What, Jobs);
            EXPECT_EQ(SideBySide.Lines, OneByOne.Lines);
            EXPECT_EQ(SideBySide.Failed, OneByOne.Failed);
            EXPECT_EQ(SideBySide.Escaped, OneByOne.Escaped);
            EXPECT_EQ(SideBySide.Counts, OneByOne.Counts);
            EXPECT_EQ(SideBySide.Cwd, OneByOne.Cwd);
            EXPECT_EQ(SideBySide.Journals, OneByOne.Journals);
            EXPECT_TRUE(SideBySide.Files == OneByOne.Files) << "the files or reports differ";
        }
    }
}
