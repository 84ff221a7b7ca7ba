// umorvek-cli run as a real program: arguments, standard streams, exit
// status, and the terminal it talks to for the password, the wipe question
// and the progress line; and how it shows names to a person.

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "cli/Output.h"
#include "cli/Terminal.h"
#include "journal/Journal.h"
#include "operations/Hash.h"
#include "operations/RunOperation.h"
#include "operations/Wipe.h"
#include "operations/WipeNote.h"
#include "run/DateTimeText.h"
#include "tests/TestSupport.h"

namespace umorvek::test {
namespace {

namespace fs = std::filesystem;

const std::string PasswordLengthMessage = "umorvek-cli: the password must be 1 to 32 bytes, not 33; no file was touched\n";

struct TCliRun {
    int Status = -1;     // exit status, or 128 + the signal that ended it
    std::string Out;
    std::string Err;     // or, for a terminal session, all the terminal showed
};

std::vector<char*> ArgvOf(std::vector<std::string>& Arguments)
{
    static std::string Program = UMORVEK_CLI_PATH;
    std::vector<char*> Argv{Program.data()};
    for (std::string& Argument : Arguments)
        Argv.push_back(Argument.data());
    Argv.push_back(nullptr);
    return Argv;
}

// When the test itself runs without a standard stream, the pipes and the
// terminal made for the program would take its number and be lost in the
// shuffle onto 0, 1 and 2.
void FillStandardStreams()
{
    for (int Fd = 0; Fd <= 2; ++Fd)
        if (::fcntl(Fd, F_GETFD) < 0)
            ::open("/dev/null", O_RDWR);
}

// Appends what Fd has now; false at its end.
bool ReadSome(int Fd, std::string& Into)
{
    char Buffer[4096];
    const ssize_t Got = ::read(Fd, Buffer, sizeof Buffer);
    if (Got > 0)
        Into.append(Buffer, static_cast<std::size_t>(Got));
    return Got > 0 || (Got < 0 && errno == EINTR);
}

// Waits for Fds to have something. The limit only keeps a hanging program
// from hanging the suite; it measures nothing.
bool AwaitInput(std::vector<pollfd>& Fds)
{
    for (pollfd& Fd : Fds)
        Fd.revents = 0;
    if (::poll(Fds.data(), Fds.size(), 60000) > 0)
        return true;
    ADD_FAILURE() << "umorvek-cli went silent";
    return false;
}

int Reap(pid_t Child, bool Hanging)
{
    if (Hanging)
        ::kill(Child, SIGKILL);
    int WaitStatus = 0;
    ::waitpid(Child, &WaitStatus, 0);
    return WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : 128 + WTERMSIG(WaitStatus);
}

// Starts the program in Folder with In, Out and Err as its standard streams
// and no controlling terminal, as under CI.
pid_t StartCli(std::vector<std::string>& Arguments, const fs::path& Folder, int In, int Out, int Err)
{
    const auto Argv = ArgvOf(Arguments);
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::setsid();
        if (::chdir(Folder.c_str()) != 0)
            ::_exit(126);
        ::dup2(In, 0);
        ::dup2(Out, 1);
        ::dup2(Err, 2);
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(Argv[0], Argv.data());
        ::_exit(127);
    }
    return Child;
}

// Runs the program in Folder with Input on a pipe as its standard input.
TCliRun RunCli(std::vector<std::string> Arguments, const std::string& Input, const fs::path& Folder)
{
    // Writing to a program that has already exited must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    int In[2], Out[2], Err[2];
    EXPECT_EQ(::pipe2(In, O_CLOEXEC) | ::pipe2(Out, O_CLOEXEC) | ::pipe2(Err, O_CLOEXEC), 0);
    const pid_t Child = StartCli(Arguments, Folder, In[0], Out[1], Err[1]);
    ::close(In[0]);
    ::close(Out[1]);
    ::close(Err[1]);
    // A program that exits without reading its input may have closed the
    // pipe already; that is its business.
    [[maybe_unused]] const ssize_t Written = ::write(In[1], Input.data(), Input.size());
    ::close(In[1]);

    TCliRun Run;
    std::vector<pollfd> Open{{Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}};
    bool Hanging = false;
    while (!Open.empty() && !Hanging) {
        Hanging = !AwaitInput(Open);
        for (auto Fd = Open.begin(); Fd != Open.end();) {
            if (Fd->revents == 0) {
                ++Fd;
                continue;
            }
            if (ReadSome(Fd->fd, Fd->fd == Out[0] ? Run.Out : Run.Err)) {
                ++Fd;
            } else {
                ::close(Fd->fd);
                Fd = Open.erase(Fd);
            }
        }
    }
    for (const pollfd& Fd : Open)
        ::close(Fd.fd);
    Run.Status = Reap(Child, Hanging);
    return Run;
}

// Runs the program in Folder with the given descriptors as its standard
// input and output and its standard error on a pipe; WhileRunning acts on
// them meanwhile, as the programs at their other ends would.
TCliRun RunCliOn(std::vector<std::string> Arguments, int InFd, int OutFd, const fs::path& Folder,
                 const std::function<void(pid_t Child)>& WhileRunning = nullptr)
{
    int Err[2];
    EXPECT_EQ(::pipe2(Err, O_CLOEXEC), 0);
    const pid_t Child = StartCli(Arguments, Folder, InFd, OutFd, Err[1]);
    ::close(Err[1]);
    if (WhileRunning)
        WhileRunning(Child);
    TCliRun Run;
    std::vector<pollfd> Open{{Err[0], POLLIN, 0}};
    bool Hanging = false;
    for (;;) {
        Hanging = !AwaitInput(Open);
        if (Hanging || !ReadSome(Err[0], Run.Err))
            break;
    }
    ::close(Err[0]);
    Run.Status = Reap(Child, Hanging);
    return Run;
}

// The program with a terminal of its own as stdin, stderr and controlling
// terminal, and stdout on a pipe, as a user at a shell would run it with
// its output redirected; or stdout on the terminal too; or a terminal on
// stdin and stderr that is not its controlling one, as a daemon may hand on.
class TTerminalSession {
public:
    enum TOutput { OutputOnPipe, OutputOnTerminal };
    enum TControl { Controlling, NotControlling };

    TTerminalSession(std::vector<std::string> Arguments, const fs::path& Folder, TOutput Output = OutputOnPipe,
                     TControl Control = Controlling)
    {
        if (::openpty(&Master, &Slave, nullptr, nullptr, nullptr) != 0)
            return;
        int Out[2];
        EXPECT_EQ(::pipe2(Out, O_CLOEXEC), 0);
        const auto Argv = ArgvOf(Arguments);
        Child = ::fork();
        if (Child == 0) {
            ::setsid();
            if (Control == Controlling)
                ::ioctl(Slave, TIOCSCTTY, 0);
            if (::chdir(Folder.c_str()) != 0)
                ::_exit(126);
            ::dup2(Slave, 0);
            if (Output == OutputOnTerminal) {
                ::dup2(Slave, 1);
                // The pipe stays open, unused, until the program ends: that
                // is how Finish learns that it has.
                ::fcntl(Out[1], F_SETFD, 0);
            } else {
                ::dup2(Out[1], 1);
            }
            ::dup2(Slave, 2);
            ::close(Master);
            ::close(Slave);
            ::execv(Argv[0], Argv.data());
            ::_exit(127);
        }
        ::close(Out[1]);
        OutFd = Out[0];
    }
    ~TTerminalSession()
    {
        for (const int Fd : {Master, Slave, OutFd})
            if (Fd >= 0)
                ::close(Fd);
    }

    bool Started() const { return Child > 0; }

    // Reads the terminal until Text has appeared on it.
    void WaitFor(const std::string& Text)
    {
        std::vector<pollfd> Terminal{{Master, POLLIN, 0}};
        while (Shown.find(Text) == std::string::npos) {
            Hanging = !AwaitInput(Terminal);
            if (Hanging)
                return;
            ASSERT_TRUE(ReadSome(Master, Shown)) << "the terminal closed before showing " << Text;
        }
    }
    void Type(const std::string& Keys) { ASSERT_EQ(::write(Master, Keys.data(), Keys.size()), static_cast<ssize_t>(Keys.size())); }
    // Answers the password's two prompts, each once it is shown.
    void TypePasswordTwice(const std::string& First, const std::string& Second)
    {
        WaitFor("Enter Password: ");
        Type(First + "\n");
        WaitFor("Repeat password: ");
        Type(Second + "\n");
    }

    // Waits for the end of the program; Err is everything the terminal showed.
    TCliRun Finish()
    {
        TCliRun Run;
        std::vector<pollfd> Fds{{OutFd, POLLIN, 0}, {Master, POLLIN, 0}};
        for (bool OutOpen = true; OutOpen && !Hanging;) {
            Hanging = !AwaitInput(Fds);
            if (Fds[1].revents != 0)
                ReadSome(Master, Shown);
            if (Fds[0].revents != 0)
                OutOpen = ReadSome(OutFd, Run.Out);
        }
        Run.Status = Reap(Child, Hanging);
        termios Modes = {};
        EXPECT_EQ(::tcgetattr(Slave, &Modes), 0);
        EchoOnAtEnd = (Modes.c_lflag & ECHO) != 0;
        // With the last user of the terminal gone, its rest reads out and
        // then ends.
        ::close(Slave);
        Slave = -1;
        while (ReadSome(Master, Shown)) {
        }
        Run.Err = Shown;
        return Run;
    }

    bool EchoOnAtEnd = false;

private:
    int Master = -1;
    int Slave = -1;
    int OutFd = -1;
    pid_t Child = -1;
    bool Hanging = false;
    std::string Shown;
};

std::string Lines(const std::vector<std::string>& Lines)
{
    std::string Text;
    for (const std::string& Line : Lines)
        Text += Line + "\n";
    return Text;
}

// Every file below Folder by relative path with the digest of its bytes; a
// hash report without its date/time line, which depends on the moment.
std::map<std::string, std::string> Snapshot(const fs::path& Folder)
{
    std::map<std::string, std::string> Files;
    for (const auto& Entry : fs::recursive_directory_iterator(Folder)) {
        const std::string Name = fs::relative(Entry.path(), Folder).string();
        if (Entry.is_directory()) {
            Files[Name + "/"] = "";
            continue;
        }
        std::string Bytes = ReadFileBytes(Entry.path());
        const auto DateLine = Bytes.find("--- date/time: ");
        if (Name.ends_with(".hsh") && DateLine != std::string::npos)
            Bytes.erase(DateLine, Bytes.find("\r\n", DateLine) - DateLine);
        TSha1Digest Digest;
        HashString(Bytes, Digest);
        Files[Name] = Hex(Digest);
    }
    return Files;
}

// Sets an environment variable, or with no value removes it, for the
// programs that the test starts; puts it back afterwards.
class TEnvironmentSetting {
public:
    TEnvironmentSetting(const char* Name, const char* Value) : Name(Name)
    {
        if (const char* Old = std::getenv(Name))
            Saved = Old;
        Set(Value);
    }
    ~TEnvironmentSetting() { Set(Saved ? Saved->c_str() : nullptr); }
    TEnvironmentSetting(const TEnvironmentSetting&) = delete;
    TEnvironmentSetting& operator=(const TEnvironmentSetting&) = delete;

private:
    void Set(const char* Value)
    {
        if (Value)
            ::setenv(Name, Value, 1);
        else
            ::unsetenv(Name);
    }

    const char* const Name;
    std::optional<std::string> Saved;
};

// Every program a test starts keeps its journals in the test's own folder,
// never in the state folder of the user who runs the tests.
class CliTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        FillStandardStreams();
        StateHome.emplace("XDG_STATE_HOME", (Dir / "state").c_str());
    }
    void TearDown() override
    {
        StateHome.reset();
        TempDirTest::TearDown();
    }

    // The same few files in a folder of their own.
    fs::path MakeFolder(const std::string& Name)
    {
        const fs::path Folder = Dir / Name;
        fs::create_directories(Folder / "d");
        WriteFileBytes(Folder / "a.txt", RandomBytes(20000, 1));
        WriteFileBytes(Folder / "b.txt", "hello");
        WriteFileBytes(Folder / "c.bin", RandomBytes(8192, 2));
        WriteFileBytes(Folder / "d" / "e.txt", RandomBytes(100, 3));
        return Folder;
    }

    std::optional<TEnvironmentSetting> StateHome;
};

