// Whole files: our Encrypt, Decrypt, Hash and Wipe on files of growing size,
// beside libgcrypt's CBC in the same in-place loop, sha1sum, openssl and shred
// on the same files, and the peak memory of each of our operations, which
// should not grow with the file. Then many small files: where the time of an
// encryption of 10,000 files of 1 KiB goes, beside the libgcrypt loop over
// the same files.
//
//   umorvek_file_bench [--quick] [--jobs N] [FOLDER]
//
// The files go to a fresh folder inside FOLDER (default /tmp), which must be
// on a disk: on tmpfs the flushes of the wipe cost nothing. --jobs N runs our
// operations on the whole files with N jobs (as umorvek-cli --jobs N), where
// a decryption splits a file over its cores: --jobs 1 is one core.

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/Sha1.h"
#include "crypto/Twofish.h"
#include "operations/InPlace.h"
#include "operations/RunOperation.h"
#include "operations/Wipe.h"
#include "platform/Process.h"

namespace {

using namespace umorvek;

constexpr uint64_t MiB = uint64_t{1} << 20;
constexpr char Password[] = "benchmark password";

struct TSizePlan {
    uint64_t Bytes;
    const char* Label;
    int Repetitions;
};

// The full run stays within a few minutes on two cores; --quick within seconds.
const std::vector<TSizePlan> FullPlan = {
    {MiB, "1 MiB", 5}, {64 * MiB, "64 MiB", 3}, {512 * MiB, "512 MiB", 3}, {1024 * MiB, "1 GiB", 1}};
const std::vector<TSizePlan> QuickPlan = {{MiB, "1 MiB", 3}, {16 * MiB, "16 MiB", 1}, {64 * MiB, "64 MiB", 1}};

[[noreturn]] void ThrowSystemError(const std::string& What)
{
    throw std::runtime_error(What + ": " + std::strerror(errno));
}

void WriteAll(int Fd, const uint8_t* Bytes, std::size_t Size)
{
    while (Size > 0) {
        const ssize_t Done = ::write(Fd, Bytes, Size);
        if (Done < 0) {
            if (errno == EINTR)
                continue;
            ThrowSystemError("write");
        }
        Bytes += Done;
        Size -= std::size_t(Done);
    }
}

std::string LowerHex(const uint8_t* Bytes, std::size_t Size)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string Text;
    for (std::size_t Index = 0; Index < Size; ++Index) {
        Text += Digits[Bytes[Index] >> 4];
        Text += Digits[Bytes[Index] & 15];
    }
    return Text;
}

// Incompressible bytes, flushed to the device so that no timed step pays
// for writing them back. Returns the SHA-1 of the contents when asked, to
// check the round trip and the two digests afterwards.
std::string CreateFile(const std::string& Path, uint64_t Bytes, bool WithDigest)
{
    const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (Fd < 0)
        ThrowSystemError("create " + Path);
    // Kept for the whole run: a buffer freed and allocated again would
    // change the size of this process, which every forked child starts with.
    static std::vector<uint8_t> Buffer(MiB);
    uint64_t State = 0x9E3779B97F4A7C15u ^ Bytes;
    TSha1State Sha1;
    Sha1Start(Sha1);
    for (uint64_t Left = Bytes; Left > 0;) {
        const std::size_t Size = std::size_t(std::min<uint64_t>(Left, Buffer.size()));
        for (std::size_t At = 0; At < Size; At += sizeof State) {
            State ^= State << 13;
            State ^= State >> 7;
            State ^= State << 17;
            std::memcpy(Buffer.data() + At, &State, std::min(sizeof State, Size - At));
        }
        if (WithDigest)
            Sha1Feed(Sha1, Buffer.data(), static_cast<uint32_t>(Size));
        WriteAll(Fd, Buffer.data(), Size);
        Left -= Size;
    }
    if (::fdatasync(Fd) != 0 || ::close(Fd) != 0)
        ThrowSystemError("flush " + Path);
    TSha1Digest Digest;
    Sha1Finish(Sha1, Digest);
    return WithDigest ? LowerHex(Digest.data(), Digest.size()) : std::string();
}

// Writes what a timed step left in the cache back to the device, untimed,
// so that each step starts from the same state.
void Settle(const std::string& Path)
{
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        ThrowSystemError("open " + Path);
    const int Result = ::fdatasync(Fd);
    ::close(Fd);
    if (Result != 0)
        ThrowSystemError("flush " + Path);
}

bool Exists(const std::string& Path)
{
    struct stat St;
    return ::lstat(Path.c_str(), &St) == 0;
}

