// Memory for secrets: what the arena and the pages of their own give, the
// secret text, and, on Linux, that a run's password, keys and plain text are
// locked while it runs, and that a run the system refuses every lock still
// works.

#include "tests/TestSupport.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "crypto/ChunkBuffer.h"
#include "format/EncryptedFile.h"
#include "memory/LockedMemory.h"
#include "memory/SecretText.h"
#include "operations/RunOperation.h"

#ifdef __linux__
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#endif

using namespace umorvek;
using namespace umorvek::test;

namespace {

bool AllZero(const void* Bytes, std::size_t Size)
{
    const auto* const Byte = static_cast<const uint8_t*>(Bytes);
    for (std::size_t At = 0; At < Size; ++At)
        if (Byte[At] != 0)
            return false;
    return true;
}

// Around the arena's piece sizes, its largest, and pages of their own.
const std::size_t SecretSizes[] = {0,    1,    20,    63,    64,    65,    4400,  ArenaLargest - 1, ArenaLargest,
                                   ArenaLargest + 1, 100000, std::size_t{2} << 20};

} // namespace

TEST(LockedMemory, SecretsComeZeroFilledAlignedAndApartAndComeBackZeroFilled)
{
    for (const std::size_t Size : SecretSizes) {
        SCOPED_TRACE(std::to_string(Size) + " bytes");
        // Several at once, each filled with its own byte: none overlaps another.
        std::vector<uint8_t*> Secrets;
        for (int Index = 0; Index < 5; ++Index) {
            auto* const Secret = static_cast<uint8_t*>(AllocateSecret(Size));
            ASSERT_NE(Secret, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(Secret) % SecretAlignment, 0u);
            EXPECT_TRUE(AllZero(Secret, Size));
            std::memset(Secret, 0xA0 + Index, Size);
            Secrets.push_back(Secret);
        }
        for (std::size_t Index = 0; Index < Secrets.size(); ++Index)
            for (std::size_t At = 0; At < Size; ++At)
                ASSERT_EQ(Secrets[Index][At], 0xA0 + Index) << "byte " << At << " of secret " << Index;
        for (uint8_t* const Secret : Secrets)
            FreeSecret(Secret, Size);
        // The same pieces again, as the arena hands back the last given first:
        // what they held is gone.
        for (std::size_t Index = 0; Index < Secrets.size(); ++Index) {
            Secrets[Index] = static_cast<uint8_t*>(AllocateSecret(Size));
            EXPECT_TRUE(AllZero(Secrets[Index], Size));
        }
        for (uint8_t* const Secret : Secrets)
            FreeSecret(Secret, Size);
    }
}

TEST(LockedMemory, LockedObjectsAndContainersHoldTheirValues)
{
    const TLocked<std::array<uint8_t, 20>> Key;
    EXPECT_TRUE(AllZero(Key->data(), Key->size()));
    const TLocked<std::array<uint8_t, 4>> Given(std::array<uint8_t, 4>{1, 2, 3, 4});
    EXPECT_EQ(*Given, (std::array<uint8_t, 4>{1, 2, 3, 4}));

    // Grown across the arena's largest piece into pages of its own.
    TLockedBytes Bytes;
    for (std::size_t Index = 0; Index < 3 * ArenaLargest; ++Index)
        Bytes.push_back(static_cast<uint8_t>(Index * 7));
    for (std::size_t Index = 0; Index < Bytes.size(); ++Index)
        ASSERT_EQ(Bytes[Index], static_cast<uint8_t>(Index * 7)) << Index;

    const TFileCipher Cipher;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&Cipher.Context) % SecretAlignment, 0u);
    const TChunkBuffer Buffer(StreamChunkSize);
    EXPECT_TRUE(AllZero(Buffer.Bytes(), Buffer.Size()));
}

