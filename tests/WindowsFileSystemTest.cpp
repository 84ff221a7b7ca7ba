// What the file-system layer does on Windows alone: the system's error codes,
// '\', '/' and a drive's ':' as separators, drive letters, device names and
// names too long for the system, each as the user could list them.

#include "tests/FileSystemTest.h"

// Before the system's headers, whose macros take some of its names.
#include "operations/Hash.h"

#include <windows.h>
// The layer's own names, not the system's 8-bit/wide switches of the same name.
#undef DeleteFile
#undef MoveFile
#undef RemoveDirectory
#undef SetCurrentDirectory

#include "operations/RunOperation.h"

using namespace umorvek;
using namespace umorvek::platform;
using namespace umorvek::test;
namespace fs = std::filesystem;

using V = std::vector<std::string>;

TEST(IoError, MessagesFromSystemCode)
{
    const std::pair<int, const char*> Cases[] = {
        {ERROR_FILE_NOT_FOUND, "File not found"},     {ERROR_PATH_NOT_FOUND, "Invalid filename"},
        {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"}, {ERROR_ACCESS_DENIED, "File access denied"},
        {ERROR_HANDLE_EOF, "Read beyond end of file"}, {ERROR_DISK_FULL, "Disk full"},
        {ERROR_HANDLE_DISK_FULL, "Disk full"},        {ERROR_SHARING_VIOLATION, "I/O error 32"},
        {ERROR_INVALID_NAME, "I/O error 123"},        {ERROR_FILENAME_EXCED_RANGE, "I/O error 206"},
        // Windows' own 100 and 101 are not the end of a file or a full disk.
        {100, "I/O error 100"},                       {101, "I/O error 101"},
    };
    for (const auto& [Code, Message] : Cases)
        EXPECT_STREQ(TIoError::FromSystemCode(Code).what(), Message) << "code " << Code;
    EXPECT_EQ(TIoError::FromSystemCode(ERROR_DISK_FULL).Code(), ioDiskFull);
}

TEST(FileNames, FolderPartEndsAtLastSeparatorOrDriveColon)
{
    const std::pair<const char*, const char*> Cases[] = {
        {"C:\\data\\a.txt", "C:\\data\\"}, {"C:/data/a.txt", "C:/data/"},   {"C:\\a/b\\c", "C:\\a/b\\"},
        {"C:a.txt", "C:"},                 {"C:\\a.txt", "C:\\"},           {"\\\\srv\\share\\f", "\\\\srv\\share\\"},
        {"a.txt", ""},                     {"C:\\x\\*\\a", "C:\\x\\*\\"},   {"sub\\dir\\", "sub\\dir\\"},
    };
    for (const auto& [Path, Folder] : Cases)
        EXPECT_EQ(FolderPart(Path), Folder) << Path;
    const std::pair<const char*, bool> Absolute[] = {
        {"C:\\a", true}, {"C:/a", true}, {"\\a", true}, {"\\\\srv\\share", true}, {"C:a", false}, {"a\\b", false},
    };
    for (const auto& [Path, Expected] : Absolute)
        EXPECT_EQ(IsAbsolutePath(Path), Expected) << Path;
}

TEST_F(FileSystemTest, ReadOnlySystemAndArchiveFilesAreFoundLikeAnyOther)
{
    const std::pair<const char*, DWORD> Files[] = {
        {"archive", FILE_ATTRIBUTE_ARCHIVE},
        {"readonly", FILE_ATTRIBUTE_READONLY},
        {"system", FILE_ATTRIBUTE_SYSTEM},
    };
    for (const auto& [Name, Attribute] : Files) {
        Write(Name, "x");
        ASSERT_TRUE(::SetFileAttributesA(PathOf(Name).c_str(), Attribute)) << Name;
    }
    WriteHidden("hidden", "x");
    EXPECT_EQ(Found("*"), (V{"archive", "readonly", "system"}));
}

TEST_F(FileSystemTest, DeviceNamesNameNoFile)
{
    Write("f", "x");
    for (const char* Device : {"NUL", "nul", "CON", "con.txt", "COM1", "LPT1.log", "AUX", "PRN"}) {
        SCOPED_TRACE(Device);
        EXPECT_TRUE(Found(Device).empty());
        EXPECT_EQ(Fs().IdOf(PathOf(Device)), std::nullopt);
        EXPECT_EQ(CodeOf([&] { Fs().OpenExisting(PathOf(Device), IdOfName("f")); }), ioInvalidFilename);
        EXPECT_EQ(CodeOf([&] { Fs().CreateAlways(PathOf(Device)); }), ioInvalidFilename);
        EXPECT_FALSE(Fs().MoveFile(PathOf("f"), PathOf(Device)));
        EXPECT_THROW(Fs().OpenDirectory(PathOf(Device)), TIoError);
    }
    EXPECT_EQ(Listing(), V{"f"});
}

// Every kind of entry a person could list that Windows reads its own way:
// each gets its line, and the run touches nothing but the files it names.
class BadEntryTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        Write("f", "precious");
        fs::create_directory(Dir / "sub");
        Write("sub\\f", "precious too");
        State.ConfirmWipe = [](const std::string&, const std::string&) { return true; };
        State.Clock = FixedNow;
    }

    std::vector<std::string> Tree() const
    {
        std::vector<std::string> Names;
        for (const auto& Entry : fs::recursive_directory_iterator(Dir))
            Names.push_back(fs::relative(Entry.path(), Dir).string() + "=" +
                            (Entry.is_regular_file() ? ReadFileBytes(Entry.path()) : "folder"));
        std::sort(Names.begin(), Names.end());
        return Names;
    }
};

