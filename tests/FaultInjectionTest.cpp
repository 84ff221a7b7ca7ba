// Every call an operation makes to the file system is made to fail in turn,
// and every read and write is also made short in turn. Whatever fails, the
// run ends in one of the ways its failure table allows: the files it had not
// reached are as they were, a file it reached is as before, done, or kept by
// its journal so that the same command finishes it, and the log claims no
// work that is not on the disk.

#include "tests/TestSupport.h"

#include <algorithm>
#include <iostream>
#include <regex>
#include <set>

#include "journal/Journal.h"
#include "operations/Hash.h"
#include "operations/Recovery.h"
#include "operations/RunOperation.h"
#include "operations/Verify.h"
#include "operations/Wipe.h"
#include "run/DateTimeText.h"

using namespace umorvek;
using namespace umorvek::test;
namespace fs = std::filesystem;

namespace {

using V = std::vector<std::string>;

const std::string Password = "pw";
const std::string FatalLine = "Fatal Error #54: Disk entered Joda Master meditation coma... can't encrypt!";

// The listed folder's files: one of several pages, and each long enough to
// hold a page boundary, where a full disk cuts a write.
const struct {
    const char* Name;
    std::size_t Size;
} Fixture[] = {{"a", 5000}, {"b", 13000}, {"c", 4200}};

enum class TWhat { Hash, Encrypt, Decrypt, WipeFiles, WipeFolder, Resume };

struct TRow {
    const char* Name;
    TWhat What;
    TOperationKind Kind;
    V Entries;   // below the test's folder
    V Listed;    // the fixture files the run is asked to work on
    // Whether an I/O error may leave the run when call K (from 1) of the
    // calls Ops of an undisturbed run fails.
    std::function<bool(const std::vector<TFileOp>& Ops, std::size_t K)> MayEscape;
};

bool OneOf(TFileOp Op, std::initializer_list<TFileOp> Ops) { return std::find(Ops.begin(), Ops.end(), Op) != Ops.end(); }

const auto Never = [](const std::vector<TFileOp>&, std::size_t) { return false; };

// Read and close of the hashed file; the report's close follows its write.
bool HashMayEscape(const std::vector<TFileOp>& Ops, std::size_t K)
{
    const TFileOp Op = Ops[K - 1];
    return Op == TFileOp::Read || (Op == TFileOp::Close && K >= 2 && Ops[K - 2] == TFileOp::Read);
}

// The journal's folder is flushed with its first records, inside the
// transform, whose I/O errors a decryption lets leave the run.
bool DecryptMayEscape(const std::vector<TFileOp>& Ops, std::size_t K)
{
    using enum TFileOp;
    return OneOf(Ops[K - 1], {Read, Write, Seek, Position, Flush, FlushFolder, Close, Delete, IdOf});
}

bool WipeFileMayEscape(const std::vector<TFileOp>& Ops, std::size_t K)
{
    using enum TFileOp;
    return OneOf(Ops[K - 1], {Read, Write, Seek, Position, Flush, Close, Delete});
}

// Entering the folder is handled; going up to remove it is not, nor is the
// removal, which fails while a file that could not be opened is left in it.
bool WipeFolderMayEscape(const std::vector<TFileOp>& Ops, std::size_t K)
{
    const TFileOp Op = Ops[K - 1];
    const bool EnteredBefore = std::count(Ops.begin(), Ops.begin() + static_cast<long>(K) - 1, TFileOp::SetCurrentDirectory) > 0;
    return WipeFileMayEscape(Ops, K) || OneOf(Op, {TFileOp::RemoveDirectory, TFileOp::Open}) ||
           (OneOf(Op, {TFileOp::SetCurrentDirectory, TFileOp::OpenDirectory}) && EnteredBefore);
}

std::string Quoted(const std::string& Text) { return std::regex_replace(Text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

std::string Sha1Of(const std::string& Bytes)
{
    const auto Digest = OracleSha1(Bytes);
    return std::string(Digest.begin(), Digest.end());
}

// The failure a wipe goes on after: a file it could not open stays as it is.
bool LeavesTheWipeGoingOn(const std::string& Line)
{
    return Line.starts_with("morvek: can't get file to wipe: ") || Line.starts_with("Errors where reported while wiping") ||
           Line == "File might be corrupted.";
}

bool IsFailureLine(const std::string& Line)
{
    for (const char* Fine : {"File hashed in: ", "File encrypted... ", "File Decrypted... ", "Wiping with ", "File(s) wiped",
                             "Directory wiped: "})
        if (Line.starts_with(Fine))
            return false;
    return Line.size() > 1; // the wipe's bare names are single letters here
}

class FaultInjectionTest : public MemoryDirTest {
protected:
    void SetUp() override
    {
        MemoryDirTest::SetUp();
        State.Clock = FixedNow;
        // The sweeps below follow the calls of one file after another; the
        // runs side by side have a sweep of their own.
        State.Jobs = 1;
        State.ConfirmWipe = [](const std::string&, const std::string&) { return true; };
        for (const auto& File : Fixture) {
            Plain[File.Name] = RandomBytes(File.Size, static_cast<uint32_t>(File.Size));
            Cipher[File.Name] = ReferenceEncrypt(Password, Plain[File.Name]);
        }
    }

    std::string Tree() const { return (Dir / "tree").string(); }
    std::string Tree(const std::string& Name) const { return (Dir / "tree" / Name).string(); }
    const std::string& Origin(TWhat What, const std::string& Name) { return (What == TWhat::Decrypt ? Cipher : Plain)[Name]; }
    const std::string& Target(TWhat What, const std::string& Name) { return (What == TWhat::Decrypt ? Plain : Cipher)[Name]; }

    // The fixture as a run finds it; a resume finds b half encrypted.
    void Prepare(const TRow& Row)
    {
        fs::current_path(Dir);
        fs::remove_all(Tree());
        fs::remove_all(JournalDir);
        fs::create_directory(Tree());
        for (const auto& File : Fixture)
            WriteFileBytes(Tree(File.Name), Origin(Row.What, File.Name));
        Write("outside", Outside);
        if (Row.What == TWhat::Resume)
            KillInLastPageWrite(Tree("b"));
        Started.clear();
        for (const auto& File : Fixture)
            Started[File.Name] = ReadFileBytes(Tree(File.Name));
    }

    // Runs Kind over Entries through Layer; true when an I/O error left it.
    bool Run(platform::TFileSystem& Layer, TOperationKind Kind, const V& Entries)
    {
        State.FileSystem = &Layer;
        State.FileList = Entries;
        State.ActivePassword = Password;
        State.PassCount = 2;
        State.Progress = {};
        LogLines.clear();
        Reached.clear();
        State.OnProgress = [this](const TProgress& Progress) { Reached.insert(Progress.File); };
        bool Escaped = false;
        try {
            RunOperation(State, Kind);
        } catch (const platform::TIoError&) {
            Escaped = true;
        } catch (const TKilled&) {
        }
        State.FileSystem = &platform::SystemFileSystem();
        State.OnProgress = nullptr;
        return Escaped;
    }

    // Kills an encryption of File alone in its last write of pages, half
    // of them written, as an interrupted run leaves a file: neither plain
    // nor cipher text, with its journal. Which call that is, an undisturbed
    // run on a copy of the contents tells.
    void KillInLastPageWrite(const std::string& File)
    {
        const std::string Before = ReadFileBytes(File);
        TFaultyFileSystem Counting;
        Run(Counting, opEncrypt, {File});
        // Its journal, left to the next start, is settled as that start would.
        SplitLeftGroupJournals(Counting, State.JournalFolder, State.JournalKeyIterations);
        int LastWrite = 0;
        for (std::size_t Call = 0; Call < Counting.Ops.size(); ++Call)
            if (Counting.Ops[Call] == TFileOp::Write && Counting.Files[Call] == File)
                LastWrite = static_cast<int>(Call) + 1;
        WriteFileBytes(File, Before);
        TFaultyFileSystem Killing;
        Killing.KillAt = LastWrite;
        Killing.TornWrites = true;
        Run(Killing, opEncrypt, {File});
    }

    std::vector<TInterruptedTransform> Interrupted() const
    {
        return ListInterruptedTransforms(platform::SystemFileSystem(), JournalDir.string(), State.JournalKeyIterations);
    }

    // The log lines a run of the row may write, whatever fails.
    std::regex Forms(const TRow& Row) const
    {
        const std::string X = "(a|b|c)";
        const std::string J = Quoted(JournalDir.string());
        V Forms = {"morvek: can't find directory: .*", "morvek: file not found: .*"};
        const V Journal = {"morvek: can't read the journals in " + J + " for " + X + "; nothing changed",
                           "morvek: can't keep a journal for " + X + " in " + J,
                           "morvek: " + X + " was stopped in the middle under another password; nothing changed",
                           "morvek: " + X + " does not match the journal of its stopped run; nothing changed",
                           Quoted("morvek: " + JournalsLeft(JournalDir.string()))};
        switch (Row.What) {
        case TWhat::Hash:
            Forms.insert(Forms.end(), {"File hashed in: " + X + "\\.hsh", "morvek: can't open source file\\.\\.\\. " + X,
                                       "morvek: error writing hash file for " + X});
            break;
        case TWhat::Encrypt:
        case TWhat::Resume:
            Forms.insert(Forms.end(), {"File encrypted\\.\\.\\. " + X, "morvek: can't open file: " + X, Quoted(FatalLine)});
            Forms.insert(Forms.end(), Journal.begin(), Journal.end());
            break;
        case TWhat::Decrypt:
            Forms.insert(Forms.end(), {"File Decrypted\\.\\.\\. " + X, "morvek: can't open file:  " + X});
            Forms.insert(Forms.end(), Journal.begin(), Journal.end());
            break;
        case TWhat::WipeFiles:
        case TWhat::WipeFolder:
            Forms.insert(Forms.end(), {"Wiping with [0-9]+ passes", X, "morvek: can't get file to wipe: " + X,
                                       "Errors where reported while wiping :: " + X, "Errors where reported while wiping: " + X,
                                       "File might be corrupted\\.", "morvek: can't wipe " + X + ", file might be in use\\.",
                                       "Wipe stopped\\.", "File\\(s\\) wiped", "Directory wiped: " + Quoted(Tree()),
                                       "morvek: file not found: " + Quoted(Tree()) + "\\\\\\*\\.\\*"});
            break;
        }
        std::string All;
        for (const std::string& Form : Forms)
            All += (All.empty() ? "" : "|") + ("(" + Form + ")");
        return std::regex(All);
    }

    // Everything the run left, judged against what its failure table allows.
    void Judge(const TRow& Row, std::size_t K, bool Escaped, const std::set<std::string>& ReachedBy)
    {
        EXPECT_TRUE(!Escaped || Row.MayEscape(Ops, K)) << "an I/O error left a run that must handle it";
        const bool Reported = Escaped || State.FailureLogged;
        // A file kept by its journal is run again below, with a log of its own.
        const V Lines = LogLines;
        const std::regex Allowed = Forms(Row);
        bool Failed = false;
        bool Stopped = false;
        for (const std::string& Line : Lines) {
            EXPECT_TRUE(std::regex_match(Line, Allowed)) << "unexpected line: " << Line;
            if (Line == "File(s) wiped") {
                EXPECT_FALSE(Stopped) << "File(s) wiped after a failure";
            }
            Failed = Failed || IsFailureLine(Line);
            Stopped = Stopped || (IsFailureLine(Line) && !LeavesTheWipeGoingOn(Line));
        }
        EXPECT_TRUE(!Failed || State.FailureLogged) << "a failure line not recorded as a failure";
        EXPECT_EQ(Read("outside"), Outside) << "a file that was not listed changed";
        const auto Logged = [&](const std::string& Line) { return std::find(Lines.begin(), Lines.end(), Line); };

        std::set<std::string> Names;
        for (const auto& Entry : fs::directory_iterator(Dir))
            Names.insert(Entry.path().filename().string());
        EXPECT_EQ(Names.count("outside"), 1u);

        std::set<std::string> Left;
        if (fs::exists(Tree()))
            for (const auto& Entry : fs::directory_iterator(Tree()))
                Left.insert(Entry.path().filename().string());
        const bool Wiping = Row.What == TWhat::WipeFiles || Row.What == TWhat::WipeFolder;
        const bool Transforming = !Wiping && Row.What != TWhat::Hash;
        // The next start, in the same boot as the run, settles what the run
        // left to it.
        TFaultyFileSystem NextStart;
        SplitLeftGroupJournals(NextStart, JournalDir.string(), State.JournalKeyIterations);
        const std::vector<TInterruptedTransform> Kept = Interrupted();
        std::map<std::string, bool> Journalled;
        for (const TInterruptedTransform& Journal : Kept)
            Journalled[fs::path(Journal.Header.Path).filename().string()] = true;

        for (const auto& File : Fixture) {
            const std::string Name = File.Name;
            SCOPED_TRACE("file " + Name);
            const bool Listed = std::find(Row.Listed.begin(), Row.Listed.end(), Name) != Row.Listed.end();
            const bool Present = Left.count(Name) != 0;
            const std::string Now = Present ? ReadFileBytes(Tree(Name)) : "";
            Left.erase(Name);
            if (!Listed || ReachedBy.count(Name) == 0) {
                EXPECT_TRUE(Present && Now == Started[Name]) << "a file the run had not reached changed";
                EXPECT_EQ(Left.count(Name + ".hsh"), 0u);
                EXPECT_EQ(Journalled[Name], Row.What == TWhat::Resume && Name == "b");
                continue;
            }
            if (Row.What == TWhat::Hash) {
                EXPECT_TRUE(Now == Started[Name]) << "hashing changed the file";
                const bool Report = Left.erase(Name + ".hsh") != 0;
                const auto Claimed = Logged("File hashed in: " + Name + ".hsh");
                const bool ThenFailed = Claimed != Lines.end() && Claimed + 1 != Lines.end() &&
                                        *(Claimed + 1) == "morvek: error writing hash file for " + Name;
                if (Claimed != Lines.end() && !ThenFailed) {
                    EXPECT_TRUE(Report) << "a report claimed that is not on the disk";
                }
                if (Report) {
                    EXPECT_EQ(ReadFileBytes(Tree(Name + ".hsh")),
                              HashReportText(Name, [&] {
                                  TSha1Digest Digest;
                                  const std::string Bytes = Sha1Of(Now);
                                  std::copy(Bytes.begin(), Bytes.end(), Digest.begin());
                                  return Digest;
                              }(), DateTimeText(FixedNow())))
                        << "a report that is not whole or not right";
                } else {
                    EXPECT_TRUE(Claimed == Lines.end() || ThenFailed);
                }
            } else if (Transforming) {
                EXPECT_TRUE(Present);
                const bool Done = Logged((Row.Kind == opEncrypt ? "File encrypted... " : "File Decrypted... ") + Name) != Lines.end();
                if (Done) {
                    // Its journal stays only when the run could not flush it.
                    EXPECT_TRUE(Now == Target(Row.What, Name) && (!Journalled[Name] || Reported))
                        << "reported done but not done";
                }
                if (!Journalled[Name]) {
                    // Only a file whose run never began may still be as it started: a resumed one was half done.
                    const bool AsStarted = Now == Started[Name] && Started[Name] == Origin(Row.What, Name);
                    EXPECT_TRUE(AsStarted || Now == Target(Row.What, Name)) << "left half transformed without a journal";
                    continue;
                }
                // Kept by its journal: the same command finishes it exactly.
                Run(platform::SystemFileSystem(), Row.Kind, {Tree(Name)});
                EXPECT_EQ(LogLines, V{(Row.Kind == opEncrypt ? "File encrypted... " : "File Decrypted... ") + Name});
                EXPECT_TRUE(ReadFileBytes(Tree(Name)) == Target(Row.What, Name)) << "the journal did not finish it exactly";
                for (const TInterruptedTransform& Journal : Interrupted())
                    EXPECT_NE(fs::path(Journal.Header.Path).filename().string(), Name) << "its journal stayed";
            } else {
                EXPECT_TRUE(!Present || Now == Started[Name]) << "a file changed under its own name";
            }
        }
        if (Wiping) {
            const bool Finished = Logged("File(s) wiped") != Lines.end();
            const bool FolderDone = Logged("Directory wiped: " + Tree()) != Lines.end();
            const bool Unopened = std::any_of(Lines.begin(), Lines.end(), [](const std::string& Line) {
                return Line.starts_with("morvek: can't get file to wipe: ");
            });
            // Only a file that could not be opened keeps the temporary name
            // once its run is over; one that failed later may keep it too.
            EXPECT_LE(Left.erase(WipeTemporaryName), (Finished || FolderDone) && !Unopened ? 0u : 1u);
            for (const std::string& Name : Row.Listed) {
                EXPECT_FALSE((Finished || FolderDone) && fs::exists(Tree(Name))) << Name << " reported wiped but still there";
            }
            EXPECT_FALSE(FolderDone && fs::exists(Tree())) << "folder reported wiped but still there";
        }
        EXPECT_TRUE(Left.empty()) << "stray files left in the folder, the first: " << *Left.begin();
        if (!Transforming) {
            EXPECT_TRUE(Kept.empty());
        }
        if (Reported)
            return;
        // Neither logged nor left the run: then it did all it was asked.
        for (const std::string& Name : Row.Listed) {
            SCOPED_TRACE("unreported failure, file " + Name);
            if (Row.What == TWhat::Hash) {
                EXPECT_TRUE(fs::exists(Tree(Name + ".hsh")));
            } else if (Wiping) {
                EXPECT_FALSE(fs::exists(Tree(Name)));
            } else {
                EXPECT_TRUE(fs::exists(Tree(Name)) && ReadFileBytes(Tree(Name)) == Target(Row.What, Name));
            }
        }
        EXPECT_FALSE(Row.What == TWhat::WipeFolder && fs::exists(Tree()));
    }

    std::map<std::string, std::string> Plain, Cipher, Started;
    const std::string Outside = RandomBytes(3000, 99);
    std::vector<TFileOp> Ops;
    std::set<std::string> Reached;
};

} // namespace

// One table of operations; for each, every call of an undisturbed run fails
// in turn, then every read and every write is made short in turn.
TEST_F(FaultInjectionTest, EveryCallFailsInTurnAndTheRunEndsAsItsTableAllows)
{
    const V Three = {"tree/a", "tree/b", "tree/c"};
    const TRow Rows[] = {
        {"hash", TWhat::Hash, opHash, {"tree/*"}, {"a", "b", "c"}, HashMayEscape},
        {"encrypt", TWhat::Encrypt, opEncrypt, Three, {"a", "b", "c"}, Never},
        {"decrypt", TWhat::Decrypt, opDecrypt, Three, {"a", "b", "c"}, DecryptMayEscape},
        {"wipe files", TWhat::WipeFiles, opWipe, Three, {"a", "b", "c"}, WipeFileMayEscape},
        {"wipe folder", TWhat::WipeFolder, opWipe, {"tree"}, {"a", "b", "c"}, WipeFolderMayEscape},
        {"resume", TWhat::Resume, opEncrypt, {"tree/b", "tree/c"}, {"b", "c"}, Never},
    };

    // A resume starts from an encryption of b killed in its last page write.
    Prepare(Rows[5]);
    ASSERT_EQ(Interrupted().size(), 1u);
    ASSERT_NE(Read("tree/b"), Plain["b"]);
    ASSERT_NE(Read("tree/b"), Cipher["b"]);

    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        V Entries;
        for (const std::string& Entry : Row.Entries)
            Entries.push_back((Dir / Entry).string());

        int Failed = 0, FailedLookups = 0, ShortReads = 0, ShortWrites = 0;
        enum TMode { Fail, Short, Lookup };
        for (const TMode Mode : {Fail, Short, Lookup}) {
            Prepare(Row);
            TFaultyFileSystem Counting;
            Counting.CountQueries = Mode == Lookup;
            std::vector<std::string> FileAt;
            Counting.BeforeCall = [&](TFileOp, int) { FileAt.push_back(State.Progress.File); };
            ASSERT_FALSE(Run(Counting, Row.Kind, Entries));
            ASSERT_FALSE(State.FailureLogged) << "the undisturbed run failed: " << (LogLines.empty() ? "" : LogLines.back());
            Ops = Counting.Ops;
            FileAt.push_back(State.Progress.File);
            for (std::size_t K = 1; K <= Ops.size(); ++K) {
                const TFileOp Op = Ops[K - 1];
                const bool IsLookup = OneOf(Op, {TFileOp::OpenDirectory, TFileOp::ClearReadOnly, TFileOp::Move, TFileOp::IdOf});
                if (Mode == Lookup && !IsLookup)
                    continue;
                // A short read means the end of the file to the reader: only a
                // file rewritten in place is bound to tell it from its length.
                // A hash reads to that end, and a journal cut short is what
                // its reader takes it for.
                const bool ShortRead = Op == TFileOp::Read && Row.What != TWhat::Hash &&
                                       !Counting.Files[K - 1].starts_with(JournalDir.string());
                if (Mode == Short && !ShortRead && Op != TFileOp::Write)
                    continue;
                SCOPED_TRACE(std::string(Mode == Short ? "short" : "failed") + " call " + std::to_string(K) + " of " +
                             std::to_string(Ops.size()) + " (op " + std::to_string(static_cast<int>(Op)) + ")");
                Prepare(Row);
                TFaultyFileSystem Faulty;
                Faulty.CountQueries = Mode == Lookup;
                if (Mode != Short)
                    Faulty.FailAt(static_cast<int>(K), OneOf(Op, {TFileOp::Write, TFileOp::Flush}) ? platform::ioDiskFull
                                                                                                 : platform::ioAccessDenied);
                else
                    Faulty.ShortAt = static_cast<int>(K);
                const bool Escaped = Run(Faulty, Row.Kind, Entries);
                // Reached: whatever the run began work on, and the file of the
                // call that failed, which a wipe has already renamed.
                std::set<std::string> ReachedBy = Reached;
                for (std::size_t Call = 0; Call <= K && Call < FileAt.size(); ++Call)
                    ReachedBy.insert(FileAt[Call]);
                Judge(Row, K, Escaped, ReachedBy);
                (Mode == Fail ? Failed : Mode == Lookup ? FailedLookups : Op == TFileOp::Read ? ShortReads : ShortWrites) += 1;
            }
        }
        const int Injected = Failed + FailedLookups + ShortReads + ShortWrites;
        RecordProperty(std::string("injected_") + Row.Name, Injected);
        std::cout << "[ injected ] " << Row.Name << ": " << Injected << " faults (" << Failed << " failed calls, " << FailedLookups << " failed lookups, "
                  << ShortReads << " short reads, " << ShortWrites << " short writes)\n";
    }
}

// Hash, check, encrypt, decrypt and a resume with several workers, every
// call failing in turn, and every read and write made short in turn,
// whichever worker makes it: each run ends exactly as a run of one file
// after another ends when one of its calls fails, its log, its exit, the
// files and reports it leaves and the interrupted runs it lists.
TEST_F(FaultInjectionTest, AFailureInAnyWorkerEndsAsAFileAfterFileRunWould)
{
    const V Three = {"tree/a", "tree/b", "tree/c", "tree/*"};
    const struct {
        TRow Row;
        bool Check;
    } Cases[] = {
        {{"hash", TWhat::Hash, opHash, Three, {"a", "b", "c"}, Never}, false},
        {{"check", TWhat::Hash, opHash, Three, {"a", "b", "c"}, Never}, true},
        {{"encrypt", TWhat::Encrypt, opEncrypt, Three, {"a", "b", "c"}, Never}, false},
        {{"decrypt", TWhat::Decrypt, opDecrypt, Three, {"a", "b", "c"}, Never}, false},
        {{"resume", TWhat::Resume, opEncrypt, {"tree/a", "tree/b", "tree/c"}, {"a", "b", "c"}, Never}, false},
    };
    for (const auto& Case : Cases) {
        const TRow& Row = Case.Row;
        const bool Check = Case.Check;
        SCOPED_TRACE(Row.Name);
        V Entries;
        for (const std::string& Entry : Row.Entries)
            Entries.push_back((Dir / Entry).string());
        const auto Outcome = [&](unsigned Jobs, bool Queries, int FailAt, int ShortAt, int* Calls) {
            Prepare(Row);
            if (Check) {
                State.Jobs = 1;
                Run(platform::SystemFileSystem(), opHash, {Tree("*")});
                Write("tree/c", "changed since");
            }
            TFaultyFileSystem Faulty;
            Faulty.CountQueries = Queries;
            if (FailAt != 0)
                Faulty.FailAt(FailAt, platform::ioAccessDenied);
            Faulty.ShortAt = ShortAt;
            State.Jobs = Jobs;
            std::string Text;
            if (Check) {
                State.FileSystem = &Faulty;
                State.FileList = Entries;
                State.Progress = {};
                LogLines.clear();
                try {
                    const TVerifyCounts Counts = VerifyEveryListedFile(State);
                    Text = "counts " + std::to_string(Counts.Matched) + " " + std::to_string(Counts.Differed) + " " +
                           std::to_string(Counts.MissingFiles) + " " +
                                 std::to_string(Counts.MissingReports) + " " + std::to_string(Counts.Unreadable) + " " +
                                 std::to_string(Counts.Malformed) + "\n";
                } catch (const platform::TIoError&) {
                    Text = "escaped\n";
                }
                State.FileSystem = &platform::SystemFileSystem();
            } else {
                Text = Run(Faulty, Row.Kind, Entries) ? "escaped\n" : "ended\n";
            }
            State.Jobs = 1;
            if (Calls != nullptr)
                *Calls = Faulty.Calls();
            Text += State.FailureLogged ? "failed\n" : "no failure\n";
            for (const std::string& Line : LogLines)
                Text += Line + "\n";
            std::set<std::string> Names;
            for (const auto& Entry : fs::directory_iterator(Tree()))
                Names.insert(Entry.path().filename().string());
            for (const std::string& Name : Names)
                Text += Name + ": " + ReadFileBytes(Tree(Name)) + "\n";
            for (const TInterruptedTransform& Found : Interrupted())
                Text += "interrupted " + Found.Header.Path + " " + std::to_string(Found.Reached) + Found.Damaged + "\n";
            return Text;
        };
        std::set<std::string> OneByOne;
        for (const bool Queries : {false, true}) {
            int Calls = 0;
            OneByOne.insert(Outcome(1, Queries, 0, 0, &Calls));
            for (int K = 1; K <= Calls; ++K) {
                OneByOne.insert(Outcome(1, Queries, K, 0, nullptr));
                OneByOne.insert(Outcome(1, Queries, 0, K, nullptr));
            }
        }
        int Injected = 0;
        for (const bool Queries : {false, true}) {
            int Calls = 0;
            EXPECT_EQ(OneByOne.count(Outcome(3, Queries, 0, 0, &Calls)), 1u) << "the undisturbed run differs";
            for (int K = 1; K <= Calls; ++K)
                for (const bool Short : {false, true}) {
                    SCOPED_TRACE(std::string(Short ? "short" : "failed") + " call " + std::to_string(K) + " of " +
                                 std::to_string(Calls));
                    const std::string Seen = Outcome(3, Queries, Short ? 0 : K, Short ? K : 0, nullptr);
                    EXPECT_EQ(OneByOne.count(Seen), 1u) << "no run of one file after another ends so:\n" << Seen;
                    ++Injected;
                }
        }
        std::cout << "[ injected ] " << Row.Name << " with 3 workers: " << Injected << " faults\n";
    }
}

// A resume that cannot list the journal folder (too many open files, say)
// must not take that for "no journal": a fresh run over the half encrypted
// file encrypts its done pages twice and reports the file encrypted.
TEST_F(FaultInjectionTest, AJournalFolderThatCannotBeListedHidesNoJournal)
{
    const std::string Plain = RandomBytes(13000, 7);
    Write("f", Plain);
    KillInLastPageWrite(PathOf("f"));
    ASSERT_EQ(Interrupted().size(), 1u);
    const std::string Stopped = Read("f");
    ASSERT_NE(Stopped, Plain);

    TFaultyFileSystem Faulty;
    Faulty.CountQueries = true;
    Faulty.FailOn(TFileOp::OpenDirectory, 2, platform::ioTooManyOpenFiles); // the first is f's own folder
    Run(Faulty, opEncrypt, {PathOf("f")});
    const bool Finished = Read("f") == ReferenceEncrypt(Password, Plain);
    EXPECT_TRUE(Finished || (Read("f") == Stopped && Interrupted().size() == 1u)) << "the half encrypted file was encrypted again";
    EXPECT_TRUE(Finished || State.FailureLogged) << LogLines.at(0);
}

// A name that matches an entry but cannot be examined is that entry's
// failure, with its error, in every operation: never passed over as if it
// were not there, and never touched, as what it stands for is unknown.
TEST_F(FaultInjectionTest, AMatchThatCannotBeExaminedFailsItsEntry)
{
    constexpr int Fault = 1117;
    const std::string Line = "morvek: can't examine b: I/O error 1117";
    const struct {
        const char* What;
        int Kind; // -1: verify
        std::string Entry;
        bool FirstDone; // a, before b in the order of the search, is done
    } Cases[] = {
        {"encrypt pattern", opEncrypt, "*", true}, {"decrypt pattern", opDecrypt, "*", true},
        {"hash pattern", opHash, "*", true},       {"verify pattern", -1, "*", false},
        {"wipe pattern", opWipe, "*", true},       {"wipe folder", opWipe, "", true},
        {"encrypt name", opEncrypt, "b", false},   {"hash twin", opHash, "B", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        fs::current_path(Dir);
        fs::remove_all(Tree());
        fs::create_directory(Tree());
        for (const char* Name : {"a", "b", "c"})
            WriteFileBytes(Tree(Name), std::string("plain ") + Name);
        TFaultyFileSystem Layer;
        Layer.ExamineFaults["b"] = Fault;
        State.FailureLogged = false;
        const std::string Entry = C.Entry.empty() ? Tree() : Tree(C.Entry);
        if (C.Kind < 0) {
            State.FileSystem = &Layer;
            State.FileList = {Entry};
            LogLines.clear();
            VerifyListedFiles(State);
            State.FileSystem = &platform::SystemFileSystem();
        } else {
            EXPECT_FALSE(Run(Layer, static_cast<TOperationKind>(C.Kind), {Entry}));
        }
        EXPECT_EQ(std::count(LogLines.begin(), LogLines.end(), Line), 1) << testing::PrintToString(LogLines);
        EXPECT_TRUE(State.FailureLogged);
        EXPECT_EQ(LogLines.back(), Line) << "the run goes no further";
        EXPECT_EQ(ReadFileBytes(Tree("b")), "plain b");
        EXPECT_EQ(ReadFileBytes(Tree("c")), "plain c");
        EXPECT_EQ(!fs::exists(Tree("a")) || ReadFileBytes(Tree("a")) != "plain a" || fs::exists(Tree("a.hsh")), C.FirstDone);
    }
}

// A close of the file that fails may say that pages written to it were
// lost: that is the file's failure, by the failure rule, and its journal
// stays unmarked, so that the same command finishes it exactly (never a
// second transform), alone or in a group.
TEST_F(FaultInjectionTest, AFailedCloseIsTheFilesFailureAndTheSameCommandFinishesIt)
{
    for (const std::size_t Size : {std::size_t{5000}, std::size_t{JournalRegionSize} + 17}) {
        for (const bool Encrypting : {true, false}) {
            SCOPED_TRACE(std::to_string(Size) + (Encrypting ? " encrypt" : " decrypt"));
            const TOperationKind Kind = Encrypting ? opEncrypt : opDecrypt;
            const std::string Plain = RandomBytes(Size, 41), Cipher = ReferenceEncrypt(Password, Plain);
            const std::string& From = Encrypting ? Plain : Cipher;
            const std::string& To = Encrypting ? Cipher : Plain;
            fs::remove_all(JournalDir);
            Write("f", From);
            TFaultyFileSystem Counting;
            Run(Counting, Kind, {PathOf("f")});
            int Close = 0;
            for (std::size_t Call = 0; Call < Counting.Ops.size(); ++Call)
                if (Counting.Ops[Call] == TFileOp::Close && Counting.Files[Call] == PathOf("f"))
                    Close = static_cast<int>(Call) + 1;
            ASSERT_NE(Close, 0);
            fs::remove_all(JournalDir);
            Write("f", From);
            TFaultyFileSystem Failing;
            Failing.FailAt(Close, 5);
            State.FailureLogged = false;
            const bool Escaped = Run(Failing, Kind, {PathOf("f")});
            EXPECT_EQ(Escaped, !Encrypting);
            EXPECT_EQ(LogLines, Encrypting ? V{FatalLine} : V{});
            EXPECT_EQ(Interrupted().size(), 1u);
            Run(platform::SystemFileSystem(), Kind, {PathOf("f")});
            EXPECT_EQ(LogLines, V{(Encrypting ? "File encrypted... f" : "File Decrypted... f")});
            EXPECT_TRUE(Read("f") == To) << "not finished exactly";
            EXPECT_TRUE(Interrupted().empty());
        }
    }
}
