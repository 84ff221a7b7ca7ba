#pragma once
// Shared test fixtures: a fresh temporary folder per test, a run state that
// records its log, and a fault-injecting file-system layer.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ctime>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "journal/Journal.h"
#include "platform/FileSystem.h"
#include "run/RunState.h"
#include "tests/ReferenceEncrypt.h"
#include "tests/TestPlatform.h"

namespace umorvek::test {

std::string ReadFileBytes(const std::filesystem::path& Path);
void WriteFileBytes(const std::filesystem::path& Path, const std::string& Bytes);
std::string RandomBytes(std::size_t Size, uint32_t Seed);
std::vector<uint8_t> RandomBytes(std::mt19937& Random, std::size_t Count);
std::tm LocalTime(int Year, int Month, int Day, int Hour, int Minute, int Second);
// The clock the operation tests stop: 17:04:44 on 15 December 2026, which
// reads "12/15/26 5:04:44 pm" in the default form.
inline std::tm FixedNow() { return LocalTime(2026, 12, 15, 17, 4, 44); }
std::string Hex(const void* Data, std::size_t Size);
template <class TBytes> std::string Hex(const TBytes& Bytes) { return Hex(Bytes.data(), Bytes.size()); }
std::vector<uint8_t> FromHex(std::string_view Text);
// The journal a run killed in the middle of File leaves in Folder: created
// and closed, never removed. File must exist.
void LeaveJournal(const std::string& Folder, const std::string& File, TDirection Direction, int64_t Size);
// The end of a finished journal (a file's or a group's) said anew in Boot,
// sealed with the key of its run's Password: as a run would have left it
// in that boot.
void FinishedInBoot(const std::filesystem::path& Journal, const std::string& Password, uint32_t Iterations,
                    const std::string& Boot);


// Each test gets its own empty folder and leaves the current directory as it
// found it, since the operations change it on purpose.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Full path of a name inside the folder, as the file dialog would give it.
    std::string PathOf(const std::string& Name) const
    {
        return NameBytes(Dir) + static_cast<char>(std::filesystem::path::preferred_separator) + Name;
    }
    std::string Write(const std::string& Name, const std::string& Bytes);
    // A hidden file made of Base's name (see HiddenName); its name.
    std::string WriteHidden(const std::string& Base, const std::string& Bytes);
    std::string Read(const std::string& Name) const { return ReadFileBytes(Dir / NativePath(Name)); }
    // Every name in the folder, sorted.
    std::vector<std::string> Listing() const;

    std::filesystem::path Dir;
    // Where the run keeps its journals: a folder of its own beside Dir.
    std::filesystem::path JournalDir;
    TRunState State;
    std::vector<std::string> LogLines;

private:
    std::filesystem::path SavedCwd;
};

// For tests that make hundreds of runs: the folders in memory where the
// system has a memory file system, since what reaches the disk is the fault
// layer's model there and real flushes only slow the loops, and a journal
// key derived fast, since its strength is not what they test.
class MemoryDirTest : public TempDirTest {
protected:
    void SetUp() override;
};

enum class TFileOp { Open, Create, Read, Write, Position, Seek, Flush, Close, Delete, RemoveDirectory, SetCurrentDirectory, FlushFolder,
                     FlushFileSystem,
                     // Counted only with CountQueries.
                     OpenDirectory, ClearReadOnly, Move, IdOf };

// What a killed process "throws": nothing in the program catches it, as
// nothing of the program runs after a kill.
struct TKilled {};

// The system layer with chosen calls made to fail, and a trace of what the
// files were asked to do. It can also kill the program at any call and then
// cut the power, keeping on the disk only what was flushed.
class TFaultyFileSystem final : public platform::TFileSystem {
public:
    struct TEvent {
        TFileOp Op;
        int64_t Position;   // where a write started
        std::size_t Size;   // bytes written
        char Fill;          // '0' all 0x00, 'F' all 0xFF, 'x' anything else
    };

