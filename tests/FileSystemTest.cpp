// The POSIX file-system layer: errors, attributes, search, opening rules.

#include "tests/TestSupport.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace umorvek;
using namespace umorvek::platform;
using namespace umorvek::test;
namespace fs = std::filesystem;

namespace {

TFileSystem& Fs() { return SystemFileSystem(); }

int CodeOf(const std::function<void()>& Action)
{
    try {
        Action();
    } catch (const TIoError& Error) {
        return Error.Code();
    }
    return 0;
}

} // namespace

TEST(IoError, MessagesFromErrno)
{
    const std::pair<int, const char*> Cases[] = {
        {ENOENT, "File not found"},      {ENOTDIR, "Invalid filename"},    {ENAMETOOLONG, "Invalid filename"},
        {EINVAL, "Invalid filename"},    {EMFILE, "Too many open files"}, {ENFILE, "Too many open files"},
        {EACCES, "File access denied"},  {EPERM, "File access denied"},   {EROFS, "File access denied"},
        {ETXTBSY, "File access denied"}, {ENOSPC, "Disk full"},           {EDQUOT, "Disk full"},
        {EIO, "I/O error 5"},            {EISDIR, "I/O error 21"},
    };
    for (const auto& [Errno, Message] : Cases)
        EXPECT_STREQ(TIoError::FromErrno(Errno).what(), Message) << "errno " << Errno;
    EXPECT_STREQ(TIoError(ioReadBeyondEnd).what(), "Read beyond end of file");
    EXPECT_EQ(TIoError::FromErrno(ENOSPC).Code(), ioDiskFull);
}

TEST(FileNames, FolderPartEndsAtLastSlash)
{
    EXPECT_EQ(FolderPart("/data/a.txt"), "/data/");
    EXPECT_EQ(FolderPart("/a.txt"), "/");
    EXPECT_EQ(FolderPart("a.txt"), "");
    EXPECT_EQ(FolderPart("sub/dir/"), "sub/dir/");
    EXPECT_EQ(FolderPart("/x/*/a"), "/x/*/");
}