TEST_F(BadEntryTest, GetTheirLineAndTouchNothingElse)
{
    const std::string Long(300, 'a');
    const struct {
        std::string Entry;
        std::string Line;
    } Cases[] = {
        {PathOf("NUL"), "morvek: file not found: " + PathOf("NUL")},
        {PathOf("CON"), "morvek: file not found: " + PathOf("CON")},
        {PathOf("com1.txt"), "morvek: file not found: " + PathOf("com1.txt")},
        {PathOf("NUL\\f"), "morvek: can't find directory: " + PathOf("NUL\\")},
        {PathOf("COM1\\f"), "morvek: can't find directory: " + PathOf("COM1\\")},
        {"Q:\\nowhere\\f", "morvek: can't find directory: Q:\\nowhere\\"},
        {PathOf("s*b\\f"), "morvek: can't find directory: " + PathOf("s*b\\")},
        {PathOf("su?/f"), "morvek: can't find directory: " + PathOf("su?/")},
        {PathOf(Long), "morvek: file not found: " + PathOf(Long)},
        {PathOf(Long + "\\f"), "morvek: can't find directory: " + PathOf(Long + "\\")},
        // Windows drops a trailing dot or blank when it opens a name; the
        // search does not, so "f." names no file here rather than f.
        {PathOf("f."), "morvek: file not found: " + PathOf("f.")},
        {PathOf("f "), "morvek: file not found: " + PathOf("f ")},
        // Ending in a separator, the whole entry is its folder part.
        {PathOf("sub\\..\\sub\\\\f\\"), "morvek: can't find directory: " + PathOf("sub\\..\\sub\\\\f\\")},
    };
    const std::vector<std::string> Before = Tree();
    for (const TOperationKind Kind : {opHash, opWipe, opEncrypt}) {
        for (const auto& C : Cases) {
            SCOPED_TRACE(C.Entry);
            LogLines.clear();
            State.FileList = {C.Entry};
            State.ActivePassword = "pw";
            RunOperation(State, Kind);
            ASSERT_FALSE(LogLines.empty());
            EXPECT_EQ(LogLines.back(), C.Line);
            EXPECT_EQ(Tree(), Before);
        }
    }
}