TEST(SecretText, ReadsAsAStringAndLeavesZerosWhereItsBytesWere)
{
    TSecretText Text;
    EXPECT_TRUE(Text.empty());
    EXPECT_EQ(std::string_view(Text), "");

    // Grown a byte at a time past several stores, as a typed line is.
    const std::string Long = RandomBytes(300, 5);
    for (const char Byte : Long)
        Text.push_back(Byte);
    EXPECT_EQ(std::string_view(Text), Long);
    EXPECT_GE(Text.capacity(), Long.size());

    // What a shorter text, a cut or a clear leaves of the store is zeros.
    const struct {
        const char* Step;
        void (*Apply)(TSecretText&);
        std::string_view Left;
    } Steps[] = {
        {"assigned shorter", [](TSecretText& T) { T = "password"; }, "password"},
        {"appended to", [](TSecretText& T) { T.append("!!"); }, "password!!"},
        {"popped", [](TSecretText& T) { T.pop_back(); }, "password!"},
        {"resized shorter", [](TSecretText& T) { T.resize(4); }, "pass"},
        {"resized longer", [](TSecretText& T) { T.resize(6); }, std::string_view("pass\0\0", 6)},
        {"cleared", [](TSecretText& T) { T.clear(); }, ""},
    };
    for (const auto& Step : Steps) {
        SCOPED_TRACE(Step.Step);
        Step.Apply(Text);
        EXPECT_EQ(std::string_view(Text), Step.Left);
        EXPECT_TRUE(AllZero(Text.data() + Text.size(), Text.capacity() - Text.size()));
    }

    TSecretText Copy = std::string_view("same");
    const TSecretText Other(Copy);
    EXPECT_TRUE(Copy == Other);
    TSecretText Moved(std::move(Copy));
    EXPECT_EQ(std::string_view(Moved), "same");
    Moved = TSecretText("other");
    EXPECT_FALSE(Moved == Other);
    // Its own bytes, assigned to itself.
    Moved = std::string_view(Moved).substr(1);
    EXPECT_EQ(std::string_view(Moved), "ther");
}

#ifdef __linux__

namespace {

// A field of /proc/self/status in kB, such as VmLck.
int64_t StatusKiB(const std::string& Field)
{
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind(Field + ":", 0) == 0)
            return std::stoll(Line.substr(Field.size() + 1));
    return -1;
}

// The kB locked of the mapping that holds Address (/proc/self/smaps).
int64_t LockedKiBAt(const void* Address)
{
    const auto Wanted = reinterpret_cast<uintptr_t>(Address);
    std::ifstream Maps("/proc/self/smaps");
    std::string Line;
    bool Inside = false;
    while (std::getline(Maps, Line)) {
        uintptr_t Start = 0, End = 0;
        char Dash = 0;
        std::istringstream Range(Line);
        if (Range >> std::hex >> Start >> Dash >> End && Dash == '-' && Line.find(':') > Line.find(' ')) {
            Inside = Start <= Wanted && Wanted < End;
            continue;
        }
        if (Inside && Line.rfind("Locked:", 0) == 0)
            return std::stoll(Line.substr(7));
    }
    return -1;
}

// The sanitizers' runtimes take mlock over and make it do nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool LocksAreReal = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool LocksAreReal = false;
#else
constexpr bool LocksAreReal = true;
#endif
#else
constexpr bool LocksAreReal = true;
#endif

// Without CAP_IPC_LOCK, which lets root lock whatever RLIMIT_MEMLOCK says.
void DropLockCapability()
{
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct Data[2] = {};
    ::syscall(SYS_capget, &Header, Data);
    Data[CAP_IPC_LOCK / 32].effective &= ~(1u << (CAP_IPC_LOCK % 32));
    ::syscall(SYS_capset, &Header, Data);
}

class LockedRunTest : public TempDirTest {
protected:
    // The files of a run: a large one, transformed under its own journal a
    // region at a time, or small ones, read whole under a group journal.
    struct TRunCase {
        const char* Name;
        std::size_t Files;
        std::size_t Bytes;
        // What its locked buffers hold at least, in kB, while it runs: a
        // region, or one small file's bytes before and after (more than the
        // arena grows by in a run).
        int64_t LockedKiB;
    };
    static constexpr TRunCase Cases[] = {
        {"a large file", 1, std::size_t{3} << 20, 1024},
        {"a group of small files", 8, 200000, 2 * 200000 / 1024},
    };

