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
        // * and ? in a name are ordinary characters; in a pattern, always wildcards.
        {"*secret", "*", true},      {"*x.txt", "*.TXT", true},     {"*", "?", true},
        {"a?c", "a?c", true},        {"a*", "*b", false},           {"**", "*a", false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(MatchesPattern(C.Name, C.Pattern), C.Matches) << C.Name << " ~ " << C.Pattern;
}

class FileSystemTest : public TempDirTest {
protected:
    // What Find yields for Name in the test's folder, by name.
    std::vector<std::string> Found(const std::string& Name, TSearchKind Kind = TSearchKind::Files)
    {
        std::vector<std::string> Names;
        for (const TFoundFile& File : Fs().OpenDirectory(Dir.string())->Find(Name, Kind))
            Names.push_back(File.Name);
        return Names;
    }
    TFileId IdOfName(const std::string& Name) { return Fs().IdOf(PathOf(Name)).value(); }
};

using V = std::vector<std::string>;

TEST_F(FileSystemTest, SearchYieldsVisibleFilesSortedWithoutRegardToCase)
{
    for (const char* Name : {"b.txt", "A.txt", "c.TXT", ".hidden.txt", "noext", "a.txt.hsh"})
        Write(Name, "x");
    fs::create_directory(Dir / "dir.txt");
    fs::create_directory(Dir / ".cache");
    ASSERT_EQ(::mkfifo(PathOf("pipe.txt").c_str(), 0600), 0);

    EXPECT_EQ(Found("*.txt"), (V{"A.txt", "b.txt", "c.TXT"}));
    EXPECT_EQ(Found("*.*"), (V{"A.txt", "a.txt.hsh", "b.txt", "c.TXT", "noext"}));
    EXPECT_EQ(Found("B.TXT"), (V{"b.txt"}));
    EXPECT_TRUE(Found("dir.txt").empty());
    EXPECT_TRUE(Found(".hidden.txt").empty());
    EXPECT_TRUE(Found("pipe.txt").empty());
    EXPECT_EQ(Fs().OpenDirectory(Dir.string())->FindAll(TSearchKind::Files).size(), 5u);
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

TEST_F(FileSystemTest, SearchTakesTheNamesOnceWithWhatTheyWere)
{
    Write("a", "x");
    Write("b", "x");
    const auto Matches = Fs().OpenDirectory(Dir.string())->Find("*", TSearchKind::Files);
    Write("a.hsh", "x");
    ASSERT_EQ(Matches.size(), 2u);
    EXPECT_EQ(Matches[0].Name, "a");
    EXPECT_EQ(Matches[0].Id, IdOfName("a"));
    EXPECT_NE(Matches[0].Id, Matches[1].Id);
    EXPECT_FALSE(Matches[0].IsLink);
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

TEST_F(FileSystemTest, FoldersAreOpenedThemselvesNeverThroughALink)
{
    fs::create_directory(Dir / "dir");
    fs::create_directory(Dir / ".hiddendir");
    fs::create_directory(Dir / "lockeddir");
    MakeReadOnly(Dir / "lockeddir");
    fs::create_directory_symlink(Dir / "dir", Dir / "dirlink");
    Write("file", "x");

    EXPECT_EQ(Fs().OpenDirectory(PathOf("dir"))->Attributes(), uint32_t{faDirectory});
    EXPECT_EQ(Fs().OpenDirectory(PathOf("dir") + "//")->Attributes(), uint32_t{faDirectory});
    EXPECT_EQ(Fs().OpenDirectory(PathOf(".hiddendir"))->Attributes(), uint32_t{faDirectory | faHidden});
    EXPECT_EQ(Fs().OpenDirectory(PathOf("lockeddir"))->Attributes(), uint32_t{faDirectory | faReadOnly});
    EXPECT_EQ(Fs().OpenDirectory(".")->Attributes(), uint32_t{faDirectory});
    for (const std::string& Refused : {PathOf("dirlink"), PathOf("dirlink") + "/", PathOf("file"), PathOf("missing"),
                                       std::string()})
        EXPECT_THROW(Fs().OpenDirectory(Refused), TIoError) << Refused;

    // Entered through the descriptor: renaming the folder away afterwards
    // does not change where the program is.
    auto Opened = Fs().OpenDirectory(PathOf("dir"));
    fs::rename(Dir / "dir", Dir / "moved");
    fs::create_directory(Dir / "dir");
    Opened->Enter();
    EXPECT_TRUE(fs::equivalent(fs::current_path(), Dir / "moved"));
    EXPECT_EQ(Opened->Id(), IdOfName("moved"));
}

TEST_F(FileSystemTest, OpenRefusesWhatIsNotTheFoundRegularWritableFile)
{
    Write("target", "keep me");
    Write("other", "other");
    Write("locked", "keep me");
    MakeReadOnly(Dir / "locked");
    fs::create_symlink(Dir / "target", Dir / "link");
    ASSERT_EQ(::mkfifo(PathOf("pipe").c_str(), 0600), 0);
    const TFileId Target = IdOfName("target");

    EXPECT_NO_THROW(Fs().OpenExisting(PathOf("target"), Target));
    const struct {
        std::string Name;
        TFileId Expected;
        int Code;
    } Cases[] = {
        {"link", Target, ioAccessDenied},          // a link is never written through
        {"other", Target, ioFileNotFound},         // another file under the name
        {"locked", IdOfName("locked"), ioAccessDenied}, // read-only holds for root too
        {"pipe", IdOfName("pipe"), ioAccessDenied},
        {"missing", Target, ioFileNotFound},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(CodeOf([&] { Fs().OpenExisting(PathOf(C.Name), C.Expected); }), C.Code) << C.Name;
    EXPECT_EQ(Read("target"), "keep me");
    EXPECT_EQ(Read("locked"), "keep me");
}

TEST_F(FileSystemTest, AnOpenFileIsHeldAgainstEveryOtherOpen)
{
    Write("f", "x");
    const TFileId Id = IdOfName("f");
    {
        auto First = Fs().OpenExisting(PathOf("f"), Id);
        EXPECT_EQ(CodeOf([&] { Fs().OpenExisting(PathOf("f"), Id); }), ioSharingViolation);
        EXPECT_STREQ(TIoError(ioSharingViolation).what(), "I/O error 32");
        First->Close();
    }
    EXPECT_NO_THROW(Fs().OpenExisting(PathOf("f"), Id));
}

TEST_F(FileSystemTest, ReportsReplaceWholeAndNeverWriteThroughALink)
{
    Write("report", std::string(1000, 'o'));
    Write("elsewhere", "pointed to");
    Write("linked", "hard linked");
    fs::create_symlink(Dir / "elsewhere", Dir / "symbolic.hsh");
    fs::create_hard_link(Dir / "linked", Dir / "hard.hsh");
    for (const char* Name : {"report", "symbolic.hsh", "hard.hsh", "fresh"}) {
        auto File = Fs().CreateAlways(PathOf(Name));
        File->Write("new", 3);
        File->Close();
        EXPECT_EQ(Read(Name), "new") << Name;
        EXPECT_FALSE(fs::is_symlink(Dir / Name)) << Name;
    }
    EXPECT_EQ(Read("elsewhere"), "pointed to");
    EXPECT_EQ(Read("linked"), "hard linked");

    // Unfinished, it leaves nothing behind, and the old report stands.
    {
        auto Dropped = Fs().CreateAlways(PathOf("report"));
        Dropped->Write("half", 4);
    }
    EXPECT_EQ(Read("report"), "new");
    EXPECT_EQ(Listing(), (V{"elsewhere", "fresh", "hard.hsh", "linked", "report", "symbolic.hsh"}));

    Write("locked", "keep me");
    MakeReadOnly(Dir / "locked");
    EXPECT_EQ(CodeOf([&] { Fs().CreateAlways(PathOf("locked")); }), ioAccessDenied);
    EXPECT_EQ(Read("locked"), "keep me");
}

TEST_F(FileSystemTest, ReadOnlyIsClearedOnTheFoundFileOnly)
{
    Write("locked", "x");
    MakeReadOnly(Dir / "locked");
    Write("unlisted", "x");
    MakeReadOnly(Dir / "unlisted");
    fs::create_symlink(Dir / "unlisted", Dir / "link");
    const auto Mode = [&](const char* Name) { return fs::status(Dir / Name).permissions() & fs::perms::owner_write; };

    // The name swapped for a link to another file: refused, and the other stays locked.
    EXPECT_FALSE(Fs().ClearReadOnly(PathOf("link"), IdOfName("locked")));
    // A listed link has no mode of its own; what it points to keeps its own.
    EXPECT_TRUE(Fs().ClearReadOnly(PathOf("link"), IdOfName("link")));
    EXPECT_EQ(Mode("unlisted"), fs::perms::none);
    EXPECT_TRUE(Fs().ClearReadOnly(PathOf("locked"), IdOfName("locked")));
    EXPECT_EQ(Mode("locked"), fs::perms::owner_write);
    EXPECT_FALSE(Fs().ClearReadOnly(PathOf("missing"), IdOfName("locked")));
}

TEST_F(FileSystemTest, PositionsAreSixtyFourBit)
{
    Write("sparse", "");
    auto File = Fs().OpenExisting(PathOf("sparse"), IdOfName("sparse"));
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
    EXPECT_EQ(Listing(), (V{"b", "c"}));
}

TEST_F(FileSystemTest, RemovalsTouchOnlyTheFoundEntryAndThrowWithTheSystemsMessage)
{
    fs::create_directory(Dir / "full");
    Write("full/x", "x");
    Write("other", "x");
    fs::create_directory(Dir / "empty");
    try {
        Fs().SetCurrentDirectory(PathOf("missing"));
        FAIL();
    } catch (const TIoError& Error) {
        EXPECT_STREQ(Error.what(), "File not found");
    }
    const TFileId X = IdOfName("full/x");
    EXPECT_THROW(Fs().RemoveDirectory(PathOf("full"), IdOfName("full")), TIoError);
    EXPECT_THROW(Fs().DeleteFile(PathOf("missing"), X), TIoError);
    EXPECT_THROW(Fs().DeleteFile(PathOf("other"), X), TIoError);
    EXPECT_THROW(Fs().RemoveDirectory(PathOf("empty"), IdOfName("full")), TIoError);
    EXPECT_EQ(Listing(), (V{"empty", "full", "other"}));
    Fs().DeleteFile(PathOf("full/x"), X);
    Fs().RemoveDirectory(PathOf("full") + "/", IdOfName("full"));
    EXPECT_EQ(Listing(), (V{"empty", "other"}));
}

// A name reaches the system as a C string, which would end at a NUL: such a
// name must name nothing, never the file named by what comes before it.
TEST_F(FileSystemTest, NamesHoldingNulNameNothing)
{
    Write("a", "precious");
    fs::create_directory(Dir / "d");
    const std::string Nul("\0b", 2);
    EXPECT_TRUE(Found("a" + Nul).empty());
    EXPECT_THROW(Fs().OpenDirectory(PathOf("d") + Nul), TIoError);
    EXPECT_EQ(Fs().IdOf(PathOf("a") + Nul), std::nullopt);
    EXPECT_EQ(CodeOf([&] { Fs().OpenExisting(PathOf("a") + Nul, IdOfName("a")); }), ioInvalidFilename);
    EXPECT_EQ(CodeOf([&] { Fs().CreateAlways(PathOf("a") + Nul); }), ioInvalidFilename);
    EXPECT_FALSE(Fs().MoveFile(PathOf("a") + Nul, PathOf("c")));
    EXPECT_EQ(Read("a"), "precious");
    EXPECT_EQ(Listing(), (V{"a", "d"}));
}