TEST_F(BadEntryTest, MixedSeparatorsAndDriveRelativeEntriesNameTheFolderTheySay)
{
    const std::string Drive = Dir.string().substr(0, 2);
    ASSERT_EQ(Drive[1], ':');
    const struct {
        std::string Entry;
        std::string Line;
        std::string Report;
    } Cases[] = {
        {Dir.string() + "/sub\\f", "File hashed in: f.hsh", "sub\\f.hsh"},
        {Dir.string() + "\\sub/f", "File hashed in: f.hsh", "sub\\f.hsh"},
        {Dir.string() + "//sub\\\\f", "File hashed in: f.hsh", "sub\\f.hsh"},
        // A drive letter alone is that drive's current folder: the test's.
        {Drive + "f", "File hashed in: f.hsh", "f.hsh"},
        // A folder after it is relative to that folder, so it applies twice
        // like any relative folder part: sub\sub holds no f.
        {Drive + "sub\\f", "morvek: file not found: " + Drive + "sub\\f", ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Entry);
        fs::current_path(Dir);
        LogLines.clear();
        const std::vector<std::string> Before = Tree();
        State.FileList = {C.Entry};
        RunOperation(State, opHash);
        EXPECT_EQ(LogLines, V{C.Line});
        EXPECT_EQ(!C.Report.empty(), !C.Report.empty() && fs::exists(Dir / C.Report));
        std::error_code Absent;
        fs::remove(Dir / "f.hsh", Absent);
        fs::remove(Dir / "sub" / "f.hsh", Absent);
        EXPECT_EQ(Tree(), Before);
    }
}

// Names outside ASCII reach the system unchanged: each entry reaches the one
// file of exactly its name, never one that a code page would make of it.
class NameTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        State.Clock = FixedNow;
        State.ConfirmWipe = [](const std::string&, const std::string&) { return true; };
        State.PassCount = 1;
        for (const std::string& Name : Names)
            Write(Name, "content of " + Name);
    }

    // Every file in the folder with its content, after a run.
    std::vector<std::string> Tree() const
    {
        std::vector<std::string> Files;
        for (const std::string& Name : Listing())
            if (fs::is_regular_file(Dir / NativePath(Name)))
                Files.push_back(Name + "=" + Read(Name));
        std::sort(Files.begin(), Files.end());
        return Files;
    }

    void Run(TOperationKind Kind, const std::string& Entry)
    {
        LogLines.clear();
        State.FailureLogged = false;
        State.FileList = {Entry};
        State.ActivePassword = "pw";
        RunOperation(State, Kind);
    }

    const std::vector<std::string> Names = {
        "file.txt",
        "\xEF\xBD\x86\xEF\xBD\x89\xEF\xBD\x8C\xEF\xBD\x85.txt", // full-width "file"
        "abcd.txt",
        "wxyz.txt",
        "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt", // Cyrillic
        "\xF0\x9F\x98\x80.txt",                 // emoji
        "zdj\xC4\x99" "cie.jpg",                // Polish
        "zdjecie.jpg",
        "e\xCC\x81.txt",                        // e and a combining acute accent
        "\xC3\xA9.txt",                         // the precomposed letter
    };
};

TEST_F(NameTest, EachNameReachesExactlyItsFile)
{
    for (const std::string& Name : Names) {
        SCOPED_TRACE(Name);
        std::vector<std::string> Expected = Tree();
        TSha1Digest Digest;
        HashString("content of " + Name, Digest);
        Expected.push_back(Name + ".hsh=" + HashReportText(Name, Digest, "12/15/26 5:04:44 pm"));
        std::sort(Expected.begin(), Expected.end());
        Run(opHash, PathOf(Name));
        EXPECT_EQ(LogLines, V{"File hashed in: " + Name + ".hsh"});
        EXPECT_EQ(Tree(), Expected);
        fs::remove(Dir / NativePath(Name + ".hsh"));

        Run(opWipe, PathOf(Name));
        EXPECT_EQ(LogLines, (V{"Wiping with 1 passes", Name, "File(s) wiped"}));
        EXPECT_EQ(Listing().size(), Names.size() - 1);
        EXPECT_FALSE(fs::exists(Dir / NativePath(Name)));
        Write(Name, "content of " + Name);
    }
}

