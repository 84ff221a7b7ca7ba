// The Hash operation and its report, on real files.

#include "tests/TestSupport.h"

#include <cstring>
#include <fstream>
#ifndef _WIN32
#include <sys/mount.h>
#endif

#include "crypto/ChunkBuffer.h"
#include "operations/Hash.h"
#include "operations/RunOperation.h"
#include "tests/Fixtures.h"

using namespace umorvek;
using namespace umorvek::test;
namespace fs = std::filesystem;

namespace {

std::string OracleSha1Hex(const std::string& Bytes) { return Hex(OracleSha1(Bytes)); }

std::string ExpectedReport(const std::string& Name, const std::string& DigestHex, const std::string& DateTime)
{
    return "--- umorvek v1.0.3 HASH using SHA-1 ------\r\n"
           "--- HASH of file%\r\n"
           "--- " + Name + "\r\n"
           "--- date/time: " + DateTime + "\r\n"
           "\r\n"
           "- Begin block\r\n"
           "\r\n"
           "0x" + DigestHex + "\r\n"
           "\r\n"
           "- End block\r\n";
}

class HashTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        State.Clock = [this] { return Now; };
    }
    void Hash(const std::vector<std::string>& Entries)
    {
        State.FileList = Entries;
        RunOperation(State, opHash);
    }
    std::tm Now = FixedNow();
    const std::string NowText = "12/15/26 5:04:44 pm";
};

using V = std::vector<std::string>;

} // namespace

