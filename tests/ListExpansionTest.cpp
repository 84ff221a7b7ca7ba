// Turning list entries into files, and the runner around the operations.

#include "tests/TestSupport.h"

#include <chrono>
#include <thread>

#include "operations/RunOperation.h"
#include "operations/Verify.h"
#include "run/ListExpansion.h"

using namespace umorvek;
using umorvek::test::TempDirTest;
namespace fs = std::filesystem;

namespace {

class ListExpansionTest : public TempDirTest {
protected:
    // Runs the walk, noting each name with the directory it was found in.
    std::vector<std::string> Walk(const std::vector<std::string>& Entries)
    {
        State.FileList = Entries;
        std::vector<std::string> Seen;
        ExpandFileList(State, State, platform::TSearchKind::Files, [&](const platform::TFoundFile& File) {
            Seen.push_back(fs::current_path().filename().string() + ":" + File.Name);
            return File.Name != "stop";
        });
        return Seen;
    }
    std::string Tag() const { return Dir.filename().string(); }
};

using V = std::vector<std::string>;

} // namespace

TEST_F(ListExpansionTest, WildcardYieldsVisibleFilesInNameOrder)
{
    for (const char* Name : {"b.txt", "A.txt", "C.TXT"})
        Write(Name, "x");
    WriteHidden("h.txt", "x");
    fs::create_directory(Dir / "d.txt");
    // The order ignores case: by byte value C.TXT would come before b.txt. The pattern ignores
    // case too, since *.txt also yields C.TXT.
    EXPECT_EQ(Walk({PathOf("*.txt")}), (V{Tag() + ":A.txt", Tag() + ":b.txt", Tag() + ":C.TXT"}));
    EXPECT_TRUE(LogLines.empty());
    EXPECT_EQ(fs::current_path(), Dir);
}

TEST_F(ListExpansionTest, EntriesThatMatchNoFileStopTheRun)
{
    Write("a", "x");
    const std::string Hidden = WriteHidden("hidden", "x");
    fs::create_directory(Dir / "folder");
    fs::create_directory(Dir / "onlydirs.d");
    struct TCase {
        std::string Entry;
        std::string Line;
    };
    // In the first four cases the folder can be entered but holds no matching visible file, so the
    // line names the whole entry. In the others the folder part itself fails, through being
    // absent, a wildcard or a plain file, and the line names just that part with its slash.
    std::vector<TCase> Cases = {
        {PathOf("folder"), "morvek: file not found: " + PathOf("folder")},
        {PathOf(Hidden), "morvek: file not found: " + PathOf(Hidden)},
        {PathOf("*.d"), "morvek: file not found: " + PathOf("*.d")},
        {PathOf("missing"), "morvek: file not found: " + PathOf("missing")},
        {PathOf("nowhere/a"), "morvek: can't find directory: " + PathOf("nowhere/")},
        {PathOf("*/a"), "morvek: can't find directory: " + PathOf("*/")},
        {PathOf("a/b"), "morvek: can't find directory: " + PathOf("a/")},
    };
    // The link leads to Dir, where "a" does exist, so the refusal is due to the link alone.
    if constexpr (test::LinksAreTested) {
        fs::create_directory_symlink(Dir, Dir / "dirlink");
        Cases.push_back({PathOf("dirlink/a"), "morvek: can't find directory: " + PathOf("dirlink/")});
    }
    for (const auto& C : Cases) {
        LogLines.clear();
        // The bad entry stands between two good ones: a single "a" shows that the first was
        // visited and the last never reached.
        EXPECT_EQ(Walk({PathOf("a"), C.Entry, PathOf("a")}), (V{Tag() + ":a"})) << C.Entry;
        EXPECT_EQ(LogLines, V{C.Line});
    }
}

TEST_F(ListExpansionTest, BareEntriesUseTheFolderLeftCurrent)
{
    fs::create_directory(Dir / "one");
    fs::create_directory(Dir / "two");
    Write("one/x", "1");
    Write("two/x", "2");
    Write("two/y", "2");
    // The first bare x is found in one, where one/x left the process; two/y then moves it to two,
    // so the second x is a different file.
    EXPECT_EQ(Walk({PathOf("one/x"), "x", PathOf("two/y"), "x"}), (V{"one:x", "one:x", "two:y", "two:x"}));
    // The folder carries over into the next run as well.
    EXPECT_EQ(Walk({"y"}), (V{"two:y"}));
}