TEST(FileNames, PatternMatching)
{
    struct Case {
        const char* Name;
        const char* Pattern;
        bool Matches;
    };
    const Case Cases[] = {
        {"a.txt", "*.*", true},      {"README", "*.*", true},       {"a.txt", "*", true},
        {"A.TXT", "a.txt", true},    {"a.txt", "*.TXT", true},      {"a.txt", "b.txt", false},
        {"abc", "a?c", true},        {"ac", "a?c", false},          {"x.tar.gz", "*.gz", true},
        {"x.tar.gz", "*.tar", false}, {"notes", "notes.*", true},   {"notesx", "notes.*", false},
        {"a*b", "a*b", true},        {"aXXb", "a*b", true},         {"ab.", "*.", true},
        {"\xC3\xA9t\xC3\xA9.txt", "\xC3\xA9*", true}, {"\xC3\x89t\xC3\xA9.txt", "\xC3\xA9*", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*c", false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(MatchesPattern(C.Name, C.Pattern), C.Matches) << C.Name << " ~ " << C.Pattern;
}

class FileSystemTest : public TempDirTest {};

TEST_F(FileSystemTest, SearchYieldsVisibleFilesSortedWithoutRegardToCase)
{
    for (const char* Name : {"b.txt", "A.txt", "c.TXT", ".hidden.txt", "noext", "a.txt.hsh"})
        Write(Name, "x");
    fs::create_directory(Dir / "dir.txt");
    fs::create_directory(Dir / ".cache");
    ASSERT_EQ(::mkfifo(PathOf("pipe.txt").c_str(), 0600), 0);

    using V = std::vector<std::string>;
    EXPECT_EQ(Fs().FindFiles(PathOf("*.txt"), TSearchKind::Files), (V{"A.txt", "b.txt", "c.TXT"}));
    EXPECT_EQ(Fs().FindFiles(PathOf("*.*"), TSearchKind::Files), (V{"A.txt", "a.txt.hsh", "b.txt", "c.TXT", "noext"}));
    EXPECT_EQ(Fs().FindFiles(PathOf("B.TXT"), TSearchKind::Files), (V{"b.txt"}));
    EXPECT_TRUE(Fs().FindFiles(PathOf("dir.txt"), TSearchKind::Files).empty());
    EXPECT_TRUE(Fs().FindFiles(PathOf(".hidden.txt"), TSearchKind::Files).empty());
    EXPECT_TRUE(Fs().FindFiles(PathOf("missing/*.*"), TSearchKind::Files).empty());
}

TEST_F(FileSystemTest, SearchTakesTheNamesOnce)
{
    Write("a", "x");
    Write("b", "x");
    const auto Matches = Fs().FindFiles(PathOf("*"), TSearchKind::Files);
    Write("a.hsh", "x");
    EXPECT_EQ(Matches, (std::vector<std::string>{"a", "b"}));
}

TEST_F(FileSystemTest, LinksInSearches)
{
    fs::create_directory(Dir / "target-dir");
    Write("target", "x");
    fs::create_symlink(Dir / "target", Dir / "to-file");
    fs::create_symlink(Dir / "target-dir", Dir / "to-dir");
    fs::create_symlink(Dir / "gone", Dir / "dangling");

    using V = std::vector<std::string>;
    EXPECT_EQ(Fs().FindFiles(PathOf("*"), TSearchKind::Files), (V{"target", "to-file"}));
    EXPECT_EQ(Fs().FindFiles(PathOf("*"), TSearchKind::WipeFiles), (V{"dangling", "target", "to-file"}));
    EXPECT_TRUE(Fs().IsSymbolicLink(PathOf("to-file")));
    EXPECT_FALSE(Fs().IsSymbolicLink(PathOf("target")));
}

TEST_F(FileSystemTest, Attributes)
{
    Write("plain", "x");
    Write("locked", "x");
    MakeReadOnly(Dir / "locked");
    Write(".hidden", "x");
    fs::create_directory(Dir / "dir");
    fs::create_directory(Dir / ".hiddendir");
    fs::create_directory(Dir / "lockeddir");
    MakeReadOnly(Dir / "lockeddir");
    fs::create_symlink(Dir / "locked", Dir / "link");

    EXPECT_EQ(Fs().GetFileAttributes(PathOf("plain")), 0u);
    EXPECT_EQ(Fs().GetFileAttributes(PathOf("locked")), uint32_t{faReadOnly});
    EXPECT_EQ(Fs().GetFileAttributes(PathOf(".hidden")), uint32_t{faHidden});
    EXPECT_EQ(Fs().GetFileAttributes(PathOf("dir")), uint32_t{faDirectory});
    EXPECT_EQ(Fs().GetFileAttributes(PathOf(".hiddendir")), uint32_t{faDirectory | faHidden});
    EXPECT_EQ(Fs().GetFileAttributes(PathOf("lockeddir")), uint32_t{faDirectory | faReadOnly});
    EXPECT_EQ(Fs().GetFileAttributes("."), uint32_t{faDirectory});
    EXPECT_EQ(Fs().GetFileAttributes(PathOf("link")), uint32_t{faReadOnly});
    EXPECT_EQ(Fs().GetFileAttributes(PathOf("link"), false), 0u);
    EXPECT_EQ(Fs().GetFileAttributes(PathOf("missing")), std::nullopt);

    // Clearing read-only through a link must not unlock what it points to.
    EXPECT_TRUE(Fs().SetFileAttributes(PathOf("link"), 0));
    EXPECT_EQ(Fs().GetFileAttributes(PathOf("locked")), uint32_t{faReadOnly});
    EXPECT_TRUE(Fs().SetFileAttributes(PathOf("locked"), 0));
    EXPECT_EQ(Fs().GetFileAttributes(PathOf("locked")), 0u);
    EXPECT_FALSE(Fs().SetFileAttributes(PathOf("missing"), 0));
}

TEST_F(FileSystemTest, ReadOnlyHoldsEvenForRoot)
{
    Write("locked", "keep me");
    MakeReadOnly(Dir / "locked");
    EXPECT_EQ(CodeOf([&] { Fs().OpenExisting(PathOf("locked")); }), ioAccessDenied);
    EXPECT_EQ(CodeOf([&] { Fs().CreateAlways(PathOf("locked")); }), ioAccessDenied);
    EXPECT_EQ(Read("locked"), "keep me");
    EXPECT_EQ(CodeOf([&] { Fs().OpenExisting(PathOf("missing")); }), ioFileNotFound);
    EXPECT_FALSE(fs::exists(Dir / "missing"));
}

TEST_F(FileSystemTest, OpenExistingRefusesLinksWhenAsked)
{
    Write("target", "x");
    fs::create_symlink(Dir / "target", Dir / "link");
    EXPECT_NO_THROW(Fs().OpenExisting(PathOf("link")));
    EXPECT_THROW(Fs().OpenExisting(PathOf("link"), false), TIoError);
}

TEST_F(FileSystemTest, CreateAlwaysReplacesWhole)
{
    Write("report", std::string(1000, 'o'));
    auto File = Fs().CreateAlways(PathOf("report"));
    File->Write("new", 3);
    File->Close();
    EXPECT_EQ(Read("report"), "new");

    auto Fresh = Fs().CreateAlways(PathOf("fresh"));
    Fresh->Close();
    EXPECT_EQ(Read("fresh"), "");
}

TEST_F(FileSystemTest, PositionsAreSixtyFourBit)
{
    Write("sparse", "");
    auto File = Fs().OpenExisting(PathOf("sparse"));
    const int64_t Far = (int64_t{5} << 30) + 3;
    File->Seek(Far);
    File->Write("end", 3);
    EXPECT_EQ(File->Position(), Far + 3);
    File->Seek(Far);
    char Back[4] = {};
    EXPECT_EQ(File->Read(Back, 4), 3u);
    EXPECT_STREQ(Back, "end");
    File->Close();
    EXPECT_EQ(fs::file_size(Dir / "sparse"), static_cast<uintmax_t>(Far + 3));
}

TEST_F(FileSystemTest, MoveNeverReplaces)
{
    Write("a", "A");
    Write("b", "B");
    EXPECT_FALSE(Fs().MoveFile(PathOf("a"), PathOf("b")));
    EXPECT_EQ(Read("b"), "B");
    EXPECT_TRUE(Fs().MoveFile(PathOf("a"), PathOf("c")));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"b", "c"}));
}

TEST_F(FileSystemTest, DirectoryCallsThrowWithTheSystemsMessage)
{
    fs::create_directory(Dir / "full");
    Write("full/x", "x");
    try {
        Fs().SetCurrentDirectory(PathOf("missing"));
        FAIL();
    } catch (const TIoError& Error) {
        EXPECT_STREQ(Error.what(), "File not found");
    }
    EXPECT_THROW(Fs().RemoveDirectory(PathOf("full")), TIoError);
    EXPECT_THROW(Fs().DeleteFile(PathOf("missing")), TIoError);
    Fs().DeleteFile(PathOf("full/x"));
    Fs().RemoveDirectory(PathOf("full"));
    EXPECT_TRUE(Listing().empty());
}