    // The Nth call (from 1) of Op fails with the given I/O error code.
    void FailOn(TFileOp Op, int Nth, int Code = platform::ioAccessDenied) { Faults[Op] = {Nth, Code}; }
    // The counted call Call (from 1), of whatever kind, fails with the code.
    void FailAt(int Call, int Code)
    {
        FailCall = Call;
        FailCode = Code;
    }
    // At this counted call (from 1; 0 never) a read returns half of what it
    // would have, as one that meets the end of the file early; a write writes
    // its first part (up to the last 4096-byte page boundary of the file
    // inside it, else half) and then fails with "Disk full", as on a full disk.
    int ShortAt = 0;
    // Also count, and fail when chosen, the calls that look up rather than
    // change: opening a folder (fails with the I/O error), clearing read-only
    // and renaming (fail by their result), and asking a name's identity
    // (finds nothing).
    bool CountQueries = false;
    // Examining an entry of this name, in any folder, fails with the I/O
    // error code (not counted).
    std::map<std::string, int> ExamineFaults;
    // Called at every counted call before it runs, with the call's number
    // (from 1): lets a test act as another program would in mid-run.
    std::function<void(TFileOp Op, int Call)> BeforeCall;
    std::vector<TEvent> Trace;
    // The program is killed at this counted call of any kind (from 1), and
    // makes none after it; 0 never.
    int KillAt = 0;
    // A write the program is killed in has written its first half, in whole
    // 4096-byte pages, as a killed write to the page cache can.
    bool TornWrites = false;
    // Every counted call so far, and what each was.
    int Calls() const
    {
        std::lock_guard Lock(Guard);
        return Total;
    }
    std::vector<TFileOp> Ops;
    // Beside each of Ops, the full path of the opened file the call was on
    // (a new report's excepted), else empty.
    std::vector<std::string> Files;
    // The machine loses power: each file the program opened or created goes
    // back to what its last flush put on the disk, and names created or
    // removed since their folder's last flush are undone; and the machine
    // starts again, so the journals its runs marked finished carry a boot
    // that is over. With a seed, the
    // system is taken to have written some of the rest out already, as its
    // write-back does in any order: each page written since the last flush,
    // and each name change since the folder's, survives or not at random.
    void LosePower(uint32_t Seed = 0);
    // The disk is unmounted and mounted again, as a FAT or exFAT stick is,
    // whose driver numbers the files anew in the order it meets them:
    // everything written is on it, and every file in Folders has another
    // number, the one another file of its folder had (one alone gets a new
    // one). Each name keeps its content and mode.
    void Remount(const std::vector<std::filesystem::path>& Folders);

    std::unique_ptr<platform::TDirectory> OpenDirectory(const std::string& Path) override;
    void RemoveDirectory(const std::string& Path, const platform::TFileId& Expected) override;
    void DeleteFile(const std::string& Name, const platform::TFileId& Expected) override;
    std::unique_ptr<platform::TFile> OpenExisting(const std::string& Name, const platform::TFileId& Expected) override;
    std::unique_ptr<platform::TFile> OpenOwn(const std::string& Name, const platform::TFileId& Expected) override;
    std::unique_ptr<platform::TFile> OpenForReading(const std::string& Name, const platform::TFileId& Expected) override;
    std::unique_ptr<platform::TFile> CreateAlways(const std::string& Name) override;
    std::unique_ptr<platform::TFile> CreateNew(const std::string& Name) override;
    void CreateFolders(const std::string& Path) override;
    void FlushFolder(const std::string& Path) override;
    platform::TFolderTrust TrustOfOwnFolder(const std::string& Path) override;
    bool CanFlushFileSystems() override { return platform::SystemFileSystem().CanFlushFileSystems(); }
    // The system's boot: LosePower starts another one.
    std::string BootId() override;
    // Everything written is on the disk: each file the program opened or
    // created, and every name.
    void FlushedEverything();
    std::string FullPath(const std::string& Name) override;
    bool ClearReadOnly(const std::string& Name, const platform::TFileId& Expected) override;
    bool MoveFile(const std::string& OldName, const std::string& NewName) override;
    std::optional<platform::TFileId> IdOf(const std::string& Name) override;

    // Counts the call and throws when it is the one chosen to fail; the
    // call's number. Workers of a run count their calls one at a time.
    int Check(TFileOp Op, const std::string& File = {});
    // Counts the call; the code of the fault chosen for it, else 0.
    int Counted(TFileOp Op, const std::string& File = {});
    // Whether the counted call Call is the one to make short.
    bool IsShort(int Call) const { return ShortAt != 0 && ShortAt == Call; }
    bool KillsNext() const
    {
        std::lock_guard Lock(Guard);
        return KillAt == Total + 1;
    }
    // A file's content is now on the disk.
    void Flushed(const std::string& Path, std::string Content);
    void Traced(const TEvent& Event)
    {
        std::lock_guard Lock(Guard);
        Trace.push_back(Event);
    }

private:
    struct TDurable {
        std::string Content;
        bool Named = true;
    };
    void Track(const std::string& Path, platform::TFile& File, bool Created);
    mutable std::recursive_mutex Guard;
    // How many times the power was lost.
    int Boots = 0;
    std::map<std::string, TDurable> Durable;
    int Total = 0;
    std::map<TFileOp, std::pair<int, int>> Faults;
    std::map<TFileOp, int> CallsOf;
    int FailCall = 0;
    int FailCode = 0;
};

// Each read waits past a window's progress interval, so that progress shows
// and the window handles input during a run, however fast the machine.
void SlowReads(TFaultyFileSystem& Slow);

} // namespace umorvek::test