struct TCommandCase {
    const char* What;
    TOperationKind Kind;
    std::vector<std::string> Paths;
    std::string Password;     // given with --password-stdin when not empty
    std::string Passes;       // given with --passes when not empty
    bool Yes;
    std::vector<std::string> Expected;
    int Status;
    std::string Err;
};

const std::string Password33(33, 'k');

const TCommandCase CommandCases[] = {
    {"hash one file", opHash, {"a.txt"}, "", "", false, {"", "File hashed in: a.txt.hsh"}, 0, ""},
    {"hash a wildcard and a file", opHash, {"*.TXT", "c.bin"}, "", "", false,
     {"", "File hashed in: a.txt.hsh", "File hashed in: b.txt.hsh", "File hashed in: c.bin.hsh"}, 0, ""},
    {"hash stops at a missing file", opHash, {"a.txt", "missing", "b.txt"}, "", "", false,
     {"", "File hashed in: a.txt.hsh", "morvek: file not found: missing"}, 1,
     "umorvek-cli: not reached, left as it is: b.txt\n"},
    {"encrypt", opEncrypt, {"a.txt", "b.txt"}, "correct horse", "", false,
     {"", "File encrypted... a.txt", "File encrypted... b.txt"}, 0, ""},
    {"decrypt with the longest password", opDecrypt, {"*.txt"}, std::string(32, 'p'), "", false,
     {"", "File Decrypted... a.txt", "File Decrypted... b.txt"}, 0, ""},
    // The window's lines for a password too long would come only once the
    // run had started; the command line refuses it before anything.
    {"encrypt with a password too long", opEncrypt, {"a.txt"}, Password33, "", false, {}, 64, PasswordLengthMessage},
    {"decrypt with a password too long", opDecrypt, {"a.txt"}, Password33, "", false, {}, 64, PasswordLengthMessage},
    {"wipe a file and a folder", opWipe, {"a.txt", "d"}, "", "2", true,
     {"", "Wiping with 2 passes", "a.txt", "e.txt", "Directory wiped: d"}, 0, ""},
    {"wipe with no passes", opWipe, {"b.txt"}, "", "0", true, {"", "Wiping with 0 passes", "b.txt", "File(s) wiped"}, 0, ""},
    {"wipe with the default passes", opWipe, {"c.bin"}, "", "", true,
     {"", "Wiping with 3 passes", "c.bin", "File(s) wiped"}, 0, ""},
    {"wipe unconfirmed", opWipe, {"a.txt"}, "", "", false, {"", "Wipe aborted..."}, 1, ""},
    {"the largest pass count", opWipe, {"missing"}, "", "2147483647", true,
     {"", "Wiping with 2147483647 passes", "morvek: file not found: missing"}, 1, ""},
    {"a pass count with leading zeros", opWipe, {"missing"}, "", "007", true,
     {"", "Wiping with 7 passes", "morvek: file not found: missing"}, 1, ""},
};

// Each command prints the lines the window's log would get, leaves the files
// as the window's run leaves them, and exits with the status its lines call for.
TEST_F(CliTest, CommandsDoWhatTheWindowDoes)
{
    static const char* const CommandNames[] = {"encrypt", "decrypt", "hash", "wipe"};
    int Number = 0;
    for (const TCommandCase& Case : CommandCases) {
        SCOPED_TRACE(Case.What);
        const std::string Suffix = std::to_string(Number++);
        const fs::path CliFolder = MakeFolder("cli" + Suffix);
        const fs::path WindowFolder = MakeFolder("window" + Suffix);

        std::vector<std::string> Arguments;
        std::string Input;
        if (!Case.Password.empty()) {
            Arguments.push_back("--password-stdin");
            Input = Case.Password + "\n";
        }
        if (!Case.Passes.empty())
            Arguments.insert(Arguments.end(), {"--passes", Case.Passes});
        if (Case.Yes)
            Arguments.push_back("--yes");
        Arguments.push_back(CommandNames[Case.Kind]);
        Arguments.insert(Arguments.end(), Case.Paths.begin(), Case.Paths.end());
        const TCliRun Run = RunCli(Arguments, Input, CliFolder);

        EXPECT_EQ(Run.Out, Lines(Case.Expected));
        EXPECT_EQ(Run.Err, Case.Err);
        EXPECT_EQ(Run.Status, Case.Status);
        if (!Case.Password.empty()) {
            EXPECT_EQ(Run.Out.find(Case.Password), std::string::npos);
            EXPECT_EQ(Run.Err.find(Case.Password), std::string::npos);
        }

        // What the command line refuses up front, the window's run meets at
        // its first file; nothing to compare.
        if (Case.Status == 64)
            continue;
        // The window's way: the command's empty line, then the run.
        fs::current_path(WindowFolder);
        LogLines = {""};
        State.FileList = Case.Paths;
        State.ActivePassword = Case.Password;
        State.PassCount = Case.Passes.empty() ? 3 : std::stoi(Case.Passes);
        State.ConfirmWipe = [&](const std::string&, const std::string&) { return Case.Yes; };
        bool Escaped = false;
        try {
            RunOperation(State, Case.Kind);
        } catch (const std::exception&) {
            Escaped = true;
        }
        EXPECT_EQ(LogLines, Case.Expected);
        EXPECT_EQ(Escaped, Case.Status == 2);
        EXPECT_EQ(Snapshot(CliFolder), Snapshot(WindowFolder));
    }
}

TEST_F(CliTest, EncryptAndDecryptRoundTripWithThePasswordFromStdin)
{
    const std::string Plain = RandomBytes(3 * 8192 + 5, 7);
    const std::string File = Write("secret.doc", Plain);

    const TCliRun Encrypted = RunCli({"--password-stdin", "encrypt", File}, "pass phrase\r\n", Dir);
    EXPECT_EQ(Encrypted.Out, Lines({"", "File encrypted... secret.doc"}));
    EXPECT_EQ(Encrypted.Status, 0);
    const std::string Cipher = Read("secret.doc");
    EXPECT_EQ(Cipher.size(), Plain.size());
    EXPECT_NE(Cipher, Plain);
    // The command returns with its file on the disk: no journal waits for a
    // later flush.
    std::error_code Ignored;
    EXPECT_TRUE(fs::is_empty(Dir / "state" / "umorvek", Ignored));

    // Only the first line is the password.
    const TCliRun Decrypted = RunCli({"--password-stdin", "decrypt", File}, "pass phrase\nsomething else\n", Dir);
    EXPECT_EQ(Decrypted.Out, Lines({"", "File Decrypted... secret.doc"}));
    EXPECT_EQ(Decrypted.Status, 0);
    EXPECT_EQ(Read("secret.doc"), Plain);
    for (const TCliRun* Run : {&Encrypted, &Decrypted}) {
        EXPECT_EQ(Run->Err, "");
        EXPECT_EQ(Run->Out.find("pass phrase"), std::string::npos);
    }
}

TEST_F(CliTest, APasswordIsReadWholeOrNotAtAll)
{
    const std::string Plain = RandomBytes(5000, 9);
    const std::string File = Write("f", Plain);

    // A non-blocking pipe that brings the password in two parts: the whole
    // line is the password, not the part that came first.
    int In[2];
    ASSERT_EQ(::pipe2(In, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(In[0], F_SETFL, O_NONBLOCK), 0);
    const int Null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const TCliRun Slow = RunCliOn({"--password-stdin", "encrypt", File}, In[0], Null, Dir, [&](pid_t) {
        ::close(In[0]);
        ASSERT_EQ(::write(In[1], "Correct", 7), 7);
        ::usleep(300000);
        ASSERT_EQ(::write(In[1], "HorseBattery\n", 13), 13);
        ::close(In[1]);
    });
    EXPECT_EQ(Slow.Status, 0) << Slow.Err;
    const TCliRun Back = RunCli({"--password-stdin", "decrypt", File}, "CorrectHorseBattery", Dir);
    EXPECT_EQ(Back.Status, 0) << "the end of the input ends the password as a newline does";
    EXPECT_EQ(Read("f"), Plain);

    // A read that fails stops before any file is touched.
    const int Folder = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const TCliRun Failed = RunCliOn({"--password-stdin", "encrypt", File}, Folder, Null, Dir);
    EXPECT_EQ(Failed.Status, 2);
    EXPECT_EQ(Failed.Err, "umorvek-cli: can't read the password: Is a directory; no file was touched\n");
    EXPECT_EQ(Read("f"), Plain);
    ::close(Folder);
    ::close(Null);
}

TEST_F(CliTest, ResultsThatCannotBeWrittenStopTheRunAndTheStatusSaysSo)
{
    Write("a", "a");
    Write("b", "b");
    int Closed[2];
    ASSERT_EQ(::pipe2(Closed, O_CLOEXEC), 0);
    ::close(Closed[0]);
    const int Full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    const struct {
        const char* What;
        int Fd;
        const char* Reason;
    } Cases[] = {
        {"a full disk", Full, "No space left on device"},
        {"a closed pipe", Closed[1], "Broken pipe"},
    };
    const int Null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        if (C.Fd < 0)
            continue;
        const TCliRun Run = RunCliOn({"hash", PathOf("a"), PathOf("b")}, Null, C.Fd, Dir);
        EXPECT_EQ(Run.Status, 2);
        // The empty line that comes first was lost: no file was begun.
        EXPECT_EQ(Run.Err, std::string("umorvek-cli: can't write the results: ") + C.Reason +
                               "; stopped before the next file\numorvek-cli: not reached, left as it is: " + PathOf("a") +
                               "\numorvek-cli: not reached, left as it is: " + PathOf("b") + "\n");
        EXPECT_EQ(Listing(), (std::vector<std::string>{"a", "b"})) << "no file is changed before its line is written";
        const TCliRun Help = RunCliOn({"--help"}, Null, C.Fd, Dir);
        EXPECT_EQ(Help.Status, 2);
    }
    for (const int Fd : {Null, Full, Closed[1]})
        ::close(Fd);
}

