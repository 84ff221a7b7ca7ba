// A wipe killed while the file stands under the temporary name: the note
// that names it, what a listing makes of it at every moment of a kill (and a
// power loss after it), and the wipe that finishes it.

#include "tests/TestSupport.h"

#include <algorithm>

#include "operations/RunOperation.h"
#include "operations/Wipe.h"
#include "operations/WipeNote.h"

using namespace umorvek;
using namespace umorvek::test;
namespace fs = std::filesystem;

namespace {

const std::string Temp = WipeTemporaryName;

class WipeNoteTest : public MemoryDirTest {
protected:
    void SetUp() override
    {
        MemoryDirTest::SetUp();
        State.PassCount = 2;
        State.ConfirmWipe = [](const std::string&, const std::string&) { return true; };
    }
    void Wipe(const std::string& Name)
    {
        State.FileList = {PathOf(Name)};
        RunOperation(State, opWipe);
    }
    std::vector<TInterruptedWipe> Listed() const
    {
        return ListInterruptedWipes(platform::SystemFileSystem(), JournalDir.string());
    }
    // The calls of an undisturbed wipe of Name, counted, and the place of
    // its delete among them (from 1).
    std::pair<int, int> CallsAndDeleteOfAWipe(const std::string& Name)
    {
        TFaultyFileSystem Counting;
        Counting.CountQueries = true;
        State.FileSystem = &Counting;
        Wipe(Name);
        State.FileSystem = &platform::SystemFileSystem();
        const auto Delete = std::find(Counting.Ops.begin(), Counting.Ops.end(), TFileOp::Delete);
        return {Counting.Calls(), static_cast<int>(Delete - Counting.Ops.begin()) + 1};
    }
    std::size_t Notes() const
    {
        if (!fs::exists(JournalDir))
            return 0;
        return static_cast<std::size_t>(std::count_if(fs::directory_iterator(JournalDir), {}, [](const fs::directory_entry& Entry) {
            return Entry.path().extension() == ".wipe";
        }));
    }
};

} // namespace

TEST_F(WipeNoteTest, WholeWipeLeavesNoNote)
{
    Write("a", "first");
    Write("b", "second");
    State.FileList = {PathOf("a"), PathOf("b")};
    RunOperation(State, opWipe);
    EXPECT_EQ(Listing(), std::vector<std::string>{});
    EXPECT_EQ(Notes(), 0u);
    EXPECT_TRUE(Listed().empty());
}

// Killed at every call of a wipe, and with a power loss after the kill: the file stands under its own name or under the temporary one, and
// under the temporary one it is always listed with its own name, and a wipe
// of it finishes it; a note of a file that is not there goes.
TEST_F(WipeNoteTest, KilledAtEveryCallTheFileIsNamedAndFinished)
{
    const std::string Content = RandomBytes(20000, 41);
    Write("report.txt", Content);
    const std::pair<int, int> Counted = CallsAndDeleteOfAWipe("report.txt");
    const int Calls = Counted.first, Delete = Counted.second;
    ASSERT_EQ(Listing(), std::vector<std::string>{});
    int LeftUnderTheTemporaryName = 0;
    for (const bool PowerLoss : {false, true}) {
        // The fault layer brings a file whose deletion was lost back as a
        // new file, not as the same one, as a real disk would: a power loss
        // is tried up to the delete.
        for (int KillAt = 1; KillAt <= (PowerLoss ? Delete : Calls); ++KillAt) {
            SCOPED_TRACE("killed at call " + std::to_string(KillAt) + (PowerLoss ? ", then the power" : ""));
            Write("report.txt", Content);
            {
                TFaultyFileSystem Faulty;
                Faulty.CountQueries = true;
                Faulty.KillAt = KillAt;
                State.FileSystem = &Faulty;
                EXPECT_THROW(Wipe("report.txt"), TKilled);
                if (PowerLoss)
                    Faulty.LosePower();
                State.FileSystem = &platform::SystemFileSystem();
            }
            const std::vector<TInterruptedWipe> Found = Listed();
            const std::vector<std::string> Left = Listing();
            if (Left == std::vector<std::string>{"report.txt"}) {
                EXPECT_TRUE(Found.empty());
                fs::remove(Dir / "report.txt");
            } else if (Left == std::vector<std::string>{Temp}) {
                ++LeftUnderTheTemporaryName;
                ASSERT_EQ(Found.size(), 1u);
                EXPECT_EQ(Found[0].Original, PathOf("report.txt"));
                EXPECT_EQ(Found[0].Temporary, PathOf(Temp));
                LogLines.clear();
                Wipe(Temp);
                EXPECT_EQ(Listing(), std::vector<std::string>{});
                EXPECT_EQ(LogLines, (std::vector<std::string>{"Wiping with 2 passes", Temp, "File(s) wiped"}));
            } else {
                EXPECT_EQ(Left, std::vector<std::string>{});
            }
            EXPECT_TRUE(Listed().empty());
            EXPECT_EQ(Notes(), 0u);
        }
    }
    EXPECT_GT(LeftUnderTheTemporaryName, Calls / 2) << "most kills fall between the move and the delete";
}