// A fresh folder for the files, removed with everything in it however the
// run ends.
class TWorkFolder {
public:
    explicit TWorkFolder(const std::string& Parent)
    {
        std::string Template = Parent + "/umorvek-bench.XXXXXX";
        if (::mkdtemp(Template.data()) == nullptr)
            ThrowSystemError("mkdtemp in " + Parent);
        Path_ = Template;
    }
    ~TWorkFolder()
    {
        std::error_code Ignored;
        std::filesystem::remove_all(Path_, Ignored);
    }
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    const std::string& Path() const { return Path_; }

private:
    std::string Path_;
};

struct TMeasure {
    double Seconds = 0;
    long PeakKiB = 0;
    // Above an idle child forked just before: what the operation itself took.
    long GrowthKiB = 0;
};

// wait4 gives the rusage of that one child; RUSAGE_CHILDREN would give the
// largest child so far, which can only grow from one size to the next.
TMeasure Await(pid_t Child, std::chrono::steady_clock::time_point Start, const std::string& What)
{
    int Status = 0;
    rusage Usage{};
    while (::wait4(Child, &Status, 0, &Usage) < 0)
        if (errno != EINTR)
            ThrowSystemError("wait4");
    const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        throw std::runtime_error(What + " failed");
    return {Elapsed.count(), Usage.ru_maxrss, 0};
}

const char* SuccessLine(TOperationKind Kind)
{
    switch (Kind) {
    case opEncrypt: return "File encrypted... ";
    case opDecrypt: return "File Decrypted... ";
    case opHash: return "File hashed in: ";
    default: return "File(s) wiped";
    }
}

const char* OperationName(TOperationKind Kind)
{
    switch (Kind) {
    case opEncrypt: return "encrypt";
    case opDecrypt: return "decrypt";
    case opHash: return "hash";
    default: return "wipe";
    }
}

// Where our encryptions keep their journals: beside the file, on the same
// disk, so that the figures do not depend on the home folder's disk.
std::string JournalFolderOf(const std::string& Path) { return std::filesystem::path(Path).parent_path() / "journals"; }

// The body of the child: one run of the operation on one file, as the
// window would start it, answering Yes to the wipe's question. Without a
// journal only to show what the journal costs.
int OperationInChild(TOperationKind Kind, const std::vector<std::string>& Paths, bool Journal, std::size_t Files,
                     unsigned Jobs)
{
    try {
        std::vector<std::string> Lines;
        TRunState State;
        State.FileList = Paths;
        if (Jobs != 0)
            State.Jobs = Jobs;
        const std::string& Path = Paths.front();
        State.JournalFolder = Journal ? JournalFolderOf(Path) : "";
        State.Log = [&Lines](const std::string& Line) { Lines.push_back(Line); };
        State.ActivePassword = Password;
        State.PassCount = 1;
        State.ConfirmWipe = [](const std::string&, const std::string&) { return true; };
        RunOperation(State, Kind);
        const auto Done = std::count_if(Lines.begin(), Lines.end(),
                                        [&](const std::string& Line) { return Line.rfind(SuccessLine(Kind), 0) == 0; });
        if (std::size_t(Done) == Files)
            return 0;
        for (const std::string& Line : Lines)
            std::fprintf(stderr, "  log: %s\n", Line.c_str());
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "  %s\n", Error.what());
    }
    return 1;
}

// Runs Work in a forked child and measures it. _exit: the child must not run
// the parent's destructors, which remove the folder.
TMeasure InChild(const std::function<int()>& Work, const std::string& What)
{
    std::fflush(nullptr);
    const auto Start = std::chrono::steady_clock::now();
    const pid_t Child = ::fork();
    if (Child < 0)
        ThrowSystemError("fork");
    if (Child == 0)
        ::_exit(Work());
    return Await(Child, Start, What);
}

// What a child that does nothing weighs: the share of the parent that every
// forked child starts with.
long IdleChildPeakKiB()
{
    return InChild([] { return 0; }, "idle child").PeakKiB;
}

// Forked, so that the operation's peak memory is its own process's, and its
// change of current directory stays there.
// The paths may hold patterns that stand for Files files in all; Jobs 0
// works on as many files at once as the program does by default.
TMeasure RunOurs(TOperationKind Kind, const std::vector<std::string>& Paths, bool Journal, std::size_t Files,
                 unsigned Jobs = 0)
{
    const long IdleKiB = IdleChildPeakKiB();
    TMeasure Measure = InChild([&] { return OperationInChild(Kind, Paths, Journal, Files, Jobs); },
                               std::string("our ") + OperationName(Kind));
    Measure.GrowthKiB = Measure.PeakKiB - IdleKiB;
    return Measure;
}

TMeasure RunOurs(TOperationKind Kind, const std::string& Path, bool Journal = true, std::size_t Files = 1,
                 unsigned Jobs = 0)
{
    return RunOurs(Kind, std::vector<std::string>{Path}, Journal, Files, Jobs);
}

