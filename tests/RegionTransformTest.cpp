// The decryption of one file split over threads: byte for byte what one job
// gives, around the ends of the threads' slices, of pages, regions and
// groups of regions, with and without a tail.

#include "tests/TestSupport.h"

#include "format/Journal.h"
#include "operations/RunOperation.h"

using namespace umorvek;
using namespace umorvek::test;

namespace {

using V = std::vector<std::string>;

const std::string Password = "threads";

constexpr std::size_t Slice = std::size_t{256} << 10;
constexpr std::size_t Page = static_cast<std::size_t>(JournalPageSize);
constexpr std::size_t Region = static_cast<std::size_t>(JournalRegionSize);
constexpr std::size_t Group = static_cast<std::size_t>(RecordsPerFlush) * Region;

class RegionTransformTest : public MemoryDirTest {
protected:
    void Run(TOperationKind Kind, unsigned Jobs)
    {
        State.FileList = {PathOf("f")};
        State.ActivePassword = Password;
        State.Jobs = Jobs;
        LogLines.clear();
        RunOperation(State, Kind);
    }
    // An encryption of f and then g, two entries, its progress seen by
    // OnProgress while it lasts.
    void EncryptTwoEntries(unsigned Jobs, std::function<void(const TProgress&)> OnProgress)
    {
        State.OnProgress = std::move(OnProgress);
        State.FileList = {PathOf("f"), PathOf("g")};
        State.ActivePassword = Password;
        State.Jobs = Jobs;
        LogLines.clear();
        RunOperation(State, opEncrypt);
        State.OnProgress = nullptr;
    }
};

} // namespace

// Two and three slices begin at twice and three times a slice; a tail of 1
// to 15 bytes follows the last whole block, in a short last page or alone.
TEST_F(RegionTransformTest, DecryptionOnThreadsIsThatOfOneJob)
{
    const std::size_t Sizes[] = {2 * Slice - 1, 2 * Slice, 2 * Slice + 1, 2 * Slice + 15, 3 * Slice + 3,
                                 Region - 1,    Region,    Region + 1,    Region + 2,     Region + 3,
                                 Region + Page + 15,       5 * Region + 16,               Group - 1,
                                 Group,         Group + 1, 17 * Region + 5};
    for (const std::size_t Size : Sizes) {
        const std::string Plain = RandomBytes(Size, static_cast<uint32_t>(Size));
        const std::string Cipher = ReferenceEncrypt(Password, Plain);
        for (const unsigned Jobs : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::to_string(Size) + " bytes, " + std::to_string(Jobs) + " jobs");
            Write("f", Cipher);
            Run(opDecrypt, Jobs);
            EXPECT_EQ(LogLines, V{"File Decrypted... f"});
            EXPECT_TRUE(Read("f") == Plain);
            Run(opEncrypt, Jobs);
            EXPECT_TRUE(Read("f") == Cipher);
            Run(opDecrypt, Jobs);
            EXPECT_TRUE(Read("f") == Plain);
        }
    }
}

// An encryption told to stop after its first group puts that group back by
// decrypting it, on threads where there are several jobs.
TEST_F(RegionTransformTest, AnEncryptionPutBackIsDecryptedAsByOneJob)
{
    const std::string Plain = RandomBytes(2 * Group + 15, 31);
    for (const unsigned Jobs : {1u, 2u, 3u}) {
        SCOPED_TRACE(std::to_string(Jobs) + " jobs");
        Write("f", Plain);
        State.PutBackRequested = false;
        State.OnProgress = [this](const TProgress& Progress) {
            if (Progress.Done >= static_cast<int64_t>(Group))
                State.PutBackRequested = true;
        };
        Run(opEncrypt, Jobs);
        EXPECT_EQ(LogLines, V{"morvek: interrupted: f was put back as it was"});
        EXPECT_TRUE(Read("f") == Plain);
    }
}

// While the caller asks whether to stop, no file in a worker's hands moves
// further; the answer Yes then puts it back, and the run names its entry
// and the one after it as not done, however long the question was open.
TEST_F(RegionTransformTest, APauseHoldsEveryWorkerUntilTheAnswer)
{
    const std::string Plain = RandomBytes(3 * Group + 15, 32), Small = RandomBytes(5000, 33);
    for (const unsigned Jobs : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(Jobs) + " jobs");
        Write("f", Plain);
        Write("g", Small);
        State.PutBackRequested = false;
        State.StopRequested = false;
        bool Asked = false, Held = true;
        // The calls the run makes, counted as they come from any worker (the
        // file itself is held against reading on Windows).
        TFaultyFileSystem Counting;
        State.FileSystem = &Counting;
        EncryptTwoEntries(Jobs, [&](const TProgress& Progress) {
            if (Asked || Progress.Done < static_cast<int64_t>(Group))
                return;
            Asked = true;
            State.PauseRequested = true;
            // As long as a question stays open: the group in hand ends (as
            // slowly as the machine makes it), and then nothing moves.
            int Seen = Counting.Calls(), Still = 0;
            for (int Waited = 0; Still < 3 && Waited < 200; ++Waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const int Now = Counting.Calls();
                Still = Now == Seen ? Still + 1 : 0;
                Seen = Now;
            }
            Held = Still >= 3;
            State.PutBackRequested = true;
            State.StopRequested = true;
            State.PauseRequested = false;
        });
        State.FileSystem = &platform::SystemFileSystem();
        EXPECT_TRUE(Asked);
        EXPECT_TRUE(Held) << "a worker moved the file while the run was paused";
        EXPECT_EQ(LogLines, V{"morvek: interrupted: f was put back as it was"});
        EXPECT_TRUE(Read("f") == Plain);
        EXPECT_TRUE(Read("g") == Small);
        EXPECT_EQ(State.Progress.Entry, 0u);
    }
    State.StopRequested = false;
    State.PutBackRequested = false;
}

// A stop requested once the first entry's file is done: that file stays
// done, the second entry's file (gathered, perhaps already at work) is as
// it was, and the run names the second entry as the first not done.
TEST_F(RegionTransformTest, AStopAfterAFileNamesTheEntriesAfterIt)
{
    const std::string Plain = RandomBytes(Group + 15, 34), Small = RandomBytes(5000, 35);
    for (const unsigned Jobs : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(Jobs) + " jobs");
        Write("f", Plain);
        Write("g", Small);
        State.StopRequested = false;
        EncryptTwoEntries(Jobs, [&](const TProgress& Progress) {
            if (Progress.File == "f" && Progress.Total > 0 && Progress.Done == Progress.Total)
                State.StopRequested = true;
        });
        EXPECT_EQ(LogLines, V{"File encrypted... f"});
        EXPECT_TRUE(Read("g") == Small);
        EXPECT_EQ(State.Progress.Entry, 1u);
        EXPECT_EQ(State.Progress.Match, 0u);
    }
    State.StopRequested = false;
}