// Paths as a shell user writes them: relative to where the command runs, in
// any form; GNU options before the command; after it, a name that looks like
// an option is a path when it names a file, or when "--" stands before it.
TEST_F(CliTest, PathsAsAShellUserWritesThemAndOptionsBeforeTheCommand)
{
    const fs::path Folder = MakeFolder("files");
    WriteFileBytes(Folder / "-y", "dash");
    // Here a backslash is part of a name: these are Windows' literal and
    // device forms only there.
    WriteFileBytes(Folder / "\\\\?\\x", "literal");
    WriteFileBytes(Folder / "\\\\.\\COM1", "device");
    const struct {
        std::vector<std::string> Arguments;
        fs::path RunIn;
        std::vector<std::string> Expected;
        int Status = 0;
    } Cases[] = {
        {{"hash", "d/e.txt"}, Folder, {"", "File hashed in: e.txt.hsh"}},
        {{"hash", "./b.txt", "d/../a.txt"}, Folder, {"", "File hashed in: b.txt.hsh", "File hashed in: a.txt.hsh"}},
        {{"hash", "../a.txt", "e.txt"}, Folder / "d", {"", "File hashed in: a.txt.hsh", "File hashed in: e.txt.hsh"}},
        {{"hash", "--", "-y"}, Folder, {"", "File hashed in: -y.hsh"}},
        {{"--", "hash", "-y"}, Folder, {"", "File hashed in: -y.hsh"}},
        {{"hash", "-y"}, Folder, {"", "File hashed in: -y.hsh"}},
        {{"hash", "b.txt", "--", "-q"}, Folder, {"", "File hashed in: b.txt.hsh", "morvek: file not found: -q"}, 1},
        {{"--yes", "--passes=1", "wipe", "c.bin"}, Folder, {"", "Wiping with 1 passes", "c.bin", "File(s) wiped"}},
        {{"-y", "--passes", "0", "wipe", "./-y"}, Folder, {"", "Wiping with 0 passes", "-y", "File(s) wiped"}},
        {{"-q", "hash", "d/e.txt"}, Folder, {}},
        {{"--jobs=1", "hash", "./b.txt", "d/e.txt", "a.txt"}, Folder,
         {"", "File hashed in: b.txt.hsh", "File hashed in: e.txt.hsh", "File hashed in: a.txt.hsh"}},
        {{"--jobs", "3", "hash", "./b.txt", "d/e.txt", "a.txt"}, Folder,
         {"", "File hashed in: b.txt.hsh", "File hashed in: e.txt.hsh", "File hashed in: a.txt.hsh"}},
        {{"--quiet", "hash", "missing", "b.txt"}, Folder, {"morvek: file not found: missing"}, 1},
        {{"hash", "\\\\?\\x", "\\\\.\\COM1"}, Folder, {"", "File hashed in: \\\\?\\x.hsh", "File hashed in: \\\\.\\COM1.hsh"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(::testing::PrintToString(Case.Arguments));
        const TCliRun Run = RunCli(Case.Arguments, "", Case.RunIn);
        EXPECT_EQ(Run.Out, Lines(Case.Expected));
        EXPECT_EQ(Run.Status, Case.Status) << Run.Err;
    }
    EXPECT_FALSE(fs::exists(Folder / "c.bin"));
    EXPECT_FALSE(fs::exists(Folder / "-y"));
    EXPECT_TRUE(fs::exists(Folder / "d" / "e.txt.hsh"));
}

// Like sha1sum -c: every entry is checked whatever the one before it gave,
// lines name each file as it was given, and a count ends the run on stderr.
TEST_F(CliTest, VerifyChecksEveryEntryAndCounts)
{
    const fs::path Folder = MakeFolder("files");
    fs::create_directories(Folder / "x");
    WriteFileBytes(Folder / "x" / "e.txt", "other");
    EXPECT_EQ(RunCli({"hash", "d/e.txt", "x/e.txt", "a.txt"}, "", Folder).Status, 0);
    WriteFileBytes(Folder / "x" / "e.txt", "changed");
    const TCliRun Run = RunCli({"verify", "d/e.txt", "missing.txt", "x/e.txt", "b.txt", "a.txt"}, "", Folder);
    EXPECT_EQ(Run.Out, Lines({"", "Matches its hash report: d/e.txt", "morvek: file not found: missing.txt",
                              "morvek: differs from its hash report: x/e.txt", "morvek: no hash report for: b.txt",
                              "Matches its hash report: a.txt"}));
    EXPECT_EQ(Run.Err, "umorvek-cli: verify: 2 matched, 1 differed, 1 missing file, 1 missing report, 0 unreadable, "
                       "0 malformed\n");
    EXPECT_EQ(Run.Status, 1);
}

// A field of a JSON object as these tests write them: a string (with only
// \" and \\ unescaped) or null; nothing when the object has no such key.
std::optional<std::string> JsonField(const std::string& Object, const std::string& Key)
{
    const std::string Start = "\"" + Key + "\":";
    const auto At = Object.find(Start);
    if (At == std::string::npos || Object.compare(At + Start.size(), 4, "null") == 0)
        return std::nullopt;
    std::string Value;
    for (std::size_t Index = At + Start.size() + 1; Index < Object.size() && Object[Index] != '"'; ++Index)
        Value += Object[Index] == '\\' ? Object[++Index] : Object[Index];
    return Value;
}

// Each object of a JSON run as "path reason" ("-" for no path), the summary
// as it stands.
std::vector<std::string> PathsAndReasons(const std::string& Out)
{
    std::vector<std::string> Objects;
    std::size_t Start = 0;
    for (std::size_t End; (End = Out.find('\n', Start)) != std::string::npos; Start = End + 1) {
        const std::string Object = Out.substr(Start, End - Start);
        if (Object.find("\"summary\":") != std::string::npos)
            Objects.push_back(Object.substr(Object.find("\"summary\":")));
        else
            Objects.push_back(JsonField(Object, "path").value_or("-") + " " + JsonField(Object, "reason").value_or("?"));
    }
    return Objects;
}

// Every operation, every kind of entry (a file, a pattern, a listed
// folder): each object names the file its line is about, with why, and the
// disk agrees: what a line says is done is done, what it says was not
// reached is as it was.
TEST_F(CliTest, JsonNamesTheFileOfEachLineAndTheDiskAgrees)
{
    const std::string Password = "pw";
    const struct {
        const char* What;
        std::vector<std::string> Arguments;
        std::vector<std::string> Expected;
        int Status;
        // Files that exist afterwards, and files that do not.
        std::vector<std::string> There;
        std::vector<std::string> Gone;
    } Cases[] = {
        {"a wipe of a listed folder, a file after it",
         {"--yes", "--passes=1", "wipe", "d", "b.txt"},
         {"- started", "d/e.txt wiping", "d done", "b.txt not-reached",
          R"("summary":{"done":2,"not-reached":1},"status":1})"},
         1, {"b.txt"}, {"d/e.txt", "d"}},
        {"a wipe of a pattern",
         {"--yes", "--passes=1", "wipe", "*.txt"},
         {"- started", "a.txt wiping", "b.txt wiping", "- done", R"("summary":{"done":2},"status":0})"},
         0, {"c.bin", "d/e.txt"}, {"a.txt", "b.txt"}},
        {"a hash of a pattern in a folder and a file",
         {"hash", "d/*.txt", "c.bin"},
         {"d/e.txt done", "c.bin done", R"("summary":{"done":2},"status":0})"},
         0, {"d/e.txt.hsh", "c.bin.hsh"}, {"a.txt.hsh"}},
        {"an encryption stopped by an entry that names nothing",
         {"--password-stdin", "encrypt", "a.txt", "nothing", "b.txt"},
         {"a.txt done", "nothing not-found", "b.txt not-reached",
          R"("summary":{"done":1,"not-found":1,"not-reached":1},"status":1})"},
         1, {"a.txt", "b.txt"}, {}},
        {"a decryption of a pattern",
         {"--password-stdin", "decrypt", "d/*"},
         {"d/e.txt done", R"("summary":{"done":1},"status":0})"},
         0, {"d/e.txt"}, {}},
    };
    int Number = 0;
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const fs::path Folder = MakeFolder("json" + std::to_string(Number++));
        const auto Before = Snapshot(Folder);
        std::vector<std::string> Arguments = {"--json"};
        Arguments.insert(Arguments.end(), Case.Arguments.begin(), Case.Arguments.end());
        const TCliRun Run = RunCli(Arguments, Password + "\n", Folder);
        EXPECT_EQ(PathsAndReasons(Run.Out), Case.Expected) << Run.Out;
        EXPECT_EQ(Run.Status, Case.Status) << Run.Err;
        for (const std::string& Name : Case.There)
            EXPECT_TRUE(fs::exists(Folder / Name)) << Name;
        for (const std::string& Name : Case.Gone)
            EXPECT_FALSE(fs::exists(Folder / Name)) << Name;
        // What is said to be encrypted or decrypted is changed, what was not
        // reached is as it was.
        const auto After = Snapshot(Folder);
        const bool Transforms = Case.Arguments.front() == "--password-stdin";
        for (const std::string& Object : PathsAndReasons(Run.Out)) {
            const std::string Path = Object.substr(0, Object.find(' '));
            const std::string Reason = Object.substr(Object.find(' ') + 1);
            if (Reason == "not-reached" || Reason == "not-found") {
                EXPECT_EQ(After.count(Path) ? After.at(Path) : "", Before.count(Path) ? Before.at(Path) : "") << Path;
            } else if (Transforms && Reason == "done") {
                EXPECT_NE(After.at(Path), Before.at(Path)) << Path << " is said to be done";
            }
        }
    }

    // A check: each reason beside its file, missing files told from
    // missing reports.
    const fs::path Folder = MakeFolder("json-verify");
    ASSERT_EQ(RunCli({"hash", "a.txt", "b.txt"}, "", Folder).Status, 0);
    WriteFileBytes(Folder / "b.txt", "changed");
    WriteFileBytes(Folder / "c.bin.hsh", "no report");
    const TCliRun Run = RunCli({"--json", "verify", "a.txt", "b.txt", "c.bin", "d/e.txt", "nothing"}, "", Folder);
    EXPECT_EQ(PathsAndReasons(Run.Out),
              (std::vector<std::string>{"a.txt done", "b.txt differs", "c.bin not-a-report", "d/e.txt no-report",
                                        "nothing not-found",
                                        R"("summary":{"differs":1,"done":1,"no-report":1,"not-a-report":1,"not-found":1},"status":1})"}))
        << Run.Out;
}

// recover honours --json, one object a line naming its file, and --quiet,
// which leaves out the line that says there is nothing to do.
TEST_F(CliTest, RecoverInJsonAndQuiet)
{
    const TCliRun Nothing = RunCli({"--json", "recover"}, "", Dir);
    EXPECT_EQ(PathsAndReasons(Nothing.Out), (std::vector<std::string>{"- done", R"("summary":{},"status":0})"}));
    EXPECT_EQ(Nothing.Status, 0);
    const TCliRun Quiet = RunCli({"-q", "recover"}, "", Dir);
    EXPECT_EQ(Quiet.Out, "");
    EXPECT_EQ(Quiet.Status, 0);

    TJournalHeader Header;
    Header.File = {1, 2};
    Header.Size = 100;
    Header.Path = PathOf("stopped.bin");
    const TJournalKey Key("", 1);
    TJournal::Create(platform::SystemFileSystem(), platform::UserStateFolder(), Header, Key).reset();
    const TCliRun Found = RunCli({"--json", "-q", "recover"}, "", Dir);
    EXPECT_EQ(Found.Status, 1);
    const auto Objects = PathsAndReasons(Found.Out);
    ASSERT_GE(Objects.size(), 3u) << Found.Out;
    for (std::size_t Index = 0; Index + 1 < Objects.size(); ++Index)
        EXPECT_EQ(Objects[Index], PathOf("stopped.bin") + " interrupted");
    EXPECT_EQ(Objects.back(), R"("summary":{"interrupted":1},"status":1})");
    EXPECT_NE(Found.Out.find(R"("message":"Interrupted encryption: )" + PathOf("stopped.bin") + "\""), std::string::npos);
    EXPECT_EQ(RunCli({"-q", "recover"}, "", Dir).Out, RunCli({"recover"}, "", Dir).Out);
}

// A dry run lists the files each entry would give the operation, by the
// same expansion, and changes nothing: no password, no question, no file.
TEST_F(CliTest, ADryRunListsWhatARunWouldTouchAndChangesNothing)
{
    const fs::path Folder = MakeFolder("files");
    const struct {
        std::vector<std::string> Arguments;
        std::vector<std::string> Expected;
        std::string Err;
        int Status;
    } Cases[] = {
        {{"-n", "encrypt", "*.txt", "c.bin"}, {"", "Would encrypt: a.txt", "Would encrypt: b.txt", "Would encrypt: c.bin"}, "", 0},
        {{"--dry-run", "decrypt", "d/e.txt"}, {"", "Would decrypt: d/e.txt"}, "", 0},
        {{"--dry-run", "hash", "a.txt", "nothing", "b.txt"},
         {"", "Would hash: a.txt", "morvek: file not found: nothing"},
         "umorvek-cli: would not be reached: b.txt\n", 1},
        {{"--dry-run", "wipe", "c.bin", "d", "a.txt"},
         {"", "Would wipe: c.bin", "Would wipe: d/e.txt", "Would remove the folder: d"},
         "umorvek-cli: would not be reached: a.txt\n", 1},
        {{"--dry-run", "verify", "nothing", "b.txt"}, {"", "morvek: file not found: nothing", "Would check: b.txt"}, "", 1},
    };
    const auto Before = Snapshot(Folder);
    for (const auto& Case : Cases) {
        SCOPED_TRACE(::testing::PrintToString(Case.Arguments));
        const TCliRun Run = RunCli(Case.Arguments, "", Folder);
        EXPECT_EQ(Run.Out, Lines(Case.Expected));
        EXPECT_EQ(Run.Err, Case.Err);
        EXPECT_EQ(Run.Status, Case.Status);
        EXPECT_EQ(Snapshot(Folder), Before);
    }
    const TCliRun Json = RunCli({"--json", "-n", "wipe", "d"}, "", Folder);
    EXPECT_EQ(PathsAndReasons(Json.Out), (std::vector<std::string>{"d/e.txt dry-run", "d dry-run",
                                                                   R"("summary":{"dry-run":2},"dry-run":true,"status":0})"}));
    EXPECT_EQ(Snapshot(Folder), Before);
}

// The wipe's question says what it will wipe: each entry with the number of
// its files, a folder's removal, and where the wipe would stop.
TEST_F(CliTest, TheWipeQuestionNamesTheEntriesAndCountsTheFiles)
{
    const fs::path Folder = MakeFolder("files");
    const auto Before = Snapshot(Folder);
    TTerminalSession Session({"--passes=2", "wipe", "*.txt", "d", "c.bin"}, Folder);
    if (!Session.Started())
        GTEST_SKIP() << "no pseudo-terminal available";
    Session.WaitFor("[y/N] ");
    Session.Type("n\n");
    const TCliRun Run = Session.Finish();
    EXPECT_NE(Run.Err.find("To wipe with 2 passes: 3 files of 3 entries\r\n"
                           "  *.txt: 2 files\r\n"
                           "  d: 1 file, then the folder itself\r\n"
                           "  c.bin: not reached, left as it is\r\n"
                           "Are you sure you want to wipe all these files?\r\n"),
              std::string::npos)
        << Run.Err;
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Snapshot(Folder), Before);
}