// A system command, timed from fork to exit like ours; its standard output
// is returned.
TMeasure RunPeer(const std::vector<std::string>& Command, std::string& Output)
{
    int Pipe[2];
    if (::pipe2(Pipe, O_CLOEXEC) != 0)
        ThrowSystemError("pipe");
    std::vector<char*> Arguments;
    for (const std::string& Word : Command)
        Arguments.push_back(const_cast<char*>(Word.c_str()));
    Arguments.push_back(nullptr);
    std::fflush(nullptr);
    const auto Start = std::chrono::steady_clock::now();
    const pid_t Child = ::fork();
    if (Child < 0)
        ThrowSystemError("fork");
    if (Child == 0) {
        ::dup2(Pipe[1], STDOUT_FILENO);
        ::execvp(Arguments[0], Arguments.data());
        ::_exit(127);
    }
    ::close(Pipe[1]);
    Output.clear();
    char Buffer[512];
    for (ssize_t Got; (Got = ::read(Pipe[0], Buffer, sizeof Buffer)) != 0;) {
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        Output.append(Buffer, std::size_t(Got));
    }
    ::close(Pipe[0]);
    return Await(Child, Start, Command[0]);
}

// The hex digits after "0x" in our report, in lower case.
std::string ReportDigest(const std::string& ReportPath)
{
    std::ifstream Report(ReportPath, std::ios::binary);
    const std::string Text{std::istreambuf_iterator<char>(Report), std::istreambuf_iterator<char>()};
    const auto At = Text.find("\r\n0x");
    if (At == std::string::npos || Text.size() < At + 4 + 40)
        throw std::runtime_error("no digest in " + ReportPath);
    std::string Hex = Text.substr(At + 4, 40);
    for (char& C : Hex)
        C = char(std::tolower(static_cast<unsigned char>(C)));
    return Hex;
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    const std::size_t Middle = Values.size() / 2;
    return Values.size() % 2 ? Values[Middle] : (Values[Middle - 1] + Values[Middle]) / 2;
}

// Every timed run of one operation on one size: times and the largest peaks.
struct TSeries {
    std::vector<double> Seconds;
    long PeakKiB = 0;
    long GrowthKiB = 0;
    void Add(const TMeasure& Measure)
    {
        Seconds.push_back(Measure.Seconds);
        PeakKiB = std::max(PeakKiB, Measure.PeakKiB);
        GrowthKiB = std::max(GrowthKiB, Measure.GrowthKiB);
    }
};

struct TSizeResult {
    const TSizePlan* Plan;
    TSeries Encrypt, Decrypt, Hash, Wipe, Sha1sum, Openssl, Shred, BareEncrypt, BareDecrypt, GcryptEncrypt, GcryptDecrypt;
};

// The libgcrypt peer, built beside this program.
std::string GcryptPeer()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "umorvek_gcrypt_inplace";
}

