// umorvek-cli.exe itself on Windows, started with a wide command line as
// the shell starts it: names outside ASCII reach exactly their file, and a
// run killed in the middle is listed by `recover` and finished exactly by
// the same command.

#include "tests/TestSupport.h"

#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/Unicode.h"

using namespace umorvek;
using namespace umorvek::test;
namespace fs = std::filesystem;

namespace {

std::wstring WideOf(const std::string& Utf8)
{
    const std::u16string Units = platform::Utf16FromUtf8(Utf8).value();
    return std::wstring(Units.begin(), Units.end());
}

// The program beside this test's own.
std::wstring CliPath()
{
    wchar_t Self[MAX_PATH];
    const DWORD Length = ::GetModuleFileNameW(nullptr, Self, MAX_PATH);
    return (fs::path(std::wstring(Self, Length)).parent_path() / L"umorvek-cli.exe").wstring();
}

struct TChild {
    PROCESS_INFORMATION Process = {};
    HANDLE Output = INVALID_HANDLE_VALUE;
};

// umorvek-cli.exe with Arguments (UTF-8, each quoted), Input on its standard
// input, its standard output read by the caller, and its journals in Journals.
TChild Start(const std::vector<std::string>& Arguments, const std::string& Input, const fs::path& Journals)
{
    std::wstring Line = L"\"" + CliPath() + L"\"";
    for (const std::string& Argument : Arguments)
        Line += L" \"" + WideOf(Argument) + L"\"";
    SECURITY_ATTRIBUTES Inherit = {sizeof Inherit, nullptr, TRUE};
    HANDLE InRead, InWrite, OutRead, OutWrite;
    EXPECT_TRUE(::CreatePipe(&InRead, &InWrite, &Inherit, 0));
    EXPECT_TRUE(::CreatePipe(&OutRead, &OutWrite, &Inherit, 0));
    ::SetHandleInformation(InWrite, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(OutRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW Startup = {};
    Startup.cb = sizeof Startup;
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdInput = InRead;
    Startup.hStdOutput = OutWrite;
    Startup.hStdError = OutWrite;
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", Journals.wstring().c_str());
    TChild Child;
    EXPECT_TRUE(::CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Startup, &Child.Process));
    ::CloseHandle(InRead);
    ::CloseHandle(OutWrite);
    DWORD Put = 0;
    ::WriteFile(InWrite, Input.data(), static_cast<DWORD>(Input.size()), &Put, nullptr);
    ::CloseHandle(InWrite);
    Child.Output = OutRead;
    return Child;
}

// Waits for the child; its exit status and what it wrote, "\r\n" read as "\n".
std::pair<DWORD, std::string> Finish(TChild& Child)
{
    std::string Output;
    char Buffer[4096];
    DWORD Got = 0;
    while (::ReadFile(Child.Output, Buffer, sizeof Buffer, &Got, nullptr) && Got > 0)
        Output.append(Buffer, Got);
    ::CloseHandle(Child.Output);
    ::WaitForSingleObject(Child.Process.hProcess, INFINITE);
    DWORD Status = 0;
    ::GetExitCodeProcess(Child.Process.hProcess, &Status);
    ::CloseHandle(Child.Process.hProcess);
    ::CloseHandle(Child.Process.hThread);
    std::string Lines;
    for (std::size_t I = 0; I < Output.size(); ++I)
        if (!(Output[I] == '\r' && I + 1 < Output.size() && Output[I + 1] == '\n'))
            Lines += Output[I];
    return {Status, Lines};
}

std::pair<DWORD, std::string> Cli(const std::vector<std::string>& Arguments, const fs::path& Journals,
                                  const std::string& Input = "")
{
    TChild Child = Start(Arguments, Input, Journals);
    return Finish(Child);
}

class WindowsCliTest : public TempDirTest {};

} // namespace

TEST_F(WindowsCliTest, ArgumentsReachExactlyTheirFiles)
{
    const std::string FullWidth = "\xEF\xBD\x86\xEF\xBD\x89\xEF\xBD\x8C\xEF\xBD\x85.txt";
    for (const std::string Name : {"file.txt", "abcd.txt", "wxyz.txt", FullWidth.c_str()})
        Write(Name, "content of " + Name);
    const struct {
        std::vector<std::string> Arguments;
        DWORD Status;
        std::string Output;
        std::vector<std::string> Listing;
    } Cases[] = {
        {{"hash", PathOf(FullWidth)}, 0, "\nFile hashed in: " + FullWidth + ".hsh\n",
         {"abcd.txt", "file.txt", "wxyz.txt", FullWidth, FullWidth + ".hsh"}},
        {{"--yes", "--passes", "1", "wipe", PathOf("\xD0\xB4\xD0\xB0\xD1\x82\xD0\xB0.txt")}, 1,
         "\nWiping with 1 passes\nmorvek: file not found: " + PathOf("\xD0\xB4\xD0\xB0\xD1\x82\xD0\xB0.txt") + "\n",
         {"abcd.txt", "file.txt", "wxyz.txt", FullWidth, FullWidth + ".hsh"}},
        {{"--yes", "--passes", "1", "wipe", PathOf(FullWidth)}, 0, "\nWiping with 1 passes\n" + FullWidth + "\nFile(s) wiped\n",
         {"abcd.txt", "file.txt", "wxyz.txt", FullWidth + ".hsh"}},
        {{"--yes", "wipe", PathOf("wxyz.txt.")}, 1, "\nWiping with 3 passes\nmorvek: file not found: " + PathOf("wxyz.txt.") + "\n",
         {"abcd.txt", "file.txt", "wxyz.txt", FullWidth + ".hsh"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Arguments.back());
        const auto [Status, Output] = Cli(C.Arguments, JournalDir);
        EXPECT_EQ(Status, C.Status);
        EXPECT_EQ(Output, C.Output);
        std::vector<std::string> Expected = C.Listing;
        std::sort(Expected.begin(), Expected.end());
        EXPECT_EQ(Listing(), Expected);
    }
    EXPECT_EQ(Read("file.txt"), "content of file.txt");
}

// The system's literal (\\?\) and device (\\.\) forms of a path on a
// drive reach its file, as the layer's own form; what they name otherwise
// (a device, a volume, a literal path with parts the system would not
// resolve) is refused before anything is touched, and the message says why.
TEST_F(WindowsCliTest, LiteralAndDevicePathsReachTheirFileOrAreRefusedWithWhy)
{
    fs::create_directories(Dir / "sub");
    Write("sub\\a.txt", "a");
    Write("sub\\b.txt", "b");
    const std::string Sub = PathOf("sub");
    const std::pair<std::string, std::string> Taken[] = {
        {"\\\\?\\" + Sub + "\\a.txt", "File hashed in: a.txt.hsh"},
        {"\\\\.\\" + Sub + "\\b.txt", "File hashed in: b.txt.hsh"},
        {"\\\\.\\" + Sub + "\\..\\sub/a.txt", "File hashed in: a.txt.hsh"},
        {"\\\\?\\" + Sub + "\\*.txt", "File hashed in: a.txt.hsh\nFile hashed in: b.txt.hsh"},
    };
    for (const auto& [Path, Lines] : Taken) {
        SCOPED_TRACE(Path);
        const auto [Status, Output] = Cli({"hash", Path}, JournalDir);
        EXPECT_EQ(Status, 0u);
        EXPECT_EQ(Output, "\n" + Lines + "\n");
    }
    const std::string Refused[] = {"\\\\.\\COM1", "\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\a.txt",
                                   "\\\\?\\C:", "\\\\?\\UNC\\server", "\\\\?\\" + Sub + "/a.txt",
                                   "\\\\?\\" + Sub + "\\.\\a.txt", "\\\\?\\" + Sub + "\\..\\sub\\a.txt",
                                   "\\\\?\\" + Sub + "\\\\a.txt"};
    for (const std::string& Path : Refused) {
        SCOPED_TRACE(Path);
        fs::remove(Dir / "sub" / "b.txt.hsh");
        const auto [Status, Output] = Cli({"hash", PathOf("sub\\b.txt"), Path}, JournalDir);
        EXPECT_EQ(Status, 64u);
        EXPECT_EQ(Output, "umorvek-cli: '" + Path +
                              "' names no file on a drive or a share (\\\\?\\C:\\..., \\\\?\\UNC\\server\\share\\..., "
                              "\\\\.\\C:\\...; after \\\\?\\, which the system takes as it stands, no '/', '.' or '..'); "
                              "no file was touched\n");
        EXPECT_FALSE(fs::exists(Dir / "sub" / "b.txt.hsh"));
    }
}

// A key is every byte as it is on Windows too, where the C runtime's text
// mode would turn its CR LF into LF and end it at a Ctrl-Z; and a password
// file of two lines is refused, not cut at its first line end.
TEST_F(WindowsCliTest, AKeyIsEveryByteAsItIs)
{
    const std::string Plain = RandomBytes(5000, 29);
    const std::string Key = std::string("k\r\n\x1A\r\n", 6) + RandomBytes(26, 30);
    Write("key", Key);
    fs::create_directories(JournalDir);
    const struct {
        std::vector<std::string> Options;
        std::string Input;
    } Ways[] = {
        {{"--key-file", PathOf("key")}, ""},
        {{"--key-fd", "0"}, Key},
    };
    for (const auto& Way : Ways) {
        SCOPED_TRACE(Way.Options.front());
        Write("f", Plain);
        std::vector<std::string> Arguments = Way.Options;
        Arguments.insert(Arguments.end(), {"encrypt", PathOf("f")});
        const auto [Status, Output] = Cli(Arguments, JournalDir, Way.Input);
        EXPECT_EQ(Status, 0u) << Output;
        EXPECT_TRUE(Read("f") == ReferenceEncrypt(Key, Plain));
    }

    Write("f", Plain);
    Write("password", "first\r\nsecond\r\n");
    const auto [Status, Output] = Cli({"--password-file", PathOf("password"), "encrypt", PathOf("f")}, JournalDir);
    EXPECT_EQ(Status, 64u);
    EXPECT_EQ(Output, "umorvek-cli: the password file " + PathOf("password") +
                          " holds more than one line; a key of any bytes is taken whole with --key-file or --key-fd; "
                          "no file was touched\n");
    EXPECT_EQ(Read("f"), Plain);
}

// The real thing on Windows: umorvek-cli killed in the middle of its work,
// then `recover` names the file, and the same command finishes it exactly.
TEST_F(WindowsCliTest, KilledEncryptionIsListedAndFinishedExactly)
{
    const std::string Password = "p\xC3\xA4ss";
    const std::string Plain = RandomBytes(8 << 20, 27);
    const std::string Cipher = ReferenceEncrypt(Password, Plain);
    // The user's local application data, where the journals' folder is made.
    fs::create_directories(JournalDir);
    const fs::path Journals = JournalDir / "umorvek";
    std::mt19937 Random(28);
    int Recovered = 0;
    for (int Trial = 0; Trial < 6 && Recovered < 2; ++Trial) {
        SCOPED_TRACE("trial " + std::to_string(Trial));
        Write("f", Plain);
        std::error_code Ignored;
        fs::remove_all(Journals, Ignored);
        TChild Child = Start({"--password-stdin", "encrypt", PathOf("f")}, Password + "\n", JournalDir);
        // Killed once its journal is there, a moment into the work.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((!fs::exists(Journals, Ignored) || fs::is_empty(Journals, Ignored)) &&
               ::WaitForSingleObject(Child.Process.hProcess, 0) == WAIT_TIMEOUT && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(Random() % 40));
        ::TerminateProcess(Child.Process.hProcess, 9);
        Finish(Child);

        const auto [Status, Listed] = Cli({"recover"}, JournalDir);
        if (Status == 0) {
            // Stopped before its first change or after its last.
            EXPECT_TRUE(Read("f") == Plain || Read("f") == Cipher);
            continue;
        }
        EXPECT_EQ(Status, 1u);
        EXPECT_NE(Listed.find("Interrupted encryption: " + PathOf("f") + "\n"), std::string::npos) << Listed;
        const auto [Again, Output] = Cli({"--password-stdin", "encrypt", PathOf("f")}, JournalDir, Password + "\n");
        EXPECT_EQ(Again, 0u) << Output;
        EXPECT_EQ(Output, "\nFile encrypted... f\n");
        EXPECT_TRUE(Read("f") == Cipher);
        EXPECT_TRUE(fs::is_empty(Journals, Ignored));
        ++Recovered;
    }
    EXPECT_GT(Recovered, 0) << "no kill landed in the middle of a run";
}
