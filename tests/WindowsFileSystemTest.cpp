// What the file-system layer does on Windows alone: the system's error codes,
// '\', '/' and a drive's ':' as separators, drive letters, device names and
// names too long for the system, each as the user could list them.

#include "tests/FileSystemTest.h"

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
