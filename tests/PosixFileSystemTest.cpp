// What the file-system layer does on POSIX alone: errno values, '/' as the
// only separator, names that differ only in case, * and ? inside names,
// symbolic links and pipes.

#include "tests/FileSystemTest.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <thread>
#include <sys/stat.h>

using namespace umorvek;
using namespace umorvek::platform;
using namespace umorvek::test;
namespace fs = std::filesystem;

using V = std::vector<std::string>;

TEST(IoError, MessagesFromSystemCode)
{
    const std::pair<int, const char*> Cases[] = {
        {ENOENT, "File not found"},      {ENOTDIR, "Invalid filename"},    {ENAMETOOLONG, "Invalid filename"},
        {EINVAL, "Invalid filename"},    {EMFILE, "Too many open files"}, {ENFILE, "Too many open files"},
        {EACCES, "File access denied"},  {EPERM, "File access denied"},   {EROFS, "File access denied"},
        {ETXTBSY, "File access denied"}, {ENOSPC, "Disk full"},           {EDQUOT, "Disk full"},
        {EIO, "I/O error 5"},            {EISDIR, "I/O error 21"},
    };
    for (const auto& [Errno, Message] : Cases)
        EXPECT_STREQ(TIoError::FromSystemCode(Errno).what(), Message) << "errno " << Errno;
    EXPECT_STREQ(TIoError(ioReadBeyondEnd).what(), "Read beyond end of file");
    EXPECT_EQ(TIoError::FromSystemCode(ENOSPC).Code(), ioDiskFull);
}

TEST(FileNames, FolderPartEndsAtLastSlash)
{
    EXPECT_EQ(FolderPart("/data/a.txt"), "/data/");
    EXPECT_EQ(FolderPart("/a.txt"), "/");
    EXPECT_EQ(FolderPart("a.txt"), "");
    EXPECT_EQ(FolderPart("sub/dir/"), "sub/dir/");
    EXPECT_EQ(FolderPart("/x/*/a"), "/x/*/");
}

TEST_F(FileSystemTest, ExactNamesComeFirstAndCaseTwinsAreNeverGuessed)
{
    for (const char* Name : {"Secret.txt", "secret.txt", "SECRET.TXT", "*", "notes?.txt", "notes1.txt", "*secret",
                             "*x.txt", "Only.md", "Twin", "twin"})
        Write(Name, "x");
    const struct {
        const char* Entry;
        V Yields;
    } Cases[] = {
        // Byte for byte the name of a file: that file alone, whatever it holds.
        {"Secret.txt", {"Secret.txt"}},
        {"*", {"*"}},
        {"notes?.txt", {"notes?.txt"}},
        // No exact name: the one name equal but for case, never one of several.
        {"only.MD", {"Only.md"}},
        {"sEcReT.txt", {}},
        {"TWIN", {}},
        // No exact name, wildcards: a pattern, whose * and ? also face * and ? in names.
        {"notes?.TXT", {"notes1.txt", "notes?.txt"}},
        {"*SECRET", {"*secret"}},
        {"*X.TXT", {"*x.txt"}},
        {"?*", {"*", "*secret", "*x.txt", "notes1.txt", "notes?.txt", "Only.md", "SECRET.TXT", "Secret.txt",
                "secret.txt", "Twin", "twin"}},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Found(C.Entry), C.Yields) << C.Entry;
}

TEST_F(FileSystemTest, LinksInSearches)
{
    fs::create_directory(Dir / "target-dir");
    Write("target", "x");
    fs::create_symlink(Dir / "target", Dir / "to-file");
    fs::create_symlink(Dir / "target-dir", Dir / "to-dir");
    fs::create_symlink(Dir / "gone", Dir / "dangling");

    // Only the wipe takes links, and removes them as links.
    EXPECT_EQ(Found("*"), (V{"target"}));
    EXPECT_TRUE(Found("to-file").empty());
    EXPECT_EQ(Found("*", TSearchKind::WipeFiles), (V{"dangling", "target", "to-file"}));
    const auto Link = Fs().OpenDirectory(Dir.string())->Find("to-file", TSearchKind::WipeFiles);
    ASSERT_EQ(Link.size(), 1u);
    EXPECT_TRUE(Link[0].IsLink);
    EXPECT_EQ(Link[0].Id, IdOfName("to-file"));
    EXPECT_NE(Link[0].Id, IdOfName("target"));
}

TEST_F(FileSystemTest, PipesAreNeitherFoundNorOpened)
{
    ASSERT_EQ(::mkfifo(PathOf("pipe.txt").c_str(), 0600), 0);
    EXPECT_TRUE(Found("pipe.txt").empty());
    EXPECT_TRUE(Found("*").empty());
    EXPECT_EQ(CodeOf([&] { Fs().OpenExisting(PathOf("pipe.txt"), IdOfName("pipe.txt")); }), ioAccessDenied);
}

TEST_F(FileSystemTest, ARemovalNeverTakesAFileMovedInAfterTheCheck)
{
    // Another program keeps moving a file of its own onto the name being
    // removed, at any moment around the removal. Whenever it lands, its file
    // survives: the layer removes only the file it was asked to.
    std::mt19937 Random(3);
    for (int Round = 0; Round < 200; ++Round) {
        Write("t", "ours");
        Write("victim", "theirs");
        const TFileId Ours = *Fs().IdOf(PathOf("t"));
        std::atomic<bool> Go = false;
        const unsigned Delay = Random() % 2000;
        std::thread Other([&] {
            while (!Go) {
            }
            for (unsigned Spin = 0; Spin < Delay; ++Spin)
                std::atomic_signal_fence(std::memory_order_seq_cst);
            ::rename((Dir / "victim").c_str(), (Dir / "t").c_str());
        });
        Go = true;
        try {
            Fs().DeleteFile(PathOf("t"), Ours);
        } catch (const TIoError&) {
            // It met the other file at the name: refused, nothing removed.
        }
        Other.join();
        std::vector<std::string> Theirs;
        for (const auto& Entry : fs::directory_iterator(Dir))
            if (ReadFileBytes(Entry.path()) == "theirs")
                Theirs.push_back(Entry.path().filename().string());
        ASSERT_EQ(Theirs.size(), 1u) << "round " << Round;
        for (const auto& Entry : fs::directory_iterator(Dir))
            fs::remove(Entry.path());
    }
}
