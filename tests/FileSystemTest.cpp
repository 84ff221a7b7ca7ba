// The file-system layer of either system: attributes, search, opening rules.
// What only one system has is tested beside it (PosixFileSystemTest,
// WindowsFileSystemTest).

#include "tests/FileSystemTest.h"

using namespace umorvek;
using namespace umorvek::platform;
using namespace umorvek::test;
namespace fs = std::filesystem;

// Runs MatchesPattern over a table of names and patterns, with no files on disk. The rows fix the
// odd rules: a dot in the pattern can match a name that has none, so "README" fits "*.*" and
// "notes" fits "notes.*", while "notesx" does not. Case is ignored for ASCII letters, but the two
// UTF-8 forms of the accented e stay different.
TEST(FileNames, PatternMatching)
{
    struct Case {
        const char* Name;
        const char* Pattern;
        bool Matches;
    };
    // The row with a long run of a's matters for time as well as result: the name has no c, so a
    // matcher that retried every split between the stars would take exponentially many steps
    // before answering false.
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

using V = std::vector<std::string>;

// A search for files must leave out folders and hidden entries even when the pattern names them
// exactly, as the last searches do with "dir.txt" and the hidden file.
TEST_F(FileSystemTest, SearchYieldsVisibleFilesSortedWithoutRegardToCase)
{
    for (const char* Name : {"b.txt", "A.txt", "c.TXT", "noext", "a.txt.hsh"})
        Write(Name, "x");
    const std::string Hidden = WriteHidden("hidden.txt", "x");
    fs::create_directory(Dir / "dir.txt");
    fs::create_directory(Dir / HiddenName("cache"));
    Hide(Dir / HiddenName("cache"));

    EXPECT_EQ(Found("*.txt"), (V{"A.txt", "b.txt", "c.TXT"}));
    EXPECT_EQ(Found("*.*"), (V{"A.txt", "a.txt.hsh", "b.txt", "c.TXT", "noext"}));
    EXPECT_EQ(Found("B.TXT"), (V{"b.txt"}));
    EXPECT_TRUE(Found("dir.txt").empty());
    EXPECT_TRUE(Found(Hidden).empty());
    // FindAll takes no pattern but keeps the same filter: the five visible files count, while the
    // hidden file and both folders do not.
    EXPECT_EQ(Fs().OpenDirectory(Dir.string())->FindAll(TSearchKind::Files).size(), 5u);
}

// Find returns a finished list, not a live view. A file made afterwards, here "a.hsh", does not
// join it although "*" would match, so a caller may create files while walking the matches. Each
// match also carries the identity that later calls compare with the file then under the name.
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

TEST_F(FileSystemTest, FoldersAreOpenedThemselvesNeverThroughALink)
{
    fs::create_directory(Dir / "dir");
    const std::string HiddenDir = HiddenName("hiddendir");
    fs::create_directory(Dir / HiddenDir);
    Hide(Dir / HiddenDir);
    fs::create_directory(Dir / "lockeddir");
    // The result of MakeReadOnly decides whether the read-only attribute of this folder is checked
    // further down.
    const bool LockedDir = MakeReadOnly(Dir / "lockeddir");
    Write("file", "x");

    // The whole mask is compared, so an unexpected extra attribute fails the test as surely as a
    // missing one.
    EXPECT_EQ(Fs().OpenDirectory(PathOf("dir"))->Attributes(), uint32_t{faDirectory});
    EXPECT_EQ(Fs().OpenDirectory(PathOf("dir") + "//")->Attributes(), uint32_t{faDirectory});
    EXPECT_EQ(Fs().OpenDirectory(PathOf(HiddenDir))->Attributes(), uint32_t{faDirectory | faHidden});
    if (LockedDir) {
        EXPECT_EQ(Fs().OpenDirectory(PathOf("lockeddir"))->Attributes(), uint32_t{faDirectory | faReadOnly});
    }
    EXPECT_EQ(Fs().OpenDirectory(".")->Attributes(), uint32_t{faDirectory});
    std::vector<std::string> Refused = {PathOf("file"), PathOf("missing"), std::string()};
    // Outside a template, if constexpr still compiles both branches, so this code must build on
    // either system even where it is not run.
    if constexpr (LinksAreTested) {
        fs::create_directory_symlink(Dir / "dir", Dir / "dirlink");
        // The trailing slash is a case of its own: on POSIX it makes path lookup follow the link
        // to its folder, so a check for links that looked at the name as given would miss it.
        Refused.insert(Refused.end(), {PathOf("dirlink"), PathOf("dirlink") + "/"});
    }
    for (const std::string& Name : Refused)
        EXPECT_THROW(Fs().OpenDirectory(Name), TIoError) << Name;

    // Entered as the folder examined, or not at all: renaming it away
    // afterwards never takes the program into the folder that took its name.
    auto Opened = Fs().OpenDirectory(PathOf("dir"));
    fs::rename(Dir / "dir", Dir / "moved");
    fs::create_directory(Dir / "dir");
    // Kept to show that a refused Enter leaves the current directory where it was.
    const fs::path Before = fs::current_path();
    if constexpr (MovedFoldersAreFollowed) {
        Opened->Enter();
        EXPECT_TRUE(fs::equivalent(fs::current_path(), Dir / "moved"));
    } else {
        EXPECT_EQ(CodeOf([&] { Opened->Enter(); }), ioFileNotFound);
        EXPECT_EQ(fs::current_path(), Before);
    }
    // On either system the identity is that of the folder opened earlier, now called "moved", and
    // not that of the new folder under the old name.
    EXPECT_EQ(Opened->Id(), IdOfName("moved"));
}

// OpenExisting gets both a path and the identity seen earlier, and opens only if they still agree.
// The refusals are told apart by code, and the contents read at the end show that a refused open
// has not truncated anything.
TEST_F(FileSystemTest, OpenRefusesWhatIsNotTheFoundRegularWritableFile)
{
    Write("target", "keep me");
    Write("other", "other");
    Write("locked", "keep me");
    MakeReadOnly(Dir / "locked");
    const TFileId Target = IdOfName("target");

    EXPECT_NO_THROW(Fs().OpenExisting(PathOf("target"), Target));
    struct TCase {
        std::string Name;
        TFileId Expected;
        int Code;
    };
    // "locked" is given its own identity, so nothing but its read-only state can cause the
    // refusal. A name that now holds another file gives the same code as a missing one.
    std::vector<TCase> Cases = {
        {"other", Target, ioFileNotFound},         // another file under the name
        {"locked", IdOfName("locked"), ioAccessDenied}, // read-only holds for root too
        {"missing", Target, ioFileNotFound},
    };
    if constexpr (LinksAreTested) {
        fs::create_symlink(Dir / "target", Dir / "link");
        // The identity passed is that of the target, so an open that followed the link would find
        // a match and succeed.
        Cases.push_back({"link", Target, ioAccessDenied}); // a link is never written through
    }
    for (const auto& C : Cases)
        EXPECT_EQ(CodeOf([&] { Fs().OpenExisting(PathOf(C.Name), C.Expected); }), C.Code) << C.Name;
    EXPECT_EQ(Read("target"), "keep me");
    EXPECT_EQ(Read("locked"), "keep me");
}

// The hold applies within one process too: the second open fails while First is open, and the same
// open succeeds once it is closed.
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

// CreateAlways gives the name a new file instead of writing into the old one. That is why the
// other hard link keeps its text and the symbolic link is replaced while its target stays as it
// was.
TEST_F(FileSystemTest, ReportsReplaceWholeAndNeverWriteThroughALink)
{
    // Far longer than the three bytes written later, so any tail left from the old report would
    // show in the comparison.
    Write("report", std::string(1000, 'o'));
    Write("elsewhere", "pointed to");
    Write("linked", "hard linked");
    fs::create_hard_link(Dir / "linked", Dir / "hard.hsh");
    std::vector<std::string> Reports = {"report", "hard.hsh", "fresh"};
    if constexpr (LinksAreTested) {
        fs::create_symlink(Dir / "elsewhere", Dir / "symbolic.hsh");
        Reports.push_back("symbolic.hsh");
    }
    for (const std::string& Name : Reports) {
        auto File = Fs().CreateAlways(PathOf(Name));
        File->Write("new", 3);
        // Close is what makes the report take the name; the block further down omits it and the
        // old content remains.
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
    // The comparison depends on order, so the names stand sorted, and "symbolic.hsh" can simply be
    // appended because it sorts last.
    V Names = {"elsewhere", "fresh", "hard.hsh", "linked", "report"};
    if constexpr (LinksAreTested)
        Names.push_back("symbolic.hsh");
    EXPECT_EQ(Listing(), Names);

    Write("locked", "keep me");
    MakeReadOnly(Dir / "locked");
    // The refusal comes from CreateAlways itself, before anything is written or closed.
    EXPECT_EQ(CodeOf([&] { Fs().CreateAlways(PathOf("locked")); }), ioAccessDenied);
    EXPECT_EQ(Read("locked"), "keep me");
}

TEST_F(FileSystemTest, ReadOnlyIsClearedOnTheFoundFileOnly)
{
    Write("locked", "x");
    MakeReadOnly(Dir / "locked");
    Write("unlisted", "x");
    MakeReadOnly(Dir / "unlisted");
    // Reduces the permissions to the owner's write bit: none means still locked, owner_write means
    // cleared. fs::status follows links, so the files are asked for by their own names.
    const auto Mode = [&](const char* Name) { return fs::status(Dir / Name).permissions() & fs::perms::owner_write; };

    // The name now stands for another file: refused, and the other stays locked.
    EXPECT_FALSE(Fs().ClearReadOnly(PathOf("unlisted"), IdOfName("locked")));
    EXPECT_EQ(Mode("unlisted"), fs::perms::none);
    if constexpr (LinksAreTested) {
        fs::create_symlink(Dir / "unlisted", Dir / "link");
        // The name swapped for a link to another file: refused.
        EXPECT_FALSE(Fs().ClearReadOnly(PathOf("link"), IdOfName("locked")));
        // A listed link has no mode of its own; what it points to keeps its own.
        EXPECT_TRUE(Fs().ClearReadOnly(PathOf("link"), IdOfName("link")));
        EXPECT_EQ(Mode("unlisted"), fs::perms::none);
    }
    EXPECT_TRUE(Fs().ClearReadOnly(PathOf("locked"), IdOfName("locked")));
    EXPECT_EQ(Mode("locked"), fs::perms::owner_write);
    EXPECT_FALSE(Fs().ClearReadOnly(PathOf("missing"), IdOfName("locked")));
}

TEST_F(FileSystemTest, PositionsAreSixtyFourBit)
{
    Write("sparse", "");
    auto File = Fs().OpenExisting(PathOf("sparse"), IdOfName("sparse"));
    // 5 * 2^30 + 3 is 5368709123, beyond the 32-bit range. Cut to 32 bits it would become
    // 1073741827, and the position and file size checked below would be wrong.
    const int64_t Far = (int64_t{5} << 30) + 3;
    File->Seek(Far);
    File->Write("end", 3);
    EXPECT_EQ(File->Position(), Far + 3);
    File->Seek(Far);
    // One byte larger than the text and zeroed: Read asks for 4 bytes, gets 3 at the end of the
    // file, and the untouched last zero terminates the string.
    char Back[4] = {};
    EXPECT_EQ(File->Read(Back, 4), 3u);
    EXPECT_STREQ(Back, "end");
    File->Close();
    EXPECT_EQ(fs::file_size(Dir / "sparse"), static_cast<uintmax_t>(Far + 3));
}

// An occupied target makes MoveFile return false and leaves both files in place; the second move
// succeeds only because "a" is still there.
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
    // Taken up front and used twice: first against "other", where it must not match, then for the
    // real deletion.
    const TFileId X = IdOfName("full/x");
    EXPECT_THROW(Fs().RemoveDirectory(PathOf("full"), IdOfName("full")), TIoError);
    EXPECT_THROW(Fs().DeleteFile(PathOf("missing"), X), TIoError);
    EXPECT_THROW(Fs().DeleteFile(PathOf("other"), X), TIoError);
    // The folder is empty and could be removed, so only the wrong identity stands in the way.
    EXPECT_THROW(Fs().RemoveDirectory(PathOf("empty"), IdOfName("full")), TIoError);
    EXPECT_EQ(Listing(), (V{"empty", "full", "other"}));
    // The file has to go first, since a folder with content is refused above. The slash after the
    // folder's name is accepted.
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
    // The length is given explicitly because the constructor from a plain C string would stop at
    // the NUL and yield an empty string.
    const std::string Nul("\0b", 2);
    EXPECT_TRUE(Found("a" + Nul).empty());
    EXPECT_THROW(Fs().OpenDirectory(PathOf("d") + Nul), TIoError);
    EXPECT_EQ(Fs().IdOf(PathOf("a") + Nul), std::nullopt);
    EXPECT_EQ(CodeOf([&] { Fs().OpenExisting(PathOf("a") + Nul, IdOfName("a")); }), ioInvalidFilename);
    EXPECT_EQ(CodeOf([&] { Fs().CreateAlways(PathOf("a") + Nul); }), ioInvalidFilename);
    // Cut at the NUL, the source would be the existing "a" and the move would succeed. Each call
    // refuses in its own way: an empty result, an exception, nullopt or false.
    EXPECT_FALSE(Fs().MoveFile(PathOf("a") + Nul, PathOf("c")));
    EXPECT_EQ(Read("a"), "precious");
    EXPECT_EQ(Listing(), (V{"a", "d"}));
}