TEST_F(ListExpansionTest, RelativeFolderPartAppliesTwice)
{
    fs::create_directories(Dir / "sub/sub");
    Write("sub/f", "outer");
    Write("sub/sub/f", "inner");
    // A relative entry is resolved against the process's current directory, so the starting point
    // has to be fixed first.
    fs::current_path(Dir);
    EXPECT_EQ(Walk({"sub/f"}), (V{"sub:f"}));
    EXPECT_EQ(fs::current_path(), Dir / "sub");
}

TEST_F(ListExpansionTest, TheFolderEnteredIsTheFolderSearched)
{
    fs::create_directory(Dir / "listed");
    fs::create_directory(Dir / "elsewhere");
    Write("listed/mine", "x");
    Write("elsewhere/theirs", "x");
    // Another program swaps the listed folder for another (a link to it,
    // where links are tested) just as it is entered.
    test::TFaultyFileSystem Swapping;
    // The hook fires just before the directory change, so the swap comes too late for any check
    // made on the path earlier.
    Swapping.BeforeCall = [&](test::TFileOp Op, int) {
        if (Op != test::TFileOp::SetCurrentDirectory)
            return;
        fs::rename(Dir / "listed", Dir / "moved");
        if constexpr (test::LinksAreTested)
            fs::create_directory_symlink(Dir / "elsewhere", Dir / "listed");
        else
            fs::rename(Dir / "elsewhere", Dir / "listed");
    };
    State.FileSystem = &Swapping;
    if constexpr (test::MovedFoldersAreFollowed) {
        EXPECT_EQ(Walk({PathOf("listed/*")}), (V{"moved:mine"}));
    } else {
        EXPECT_TRUE(Walk({PathOf("listed/*")}).empty());
        EXPECT_EQ(LogLines, V{"morvek: can't find directory: " + PathOf("listed/")});
    }
}

TEST_F(ListExpansionTest, SameFileListedTwiceIsVisitedTwice)
{
    Write("f", "x");
    EXPECT_EQ(Walk({PathOf("f"), PathOf("f")}), (V{Tag() + ":f", Tag() + ":f"}));
}

TEST_F(ListExpansionTest, WorkCanStopTheRun)
{
    Write("a", "x");
    Write("stop", "x");
    Write("z", "x");
    // The wildcard alone would go on to z; stopping drops that and the following entry as well.
    EXPECT_EQ(Walk({PathOf("*"), PathOf("a")}), (V{Tag() + ":a", Tag() + ":stop"}));
    EXPECT_TRUE(LogLines.empty());
}

TEST_F(ListExpansionTest, NamesWithSpacesAndNonAsciiBytes)
{
    // C3 A9 is a valid UTF-8 pair, while EF before "v" and FF are not, so a lossy conversion of
    // the name would show.
    const std::string Odd = test::ByteName("na\xEFve file \xC3\xA9\xFF.txt");
    Write(Odd, "x");
    EXPECT_EQ(Walk({PathOf(Odd)}), (V{Tag() + ":" + Odd}));
}

TEST_F(ListExpansionTest, EmptyListDoesNothing)
{
    EXPECT_TRUE(Walk({}).empty());
    EXPECT_TRUE(LogLines.empty());
}

TEST_F(ListExpansionTest, UnknownKindOnlyResetsTheWipeFlags)
{
    Write("f", "x");
    State.FileList = {PathOf("f")};
    // Both flags start at the opposite of the expected values, so the reset is visible.
    State.WipeSucceeded = true;
    State.RemoveWipedDirectory = false;
    const fs::path Before = fs::current_path();
    RunOperation(State, static_cast<TOperationKind>(7));
    EXPECT_FALSE(State.WipeSucceeded);
    EXPECT_TRUE(State.RemoveWipedDirectory);
    EXPECT_TRUE(LogLines.empty());
    EXPECT_EQ(fs::current_path(), Before);
    EXPECT_EQ(Listing(), V{"f"});
}

