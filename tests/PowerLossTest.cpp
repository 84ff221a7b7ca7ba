// Real power cuts: umorvek-cli encrypting or decrypting on a loop-mounted
// ext4, whose file system is shut down at a random moment without flushing
// its log (EXT4_IOC_SHUTDOWN, EXT4_GOING_FLAGS_NOLOGFLUSH), as a power cut
// leaves a disk; sometimes part of the dirty pages were pushed out first, as
// the kernel's flusher does. Then fsck, mount again, and judge every file: it
// is done or untouched, or its journal finishes or undoes it exactly; a file
// the log called done is done.

#include "tests/TestSupport.h"

#include <csignal>
#include <iostream>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "format/HashReport.h"
#include "journal/Journal.h"
#include "tests/Oracle.h"

using namespace umorvek;
using namespace umorvek::test;
namespace fs = std::filesystem;

namespace {

using V = std::vector<std::string>;

const std::string Password = "power cut";
// From linux/ext4.h: _IOR('X', 125, __u32), and its flag that skips the log flush.
constexpr unsigned long Ext4IocShutdown = 0x8004587D;
constexpr uint32_t Ext4GoingFlagsNoLogFlush = 2;

bool Shell(const std::string& Command) { return std::system((Command + " >/dev/null 2>&1").c_str()) == 0; }

std::string Quote(const std::string& Text) { return "'" + Text + "'"; }

class PowerLossTest : public TempDirTest {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "real power cuts need root (a loop mount of ext4); run as root to test them";
        if (!Shell("command -v mkfs.ext4 && command -v e2fsck && command -v losetup"))
            GTEST_SKIP() << "mkfs.ext4, e2fsck or losetup is missing (e2fsprogs, mount)";
        // One test at a time on the machine's loop devices: two mounting
        // and cutting side by side would share a device or a busy unmount.
        LockFd = ::open("/tmp/umorvek-power-loss.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (LockFd >= 0)
            ::flock(LockFd, LOCK_EX);
        TempDirTest::SetUp();
        Image = (Dir / "disk.img").string();
        Mount = Dir / "mnt";
        fs::create_directory(Mount);
        if (!Format() || !MountDisk()) {
            Unmount();
            GTEST_SKIP() << "no loop device could be mounted here";
        }
    }
    void TearDown() override
    {
        Unmount();
        TempDirTest::TearDown();
        if (LockFd >= 0)
            ::close(LockFd);
    }