// A line that cannot be written names the file it was about, and what the
// run did not reach after it.
TEST_F(CliTest, ALostLineNamesItsFile)
{
    Write("a", "a");
    Write("b", "b");
    const int Full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (Full < 0)
        GTEST_SKIP() << "no /dev/full";
    const int Null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const TCliRun Run = RunCliOn({"--json", "hash", "a", "b"}, Null, Full, Dir);
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Err, "umorvek-cli: can't write the results: No space left on device; stopped before the next file\n"
                       "umorvek-cli: the line not written was about a: File hashed in: a.hsh\n"
                       "umorvek-cli: not reached, left as it is: b\n");
    EXPECT_TRUE(fs::exists(Dir / "a.hsh"));
    EXPECT_FALSE(fs::exists(Dir / "b.hsh"));
    ::close(Full);
    ::close(Null);
}

// verify as sha1sum -c is used: the status alone, files that are not there
// ignored, reports in another folder, and reports held to their written form.
TEST_F(CliTest, VerifyLikeSha1sumCheck)
{
    const fs::path Folder = MakeFolder("files");
    ASSERT_EQ(RunCli({"hash", "a.txt", "b.txt", "d/e.txt"}, "", Folder).Status, 0);
    fs::create_directory(Folder / "apart");
    fs::rename(Folder / "a.txt.hsh", Folder / "apart" / "a.txt.hsh");
    fs::rename(Folder / "d" / "e.txt.hsh", Folder / "apart" / "e.txt.hsh");
    // A report of another file, renamed to b.txt's: its digest is right.
    std::string Report = ReadFileBytes(Folder / "b.txt.hsh");
    Report.replace(Report.find("--- b.txt\r\n"), 11, "--- x.txt\r\n");
    WriteFileBytes(Folder / "b.txt.hsh", Report);
    const std::string Counts = "umorvek-cli: verify: ";
    const struct {
        std::vector<std::string> Arguments;
        std::vector<std::string> Expected;
        std::string Err;
        int Status;
    } Cases[] = {
        {{"--reports", "apart", "verify", "a.txt", "d/e.txt", "c.bin"},
         {"", "Matches its hash report: a.txt", "Matches its hash report: d/e.txt", "morvek: no hash report for: c.bin in apart/"},
         Counts + "2 matched, 0 differed, 0 missing files, 1 missing report, 0 unreadable, 0 malformed\n", 1},
        {{"--reports=apart/", "verify", "b.txt"}, {"", "morvek: no hash report for: b.txt in apart/"},
         Counts + "0 matched, 0 differed, 0 missing files, 1 missing report, 0 unreadable, 0 malformed\n", 1},
        {{"verify", "b.txt"}, {"", "Matches its hash report: b.txt"},
         Counts + "1 matched, 0 differed, 0 missing files, 0 missing reports, 0 unreadable, 0 malformed\n", 0},
        {{"--strict", "verify", "b.txt"}, {"", "morvek: malformed hash report: b.txt.hsh"},
         Counts + "0 matched, 0 differed, 0 missing files, 0 missing reports, 0 unreadable, 1 malformed\n", 1},
        {{"--strict", "--reports", "apart", "verify", "a.txt"}, {"", "Matches its hash report: a.txt"},
         Counts + "1 matched, 0 differed, 0 missing files, 0 missing reports, 0 unreadable, 0 malformed\n", 0},
        {{"--ignore-missing", "--reports", "apart", "verify", "nothing", "a.txt"}, {"", "Matches its hash report: a.txt"},
         Counts + "1 matched, 0 differed, 1 missing file ignored, 0 missing reports, 0 unreadable, 0 malformed\n", 0},
        {{"--ignore-missing", "verify", "nothing"}, {""},
         Counts + "0 matched, 0 differed, 1 missing file ignored, 0 missing reports, 0 unreadable, 0 malformed\n" +
             "umorvek-cli: verify: no file was checked\n",
         1},
        {{"--status", "verify", "b.txt"}, {}, "", 0},
        {{"--status", "--strict", "verify", "b.txt"}, {}, "", 1},
        {{"--status", "verify", "nothing"}, {}, "", 1},
        {{"--status", "--ignore-missing", "--reports", "apart", "verify", "nothing", "a.txt"}, {}, "", 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(::testing::PrintToString(Case.Arguments));
        const TCliRun Run = RunCli(Case.Arguments, "", Folder);
        EXPECT_EQ(Run.Out, Lines(Case.Expected));
        EXPECT_EQ(Run.Err, Case.Err);
        EXPECT_EQ(Run.Status, Case.Status);
    }
}

// A wipe ends at a listed folder and leaves the entries after it alone, as
// the window's does; the exit status and stderr say so.
TEST_F(CliTest, AWipeThatLeavesEntriesAloneSaysWhich)
{
    const fs::path Folder = MakeFolder("files");
    const TCliRun Run = RunCli({"--yes", "--passes=1", "wipe", "d", "a.txt", "b.txt"}, "", Folder);
    EXPECT_EQ(Run.Out, Lines({"", "Wiping with 1 passes", "e.txt", "Directory wiped: d"}));
    EXPECT_EQ(Run.Err, "umorvek-cli: not reached, left as it is: a.txt\numorvek-cli: not reached, left as it is: b.txt\n");
    EXPECT_EQ(Run.Status, 1);
    EXPECT_TRUE(fs::exists(Folder / "a.txt"));
}

TEST_F(CliTest, ThePasswordFromAFileOrADescriptor)
{
    const std::string Plain = RandomBytes(3000, 4);
    const std::string File = Write("f", Plain);
    Write("password", "from a file\r\n");
    EXPECT_EQ(RunCli({"--password-file=password", "encrypt", File}, "", Dir).Status, 0);
    EXPECT_NE(Read("f"), Plain);
    int Pipe[2];
    ASSERT_EQ(::pipe(Pipe), 0);
    ASSERT_EQ(::write(Pipe[1], "from a file\n", 12), 12);
    ::close(Pipe[1]);
    const int Null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // The descriptor is inherited as it is, not through standard input.
    const TCliRun Run = RunCliOn({"--password-fd", std::to_string(Pipe[0]), "decrypt", File}, Null, Null, Dir);
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Read("f"), Plain);
    const TCliRun Missing = RunCli({"--password-file", "nowhere", "decrypt", File}, "", Dir);
    EXPECT_EQ(Missing.Status, 2);
    EXPECT_EQ(Missing.Err, "umorvek-cli: can't open the password file nowhere: No such file or directory; no file was touched\n");
    ::close(Pipe[0]);
    ::close(Null);
}

// A password file holds one line, its LF or CR LF optional: a file with
// more after it is refused, never cut short, by name, on a descriptor or on
// standard input (most likely a raw key whose line feed would end it).
TEST_F(CliTest, APasswordFileIsOneLine)
{
    const std::string Plain = RandomBytes(3000, 5);
    const struct {
        const char* What;
        std::string Contents;
        bool Taken;
    } Contents[] = {
        {"a line and LF", "from a file\n", true},
        {"a line and CR LF", "from a file\r\n", true},
        {"a line without its end", "from a file", true},
        {"a second line", "from a file\r\nsecond line\n", false},
        {"an empty line after it", "from a file\n\n", false},
        {"a raw key with a line feed", "abcd\n" + RandomBytes(27, 6), false},
    };
    const int Null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (const auto& Case : Contents) {
        SCOPED_TRACE(Case.What);
        Write("password", Case.Contents);
        // Inherited by the program as it is.
        const int Fd = ::open(PathOf("password").c_str(), O_RDONLY);
        const std::string Number = std::to_string(Fd);
        const struct {
            std::vector<std::string> Options;
            int In;
            std::string Where;
        } Ways[] = {
            {{"--password-file=password"}, Null, "the password file password"},
            {{"--password-fd", Number}, Null, "the file on descriptor " + Number},
            {{"--password-stdin"}, Fd, "the file on standard input"},
        };
        for (const auto& Way : Ways) {
            SCOPED_TRACE(Way.Where);
            const std::string File = Write("f", Plain);
            ASSERT_EQ(::lseek(Fd, 0, SEEK_SET), 0);
            std::vector<std::string> Arguments = Way.Options;
            Arguments.insert(Arguments.end(), {"encrypt", File});
            const TCliRun Run = RunCliOn(Arguments, Way.In, Null, Dir);
            if (Case.Taken) {
                EXPECT_EQ(Run.Status, 0) << Run.Err;
                EXPECT_TRUE(Read("f") == ReferenceEncrypt("from a file", Plain));
            } else {
                EXPECT_EQ(Run.Status, 64);
                EXPECT_EQ(Run.Err, "umorvek-cli: " + Way.Where +
                                       " holds more than one line; a key of any bytes is taken whole with --key-file or "
                                       "--key-fd; no file was touched\n");
                EXPECT_EQ(Read("f"), Plain);
            }
        }
        ::close(Fd);
    }
    ::close(Null);
}

// A key is every byte of its file or descriptor as it is, line ends and
// all; one of no byte or of more than 32 is refused before any file.
TEST_F(CliTest, AKeyIsEveryByteOfItsFileOrDescriptor)
{
    const std::string Plain = RandomBytes(3000, 7);
    const int Null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (const std::string& Key : {std::string("ab\ncd\r\n\0e", 9) + RandomBytes(23, 8), std::string("\n"),
                                   std::string("pass phrase\n")}) {
        SCOPED_TRACE(::testing::PrintToString(Key));
        const std::string File = Write("f", Plain);
        Write("key", Key);
        EXPECT_EQ(RunCli({"--key-file", "key", "encrypt", File}, "", Dir).Status, 0);
        const std::string Cipher = Read("f");
        EXPECT_TRUE(Cipher == ReferenceEncrypt(Key, Plain));
        EXPECT_EQ(RunCli({"--key-fd=0", "decrypt", File}, Key, Dir).Status, 0) << "from a pipe";
        EXPECT_EQ(Read("f"), Plain);
        const int Fd = ::open(PathOf("key").c_str(), O_RDONLY);
        EXPECT_EQ(RunCliOn({"--key-fd", std::to_string(Fd), "encrypt", File}, Null, Null, Dir).Status, 0);
        EXPECT_TRUE(Read("f") == Cipher);
        ::close(Fd);
    }
    ::close(Null);

    const std::string File = Write("f", Plain);
    const struct {
        std::string Key;
        const char* Said;
    } Refused[] = {
        {"", "not 0"},
        {RandomBytes(33, 9), "not 33 or more"},
        {RandomBytes(100000, 10), "not 33 or more"},
    };
    for (const auto& Case : Refused) {
        SCOPED_TRACE(Case.Key.size());
        Write("key", Case.Key);
        for (const TCliRun& Run : {RunCli({"--key-file=key", "encrypt", File}, "", Dir),
                                   RunCli({"--key-fd", "0", "decrypt", File}, Case.Key, Dir)}) {
            EXPECT_EQ(Run.Status, 64);
            EXPECT_EQ(Run.Err, std::string("umorvek-cli: the key must be 1 to 32 bytes, ") + Case.Said +
                                   "; no file was touched\n");
        }
        EXPECT_EQ(Read("f"), Plain);
    }
    const TCliRun Missing = RunCli({"--key-file", "nowhere", "decrypt", File}, "", Dir);
    EXPECT_EQ(Missing.Status, 2);
    EXPECT_EQ(Missing.Err, "umorvek-cli: can't open the key file nowhere: No such file or directory; no file was touched\n");
}

// One JSON object a line, for scripts: which operation, which path, how it
// went, the line itself; names that are not UTF-8 survive the trip.
TEST_F(CliTest, JsonLinesForScripts)
{
    const fs::path Folder = MakeFolder("files");
    WriteFileBytes(Folder / "q\"\xFF", "odd");
    const TCliRun Run = RunCli({"--json", "hash", "d/e.txt", "q\"\xFF", "missing"}, "", Folder);
    EXPECT_EQ(Run.Out, Lines({
                           R"({"operation":"hash","path":"d/e.txt","outcome":"done","reason":"done","message":"File hashed in: e.txt.hsh"})",
                           R"({"operation":"hash","path":"q\"\udcff","outcome":"done","reason":"done","message":"File hashed in: q\"\udcff.hsh"})",
                           R"({"operation":"hash","path":"missing","outcome":"failure","reason":"not-found","message":"morvek: file not found: missing"})",
                           R"({"operation":"hash","summary":{"done":2,"not-found":1},"status":1})",
                       }));
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(cli::JsonString(std::string("\t\\\xC3\xA9", 4)), R"("\u0009\\é")");
}