    std::vector<std::string> WriteFiles(const TRunCase& Case, std::vector<std::string>& Contents)
    {
        std::vector<std::string> Entries;
        for (std::size_t Index = 0; Index < Case.Files; ++Index) {
            Contents.push_back(RandomBytes(Case.Bytes, static_cast<uint32_t>(Index + 1)));
            Entries.push_back(Write("f" + std::to_string(Index), Contents.back()));
        }
        return Entries;
    }
};

} // namespace

// VmLck sampled on a thread of the test's own while the run runs; the
// password's pages at every report of progress.
TEST_F(LockedRunTest, ARunKeepsItsPasswordAndItsPlainTextLocked)
{
    if (!LocksAreReal)
        GTEST_SKIP() << "under a sanitizer, mlock locks nothing";
    if (LockCounts().Refused > 0)
        GTEST_SKIP() << "the system refuses to lock memory here: see ulimit -l";
    for (const TRunCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::vector<std::string> Contents;
        State.FileList = WriteFiles(Case, Contents);
        State.ActivePassword = "a password";
        State.Jobs = 1;
        const int64_t Before = StatusKiB("VmLck");
        int64_t PasswordLocked = 0;
        State.OnProgress = [&](const TProgress&) { PasswordLocked = LockedKiBAt(State.ActivePassword.data()); };
        std::atomic<bool> Running = true;
        std::atomic<int64_t> Most = 0;
        std::thread Sampler([&] {
            while (Running) {
                Most = std::max(Most.load(), StatusKiB("VmLck"));
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        RunOperation(State, opEncrypt);
        Running = false;
        Sampler.join();
        ASSERT_EQ(LogLines.size(), Case.Files);
        EXPECT_GT(PasswordLocked, 0) << "the password's pages are not locked";
        EXPECT_GT(Most, 0);
        EXPECT_GE(Most - Before, Case.LockedKiB) << "VmLck " << Before << " kB before the run, at most " << Most.load();
        // The large buffers are unlocked and gone with their run.
        EXPECT_LT(StatusKiB("VmLck") - Before, Case.LockedKiB);
        EXPECT_EQ(LockCounts().Refused, 0u);
        LogLines.clear();
    }
}

// A child process that may lock nothing: the run encrypts and decrypts all
// the same, and counts what it could not lock (under a sanitizer, which
// makes mlock do nothing, only the round trip is seen).
TEST_F(LockedRunTest, ARunThatMayLockNothingStillWorks)
{
    for (const TRunCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::vector<std::string> Contents;
        State.FileList = WriteFiles(Case, Contents);
        const pid_t Child = ::fork();
        if (Child == 0) {
            const rlimit Nothing{0, 0};
            ::setrlimit(RLIMIT_MEMLOCK, &Nothing);
            DropLockCapability();
            const uint64_t RefusedBefore = LockCounts().Refused;
            State.ActivePassword = "a password";
            RunOperation(State, opEncrypt);
            const bool Encrypted = LogLines.size() == Case.Files && Read("f0") != Contents[0];
            RunOperation(State, opDecrypt);
            bool Restored = LogLines.size() == 2 * Case.Files;
            for (std::size_t Index = 0; Index < Case.Files; ++Index)
                Restored = Restored && Read("f" + std::to_string(Index)) == Contents[Index];
            const bool Refused = LockCounts().Refused > RefusedBefore || !LocksAreReal;
            ::_exit(!Encrypted ? 1 : !Restored ? 2 : !Refused ? 3 : StatusKiB("VmLck") != 0 ? 4 : 0);
        }
        int WaitStatus = 0;
        ASSERT_EQ(::waitpid(Child, &WaitStatus, 0), Child);
        ASSERT_TRUE(WIFEXITED(WaitStatus));
        EXPECT_EQ(WEXITSTATUS(WaitStatus), 0) << "1: not encrypted, 2: not decrypted back, 3: no lock refused, "
                                                 "4: something locked";
    }
}

#endif