// Where no note can be kept, the file is wiped under its own name, so that
// a kill leaves it under a name its owner knows.
TEST_F(WipeNoteTest, WithoutANoteTheFileKeepsItsNameWhileItIsWiped)
{
    Write("keep-out", "not a folder");
    State.JournalFolder = PathOf("keep-out");
    Write("report.txt", "secret");
    TFaultyFileSystem Faulty;
    Faulty.CountQueries = true;
    State.FileSystem = &Faulty;
    std::vector<std::string> Seen;
    Faulty.BeforeCall = [&](TFileOp Op, int) {
        if (Op == TFileOp::Delete)
            Seen = Listing();
    };
    Wipe("report.txt");
    EXPECT_EQ(Seen, (std::vector<std::string>{"keep-out", "report.txt"}));
    EXPECT_EQ(Listing(), std::vector<std::string>{"keep-out"});
    EXPECT_EQ(LogLines, (std::vector<std::string>{"Wiping with 2 passes", "report.txt", "File(s) wiped"}));
}

TEST_F(WipeNoteTest, LinesNameBothNamesAndTheWayToFinish)
{
    const std::vector<std::string> Lines = InterruptedWipeLines({{"/s/1.wipe", "/home/me/a.txt", "/home/me/" + Temp}});
    EXPECT_EQ(Lines, (std::vector<std::string>{
                         "",
                         "Interrupted wipe: /home/me/" + Temp,
                         "  It is /home/me/a.txt under the wipe's temporary name; some of its passes may be done, so its "
                         "contents may be partly overwritten.",
                         "  To finish it, wipe /home/me/" + Temp + " again.",
                     }));
    EXPECT_TRUE(InterruptedWipeLines({}).empty());
}

// Notes that are not whole notes of ours, or whose file is gone, are never
// listed and go; a note another wipe holds is work in progress and stays.
TEST_F(WipeNoteTest, ListingKeepsOnlyNotesOfFilesThatAreThere)
{
    Write(Temp, "left by a kill");
    const std::optional<platform::TFileId> Id = platform::SystemFileSystem().IdOf(PathOf(Temp));
    ASSERT_TRUE(Id);
    auto Kept = TWipeNote::Create(platform::SystemFileSystem(), JournalDir.string(), *Id, PathOf("x"), PathOf(Temp));
    Kept.reset();
    auto Held = TWipeNote::Create(platform::SystemFileSystem(), JournalDir.string(), {Id->Device, Id->Inode + 1},
                                  PathOf("y"), PathOf("elsewhere"));
    auto Gone = TWipeNote::Create(platform::SystemFileSystem(), JournalDir.string(), {Id->Device, Id->Inode + 2},
                                  PathOf("z"), PathOf("nothing-here"));
    Gone.reset();
    WriteFileBytes(JournalDir / "7-7.wipe", "umorvek wipe note 1\n1 2\n5 /a/b\n");
    WriteFileBytes(JournalDir / "8-8.wipe", "");
    const std::vector<TInterruptedWipe> Found = Listed();
    ASSERT_EQ(Found.size(), 1u);
    EXPECT_EQ(Found[0].Original, PathOf("x"));
    EXPECT_EQ(Notes(), 2u) << "the listed one and the held one";
    Held->Remove();
    EXPECT_EQ(Notes(), 1u);
}

// A delete killed half way, once the layer moved the file aside under a
// hidden name of its own to remove the very file it checked: the listing
// brings it back under the temporary name, where it is named and a wipe
// finishes it, whatever passes it had (none: it still holds its contents).
TEST_F(WipeNoteTest, AFileLeftAsideByAKilledDeleteIsListedAndFinished)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows removes a file through its handle, with nothing moved aside";
#endif
    const std::string Content = RandomBytes(20000, 43);
    for (const int32_t Passes : {0, 2}) {
        SCOPED_TRACE(Passes);
        State.PassCount = Passes;
        Write("report.txt", Content);
        const int Delete = CallsAndDeleteOfAWipe("report.txt").second;
        Write("report.txt", Content);
        {
            TFaultyFileSystem Faulty;
            Faulty.CountQueries = true;
            Faulty.KillAt = Delete;
            State.FileSystem = &Faulty;
            EXPECT_THROW(Wipe("report.txt"), TKilled);
            State.FileSystem = &platform::SystemFileSystem();
        }
        ASSERT_EQ(Listing(), std::vector<std::string>{Temp});
        // Where the delete had moved it when it was killed.
        fs::rename(Dir / Temp, Dir / ".k3x9q");
        const std::vector<TInterruptedWipe> Found = Listed();
        ASSERT_EQ(Found.size(), 1u);
        EXPECT_EQ(Found[0].Temporary, PathOf(Temp));
        EXPECT_TRUE(fs::exists(Dir / Temp));
        State.PassCount = 2;
        LogLines.clear();
        Wipe(Temp);
        EXPECT_TRUE(fs::is_empty(Dir)) << "something of the file is left";
        EXPECT_EQ(Notes(), 0u);
    }
}