// An interrupt in the middle of a file puts it back, through its journal,
// and ends the run, as a shell expects of a program Ctrl-C ends; a second
// one ends the program at once and leaves the journal to recover from.
TEST_F(CliTest, AnInterruptPutsTheFileInHandBack)
{
    const std::string Plain = RandomBytes(96u << 20, 17);
    const std::string File = Write("big", Plain);
    Write("after", "untouched");
    const fs::path Journals = Dir / "state" / "umorvek";
    const auto JournalThere = [&] {
        std::error_code Ignored;
        for (const auto& Entry : fs::directory_iterator(Journals, Ignored))
            if (Entry.path().extension() == ".journal")
                return true;
        return false;
    };
    for (const int Signals : {1, 2}) {
        SCOPED_TRACE(Signals == 1 ? "one interrupt" : "two interrupts");
        int In[2];
        ASSERT_EQ(::pipe2(In, O_CLOEXEC), 0);
        ASSERT_EQ(::write(In[1], "pw\n", 3), 3);
        ::close(In[1]);
        const int Out = ::open((Dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const TCliRun Run = RunCliOn({"--password-stdin", "encrypt", File, PathOf("after")}, In[0], Out, Dir,
                                     [&](pid_t Child) {
                                         // The journal is there once the file's work has begun.
                                         for (int Wait = 0; Wait < 60000 && !JournalThere(); ++Wait)
                                             ::usleep(1000);
                                         for (int Sent = 0; Sent < Signals; ++Sent)
                                             ::kill(Child, SIGINT);
                                     });
        ::close(In[0]);
        ::close(Out);
        EXPECT_EQ(Run.Status, 130) << Run.Err;
        const std::string Logged = ReadFileBytes(Dir / "out");
        if (Logged.find("File encrypted... big\n") != std::string::npos) {
            // The interrupt came only after the file's last page (a machine
            // too busy to send it sooner): the file stays done.
            EXPECT_TRUE(Read("big") == ReferenceEncrypt("pw", Plain));
            Write("big", Plain);
            continue;
        }
        if (Signals == 1) {
            EXPECT_EQ(ReadFileBytes(Dir / "out"), Lines({"", "morvek: interrupted: big was put back as it was"}));
            EXPECT_EQ(Run.Err, "umorvek-cli: interrupted; the files after the last line are as they were\n");
            EXPECT_FALSE(JournalThere());
        } else if (JournalThere()) {
            EXPECT_NE(Run.Err.find("umorvek-cli: stopped at once; umorvek-cli recover tells how"), std::string::npos);
            // Killed before any record was flushed, a file was never
            // touched, and recover lists nothing; otherwise the opposite
            // command undoes what was done. Side by side, the file after
            // may have been under way too.
            const std::string Listed = RunCli({"recover"}, "", Dir).Out;
            for (const std::string& Stopped : {File, PathOf("after")})
                if (Listed.find("Interrupted encryption: " + Stopped) != std::string::npos) {
                    EXPECT_EQ(RunCli({"--password-stdin", "decrypt", Stopped}, "pw\n", Dir).Status, 0);
                }
        }
        EXPECT_TRUE(Read("big") == Plain) << "the file is as it was; the run printed:\n" << Logged << Run.Err;
        EXPECT_EQ(Read("after"), "untouched");
    }
}

// Usage errors say so on stderr, print nothing on stdout and touch nothing.
TEST_F(CliTest, UsageErrorsTouchNothing)
{
    const struct {
        std::vector<std::string> Arguments;
        std::string Input;
        bool ShowsUsage = true;
    } Cases[] = {
        {{"encrypt", "a.txt"}, "no terminal to ask on\n", false},
        {{"decrypt", "a.txt"}, "", false},
        {{"--password-stdin", "encrypt", "a.txt"}, "\n", false},
        {{"--password-stdin", "encrypt", "a.txt"}, "\r\n", false},
        {{"--password-stdin", "decrypt", "a.txt"}, "", false},
        {{"--password-stdin", "--password-fd=0", "decrypt", "a.txt"}, "p\n"},
        {{"--password-fd=x", "decrypt", "a.txt"}, ""},
        {{"shred", "a.txt"}, ""},
        {{"Hash", "a.txt"}, ""},
        {{"--force", "hash", "a.txt"}, ""},
        {{"--yes", "--passes", "-1", "wipe", "a.txt"}, ""},
        {{"--yes", "--passes", "abc", "wipe", "a.txt"}, ""},
        {{"--yes", "--passes", "2147483648", "wipe", "a.txt"}, ""},
        {{"--yes", "--passes", "99999999999999999999", "wipe", "a.txt"}, ""},
        {{"--yes", "--passes", "", "wipe", "a.txt"}, ""},
        {{"--yes", "--passes", "+3", "wipe", "a.txt"}, ""},
        {{"--yes", "--passes", "3 ", "wipe", "a.txt"}, ""},
        {{"--yes", "--passes"}, ""},
        {{"--jobs=0", "hash", "a.txt"}, ""},
        {{"--jobs=1025", "hash", "a.txt"}, ""},
        {{"--jobs", "two", "hash", "a.txt"}, ""},
        {{"--yes", "wipe"}, ""},
        {{"hash"}, ""},
        {{}, ""},
        {{"--"}, ""},
        {{"--", "--yes", "hash", "a.txt"}, ""},
        {{"recover", "a.txt"}, ""},
        {{"--", "recover", "--"}, ""},
        // Options after the command name no file: out of place, not paths.
        {{"wipe", "b.txt", "--yes", "--passes=1"}, ""},
        {{"--yes", "wipe", "b.txt", "--passes=7"}, ""},
        {{"hash", "d/e.txt", "-q"}, ""},
        {{"hash", "--jobs", "3", "a.txt"}, ""},
        {{"hash", "a.txt", "--help"}, ""},
        {{"recover", "--json"}, ""},
        {{"--key-file=a.txt", "--password-stdin", "decrypt", "a.txt"}, "p\n"},
        {{"--key-fd=0", "--password-fd=0", "decrypt", "a.txt"}, "p\n"},
        {{"--key-fd", "x", "decrypt", "a.txt"}, ""},
        // What only verify takes, given to another command.
        {{"--strict", "hash", "a.txt"}, ""},
        {{"--status", "recover"}, ""},
        {{"--reports=", "verify", "a.txt"}, ""},
    };
    const fs::path Folder = MakeFolder("files");
    const auto Before = Snapshot(Folder);
    for (const auto& Case : Cases) {
        SCOPED_TRACE(::testing::PrintToString(Case.Arguments));
        const TCliRun Run = RunCli(Case.Arguments, Case.Input, Folder);
        EXPECT_EQ(Run.Status, 64);
        EXPECT_EQ(Run.Out, "");
        EXPECT_TRUE(Run.Err.starts_with("umorvek-cli: ")) << Run.Err;
        EXPECT_EQ(Run.Err.find("Usage: umorvek-cli [OPTION]... COMMAND PATH...") != std::string::npos, Case.ShowsUsage);
        EXPECT_EQ(Snapshot(Folder), Before);
    }
}

// A usage error names the argument at fault as it was given, in glibc's
// words where getopt's own cases are met, and the usage follows it.
TEST_F(CliTest, AUsageErrorNamesTheArgumentAtFault)
{
    const std::pair<std::vector<std::string>, std::string> Cases[] = {
        {{"--pass=1", "wipe", "a"},
         "option '--pass=1' is ambiguous; possibilities: '--passes' '--password-stdin' '--password-file' '--password-fd'"},
        {{"--j", "3", "hash", "a"}, "option '--j' is ambiguous; possibilities: '--jobs' '--json'"},
        {{"--yes=1", "wipe", "a"}, "option '--yes' doesn't allow an argument"},
        {{"--js=1", "hash", "a"}, "option '--json' doesn't allow an argument"},
        {{"--json", "-xq", "hash", "a"}, "invalid option -- 'x' in '-xq'"},
        {{"-qx", "hash", "a"}, "invalid option -- 'x' in '-qx'"},
        {{"-x", "hash", "a"}, "invalid option -- 'x'"},
        {{"-y-", "wipe", "a"}, "invalid option -- '-' in '-y-'"},
        {{"--=", "hash", "a"}, "unrecognized option '--='"},
        {{"--bogus=1", "hash", "a"}, "unrecognized option '--bogus=1'"},
        {{"--passes"}, "option '--passes' requires an argument"},
        {{"--yes", "--key"}, "option '--key' is ambiguous; possibilities: '--key-file' '--key-fd'"},
        {{"--passes=x", "wipe", "a"}, "the pass count must be a whole number from 0 to 2147483647, not 'x'"},
        {{"Hash", "a"}, "unknown command 'Hash'"},
        {{"hash", "a", "-q"}, "'-q' after the command names no file; options go before the command"},
    };
    for (const auto& [Arguments, Problem] : Cases) {
        SCOPED_TRACE(::testing::PrintToString(Arguments));
        const TCliRun Run = RunCli(Arguments, "", Dir);
        EXPECT_EQ(Run.Status, 64);
        EXPECT_EQ(Run.Err, "umorvek-cli: " + Problem +
                               "\nUsage: umorvek-cli [OPTION]... COMMAND PATH...\n"
                               "  or:  umorvek-cli recover\n"
                               "COMMAND: encrypt | decrypt | hash | wipe | verify\n"
                               "Try 'umorvek-cli --help' for more information.\n");
    }
}

// An argument at fault reaches a terminal escaped as any name does, and a
// pipe as it is.
TEST_F(CliTest, AUsageErrorShowsTheArgumentEscapedOnATerminal)
{
    const std::string Crafted = "--x\033[2J\u202Eexe.txt";
    const TCliRun Piped = RunCli({Crafted, "hash", "a"}, "", Dir);
    EXPECT_EQ(Piped.Status, 64);
    EXPECT_TRUE(Piped.Err.starts_with("umorvek-cli: unrecognized option '" + Crafted + "'\n")) << Piped.Err;

    for (const auto& [Arguments, Shown] : {
             std::pair<std::vector<std::string>, std::string>{{Crafted, "hash", "a"},
                                                              "unrecognized option '--x\\033[2J\\342\\200\\256exe.txt'"},
             {{"hash", "a", "-\n-"}, "'-\\n-' after the command names no file"},
             {{"-\xc2\x9b" "2J", "hash", "a"}, "invalid option -- '\\302' in '-\\302\\233" "2J'"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(Arguments));
        TTerminalSession Session(Arguments, Dir, TTerminalSession::OutputOnTerminal);
        if (!Session.Started())
            GTEST_SKIP() << "no pseudo-terminal available";
        const TCliRun Run = Session.Finish();
        EXPECT_EQ(Run.Status, 64);
        EXPECT_TRUE(Run.Err.starts_with("umorvek-cli: " + Shown)) << Run.Err;
        EXPECT_NE(Run.Err.find("\r\nUsage: umorvek-cli [OPTION]... COMMAND PATH...\r\n"), std::string::npos) << Run.Err;
        EXPECT_EQ(Run.Err.find('\033'), std::string::npos);
    }
}

// A password the cipher cannot take is refused before any file is opened,
// for either command, where the window's decryption would fail at the first file.
TEST_F(CliTest, APasswordOfTheWrongLengthIsRefusedBeforeAnyFile)
{
    const std::string Plain = RandomBytes(1000, 9);
    const std::string File = Write("f.bin", Plain);
    for (const char* Command : {"encrypt", "decrypt"}) {
        const TCliRun Run = RunCli({"--password-stdin", Command, File}, Password33 + "\n", Dir);
        EXPECT_EQ(Run.Status, 64);
        EXPECT_EQ(Run.Out, "");
        EXPECT_EQ(Run.Err, PasswordLengthMessage);
        EXPECT_EQ(Read("f.bin"), Plain);
    }
}

TEST_F(CliTest, VerifyExitsOneUnlessEveryFileMatches)
{
    Write("a", "one");
    Write("b", "two");
    EXPECT_EQ(RunCli({"hash", "a", "b"}, "", Dir).Status, 0);
    const TCliRun Same = RunCli({"verify", "a", "b"}, "", Dir);
    EXPECT_EQ(Same.Status, 0);
    EXPECT_EQ(Same.Out, "\nMatches its hash report: a\nMatches its hash report: b\n");
    Write("b", "Two");
    const TCliRun Changed = RunCli({"verify", "a", "b"}, "", Dir);
    EXPECT_EQ(Changed.Status, 1);
    EXPECT_EQ(Changed.Out, "\nMatches its hash report: a\nmorvek: differs from its hash report: b\n");
    EXPECT_EQ(Changed.Err,
              "umorvek-cli: verify: 1 matched, 1 differed, 0 missing files, 0 missing reports, 0 unreadable, 0 malformed\n");
}

TEST_F(CliTest, HelpAndVersion)
{
    const TCliRun Help = RunCli({"--help"}, "", Dir);
    EXPECT_EQ(Help.Status, 0);
    EXPECT_TRUE(Help.Out.starts_with("Usage: umorvek-cli [OPTION]... COMMAND PATH...\n"
                                     "  or:  umorvek-cli recover\n"
                                     "COMMAND: encrypt | decrypt | hash | wipe | verify\n"));
    EXPECT_NE(Help.Out.find("\n  recover  "), std::string::npos) << Help.Out;
    EXPECT_NE(Help.Out.find("\n  verify  "), std::string::npos) << Help.Out;
    EXPECT_EQ(Help.Err, "");

    EXPECT_EQ(RunCli({"-h"}, "", Dir).Out, Help.Out);
    EXPECT_EQ(RunCli({"--help", "hash", "a"}, "", Dir).Out, Help.Out) << "the help wins over the command";

    for (const char* Option : {"--version", "-V"}) {
        const TCliRun Version = RunCli({Option}, "", Dir);
        EXPECT_EQ(Version.Status, 0);
        EXPECT_EQ(Version.Out, "umorvek-cli " UMORVEK_VERSION "\n" UMORVEK_COPYRIGHT
                               "\nMIT License: free to use, change and share; there is NO WARRANTY.\n");
        EXPECT_EQ(Version.Err, "");
    }
}

// On a terminal the password is asked twice without echo, for decrypt too,
// since a mistyped one turns the file into noise; progress is drawn there
// and erased, and stdout still carries only the log lines.
TEST_F(CliTest, PasswordAndProgressOnATerminal)
{
    const std::string Plain = RandomBytes(4 * 8192, 11);
    Write("notes.txt", Plain);
    TTerminalSession Session({"encrypt", "notes.txt"}, Dir);
    if (!Session.Started())
        GTEST_SKIP() << "no pseudo-terminal available";
    Session.TypePasswordTwice("typed secret", "typed secret");
    const TCliRun Run = Session.Finish();

    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Out, Lines({"", "File encrypted... notes.txt"}));
    EXPECT_EQ(Run.Err.find("typed secret"), std::string::npos);
    EXPECT_TRUE(Session.EchoOnAtEnd);
    const auto Progress = Run.Err.find("notes.txt");
    ASSERT_NE(Progress, std::string::npos) << Run.Err;
    EXPECT_NE(Run.Err.find('%', Progress), std::string::npos);
    EXPECT_TRUE(Run.Err.ends_with("\r\033[K")) << Run.Err;

    // --password-stdin typed on a terminal is asked for in the same way.
    TTerminalSession Decrypting({"--password-stdin", "decrypt", "notes.txt"}, Dir);
    Decrypting.WaitFor("Enter Password: ");
    Decrypting.Type("typed secret\n");
    Decrypting.WaitFor("Repeat password: ");
    Decrypting.Type("typed secret\n");
    const TCliRun Decrypted = Decrypting.Finish();
    EXPECT_EQ(Decrypted.Status, 0);
    EXPECT_EQ(Decrypted.Err.find("typed secret"), std::string::npos);
    EXPECT_TRUE(Decrypting.EchoOnAtEnd);
    EXPECT_EQ(Read("notes.txt"), Plain);
}

// A person at a terminal is asked twice, without echo, whatever option
// leads the program to it, a terminal that is not its controlling one too.
TEST_F(CliTest, APasswordFromATerminalIsAskedForWhateverTheOption)
{
    const std::string Plain = RandomBytes(2 * 8192 + 3, 15);
    const struct {
        std::vector<std::string> Options;
        TTerminalSession::TControl Control;
    } Cases[] = {
        {{"--password-fd", "0"}, TTerminalSession::Controlling},
        {{"--password-file", "/dev/tty"}, TTerminalSession::Controlling},
        {{"--key-fd=0"}, TTerminalSession::Controlling},
        {{"--key-file=/dev/tty"}, TTerminalSession::Controlling},
        {{"--password-fd", "0"}, TTerminalSession::NotControlling},
        {{"--password-stdin"}, TTerminalSession::NotControlling},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(::testing::PrintToString(Case.Options) +
                     (Case.Control == TTerminalSession::Controlling ? "" : " on a terminal not the controlling one"));
        Write("notes.txt", Plain);
        std::vector<std::string> Arguments = Case.Options;
        Arguments.insert(Arguments.end(), {"encrypt", "notes.txt"});
        TTerminalSession Session(Arguments, Dir, TTerminalSession::OutputOnPipe, Case.Control);
        if (!Session.Started())
            GTEST_SKIP() << "no pseudo-terminal available";
        Session.TypePasswordTwice("typed secret", "typed secret");
        const TCliRun Run = Session.Finish();

        EXPECT_EQ(Run.Status, 0) << Run.Err;
        EXPECT_EQ(Run.Out, Lines({"", "File encrypted... notes.txt"}));
        EXPECT_EQ(Run.Err.find("typed secret"), std::string::npos) << Run.Err;
        EXPECT_TRUE(Session.EchoOnAtEnd);
        EXPECT_TRUE(Read("notes.txt") == ReferenceEncrypt("typed secret", Plain));
    }
}

// A mistyped password cannot be noticed once the file is encrypted, so two
// that differ stop the run before any file is touched.
TEST_F(CliTest, EncryptStopsWhenTheRepeatedPasswordDiffers)
{
    const std::string Plain = RandomBytes(1000, 13);
    Write("notes.txt", Plain);
    TTerminalSession Session({"encrypt", "notes.txt"}, Dir);
    if (!Session.Started())
        GTEST_SKIP() << "no pseudo-terminal available";
    Session.TypePasswordTwice("typed secret", "typed secreT");
    const TCliRun Run = Session.Finish();

    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Out, "");
    EXPECT_NE(Run.Err.find("umorvek-cli: the two passwords differ; no file was touched\r\n"), std::string::npos)
        << Run.Err;
    EXPECT_TRUE(Session.EchoOnAtEnd);
    EXPECT_EQ(Read("notes.txt"), Plain);
}

TEST_F(CliTest, InterruptAtThePasswordPromptBringsEchoBack)
{
    const std::string Plain = RandomBytes(100, 12);
    Write("notes.txt", Plain);
    TTerminalSession Session({"decrypt", "notes.txt"}, Dir);
    if (!Session.Started())
        GTEST_SKIP() << "no pseudo-terminal available";
    Session.WaitFor("Enter Password:");
    Session.Type("half");
    Session.Type("\x03");
    const TCliRun Run = Session.Finish();

    EXPECT_EQ(Run.Status, 128 + SIGINT);
    EXPECT_TRUE(Session.EchoOnAtEnd);
    EXPECT_EQ(Run.Out, "");
    EXPECT_EQ(Read("notes.txt"), Plain);
}

TEST_F(CliTest, WipeAsksOnTheTerminal)
{
    const struct {
        std::string Answer;
        std::vector<std::string> Expected;
        int Status;
    } Cases[] = {
        {"y\n", {"", "Wiping with 1 passes", "a.txt", "File(s) wiped"}, 0},
        {"YES\n", {"", "Wiping with 1 passes", "a.txt", "File(s) wiped"}, 0},
        {"n\n", {"", "Wipe aborted..."}, 1},
        {"\n", {"", "Wipe aborted..."}, 1},
        {"yess\n", {"", "Wipe aborted..."}, 1},
    };
    int Number = 0;
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Answer);
        const fs::path Folder = MakeFolder("wipe" + std::to_string(Number++));
        TTerminalSession Session({"--passes", "1", "wipe", "a.txt"}, Folder);
        if (!Session.Started())
            GTEST_SKIP() << "no pseudo-terminal available";
        Session.WaitFor("Are you sure you want to wipe all these files?\r\n"
                        "Note: Once a file is deleted there is no way\r\n"
                        "to recover it.\r\n"
                        "[y/N] ");
        Session.Type(Case.Answer);
        const TCliRun Run = Session.Finish();
        EXPECT_EQ(Run.Out, Lines(Case.Expected));
        EXPECT_EQ(Run.Status, Case.Status);
        EXPECT_EQ(fs::exists(Folder / "a.txt"), Case.Status != 0);
    }
}