// Jobs 0: as many as the program takes by default.
TSizeResult MeasureSize(const TSizePlan& Plan, const std::string& Folder, unsigned Jobs)
{
    TSizeResult Result{&Plan, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    const std::string Path = Folder + "/data.bin";
    const std::string ReportPath = Path + ".hsh";
    const std::string Expected = CreateFile(Path, Plan.Bytes, true);
    std::string Output;

    // With and without the journal in turn, so that both meet the same load.
    for (int Run = 0; Run < Plan.Repetitions; ++Run) {
        Result.Encrypt.Add(RunOurs(opEncrypt, Path, true, 1, Jobs));
        Settle(Path);
        Result.Decrypt.Add(RunOurs(opDecrypt, Path, true, 1, Jobs));
        Settle(Path);
        Result.BareEncrypt.Add(RunOurs(opEncrypt, Path, false, 1, Jobs));
        Settle(Path);
        Result.BareDecrypt.Add(RunOurs(opDecrypt, Path, false, 1, Jobs));
        Settle(Path);
        Result.GcryptEncrypt.Add(RunPeer({GcryptPeer(), "encrypt", Path}, Output));
        Settle(Path);
        Result.GcryptDecrypt.Add(RunPeer({GcryptPeer(), "decrypt", Path}, Output));
        Settle(Path);
    }
    for (int Run = 0; Run < Plan.Repetitions; ++Run) {
        Result.Hash.Add(RunOurs(opHash, Path, true, 1, Jobs));
        if (ReportDigest(ReportPath) != Expected)
            throw std::runtime_error("our report does not hold the digest of the original file at " + std::string(Plan.Label));
        std::filesystem::remove(ReportPath);
        Result.Sha1sum.Add(RunPeer({"sha1sum", Path}, Output));
        if (Output.compare(0, Expected.size(), Expected) != 0)
            throw std::runtime_error("sha1sum disagrees with the original digest at " + std::string(Plan.Label));
        Result.Openssl.Add(RunPeer({"openssl", "dgst", "-sha1", "-r", Path}, Output));
        if (Output.compare(0, Expected.size(), Expected) != 0)
            throw std::runtime_error("openssl disagrees with the original digest at " + std::string(Plan.Label));
    }
    // Each wipe removes the file, so each starts from a new one, created untimed.
    const std::string Renamed = Folder + "/" + WipeTemporaryName;
    for (int Run = 0; Run < Plan.Repetitions; ++Run) {
        CreateFile(Path, Plan.Bytes, false);
        Result.Wipe.Add(RunOurs(opWipe, Path, true, 1, Jobs));
        if (Exists(Path) || Exists(Renamed))
            throw std::runtime_error("our wipe left a file behind");
        CreateFile(Path, Plan.Bytes, false);
        Result.Shred.Add(RunPeer({"shred", "-n", "2", "-z", "-u", Path}, Output));
        if (Exists(Path))
            throw std::runtime_error("shred left the file behind");
    }
    return Result;
}

double MegabytesPerSecond(uint64_t Bytes, double Seconds)
{
    return double(Bytes) / Seconds / 1e6;
}

void PrintRow(const TSizeResult& Result, const char* Operation, const TSeries& Ours, const char* PeerName,
              const TSeries* Peer)
{
    const uint64_t Bytes = Result.Plan->Bytes;
    const double OursSeconds = Median(Ours.Seconds);
    std::printf("%-7s %-8s %9.1f", Result.Plan->Label, Operation, MegabytesPerSecond(Bytes, OursSeconds));
    if (Peer != nullptr) {
        const double PeerSeconds = Median(Peer->Seconds);
        std::printf("  %-8s %9.1f %6.2f", PeerName, MegabytesPerSecond(Bytes, PeerSeconds), OursSeconds / PeerSeconds);
    } else {
        std::printf("  %-8s %9s %6s", "", "", "");
    }
    std::printf(" %9ld %+7ld\n", Ours.PeakKiB, Ours.GrowthKiB);
}

// --- Several files side by side --------------------------------------------

// A few large files worked on with one job and with every core.
struct TSeveral {
    explicit TSeveral(uint64_t Bytes) : Bytes(Bytes) {}
    std::size_t Files = 4;
    uint64_t Bytes;
    unsigned Cores = platform::UsableProcessors();
};

struct TSeveralFiles : TSeveral {
    using TSeveral::TSeveral;
    TSeries OneJob, EveryCore, Sha1sum;
};

// Files of Bytes bytes and one more each (Stem0.bin, Stem1.bin, ...), with
// their digests.
std::vector<std::string> CreateSeveral(const std::string& Stem, std::size_t Files, uint64_t Bytes,
                                       std::vector<std::string>& Digests)
{
    std::vector<std::string> Paths;
    for (std::size_t Index = 0; Index < Files; ++Index) {
        Paths.push_back(Stem + std::to_string(Index) + ".bin");
        Digests.push_back(CreateFile(Paths.back(), Bytes + Index, true));
    }
    return Paths;
}

// Our hash of a few large files with one worker and with one per core,
// beside sha1sum given the same files, which it reads one after another.
TSeveralFiles MeasureSideBySide(const std::string& Folder, uint64_t Bytes, int Repetitions)
{
    TSeveralFiles Result(Bytes);
    std::vector<std::string> Digests;
    const std::vector<std::string> Paths = CreateSeveral(Folder + "/side", Result.Files, Bytes, Digests);
    std::vector<std::string> Command = {"sha1sum"};
    Command.insert(Command.end(), Paths.begin(), Paths.end());
    std::string Output;
    // Into the page cache first, as every hash of the whole-file rows reads.
    RunPeer(Command, Output);
    const auto Check = [&] {
        for (std::size_t Index = 0; Index < Paths.size(); ++Index)
            if (ReportDigest(Paths[Index] + ".hsh") != Digests[Index])
                throw std::runtime_error("our hash of several files disagrees with the original digest");
    };
    // In turn, so that all three meet the same load.
    for (int Run = 0; Run < Repetitions; ++Run) {
        Result.OneJob.Add(RunOurs(opHash, Paths, true, Paths.size(), 1));
        Check();
        Result.EveryCore.Add(RunOurs(opHash, Paths, true, Paths.size(), Result.Cores));
        Check();
        Result.Sha1sum.Add(RunPeer(Command, Output));
    }
    for (const std::string& Path : Paths) {
        std::filesystem::remove(Path);
        std::filesystem::remove(Path + ".hsh");
    }
    return Result;
}

void PrintSideBySide(const TSeveralFiles& Result)
{
    const double Peer = Median(Result.Sha1sum.Seconds);
    const double Bytes = double(Result.Bytes * Result.Files);
    std::printf("\nSeveral files: hash of %zu files of %llu MiB, one entry each, from the page cache,\n"
                "beside sha1sum given the same %zu files (it reads them one after another)\n",
                Result.Files, static_cast<unsigned long long>(Result.Bytes / MiB), Result.Files);
    std::printf("  %-28s %8s %9s %6s %9s\n", "", "seconds", "MB/s", "ratio", "peak KiB");
    const auto Row = [&](const std::string& What, const TSeries& Series, bool Ours) {
        const double Seconds = Median(Series.Seconds);
        std::printf("  %-28s %8.3f %9.1f", What.c_str(), Seconds, Bytes / Seconds / 1e6);
        if (Ours)
            std::printf(" %6.2f %9ld\n", Seconds / Peer, Series.PeakKiB);
        else
            std::printf("\n");
    };
    Row("ours, --jobs 1", Result.OneJob, true);
    Row("ours, --jobs " + std::to_string(Result.Cores) + " (every core)", Result.EveryCore, true);
    Row("sha1sum", Result.Sha1sum, false);
}

// Our encryption and decryption of a few large files with one worker and
// with one per core, beside the libgcrypt loop run on each file in turn.
struct TSeveralCrypt : TSeveral {
    using TSeveral::TSeveral;
    TSeries EncryptOne, EncryptEvery, DecryptOne, DecryptEvery, GcryptEncrypt, GcryptDecrypt;
};

TSeveralCrypt MeasureCryptSideBySide(const std::string& Folder, uint64_t Bytes, int Repetitions)
{
    TSeveralCrypt Result(Bytes);
    std::vector<std::string> Digests;
    const std::vector<std::string> Paths = CreateSeveral(Folder + "/crypt", Result.Files, Bytes, Digests);
    const auto SettleAll = [&] {
        for (const std::string& Path : Paths)
            Settle(Path);
    };
    const auto OneAfterAnother = [&](const char* Direction) {
        std::string Output;
        TMeasure Sum;
        for (const std::string& Path : Paths) {
            const TMeasure One = RunPeer({GcryptPeer(), Direction, Path}, Output);
            Sum.Seconds += One.Seconds;
        }
        return Sum;
    };
    // In turn, so that all meet the same load; each pair leaves the files plain.
    for (int Run = 0; Run < Repetitions; ++Run) {
        Result.EncryptOne.Add(RunOurs(opEncrypt, Paths, true, Paths.size(), 1));
        SettleAll();
        Result.DecryptOne.Add(RunOurs(opDecrypt, Paths, true, Paths.size(), 1));
        SettleAll();
        Result.EncryptEvery.Add(RunOurs(opEncrypt, Paths, true, Paths.size(), Result.Cores));
        SettleAll();
        Result.DecryptEvery.Add(RunOurs(opDecrypt, Paths, true, Paths.size(), Result.Cores));
        SettleAll();
        Result.GcryptEncrypt.Add(OneAfterAnother("encrypt"));
        SettleAll();
        Result.GcryptDecrypt.Add(OneAfterAnother("decrypt"));
        SettleAll();
    }
    RunOurs(opHash, Paths, true, Paths.size());
    for (std::size_t Index = 0; Index < Paths.size(); ++Index) {
        if (ReportDigest(Paths[Index] + ".hsh") != Digests[Index])
            throw std::runtime_error("encrypting and decrypting several files did not give them back");
        std::filesystem::remove(Paths[Index]);
        std::filesystem::remove(Paths[Index] + ".hsh");
    }
    return Result;
}

void PrintCryptSideBySide(const TSeveralCrypt& Result)
{
    const double Bytes = double(Result.Bytes * Result.Files);
    std::printf("\nSeveral files: encryption and decryption of %zu files of %llu MiB, one entry\n"
                "each, ending in the page cache, beside the libgcrypt loop run on each file in turn\n",
                Result.Files, static_cast<unsigned long long>(Result.Bytes / MiB));
    std::printf("  %-36s %8s %9s %6s %9s\n", "", "seconds", "MB/s", "ratio", "peak KiB");
    const auto Row = [&](const std::string& What, const TSeries& Series, const TSeries* Peer) {
        const double Seconds = Median(Series.Seconds);
        std::printf("  %-36s %8.3f %9.1f", What.c_str(), Seconds, Bytes / Seconds / 1e6);
        if (Peer != nullptr)
            std::printf(" %6.2f %9ld\n", Seconds / Median(Peer->Seconds), Series.PeakKiB);
        else
            std::printf("\n");
    };
    const std::string Every = "--jobs " + std::to_string(Result.Cores) + " (every core)";
    Row("encrypt, ours --jobs 1", Result.EncryptOne, &Result.GcryptEncrypt);
    Row("encrypt, ours " + Every, Result.EncryptEvery, &Result.GcryptEncrypt);
    Row("encrypt, gcrypt file after file", Result.GcryptEncrypt, nullptr);
    Row("decrypt, ours --jobs 1", Result.DecryptOne, &Result.GcryptDecrypt);
    Row("decrypt, ours " + Every, Result.DecryptEvery, &Result.GcryptDecrypt);
    Row("decrypt, gcrypt file after file", Result.GcryptDecrypt, nullptr);
}

// --- Many small files -------------------------------------------------------

struct TSmallFiles {
    std::size_t Files = 0;
    double Journal = 0, NoJournal = 0, Gcrypt = 0, KeySetup = 0, Cipher = 0, FileCalls = 0;
};

constexpr std::size_t SmallFileBytes = 1024;

template <class TWork>
double SecondsOf(TWork&& Work)
{
    const auto Start = std::chrono::steady_clock::now();
    Work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// What our encryption does to each file's contents, without the program
// around it: the calls that open, hold, read, write back and close it.
int BareFileCalls(const std::vector<std::string>& Paths)
{
    uint8_t Buffer[SmallFileBytes];
    for (const std::string& Path : Paths) {
        const int Fd = ::open(Path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat St;
        struct flock Lock{};
        Lock.l_type = F_WRLCK;
        if (Fd < 0 || ::fstat(Fd, &St) != 0 || ::fcntl(Fd, F_OFD_SETLK, &Lock) != 0 ||
            ::read(Fd, Buffer, sizeof Buffer) != ssize_t(sizeof Buffer) ||
            ::pwrite(Fd, Buffer, sizeof Buffer, 0) != ssize_t(sizeof Buffer) || ::close(Fd) != 0)
            return 1;
    }
    return 0;
}

// Whether every file holds Contents and nothing more.
bool AllHold(const std::vector<std::string>& Paths, const std::vector<uint8_t>& Contents)
{
    std::vector<uint8_t> Buffer(Contents.size() + 1);
    for (const std::string& Path : Paths) {
        const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
        if (Fd < 0)
            return false;
        const ssize_t Got = ::read(Fd, Buffer.data(), Buffer.size());
        ::close(Fd);
        if (Got != ssize_t(Contents.size()) || !std::equal(Contents.begin(), Contents.end(), Buffer.begin()))
            return false;
    }
    return true;
}

TSmallFiles MeasureSmallFiles(const std::string& Folder, std::size_t Files, int Repetitions)
{
    const std::string Small = Folder + "/small";
    std::filesystem::create_directory(Small);
    std::vector<std::string> Paths;
    std::vector<uint8_t> Contents(SmallFileBytes, 0x3C);
    for (std::size_t Index = 0; Index < Files; ++Index) {
        Paths.push_back(Small + "/f" + std::to_string(Index));
        const int Fd = ::open(Paths.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (Fd < 0)
            ThrowSystemError("create " + Paths.back());
        WriteAll(Fd, Contents.data(), Contents.size());
        ::close(Fd);
    }
    ::sync();

    TSmallFiles Result;
    Result.Files = Files;
    const std::string Entry = Small + "/*";
    // The peer's command lines: exec'd without a shell, so 10,000 paths fit.
    std::vector<std::string> GcryptEncrypt{GcryptPeer(), "encrypt"};
    GcryptEncrypt.insert(GcryptEncrypt.end(), Paths.begin(), Paths.end());
    std::vector<std::string> GcryptDecrypt = GcryptEncrypt;
    GcryptDecrypt[1] = "decrypt";
    std::string Output;
    std::vector<double> Journal, NoJournal, Gcrypt, Calls;
    // Each encryption is undone, untimed (ours without a journal, the peer's
    // by its decrypt), so that every run starts from the same files.
    for (int Run = 0; Run < Repetitions; ++Run) {
        Journal.push_back(RunOurs(opEncrypt, Entry, true, Files).Seconds);
        RunOurs(opDecrypt, Entry, false, Files);
        NoJournal.push_back(RunOurs(opEncrypt, Entry, false, Files).Seconds);
        RunOurs(opDecrypt, Entry, false, Files);
        Gcrypt.push_back(RunPeer(GcryptEncrypt, Output).Seconds);
        // A peer that left the files alone would look fast.
        if (AllHold({Paths.back()}, Contents))
            throw std::runtime_error("the libgcrypt loop did not encrypt the small files");
        RunPeer(GcryptDecrypt, Output);
        Calls.push_back(InChild([&] { return BareFileCalls(Paths); }, "the bare file calls").Seconds);
    }
    if (!AllHold(Paths, Contents))
        throw std::runtime_error("encrypting and decrypting the small files did not give them back");
    Result.Journal = Median(Journal);
    Result.NoJournal = Median(NoJournal);
    Result.Gcrypt = Median(Gcrypt);
    Result.FileCalls = Median(Calls);

    // In this process: as many key setups, and chunk transforms of 1 KiB.
    TFileCipher Cipher;
    Result.KeySetup = SecondsOf([&] {
        for (std::size_t Index = 0; Index < Files; ++Index)
            Cipher.Key(Password, static_cast<int32_t>(sizeof Password - 1));
    });
    Result.Cipher = SecondsOf([&] {
        for (std::size_t Index = 0; Index < Files; ++Index)
            CipherChunk(Cipher.Context, TDirection::Encrypt, Contents.data(), Contents.size());
    });
    std::filesystem::remove_all(Small);
    return Result;
}

void PrintSmallFiles(const TSmallFiles& Result)
{
    const double Rest = Result.NoJournal - Result.KeySetup - Result.Cipher - Result.FileCalls;
    const auto Time = [&](const char* What, double Seconds) {
        std::printf("  %-52s %8.3f s %7.1f us/file", What, Seconds, Seconds / double(Result.Files) * 1e6);
    };
    const auto Line = [&](const char* What, double Seconds, double Whole) {
        Time(What, Seconds);
        std::printf(" %5.1f %%\n", 100 * Seconds / Whole);
    };
    std::printf("\nMany small files: %zu files of %zu bytes, encrypted as one entry DIR/*, beside the\n"
                "libgcrypt loop over the same %zu files in one process: for each file open, key a fresh\n"
                "handle, read, encrypt, write back, close (bench/GcryptInPlace.cpp FILE...)\n"
                "(each figure the median of the runs; the shares are of the run without the journal;\n"
                "ratio = ours / the libgcrypt loop in time)\n",
                Result.Files, SmallFileBytes, Result.Files);
    Line("the run, without the journal", Result.NoJournal, Result.NoJournal);
    Line("  key setup (each file keys its cipher)", Result.KeySetup, Result.NoJournal);
    Line("  cipher over the contents", Result.Cipher, Result.NoJournal);
    Line("  open, lock, read, write back, close (a bare loop)", Result.FileCalls, Result.NoJournal);
    Line("  the rest: the search, identity checks, the log", Rest, Result.NoJournal);
    Line("the run, with the journal", Result.Journal, Result.NoJournal);
    // Below zero when the group journals' work a group at a time saves more
    // than their flushes cost: without a journal, each file is a task.
    Line("  the difference: group journals, work a group at a time", Result.Journal - Result.NoJournal, Result.NoJournal);
    Time("the libgcrypt loop", Result.Gcrypt);
    std::printf("\n");
    std::printf("  %-52s %8.2f\n", "ratio, ours with the journal / the libgcrypt loop", Result.Journal / Result.Gcrypt);
    std::printf("  %-52s %8.2f\n", "ratio, ours without the journal / the libgcrypt loop",
                Result.NoJournal / Result.Gcrypt);
}

void Usage(std::FILE* To)
{
    std::fprintf(To, "usage: umorvek_file_bench [--quick] [--jobs N] [FOLDER]\n"
                     "  Times our Encrypt, Decrypt, Hash and Wipe beside sha1sum and shred on files\n"
                     "  created in a fresh folder inside FOLDER (default /tmp, which must be a disk).\n"
                     "  --quick   smaller files and fewer runs\n"
                     "  --jobs N  our operations on the whole files with N jobs (default: one per\n"
                     "            processor, as the program); a decryption splits a file over them\n");
}

} // namespace

int main(int argc, char** argv)
{
    bool Quick = false;
    unsigned Jobs = 0;
    std::string Parent = "/tmp";
    bool ParentGiven = false;
    for (int Index = 1; Index < argc; ++Index) {
        const std::string Argument = argv[Index];
        if (Argument == "--quick") {
            Quick = true;
        } else if (Argument == "--jobs" && Index + 1 < argc) {
            char* End = nullptr;
            const unsigned long Count = std::strtoul(argv[++Index], &End, 10);
            if (*End != '\0' || Count < 1 || Count > 1024) {
                Usage(stderr);
                return 2;
            }
            Jobs = static_cast<unsigned>(Count);
        } else if (Argument == "--help" || Argument == "-h") {
            Usage(stdout);
            return 0;
        } else if (Argument.empty() || Argument[0] == '-' || ParentGiven) {
            Usage(stderr);
            return 2;
        } else {
            Parent = Argument;
            ParentGiven = true;
        }
    }
    const std::vector<TSizePlan>& Plan = Quick ? QuickPlan : FullPlan;

    try {
        const TWorkFolder Folder(Parent);
        struct statfs Fs;
        if (::statfs(Folder.Path().c_str(), &Fs) == 0 && (Fs.f_type == TMPFS_MAGIC || Fs.f_type == RAMFS_MAGIC))
            std::fprintf(stderr, "note: %s is in memory: the flushes of the wipe cost nothing there\n",
                         Folder.Path().c_str());
        std::vector<TSizeResult> Results;
        for (const TSizePlan& Size : Plan) {
            struct statvfs Space;
            if (::statvfs(Folder.Path().c_str(), &Space) == 0 &&
                uint64_t(Space.f_bavail) * Space.f_frsize < Size.Bytes + 64 * MiB) {
                std::fprintf(stderr, "skipping %s: not enough free space in %s\n", Size.Label, Parent.c_str());
                continue;
            }
            std::fprintf(stderr, "measuring %s (%d run%s)...\n", Size.Label, Size.Repetitions,
                         Size.Repetitions == 1 ? "" : "s");
            Results.push_back(MeasureSize(Size, Folder.Path(), Jobs));
        }
        const uint64_t SideBySideBytes = (Quick ? 32 : 256) * MiB;
        std::fprintf(stderr, "measuring %s files side by side...\n", Quick ? "4 x 32 MiB" : "4 x 256 MiB");
        const TSeveralFiles Several = MeasureSideBySide(Folder.Path(), SideBySideBytes, Quick ? 1 : 3);
        const uint64_t CryptBytes = (Quick ? 16 : 128) * MiB;
        std::fprintf(stderr, "measuring %s files encrypted side by side...\n", Quick ? "4 x 16 MiB" : "4 x 128 MiB");
        const TSeveralCrypt SeveralCrypt = MeasureCryptSideBySide(Folder.Path(), CryptBytes, Quick ? 1 : 3);
        std::fprintf(stderr, "measuring many small files...\n");
        // The journal's flushes make each run with it take some 10 ms a file.
        const TSmallFiles Small = MeasureSmallFiles(Folder.Path(), Quick ? 1000 : 10000, Quick ? 1 : 2);

        const unsigned Cores = platform::UsableProcessors();
        const std::string JobsText = Jobs == 0 ? "one job per processor (" + std::to_string(Cores) + ")"
                                               : "--jobs " + std::to_string(Jobs);
        std::printf("\nWhole files in %s, ours with %s\n"
                    "Each figure is the median of the runs, each run one process from fork to\n"
                    "exit: ours forked from this program, the peers forked and exec'd. Hashes read\n"
                    "from a warm page cache; encrypt and decrypt end in the page cache; the wipes\n"
                    "flush every overwrite to the device.\n"
                    "  gcrypt:     the same loop of 8 KiB reads, CBC transforms and writes back\n"
                    "              in place, over libgcrypt's Twofish (bench/GcryptInPlace.cpp)\n"
                    "  no jrnl:    ours without the journal that lets a stopped run be\n"
                    "              finished or undone\n"
                    "  hash peers: sha1sum FILE; openssl dgst -sha1 FILE\n"
                    "  wipe peer:  shred -n 2 -z -u FILE: two random passes and zeros, each synced,\n"
                    "              three overwrites like our one pass (zeros, ones, cipher stream)\n"
                    "ratio = ours / peer in time: below 1 ours is faster.\n"
                    "peak KiB: the peak RSS of our operation's process; +idle: how much of it is\n"
                    "above an idle child forked just before, i.e. what the operation added.\n\n",
                    Parent.c_str(), JobsText.c_str());
        std::printf("%-7s %-8s %9s  %-8s %9s %6s %9s %7s\n", "size", "op", "ours MB/s", "peer", "peer MB/s", "ratio",
                    "peak KiB", "+idle");
        long LowestPeak = 0;
        long HighestPeak = 0;
        long HighestGrowth = 0;
        for (const TSizeResult& Result : Results) {
            PrintRow(Result, "encrypt", Result.Encrypt, "gcrypt", &Result.GcryptEncrypt);
            PrintRow(Result, "encrypt", Result.Encrypt, "no jrnl", &Result.BareEncrypt);
            PrintRow(Result, "decrypt", Result.Decrypt, "gcrypt", &Result.GcryptDecrypt);
            PrintRow(Result, "decrypt", Result.Decrypt, "no jrnl", &Result.BareDecrypt);
            PrintRow(Result, "hash", Result.Hash, "sha1sum", &Result.Sha1sum);
            PrintRow(Result, "hash", Result.Hash, "openssl", &Result.Openssl);
            PrintRow(Result, "wipe", Result.Wipe, "shred", &Result.Shred);
            for (const TSeries* Series : {&Result.Encrypt, &Result.Decrypt, &Result.Hash, &Result.Wipe}) {
                LowestPeak = LowestPeak == 0 ? Series->PeakKiB : std::min(LowestPeak, Series->PeakKiB);
                HighestPeak = std::max(HighestPeak, Series->PeakKiB);
                HighestGrowth = std::max(HighestGrowth, Series->GrowthKiB);
            }
        }
        if (!Results.empty())
            std::printf("\nPeak RSS of our operations from %s to %s: %ld to %ld KiB, at most %ld KiB\n"
                        "above an idle child.\n",
                        Results.front().Plan->Label, Results.back().Plan->Label, LowestPeak, HighestPeak, HighestGrowth);
        PrintSideBySide(Several);
        PrintCryptSideBySide(SeveralCrypt);
        PrintSmallFiles(Small);
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "file bench: %s\n", Error.what());
        return 1;
    }
    return 0;
}