TEST_F(HashTest, ReportBytesForKnownDigests)
{
    const struct {
        std::string Name, Content, DigestHex;
    } Cases[] = {
        {"abc.txt", "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"empty", "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {ByteName("with space \xE9.bin"), std::string(8192, 'z'), OracleSha1Hex(std::string(8192, 'z'))},
        {"two-chunks", RandomBytes(16384 + 5, 1), OracleSha1Hex(RandomBytes(16384 + 5, 1))},
    };
    for (const auto& C : Cases) {
        LogLines.clear();
        Write(C.Name, C.Content);
        Hash({PathOf(C.Name)});
        EXPECT_EQ(LogLines, V{"File hashed in: " + C.Name + ".hsh"});
        const std::string Report = Read(C.Name + ".hsh");
        EXPECT_EQ(Report, ExpectedReport(C.Name, C.DigestHex, NowText));
        EXPECT_EQ(Report.size(), 164 + C.Name.size() + NowText.size());
        EXPECT_EQ(Read(C.Name), C.Content);
    }
}

// The report of the shared fixture, made once on Linux: the same bytes on
// every system the tests run on.
TEST_F(HashTest, SharedFixtureReportIsTheSameOnEverySystem)
{
    Write("shared.plain", Fixture("shared.plain"));
    Hash({PathOf("shared.plain")});
    EXPECT_EQ(LogLines, V{"File hashed in: shared.plain.hsh"});
    EXPECT_EQ(Read("shared.plain.hsh"), Fixture("shared.plain.hsh"));
}

TEST_F(HashTest, MidnightReportHasTheDateAlone)
{
    Now.tm_hour = Now.tm_min = Now.tm_sec = 0;
    Write("f", "abc");
    Hash({PathOf("f")});
    EXPECT_EQ(Read("f.hsh"), ExpectedReport("f", "A9993E364706816ABA3E25717850C26C9CD0D89D", "12/15/26"));
}

TEST_F(HashTest, HexDigitsAreTwoCapitalsPerByte)
{
    TSha1Digest Digest{};
    Digest[0] = 171;
    Digest[1] = 5;
    const std::string Text = HashReportText("n", Digest, "d");
    EXPECT_NE(Text.find("\r\n0xAB05" + std::string(36, '0') + "\r\n"), std::string::npos);
}

TEST_F(HashTest, HashStringMatchesTheStandardDigest)
{
    for (const std::string& Text : {std::string(), std::string("abc"), std::string("name") + NowText, RandomBytes(1000, 3)}) {
        TSha1Digest Digest;
        HashString(Text, Digest);
        EXPECT_EQ(Hex(Digest), OracleSha1Hex(Text));
    }
}

TEST_F(HashTest, FilesInOrderAndReportsOfReportsFromAWildcard)
{
    Write("b.txt", "b");
    Write("a.txt", "a");
    Write("a.txt.hsh", "old report");
    Hash({PathOf("*")});
    EXPECT_EQ(LogLines, (V{"File hashed in: a.txt.hsh", "File hashed in: a.txt.hsh.hsh", "File hashed in: b.txt.hsh"}));
    EXPECT_EQ(Listing(), (V{"a.txt", "a.txt.hsh", "a.txt.hsh.hsh", "b.txt", "b.txt.hsh"}));
}

TEST_F(HashTest, SameFileListedTwiceIsHashedTwice)
{
    Write("f", "x");
    Hash({PathOf("f"), PathOf("f")});
    EXPECT_EQ(LogLines, (V{"File hashed in: f.hsh", "File hashed in: f.hsh"}));
}

TEST_F(HashTest, ExistingLongerReportIsReplacedWhole)
{
    Write("f", "abc");
    Write("f.hsh", std::string(5000, '#'));
    Hash({PathOf("f")});
    EXPECT_EQ(Read("f.hsh"), ExpectedReport("f", "A9993E364706816ABA3E25717850C26C9CD0D89D", NowText));
}

TEST_F(HashTest, UnopenableFileIsLoggedAndSkipped)
{
    Write("a", "a");
    Write("b", "b");
    Write("b.hsh", "older report");
    MakeReadOnly(Dir / "b");
    Write("c", "c");
    Hash({PathOf("*")});
    EXPECT_EQ(LogLines, (V{"File hashed in: a.hsh", "morvek: can't open source file... b", "File hashed in: b.hsh.hsh",
                           "File hashed in: c.hsh"}));
    EXPECT_EQ(Read("b.hsh"), "older report");
}

TEST_F(HashTest, ReadOnlyReportEndsTheRun)
{
    Write("a", "a");
    Write("a.hsh", "locked report");
    MakeReadOnly(Dir / "a.hsh");
    Write("b", "b");
    Hash({PathOf("a"), PathOf("b")});
    EXPECT_EQ(LogLines, V{"morvek: error writing hash file for a"});
    EXPECT_EQ(Read("a.hsh"), "locked report");
    EXPECT_FALSE(fs::exists(Dir / "b.hsh"));
}

TEST_F(HashTest, ReadFailureEscapesWithoutReport)
{
    TFaultyFileSystem Faulty;
    State.FileSystem = &Faulty;
    Write("big", RandomBytes(3 * StreamChunkSize + 1, 2));
    Faulty.FailOn(TFileOp::Read, 3);
    State.FileList = {PathOf("big")};
    try {
        RunOperation(State, opHash);
        FAIL() << "the read failure must escape";
    } catch (const platform::TIoError& Error) {
        EXPECT_STREQ(Error.what(), "File access denied");
    }
    EXPECT_TRUE(LogLines.empty());
    EXPECT_FALSE(fs::exists(Dir / "big.hsh"));
}

TEST_F(HashTest, CloseFailures)
{
    // The calls counted are those of one file after another.
    State.Jobs = 1;
    Write("a", "a");
    Write("b", "b");
    {
        TFaultyFileSystem Faulty;
        State.FileSystem = &Faulty;
        Faulty.FailOn(TFileOp::Close, 1); // the hashed file
        EXPECT_THROW(Hash({PathOf("a")}), platform::TIoError);
        EXPECT_TRUE(LogLines.empty());
    }
    {
        TFaultyFileSystem Faulty;
        State.FileSystem = &Faulty;
        Faulty.FailOn(TFileOp::Close, 2); // the report of a
        Hash({PathOf("a"), PathOf("b")});
        EXPECT_EQ(LogLines, (V{"File hashed in: a.hsh", "morvek: error writing hash file for a"}));
        // A report that could not be finished is not left half written.
        EXPECT_EQ(Listing(), (V{"a", "b"}));
    }
}

#ifndef _WIN32
// A small disk of its own, mounted for the test: POSIX alone.
TEST_F(HashTest, FullDiskEndsTheRun)
{
    const fs::path Mount = Dir / "small";
    fs::create_directory(Mount);
    if (::mount("tmpfs", Mount.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    struct TUnmount {
        fs::path Path;
        ~TUnmount()
        {
            fs::current_path(Path.parent_path());
            ::umount(Path.c_str());
        }
    } Unmount{Mount};

    WriteFileBytes(Mount / "a", "abc");
    WriteFileBytes(Mount / "b", "abc");
    // Fill the disk to the last block, then hash.
    {
        std::ofstream Filler(Mount / "filler", std::ios::binary);
        const std::string Block(4096, 'f');
        while (Filler.write(Block.data(), Block.size()))
            Filler.flush();
    }
    const auto Before = fs::file_size(Mount / "filler");
    State.FileList = {(Mount / "*").string()};
    RunOperation(State, opHash);
    EXPECT_EQ(LogLines, V{"morvek: error writing hash file for a"});
    EXPECT_EQ(ReadFileBytes(Mount / "a"), "abc");
    EXPECT_EQ(fs::file_size(Mount / "filler"), Before);
    EXPECT_FALSE(fs::exists(Mount / "b.hsh"));
}
#endif

TEST_F(HashTest, ReportsAtLinkedNamesReplaceTheLinkNotWhatItReaches)
{
    Write("x", "abc");
    Write("y", "abc");
    Write("other", "precious");
    if constexpr (LinksAreTested)
        fs::create_symlink(Dir / "other", Dir / "x.hsh");
    fs::create_hard_link(Dir / "other", Dir / "y.hsh");
    Hash({PathOf("x"), PathOf("y")});
    EXPECT_EQ(LogLines, (V{"File hashed in: x.hsh", "File hashed in: y.hsh"}));
    EXPECT_EQ(Read("other"), "precious");
    EXPECT_FALSE(fs::is_symlink(Dir / "x.hsh"));
    EXPECT_EQ(fs::hard_link_count(Dir / "other"), 1u);
    EXPECT_EQ(Read("x.hsh"), ExpectedReport("x", "A9993E364706816ABA3E25717850C26C9CD0D89D", NowText));
    EXPECT_EQ(Listing(), (V{"other", "x", "x.hsh", "y", "y.hsh"}));
}

TEST_F(HashTest, ListedLinksAndFilesHeldByAnotherRunAreNotHashed)
{
    Write("target", "abc");
    if constexpr (LinksAreTested) {
        fs::create_symlink(Dir / "target", Dir / "link");
        Hash({PathOf("link")});
        EXPECT_EQ(LogLines, V{"morvek: file not found: " + PathOf("link")});
    }

    LogLines.clear();
    Write("held", "abc");
    const auto Holder = platform::SystemFileSystem().OpenExisting(PathOf("held"), *platform::SystemFileSystem().IdOf(PathOf("held")));
    Hash({PathOf("held"), PathOf("target")});
    EXPECT_EQ(LogLines, (V{"morvek: can't open source file... held", "File hashed in: target.hsh"}));
    EXPECT_TRUE(State.FailureLogged);
    EXPECT_FALSE(fs::exists(Dir / "held.hsh"));
}

// A file another program cuts short or lengthens while it is hashed has no
// digest to report: the read failure leaves the run, and no report is
// written. Windows refuses the change itself, and the digest is the file's.
TEST_F(HashTest, AFileChangedWhileHashedGetsNoReport)
{
    for (const std::size_t NewSize : {StreamChunkSize, 5 * StreamChunkSize}) {
        Write("f", RandomBytes(3 * StreamChunkSize + 5, 3));
        std::error_code Refused;
        TFaultyFileSystem Meddling;
        Meddling.BeforeCall = [&](TFileOp Op, int Call) {
            if (Op == TFileOp::Read && Call == 2)
                fs::resize_file(Dir / "f", NewSize, Refused);
        };
        State.FileSystem = &Meddling;
        LogLines.clear();
        if (!OtherProgramsReachHeldFiles) {
            Hash({PathOf("f")});
            EXPECT_TRUE(Refused);
            EXPECT_EQ(LogLines, V{"File hashed in: f.hsh"});
            fs::remove(Dir / "f.hsh");
            continue;
        }
        EXPECT_THROW(Hash({PathOf("f")}), platform::TIoError) << NewSize;
        EXPECT_TRUE(LogLines.empty());
        EXPECT_FALSE(fs::exists(Dir / "f.hsh"));
    }
}

TEST_F(HashTest, EveryReportNameTheSystemAllowsIsWritten)
{
    // The replacement is made under a name of its own beside the report:
    // never longer than the report's, or the longest names could not be
    // reported at all.
    for (const std::size_t Length : {1u, 2u, 240u, 242u, 247u, 251u}) {
        const std::string Name = std::string(Length - 1, 'n') + "x";
        Write(Name, "bytes");
        LogLines.clear();
        Hash({PathOf(Name)});
        EXPECT_EQ(LogLines, V{"File hashed in: " + Name + ".hsh"}) << Length;
        EXPECT_EQ(Read(Name + ".hsh"), ExpectedReport(Name, OracleSha1Hex("bytes"), NowText)) << Length;
        fs::remove(Dir / Name);
        fs::remove(Dir / (Name + ".hsh"));
    }
    EXPECT_TRUE(Listing().empty()) << "no temporary file is left behind";
}

TEST_F(HashTest, AFolderAtTheReportsNameGetsTheErrorLineAlone)
{
    Write("a", "a");
    Write("b", "b");
    fs::create_directory(Dir / "a.hsh");
    Hash({PathOf("a"), PathOf("b")});
    EXPECT_EQ(LogLines, V{"morvek: error writing hash file for a"});
    EXPECT_TRUE(State.FailureLogged);
    EXPECT_TRUE(fs::is_directory(Dir / "a.hsh"));
    EXPECT_EQ(Listing(), (V{"a", "a.hsh", "b"}));
}

#ifndef _WIN32
TEST_F(HashTest, AReplacedReportKeepsItsMode)
{
    Write("f", "x");
    for (const fs::perms Mode : {fs::perms::owner_read | fs::perms::owner_write,
                                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
        Write("f.hsh", "older report");
        fs::permissions(Dir / "f.hsh", Mode);
        Hash({PathOf("f")});
        EXPECT_EQ(fs::status(Dir / "f.hsh").permissions(), Mode);
        EXPECT_EQ(Read("f.hsh"), ExpectedReport("f", OracleSha1Hex("x"), NowText));
    }
}
#endif