// After "--" the next argument is the command; after the command, every
// argument is a path.
TEST_F(CliTest, DoubleDashEndsTheOptions)
{
    Write("--yes", "a file named like an option");
    Write("-x", "another");
    const TCliRun Hashed = RunCli({"--", "hash", "--yes", "-x"}, "", Dir);
    EXPECT_EQ(Hashed.Out, Lines({"", "File hashed in: --yes.hsh", "File hashed in: -x.hsh"}));
    EXPECT_EQ(Hashed.Status, 0);

    const TCliRun Wiped = RunCli({"--yes", "--passes", "1", "--", "wipe", "-x"}, "", Dir);
    EXPECT_EQ(Wiped.Out, Lines({"", "Wiping with 1 passes", "-x", "File(s) wiped"}));
    EXPECT_EQ(Wiped.Status, 0);
    EXPECT_FALSE(fs::exists(Dir / "-x"));
    EXPECT_TRUE(fs::exists(Dir / "--yes"));
}

// A shell's * lists files named like options among the others: first in the
// C locale's order, in between in a UTF-8 locale's. After the command they
// are only files, so the wipe still asks, unconfirmed it touches nothing,
// and confirmed it overwrites with the passes given, those files included.
TEST_F(CliTest, FilesNamedLikeOptionsNeverWeakenAWipe)
{
    const std::vector<std::string> Names = {"--passes=0", "--yes", "-q", "a.txt", "b.txt"};
    const std::vector<std::string> Expansions[] = {
        {"--passes=0", "--yes", "-q", "a.txt", "b.txt"},
        {"a.txt", "b.txt", "--passes=0", "-q", "--yes"},
    };
    int Number = 0;
    for (const auto& Expansion : Expansions) {
        SCOPED_TRACE(::testing::PrintToString(Expansion));
        const fs::path Folder = Dir / ("wipe" + std::to_string(Number++));
        fs::create_directory(Folder);
        for (const std::string& Name : Names)
            WriteFileBytes(Folder / Name, "contents of " + Name);
        const auto Before = Snapshot(Folder);
        std::vector<std::string> Arguments = {"--passes", "2", "wipe"};
        Arguments.insert(Arguments.end(), Expansion.begin(), Expansion.end());

        const TCliRun Unasked = RunCli(Arguments, "", Folder);
        EXPECT_EQ(Unasked.Out, Lines({"", "Wipe aborted..."}));
        EXPECT_EQ(Unasked.Status, 1);
        EXPECT_EQ(Snapshot(Folder), Before);

        TTerminalSession Session(Arguments, Folder);
        if (!Session.Started())
            GTEST_SKIP() << "no pseudo-terminal available";
        Session.WaitFor("[y/N] ");
        Session.Type("y\n");
        const TCliRun Run = Session.Finish();
        std::vector<std::string> Expected = {"", "Wiping with 2 passes"};
        Expected.insert(Expected.end(), Expansion.begin(), Expansion.end());
        Expected.push_back("File(s) wiped");
        EXPECT_EQ(Run.Out, Lines(Expected));
        EXPECT_EQ(Run.Status, 0);
        EXPECT_TRUE(fs::is_empty(Folder));
    }
}