TEST_F(NameTest, APatternTakesEveryNameOnce)
{
    Run(opEncrypt, PathOf("*"));
    std::vector<std::string> Expected;
    for (const std::string& Name : Names)
        Expected.push_back("File encrypted... " + Name);
    EXPECT_EQ(LogLines.size(), Names.size());
    std::vector<std::string> Logged = LogLines;
    std::sort(Logged.begin(), Logged.end());
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Logged, Expected);
    for (const std::string& Name : Names)
        EXPECT_EQ(Read(Name), ReferenceEncrypt("pw", "content of " + Name)) << Name;
    EXPECT_FALSE(State.FailureLogged);
}

TEST_F(NameTest, AMissingNameBesideLookAlikesTouchesNothing)
{
    const std::vector<std::string> Before = Tree();
    for (const std::string Missing : {
             "\xD0\xB4\xD0\xB0\xD1\x82\xD0\xB0.txt",         // Cyrillic "data", once a pattern of four ?
             "\xEF\xBD\x97\xEF\xBD\x98\xEF\xBD\x99\xEF\xBD\x9A.txt", // full-width "wxyz"
             "zdj\xC4\x85" "cie.jpg",                                 // another Polish letter
             "\xF0\x9F\x98\x81.txt",                                  // another emoji
             "\xC3\x89.txt",                                          // É: no ASCII case twin of é
         }) {
        SCOPED_TRACE(Missing);
        for (const TOperationKind Kind : {opWipe, opEncrypt, opHash}) {
            Run(Kind, PathOf(Missing));
            EXPECT_EQ(LogLines.back(), "morvek: file not found: " + PathOf(Missing));
            EXPECT_TRUE(State.FailureLogged);
            EXPECT_EQ(Tree(), Before);
        }
    }
}