    bool Format() { return Shell("truncate -s 96M " + Quote(Image) + " && mkfs.ext4 -q -F " + Quote(Image)); }
    // Its log committed every second, so that a cut a few seconds after a
    // run finds the run's names on the disk, with whatever data was flushed.
    bool MountDisk() { return Shell("mount -o loop,commit=1 " + Quote(Image) + " " + Quote(Mount.string())); }
    void Cut()
    {
        const int Root = ::open(Mount.c_str(), O_RDONLY | O_DIRECTORY);
        uint32_t Flags = Ext4GoingFlagsNoLogFlush;
        ASSERT_EQ(::ioctl(Root, Ext4IocShutdown, &Flags), 0) << "EXT4_IOC_SHUTDOWN";
        ::close(Root);
    }
    // A file system just shut down may be busy for a moment yet.
    void Unmount()
    {
        for (int Try = 0; Try < 100 && Shell("mountpoint -q " + Quote(Mount.string())); ++Try) {
            if (!Shell("umount " + Quote(Mount.string())))
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // A power cut restarts the machine: the boot the journals finished in
    // is over, and nothing may take their files for flushed. (The loop disk
    // is cut while the machine runs on, so its boot is written over.)
    // Returns how many were waiting so.
    int Restarted()
    {
        int Waiting = 0;
        if (!fs::exists(Journals()))
            return Waiting;
        for (const auto& Entry : fs::directory_iterator(Journals())) {
            const std::string Bytes = ReadFileBytes(Entry.path());
            const std::size_t At = IsGroupJournalFileName(Entry.path().filename().string())
                                       ? journal_format::GroupEndAt
                                       : journal_format::FinishedBootAt;
            if (Bytes.size() < At + journal_format::BootIdSize || Bytes[At] == '\0')
                continue;
            FinishedInBoot(Entry.path(), Password, JournalKeyIterations, "an earlier boot");
            ++Waiting;
        }
        return Waiting;
    }

    std::string On(const std::string& Name) const { return (Mount / Name).string(); }
    std::string Journals() const { return (Mount / "state" / "umorvek").string(); }

    // umorvek-cli started on Files, its output into Log; its process id.
    pid_t Start(const char* Command, const V& Files, const fs::path& Log)
    {
        int Input[2];
        EXPECT_EQ(::pipe(Input), 0);
        const pid_t Child = ::fork();
        if (Child == 0) {
            ::dup2(Input[0], STDIN_FILENO);
            ::close(Input[1]);
            const int Out = ::open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(Out, STDOUT_FILENO);
            ::dup2(Out, STDERR_FILENO);
            ::setenv("XDG_STATE_HOME", (Mount / "state").c_str(), 1);
            std::vector<std::string> Arguments = {UMORVEK_CLI_PATH, "--password-stdin", Command};
            for (const std::string& File : Files)
                Arguments.push_back(On(File));
            std::vector<char*> Argv;
            for (std::string& Argument : Arguments)
                Argv.push_back(Argument.data());
            Argv.push_back(nullptr);
            ::execv(UMORVEK_CLI_PATH, Argv.data());
            ::_exit(127);
        }
        ::close(Input[0]);
        const std::string Line = Password + "\n";
        EXPECT_EQ(::write(Input[1], Line.data(), Line.size()), static_cast<ssize_t>(Line.size()));
        ::close(Input[1]);
        return Child;
    }
    int Wait(pid_t Child)
    {
        int Status = 0;
        ::waitpid(Child, &Status, 0);
        return Status;
    }
    int Cli(const char* Command, const V& Files) { return Wait(Start(Command, Files, Dir / "cli.log")); }

    std::string Image;
    fs::path Mount;
    int LockFd = -1;
};

} // namespace

TEST_F(PowerLossTest, CutsAtRandomMomentsLeaveEveryFileDoneOrRecoverable)
{
    const struct {
        const char* What;
        V Files;
        std::size_t Size;
        bool AfterAnother; // a decryption right after the encryption of the same file
    } Cases[] = {
        {"one file", {"f"}, 24u << 20, false},
        {"a list", {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7"}, 2u << 20, false},
        {"a run after another", {"f"}, 12u << 20, true},
    };
    std::mt19937 Random(91);
    int Recovered = 0;
    int Waiting = 0;
    int AfterRuns = 0;
    for (const auto& Case : Cases) {
        std::map<std::string, std::string> Plain, Cipher;
        for (std::size_t I = 0; I < Case.Files.size(); ++I) {
            Plain[Case.Files[I]] = RandomBytes(Case.Size + 37 * I + 5, static_cast<uint32_t>(60 + I));
            Cipher[Case.Files[I]] = ReferenceEncrypt(Password, Plain[Case.Files[I]]);
        }
        const char* Command = Case.AfterAnother ? "decrypt" : "encrypt";
        const char* Opposite = Case.AfterAnother ? "encrypt" : "decrypt";
        const auto From = [&](const std::string& Name) { return Case.AfterAnother ? Cipher[Name] : Plain[Name]; };
        const auto To = [&](const std::string& Name) { return Case.AfterAnother ? Plain[Name] : Cipher[Name]; };
        // Each trial on a fresh file system holding the plain files.
        const auto Prepare = [&] {
            Unmount();
            ASSERT_TRUE(Format() && MountDisk());
            for (const std::string& Name : Case.Files)
                WriteFileBytes(On(Name), Plain[Name]);
            ::sync();
            if (Case.AfterAnother) {
                ASSERT_EQ(Cli("encrypt", Case.Files), 0);
            }
        };
        Prepare();
        const auto Begun = std::chrono::steady_clock::now();
        ASSERT_EQ(Cli(Command, Case.Files), 0);
        const auto RunTime =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - Begun).count();

        for (int Trial = 0; Trial < 6; ++Trial) {
            SCOPED_TRACE(std::string(Case.What) + ", trial " + std::to_string(Trial));
            Prepare();
            const fs::path Log = Dir / "run.log";
            const pid_t Child = Start(Command, Case.Files, Log);
            // Some cuts come after the run, while its journals wait for the
            // next start to settle them.
            std::this_thread::sleep_for(std::chrono::microseconds(Random() % (RunTime * 3 / 2 + 1)));
            // The flusher got to part of one file's dirty pages.
            if (Trial % 2 == 1) {
                const std::string& Name = Case.Files[Random() % Case.Files.size()];
                const int Fd = ::open(On(Name).c_str(), O_RDONLY);
                if (Fd >= 0) {
                    ::sync_file_range(Fd, 0, static_cast<off_t>(Case.Size / 2), SYNC_FILE_RANGE_WRITE);
                    ::close(Fd);
                }
            }
            int Status = 0;
            const bool RunOver = ::waitpid(Child, &Status, WNOHANG) == Child;
            AfterRuns += RunOver ? 1 : 0;
            Cut();
            if (!RunOver) {
                ::kill(Child, SIGKILL);
                Wait(Child);
            }
            const std::string Logged = ReadFileBytes(Log);
            Unmount();
            ASSERT_TRUE(Shell("e2fsck -fy " + Quote(Image) + "; test $? -le 1")) << "fsck found what it cannot mend";
            ASSERT_TRUE(MountDisk());
            Waiting += Restarted();

            std::map<std::string, TInterruptedTransform> Kept;
            for (const TInterruptedTransform& Found : ListInterruptedTransforms(platform::SystemFileSystem(), Journals())) {
                EXPECT_EQ(Found.Damaged, "") << Found.Journal;
                Kept[fs::path(Found.Header.Path).filename().string()] = Found;
            }
            for (const std::string& Name : Case.Files) {
                SCOPED_TRACE(Name);
                const std::string Done = (Case.AfterAnother ? "File Decrypted... " : "File encrypted... ") + Name + "\n";
                const bool LoggedDone = Logged.find(Done) != std::string::npos;
                const std::string Now = ReadFileBytes(On(Name));
                if (!Kept.contains(Name)) {
                    EXPECT_TRUE(Now == To(Name) || (!LoggedDone && Now == From(Name)))
                        << (LoggedDone ? "logged done, not done, and no journal" : "neither before nor after, no journal");
                    continue;
                }
                const bool Finish = (Trial + Recovered) % 2 == 0;
                EXPECT_EQ(Cli(Finish ? Command : Opposite, {Name}), 0);
                EXPECT_TRUE(ReadFileBytes(On(Name)) == (Finish ? To(Name) : From(Name)))
                    << (Finish ? "not finished exactly" : "not undone exactly");
                ++Recovered;
            }
            EXPECT_TRUE(ListInterruptedTransforms(platform::SystemFileSystem(), Journals()).empty());
        }
    }
    std::cout << "power cuts that left a journal to recover: " << Recovered << "; cuts after the run had ended: "
              << AfterRuns << "; journals found marked finished: " << Waiting << "\n";
}

// A hash report, new or replacing an older one, is whole after a power cut
// that comes once the run has ended and the file system has written its
// names but not yet the data it was left to write back.
TEST_F(PowerLossTest, AReportIsWholeOrAbsentAfterACut)
{
    for (const bool Older : {false, true}) {
        SCOPED_TRACE(Older ? "replacing an older report" : "a new report");
        Unmount();
        ASSERT_TRUE(Format() && MountDisk());
        const std::string Bytes = RandomBytes(100000, 5);
        WriteFileBytes(On("f"), Bytes);
        if (Older)
            WriteFileBytes(On("f.hsh"), "older report");
        ::sync();
        ASSERT_EQ(Cli("hash", {"f"}), 0);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        Cut();
        Unmount();
        ASSERT_TRUE(Shell("e2fsck -fy " + Quote(Image) + "; test $? -le 1")) << "fsck found what it cannot mend";
        ASSERT_TRUE(MountDisk());
        const std::string Report = fs::exists(On("f.hsh")) ? ReadFileBytes(On("f.hsh")) : std::string();
        EXPECT_TRUE(ReportedDigest(Report) == OracleSha1(Bytes) || (Older && Report == "older report") ||
                    (!Older && !fs::exists(On("f.hsh"))))
            << Report.size() << " bytes: " << Report.substr(0, 60);
    }
}