// A crafted name can neither forge a log line nor send an escape sequence to
// the person at the terminal, while a program reading the output gets its
// exact bytes.
TEST_F(CliTest, NamesReachATerminalEscapedAndAPipeAsTheyAre)
{
    const std::string Name = "x\nFile hashed in: forged\033[2J";
    const std::string Shown = "x\\nFile hashed in: forged\\033[2J";
    Write(Name, "contents");

    const TCliRun Piped = RunCli({"hash", Name}, "", Dir);
    EXPECT_EQ(Piped.Out, Lines({"", "File hashed in: " + Name + ".hsh"}));
    EXPECT_EQ(Piped.Status, 0);

    TTerminalSession Session({"hash", Name}, Dir, TTerminalSession::OutputOnTerminal);
    if (!Session.Started())
        GTEST_SKIP() << "no pseudo-terminal available";
    const TCliRun Run = Session.Finish();
    EXPECT_EQ(Run.Status, 0);
    EXPECT_NE(Run.Err.find("\r" + Shown + "  "), std::string::npos) << "progress line: " << Run.Err;
    EXPECT_NE(Run.Err.find("File hashed in: " + Shown + ".hsh\r\n"), std::string::npos) << Run.Err;
    EXPECT_EQ(Run.Err.find("\033[2J"), std::string::npos);
    EXPECT_EQ(Run.Err.find("\nFile hashed in: forged"), std::string::npos);
}

const std::string NothingToRecover = "Nothing to recover: no encryption, decryption or wipe was interrupted.\n";

// What recover says about one interrupted run, word for word.
std::vector<std::string> RecoverLines(const TInterruptedTransform& Stopped, bool Missing)
{
    const bool Encryption = Stopped.Header.Direction == TDirection::Encrypt;
    const std::string Same = Encryption ? "encrypt" : "decrypt";
    const std::string Opposite = Encryption ? "decrypt" : "encrypt";
    std::vector<std::string> Expected = {
        "",
        std::string("Interrupted ") + (Encryption ? "encryption: " : "decryption: ") + Stopped.Header.Path,
        "  It got at most " + std::to_string(Stopped.Reached * 100 / Stopped.Header.Size) + "% of the way (" +
            std::to_string(Stopped.Reached) + " of " + std::to_string(Stopped.Header.Size) + " bytes).",
    };
    if (Missing)
        Expected.insert(Expected.end(),
                        {"  Nothing is at that path now: the file was moved or deleted. If it was moved, move it back there first.",
                         "  If it was deleted, its journal can be removed: " + Stopped.Journal});
    Expected.insert(Expected.end(),
                    {"  To finish it, " + Same + " it again with the same password; to undo it, " + Opposite +
                         " it with the same password. Another password changes nothing.",
                     "  Do nothing else to it first: do not encrypt or decrypt a copy of it, and do not move it to another disk."});
    return Expected;
}

// Kind over File in a child process that is killed (SIGKILL) before its
// Nth write, as kill -9 or a crash stops a run: the file is left half
// transformed and the journal stays in the user's state folder.
void KillInTheMiddle(TOperationKind Kind, const std::string& File, const std::string& Password, int Nth)
{
    const pid_t Child = ::fork();
    if (Child == 0) {
        TFaultyFileSystem Killing;
        Killing.BeforeCall = [Nth](TFileOp Op, int Call) {
            if (Op == TFileOp::Write && Call == Nth)
                ::raise(SIGKILL);
        };
        TRunState Run;
        Run.FileSystem = &Killing;
        Run.FileList = {File};
        Run.ActivePassword = Password;
        try {
            RunOperation(Run, Kind);
        } catch (...) {
        }
        ::_exit(0);
    }
    int WaitStatus = 0;
    ASSERT_EQ(::waitpid(Child, &WaitStatus, 0), Child);
    ASSERT_TRUE(WIFSIGNALED(WaitStatus) && WTERMSIG(WaitStatus) == SIGKILL) << "the run ended before it was killed";
}

// A wipe killed (SIGKILL) while the file stands under the temporary name:
// recover names it under both names, and wiping it again finishes it.
TEST_F(CliTest, RecoverListsAKilledWipeThatWipingAgainFinishes)
{
    const std::string File = Write("letter.txt", RandomBytes(50000, 8));
    const pid_t Child = ::fork();
    if (Child == 0) {
        TFaultyFileSystem Killing;
        // The note's write first, then the file's: killed in its first pass.
        Killing.BeforeCall = [](TFileOp Op, int Call) {
            if (Op == TFileOp::Write && Call > 0 && ::access(WipeTemporaryName, F_OK) == 0)
                ::raise(SIGKILL);
        };
        TRunState Run;
        Run.FileSystem = &Killing;
        Run.FileList = {File};
        Run.ConfirmWipe = [](const std::string&, const std::string&) { return true; };
        try {
            RunOperation(Run, opWipe);
        } catch (...) {
        }
        ::_exit(0);
    }
    int WaitStatus = 0;
    ASSERT_EQ(::waitpid(Child, &WaitStatus, 0), Child);
    ASSERT_TRUE(WIFSIGNALED(WaitStatus) && WTERMSIG(WaitStatus) == SIGKILL) << "the wipe ended before it was killed";
    const std::string Temporary = PathOf(WipeTemporaryName);
    ASSERT_TRUE(fs::exists(Temporary));
    ASSERT_FALSE(fs::exists(File));

    const TCliRun Listed = RunCli({"recover"}, "", Dir);
    EXPECT_EQ(Listed.Out, Lines(InterruptedWipeLines({{"", File, Temporary}})));
    EXPECT_EQ(Listed.Status, 1);
    const TCliRun Wiped = RunCli({"--yes", "--passes=1", "wipe", Temporary}, "", Dir);
    EXPECT_EQ(Wiped.Out, Lines({"", "Wiping with 1 passes", WipeTemporaryName, "File(s) wiped"}));
    EXPECT_EQ(Wiped.Status, 0);
    EXPECT_FALSE(fs::exists(Temporary));
    EXPECT_EQ(RunCli({"recover"}, "", Dir).Out, NothingToRecover);
}

TEST_F(CliTest, RecoverWithNothingInterrupted)
{
    for (int Time = 0; Time < 2; ++Time) {
        const TCliRun Run = RunCli({"recover"}, "", Dir);
        EXPECT_EQ(Run.Out, NothingToRecover);
        EXPECT_EQ(Run.Err, "");
        EXPECT_EQ(Run.Status, 0);
        // Without a state folder, then with an empty one.
        fs::create_directories(platform::UserStateFolder());
    }
}

// An encryption or decryption killed half way is listed by recover; the same
// command with the same password finishes it, the opposite one undoes it,
// both exactly as an uninterrupted run would leave the file, and then
// nothing is left to recover.
TEST_F(CliTest, RecoverListsAKilledRunThatTheSameCommandFinishesAndTheOppositeUndoes)
{
    const std::string Password = "pass phrase";
    // More regions than one flush records, so that a stop leaves some unrecorded.
    const std::string Plain = RandomBytes((RecordsPerFlush + 1) * JournalRegionSize + 5000, 21);
    fs::create_directory(Dir / "reference");
    const std::string Reference = (Dir / "reference" / "big.bin").string();
    WriteFileBytes(Reference, Plain);
    ASSERT_EQ(RunCli({"--password-stdin", "encrypt", Reference}, Password + "\n", Dir).Status, 0);
    const std::string Cipher = ReadFileBytes(Reference);
    ASSERT_NE(Cipher, Plain);
    // The writes: the journal's two when it is made, the records of the
    // regions in one, then each region's pages: the sixth writes the third
    // region's.
    const int Nth = 6;

    const struct {
        const char* What;
        TOperationKind Interrupted;
        TOperationKind Then;
        bool MovedAway;    // renamed before recover, put back before the command
    } Cases[] = {
        {"an encryption finished", opEncrypt, opEncrypt, false},
        {"an encryption undone", opEncrypt, opDecrypt, false},
        {"a decryption finished", opDecrypt, opDecrypt, false},
        {"a decryption undone", opDecrypt, opEncrypt, false},
        {"a file moved away and back", opEncrypt, opEncrypt, true},
    };
    int Number = 0;
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const fs::path Folder = Dir / ("case" + std::to_string(Number++));
        fs::create_directory(Folder);
        const std::string File = (Folder / "big.bin").string();
        WriteFileBytes(File, Case.Interrupted == opEncrypt ? Plain : Cipher);
        KillInTheMiddle(Case.Interrupted, File, Password, Nth);
        const std::string Left = ReadFileBytes(File);
        EXPECT_NE(Left, Plain);
        EXPECT_NE(Left, Cipher);
        const auto Found = ListInterruptedTransforms(platform::SystemFileSystem(), platform::UserStateFolder());
        ASSERT_EQ(Found.size(), 1u);
        EXPECT_EQ(Found[0].Header.Path, File);
        EXPECT_EQ(Found[0].Header.Direction, Case.Interrupted == opEncrypt ? TDirection::Encrypt : TDirection::Decrypt);
        EXPECT_GT(Found[0].Reached, 0);
        EXPECT_LT(Found[0].Reached, static_cast<int64_t>(Plain.size()));

        if (Case.MovedAway)
            fs::rename(File, File + ".moved");
        const TCliRun Listed = RunCli({"recover"}, "", Dir);
        EXPECT_EQ(Listed.Out, Lines(RecoverLines(Found[0], Case.MovedAway)));
        EXPECT_EQ(Listed.Err, "");
        EXPECT_EQ(Listed.Status, 1);
        if (Case.MovedAway)
            fs::rename(File + ".moved", File);

        const bool Encrypting = Case.Then == opEncrypt;
        const TCliRun Recovered =
            RunCli({"--password-stdin", Encrypting ? "encrypt" : "decrypt", File}, Password + "\n", Dir);
        EXPECT_EQ(Recovered.Out, Lines({"", (Encrypting ? "File encrypted... " : "File Decrypted... ") + std::string("big.bin")}));
        EXPECT_EQ(Recovered.Status, 0);
        EXPECT_TRUE(ReadFileBytes(File) == (Encrypting ? Cipher : Plain)) << "the file is not as an uninterrupted run leaves it";

        const TCliRun After = RunCli({"recover"}, "", Dir);
        EXPECT_EQ(After.Out, NothingToRecover);
        EXPECT_EQ(After.Status, 0);
    }
}

// recover shows names as the log lines do: escaped for a person at a
// terminal, byte for byte to a program.
TEST_F(CliTest, RecoverShowsNamesEscapedOnATerminal)
{
    const std::string Name = "x\nInterrupted decryption: forged\033[2J";
    TJournalHeader Header;
    Header.File = {1, 2};
    Header.Size = 100;
    Header.Path = PathOf(Name);
    // Closed without being removed, as a killed run leaves it.
    const TJournalKey Key("", 1);
    TJournal::Create(platform::SystemFileSystem(), platform::UserStateFolder(), Header, Key).reset();

    const TCliRun Piped = RunCli({"recover"}, "", Dir);
    EXPECT_EQ(Piped.Status, 1);
    EXPECT_NE(Piped.Out.find("\nInterrupted encryption: " + PathOf(Name) + "\n"), std::string::npos) << Piped.Out;

    TTerminalSession Session({"recover"}, Dir, TTerminalSession::OutputOnTerminal);
    if (!Session.Started())
        GTEST_SKIP() << "no pseudo-terminal available";
    const TCliRun Run = Session.Finish();
    EXPECT_EQ(Run.Status, 1);
    EXPECT_NE(Run.Err.find("Interrupted encryption: " + PathOf("x\\nInterrupted decryption: forged\\033[2J") + "\r\n"),
              std::string::npos)
        << Run.Err;
    EXPECT_EQ(Run.Err.find("\033[2J"), std::string::npos);
    EXPECT_EQ(Run.Err.find("\nInterrupted decryption"), std::string::npos);
}

// The report's date/time line follows the user's LC_TIME, as the window's
// reports do, so both programs write the same report.
TEST_F(CliTest, ReportDateFollowsTheTimeLocale)
{
    const std::string SavedLocale = std::setlocale(LC_TIME, nullptr);
    const TEnvironmentSetting NoOverride("LC_ALL", nullptr);
    for (const char* Locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(Locale);
        if (!std::setlocale(LC_TIME, Locale)) {
            std::setlocale(LC_TIME, SavedLocale.c_str());
            GTEST_SKIP() << "no " << Locale << " locale installed (scripts/test.sh makes one)";
        }
        const TEnvironmentSetting TimeLocale("LC_TIME", Locale);
        // Today's date in the locale's form; the run may cross midnight.
        const auto Today = [] {
            std::tm Midnight = platform::LocalNow();
            Midnight.tm_hour = Midnight.tm_min = Midnight.tm_sec = 0;
            return DateTimeText(Midnight);
        };
        const std::string Before = Today();
        const std::string File = Write(std::string("dated ") + Locale, "contents");
        const TCliRun Run = RunCli({"hash", File}, "", Dir);
        const std::string After = Today();
        std::setlocale(LC_TIME, SavedLocale.c_str());

        EXPECT_EQ(Run.Status, 0);
        const std::string Report = ReadFileBytes(File + ".hsh");
        const auto Start = Report.find("--- date/time: ");
        ASSERT_NE(Start, std::string::npos) << Report;
        const std::string Date = Report.substr(Start + 15, Report.find("\r\n", Start) - Start - 15);
        const auto IsOn = [&](const std::string& Day) { return Date == Day || Date.starts_with(Day + " "); };
        EXPECT_TRUE(IsOn(Before) || IsOn(After)) << Date << " is not today's " << Before << " or " << After;
    }
}