// Windows drops a trailing dot or blank from a name it opens; an entry so
// written names the file of exactly that name or none, never the trimmed one.
TEST_F(NameTest, TrailingDotsAndBlanksNameOnlyThemselves)
{
    const std::vector<std::string> Before = Tree();
    for (const std::string Entry : {"file.txt.", "file.txt ", "file.txt. ", "abcd.txt..", "wxyz.txt .", "zdjecie.jpg  "}) {
        SCOPED_TRACE("[" + Entry + "]");
        for (const TOperationKind Kind : {opWipe, opEncrypt, opHash}) {
            Run(Kind, PathOf(Entry));
            EXPECT_EQ(LogLines.back(), "morvek: file not found: " + PathOf(Entry));
            EXPECT_EQ(Tree(), Before);
        }
    }
    // Nor in a folder part.
    fs::create_directory(Dir / "sub");
    Write("sub\\f", "in sub");
    Run(opHash, PathOf("sub.\\f"));
    EXPECT_EQ(LogLines, V{"morvek: can't find directory: " + PathOf("sub.\\")});
    Run(opHash, PathOf("sub \\f"));
    EXPECT_EQ(LogLines, V{"morvek: can't find directory: " + PathOf("sub \\")});
    EXPECT_FALSE(fs::exists(Dir / "sub" / "f.hsh"));

    // A file that has such a name, made through the literal form, is
    // reached by it, and only it.
    const std::wstring Literal = L"\\\\?\\" + (Dir / L"file.txt.").wstring();
    const HANDLE Made = ::CreateFileW(Literal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Made == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "this system makes no file whose name ends in a dot";
    ::CloseHandle(Made);
    Run(opEncrypt, PathOf("file.txt."));
    EXPECT_EQ(LogLines, V{"File encrypted... file.txt."});
    EXPECT_EQ(Read("file.txt"), "content of file.txt");
    Run(opWipe, PathOf("file.txt."));
    EXPECT_EQ(LogLines.back(), "File(s) wiped");
    EXPECT_EQ(Read("file.txt"), "content of file.txt");
    EXPECT_EQ(Tree(), Before);
}

// Paths longer than the 260 characters of the system's old limit work as
// any other, listed by name or matched by a pattern.
TEST_F(NameTest, PathsOf400CharactersWork)
{
    fs::path Deep = Dir;
    std::string Entry = PathOf("");
    while (Entry.size() < 400) {
        const std::string Part(40, static_cast<char>('a' + Entry.size() % 26));
        Deep /= Part;
        Entry += Part + "\\";
        ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + Deep.wstring()).c_str(), nullptr));
    }
    const std::wstring File = L"\\\\?\\" + (Deep / L"\u0444.txt").wstring();
    const HANDLE Made = ::CreateFileW(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(Made, INVALID_HANDLE_VALUE);
    DWORD Put = 0;
    ASSERT_TRUE(::WriteFile(Made, "deep", 4, &Put, nullptr));
    ::CloseHandle(Made);
    ASSERT_GT(Entry.size(), 400u);

    const std::string Name = "\xD1\x84.txt";
    Run(opHash, Entry + Name);
    EXPECT_EQ(LogLines, V{"File hashed in: " + Name + ".hsh"});
    Run(opEncrypt, Entry + "*.txt");
    EXPECT_EQ(LogLines, V{"File encrypted... " + Name});
    Run(opDecrypt, Entry + Name);
    EXPECT_EQ(LogLines, V{"File Decrypted... " + Name});
    Run(opWipe, Entry + "*");
    EXPECT_EQ(LogLines, (V{"Wiping with 1 passes", Name, Name + ".hsh", "File(s) wiped"}));
    EXPECT_EQ(::GetFileAttributesW(File.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(State.FailureLogged);
    // Out of the deep folders, which the standard library cannot remove.
    Fs().SetCurrentDirectory(Dir.string());
    while (Deep != Dir) {
        EXPECT_TRUE(::RemoveDirectoryW((L"\\\\?\\" + Deep.wstring()).c_str()));
        Deep = Deep.parent_path();
    }
}

// A file of a pattern's run that another program holds gets its failure
// line; the run does not pass over it.
TEST_F(NameTest, AHeldFileInAPatternRunGetsItsLine)
{
    const std::wstring Held = (Dir / NativePath(Names[4])).wstring();
    const HANDLE Other = ::CreateFileW(Held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(Other, INVALID_HANDLE_VALUE);
    Run(opHash, PathOf("*"));
    ::CloseHandle(Other);
    EXPECT_EQ(std::count(LogLines.begin(), LogLines.end(), "morvek: can't open source file... " + Names[4]), 1);
    EXPECT_EQ(LogLines.size(), Names.size());
    EXPECT_TRUE(State.FailureLogged);
}

// A report replaces the old one whole, keeps its attributes, can take any
// name the system allows, and never replaces a folder.
TEST_F(NameTest, ReportsKeepTheirAttributesAndTakeAnyAllowedName)
{
    const std::wstring Hidden = (Dir / L"file.txt.hsh").wstring();
    Write("file.txt.hsh", "old report");
    ASSERT_TRUE(::SetFileAttributesW(Hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    Run(opHash, PathOf("file.txt"));
    EXPECT_EQ(LogLines, V{"File hashed in: file.txt.hsh"});
    EXPECT_NE(Read("file.txt.hsh"), "old report");
    EXPECT_EQ(::GetFileAttributesW(Hidden.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
              DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE});

    // 251 characters, so the report's name has the 255 the system allows
    // (ASCII: Wine keeps names in a file system that counts bytes).
    const std::string Long = std::string(247, 'a') + ".txt";
    Write(Long, "long");
    Run(opHash, PathOf(Long));
    EXPECT_EQ(LogLines, V{"File hashed in: " + Long + ".hsh"});

    fs::create_directory(Dir / "abcd.txt.hsh");
    Run(opHash, PathOf("abcd.txt"));
    EXPECT_EQ(LogLines, V{"morvek: error writing hash file for abcd.txt"});
    EXPECT_TRUE(fs::is_directory(Dir / "abcd.txt.hsh"));
    // No draft is left behind by any of them.
    for (const std::string& Name : Listing())
        EXPECT_NE(Name[0], '.') << Name;
}