TEST_F(ListExpansionTest, AStopRequestEndsEveryOperationBeforeItsNextFile)
{
    // What a caller does when it cannot show a file's result line: that
    // file is done, and no later file is started.
    const struct {
        const char* What;
        std::function<void(TRunState&)> Run;
    } Cases[] = {
        {"encrypt", [](TRunState& S) { RunOperation(S, opEncrypt); }},
        {"decrypt", [](TRunState& S) { RunOperation(S, opDecrypt); }},
        {"hash", [](TRunState& S) { RunOperation(S, opHash); }},
        {"verify", [](TRunState& S) { VerifyListedFiles(S); }},
        {"wipe", [](TRunState& S) { RunOperation(S, opWipe); }},
    };
    State.ActivePassword = "password";
    State.PassCount = 1;
    State.ConfirmWipe = [](const std::string&, const std::string&) { return true; };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        // Written afresh each round, because encrypting or wiping changes or removes the file of
        // the round before.
        Write("a", "first file");
        Write("b", "second file");
        Write("b.hsh", "second report");
        // The round before leaves this set, which would stop the next operation before its first
        // file.
        State.StopRequested = false;
        LogLines.clear();
        State.Log = [&](const std::string& Line) {
            LogLines.push_back(Line);
            if (Line.ends_with("a") || Line.ends_with("a.hsh"))
                State.StopRequested = true;
        };
        State.FileList = {PathOf("a"), PathOf("b")};
        C.Run(State);
        // Without a logged line the loop below would pass without checking anything.
        ASSERT_FALSE(LogLines.empty());
        for (const std::string& Line : LogLines)
            EXPECT_FALSE(Line.ends_with("b") || Line.ends_with("b.hsh")) << Line;
        EXPECT_EQ(Read("b"), "second file");
        EXPECT_EQ(Read("b.hsh"), "second report");
        fs::remove(Dir / "a");
        // Not every operation leaves a report, and wiping has already removed "a"; fs::remove just
        // returns false for a missing file.
        fs::remove(Dir / "a.hsh");
    }
}

namespace {

class ListMeasureTest : public ListExpansionTest {
protected:
    // What the measure makes of the list, once it knows.
    std::optional<int64_t> Measured(const V& Entries, platform::TSearchKind Kind = platform::TSearchKind::Files)
    {
        TListMeasure Measure(*State.FileSystem, Entries, Kind);
        // Its thread searches the entries; a list of a few takes no time.
        for (int Wait = 0; Wait < 10000 && !Measure.Total(); ++Wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Measure.Total();
    }
    // The bytes of the files the expansion finds for the list.
    int64_t Expanded(const V& Entries)
    {
        State.FileList = Entries;
        int64_t Bytes = 0;
        ExpandFileList(State, State, platform::TSearchKind::Files, [&](const platform::TFoundFile& File) {
            Bytes += File.Size;
            return true;
        });
        return Bytes;
    }
};

} // namespace

// The measure finds what the expansion finds, though it enters no folder:
// bare entries in the folder left current, a relative folder part taken
// twice, names found without regard to case, patterns.
TEST_F(ListMeasureTest, FindsTheFilesTheExpansionFinds)
{
    fs::create_directories(Dir / "one");
    fs::create_directories(Dir / "sub/sub");
    Write("a", std::string(10, 'a'));
    Write("b", std::string(200, 'b'));
    WriteHidden("h", std::string(1000, 'h'));
    Write("one/x", std::string(3000, 'x'));
    Write("sub/f", std::string(40000, 'o'));
    Write("sub/sub/f", std::string(500000, 'i'));
    const struct {
        V Entries;
        int64_t Bytes;
    } Cases[] = {
        {{PathOf("a")}, 10},
        {{PathOf("a"), PathOf("a")}, 20},
        {{PathOf("*")}, 210},
        {{PathOf("B")}, 200},
        {{PathOf("one/x"), "x", PathOf("b")}, 6200},
        {{"a", "one/x"}, 10},
        {{"sub/f"}, 500000},
        {{"sub/f", "f"}, 540000},
        {{PathOf("sub/sub/f"), "f", PathOf("sub/*")}, 1040000},
        {{}, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Entries));
        fs::current_path(Dir);
        EXPECT_EQ(Measured(C.Entries), C.Bytes);
        fs::current_path(Dir);
        EXPECT_EQ(Expanded(C.Entries), C.Bytes);
    }
}

// An entry that names nothing adds nothing; the entries after it count.
TEST_F(ListMeasureTest, MissingEntriesAddNothing)
{
    Write("a", std::string(10, 'a'));
    EXPECT_EQ(Measured({PathOf("missing"), PathOf("nowhere/a"), PathOf("a")}), 10);
}

// A wipe takes a listed folder for every file in it, and goes no further.
TEST_F(ListMeasureTest, AWipedFolderIsItsFiles)
{
    fs::create_directory(Dir / "folder");
    Write("folder/x", std::string(30, 'x'));
    Write("folder/y", std::string(70, 'y'));
    Write("a", std::string(5, 'a'));
    EXPECT_EQ(Measured({PathOf("a"), PathOf("folder"), PathOf("a")}, platform::TSearchKind::WipeFiles), 105);
    EXPECT_EQ(Measured({PathOf("a"), PathOf("folder")}), 5);
}
