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