// --stdout gives the bytes the command in place would leave in the file,
// whatever the length (no block, a tail, whole chunks and one more), and
// leaves the file as it is; its lines go to standard error, and no journal
// is kept.
TEST_F(CliTest, ToStandardOutputTheFileStaysAsItIs)
{
    const std::string Password = "stream pass";
    WriteFileBytes(Dir / "pw", Password + "\n");
    const std::size_t Sizes[] = {0, 5, 16, 20, 256 * 1024, 256 * 1024 + 3, 3 * 256 * 1024 + 17};
    for (const std::size_t Size : Sizes) {
        SCOPED_TRACE(Size);
        const std::string Plain = RandomBytes(Size, static_cast<uint32_t>(Size + 5));
        const std::string Cipher = ReferenceEncrypt(Password, Plain);
        const struct {
            const char* Command;
            const std::string& In;
            const std::string& Out;
            const char* Line;
        } Directions[] = {
            {"decrypt", Cipher, Plain, "Decrypted to standard output, the file left as it is: f"},
            {"encrypt", Plain, Cipher, "Encrypted to standard output, the file left as it is: f"},
        };
        for (const auto& Direction : Directions) {
            SCOPED_TRACE(Direction.Command);
            WriteFileBytes(Dir / "f", Direction.In);
            const auto Then = fs::last_write_time(Dir / "f");
            const TCliRun File = RunCli({"--password-file=pw", "--stdout", Direction.Command, "f"}, "", Dir);
            EXPECT_EQ(File.Status, 0);
            EXPECT_TRUE(File.Out == Direction.Out) << "the bytes differ";
            EXPECT_EQ(File.Err, std::string(Direction.Line) + "\n");
            EXPECT_TRUE(ReadFileBytes(Dir / "f") == Direction.In) << "the file was changed";
            EXPECT_TRUE(fs::last_write_time(Dir / "f") == Then);

            // From standard input, a file here: a pipe in and a pipe out
            // would need a reader and a writer at once.
            WriteFileBytes(Dir / "in", Direction.In);
            const int In = ::open((Dir / "in").c_str(), O_RDONLY | O_CLOEXEC);
            const int Out = ::open((Dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const TCliRun Piped = RunCliOn({"-q", "--password-file", "pw", "-c", Direction.Command}, In, Out, Dir);
            ::close(In);
            ::close(Out);
            EXPECT_EQ(Piped.Status, 0);
            EXPECT_TRUE(ReadFileBytes(Dir / "out") == Direction.Out) << "the bytes differ";
            EXPECT_EQ(Piped.Err, "");
        }
    }
    const fs::path Journals = Dir / "state" / "umorvek";
    EXPECT_TRUE(!fs::exists(Journals) || fs::is_empty(Journals)) << "nothing rewritten needs no journal";
    const TCliRun Counted = RunCli({"--password-file", "pw", "-c", "encrypt"}, "twenty bytes of text", Dir);
    EXPECT_EQ(Counted.Err, "Encrypted standard input to standard output: 20 bytes\n");
    EXPECT_EQ(Counted.Out, ReferenceEncrypt(Password, "twenty bytes of text"));
}

TEST_F(CliTest, ToStandardOutputWhatIsRefused)
{
    WriteFileBytes(Dir / "pw", "pw\n");
    WriteFileBytes(Dir / "f", "plain");
    const struct {
        std::vector<std::string> Arguments;
        std::string Problem;
    } Usage[] = {
        {{"--stdout", "hash", "f"}, "--stdout goes with encrypt or decrypt only"},
        {{"-c", "wipe", "f"}, "--stdout goes with encrypt or decrypt only"},
        {{"--force", "decrypt", "f"}, "--force goes with --stdout only"},
        {{"--password-stdin", "-c", "encrypt"},
         "standard input brings the bytes to encrypt without a PATH; give the password another way"},
        {{"--key-fd=0", "-c", "decrypt"},
         "standard input brings the bytes to decrypt without a PATH; give the password another way"},
    };
    for (const auto& [Arguments, Problem] : Usage) {
        SCOPED_TRACE(::testing::PrintToString(Arguments));
        const TCliRun Run = RunCli(Arguments, "pw\n", Dir);
        EXPECT_EQ(Run.Status, 64);
        EXPECT_TRUE(Run.Err.starts_with("umorvek-cli: " + Problem + "\nUsage: ")) << Run.Err;
        EXPECT_EQ(Run.Out, "");
    }

    // On a terminal the plain text would be shown: refused before the
    // password is asked for, unless forced.
    {
        TTerminalSession Session({"--password-file", "pw", "--stdout", "decrypt", "f"}, Dir,
                                 TTerminalSession::OutputOnTerminal);
        if (!Session.Started())
            GTEST_SKIP() << "no pseudo-terminal available";
        const TCliRun Run = Session.Finish();
        EXPECT_EQ(Run.Status, 64);
        EXPECT_NE(Run.Err.find("standard output is a terminal, which the plain text would reach; send it to a pipe "
                               "or a file, or give --force; no file was read"),
                  std::string::npos)
            << Run.Err;
    }
    {
        TTerminalSession Session({"-q", "--password-file", "pw", "--force", "--stdout", "decrypt", "f"}, Dir,
                                 TTerminalSession::OutputOnTerminal);
        const TCliRun Run = Session.Finish();
        EXPECT_EQ(Run.Status, 0);
        EXPECT_EQ(ReadFileBytes(Dir / "f"), "plain");
    }

    // A file a killed run left half done holds pages of each kind: its
    // bytes are no state of the file, and none of them go out.
    const std::string Plain = RandomBytes((RecordsPerFlush + 1) * JournalRegionSize + 5000, 31);
    const std::string File = (Dir / "half").string();
    WriteFileBytes(File, Plain);
    KillInTheMiddle(opEncrypt, File, "pw", 6);
    const std::string Left = ReadFileBytes(File);
    const TCliRun Refused = RunCli({"--password-file", "pw", "--stdout", "decrypt", "half"}, "", Dir);
    EXPECT_EQ(Refused.Status, 1);
    EXPECT_EQ(Refused.Out, "");
    EXPECT_EQ(Refused.Err, "morvek: half was left half done by a stopped encryption or decryption; finish or undo "
                           "that run first; nothing of it was written\n");
    EXPECT_EQ(ReadFileBytes(File), Left);
}

// -r: a listed folder and every folder below it, each folder's files in a
// search's order after a line that names the folder; never through a link,
// never into a hidden folder; the same for every operation. Without -r a
// folder is no file to encrypt.
TEST_F(CliTest, RecursiveTakesTheFoldersBelow)
{
    WriteFileBytes(Dir / "pw", "pw\n");
    const std::string Key = (Dir / "pw").string();
    const fs::path Tree = Dir / "tree";
    fs::create_directories(Tree / "t" / "Sub" / "deep");
    fs::create_directories(Tree / "t" / "a-empty");
    fs::create_directories(Tree / "t" / ".hidden");
    fs::create_directories(Dir / "elsewhere");
    WriteFileBytes(Dir / "elsewhere" / "outside", "not below the folder");
    fs::create_directory_symlink(Dir / "elsewhere", Tree / "t" / "link");
    const std::map<std::string, std::string> Files = {
        {"t/B.txt", RandomBytes(300, 1)},          {"t/a.txt", RandomBytes(40, 2)},
        {"t/Sub/c", RandomBytes(300000, 3)},       {"t/Sub/deep/d", RandomBytes(17, 4)},
        {"t/.hidden/h", "hidden"},
    };
    for (const auto& [Name, Bytes] : Files)
        WriteFileBytes(Tree / Name, Bytes);

    const TCliRun Plain = RunCli({"--password-file", Key, "encrypt", "t"}, "", Tree);
    EXPECT_EQ(Plain.Out, Lines({"", "morvek: file not found: t"}));

    const TCliRun Encrypted = RunCli({"--password-file", Key, "-r", "encrypt", "t"}, "", Tree);
    EXPECT_EQ(Encrypted.Out, Lines({"", "Files in t/:", "File encrypted... a.txt", "File encrypted... B.txt",
                                    "Files in t/Sub/:", "File encrypted... c", "Files in t/Sub/deep/:",
                                    "File encrypted... d"}));
    EXPECT_EQ(Encrypted.Status, 0);
    for (const auto& [Name, Bytes] : Files)
        EXPECT_EQ(ReadFileBytes(Tree / Name) == Bytes, Name == "t/.hidden/h") << Name;
    EXPECT_EQ(ReadFileBytes(Dir / "elsewhere" / "outside"), "not below the folder");

    // A trailing separator names the same folder.
    const TCliRun Json = RunCli({"--json", "--password-file", Key, "--recursive", "decrypt", "t/"}, "", Tree);
    EXPECT_NE(Json.Out.find("\"path\":\"t/Sub/deep/d\",\"outcome\":\"done\",\"reason\":\"done\",\"message\":\"File "
                            "Decrypted... d\""),
              std::string::npos)
        << Json.Out;
    for (const auto& [Name, Bytes] : Files)
        EXPECT_EQ(ReadFileBytes(Tree / Name), Bytes) << Name;

    EXPECT_EQ(RunCli({"-r", "hash", "t"}, "", Tree).Status, 0);
    const TCliRun Verified = RunCli({"-r", "verify", "t"}, "", Tree);
    EXPECT_NE(Verified.Out.find("Matches its hash report: t/Sub/deep/d\n"), std::string::npos) << Verified.Out;
    EXPECT_EQ(Verified.Err,
              "umorvek-cli: verify: 4 matched, 0 differed, 0 missing files, 0 missing reports, 0 unreadable, 0 malformed\n");
    EXPECT_EQ(Verified.Status, 0);

    const TCliRun None = RunCli({"-r", "hash", "t/a-empty"}, "", Tree);
    EXPECT_EQ(None.Out, Lines({"", "morvek: file not found: t/a-empty"}));
    EXPECT_EQ(None.Status, 1);
}

// A recursive wipe asks with the number of files, wipes each folder's files,
// removes the emptied folders, the deepest first, names each one it cannot
// remove and why, and goes on with the next entry.
TEST_F(CliTest, ARecursiveWipeRemovesTheEmptiedFoldersAndNamesWhatStays)
{
    const fs::path Tree = Dir / "tree";
    fs::create_directories(Tree / "w" / "x" / "y");
    fs::create_directories(Tree / "w" / "keeps" / ".hidden");
    fs::create_directories(Tree / "v");
    for (const char* Name : {"w/1", "w/x/2", "w/x/y/3", "w/keeps/4", "w/keeps/.hidden/5", "v/6", "7"})
        WriteFileBytes(Tree / Name, Name);

    TTerminalSession Asked({"-r", "--passes=1", "wipe", "w", "v", "7"}, Tree);
    if (!Asked.Started())
        GTEST_SKIP() << "no pseudo-terminal available";
    Asked.WaitFor("to recover it.\r\nThis wipes 6 files, those in the folders below the listed ones included.\r\n[y/N] ");
    Asked.Type("y\n");
    const TCliRun Run = Asked.Finish();
    EXPECT_EQ(Run.Out, Lines({"", "Wiping with 1 passes", "Files in w/:", "1", "Files in w/keeps/:", "4",
                              "morvek: can't remove the folder w/keeps: it still holds a subfolder (.hidden)",
                              "Files in w/x/:", "2", "Files in w/x/y/:", "3", "Directory wiped: w/x/y",
                              "Directory wiped: w/x",
                              "morvek: can't remove the folder w: it still holds a subfolder (keeps)",
                              "Files in v/:", "6", "Directory wiped: v", "7", "File(s) wiped"}));
    EXPECT_EQ(Run.Status, 1);
    EXPECT_TRUE(fs::exists(Tree / "w" / "keeps" / ".hidden" / "5"));
    EXPECT_FALSE(fs::exists(Tree / "w" / "x"));
    EXPECT_FALSE(fs::exists(Tree / "v"));
    EXPECT_FALSE(fs::exists(Tree / "7"));
    EXPECT_FALSE(fs::exists(Tree / "w" / "keeps" / "4"));
}

} // namespace
} // namespace umorvek::test
