#pragma once
// Bringing a file that is encrypted or decrypted in place from the state a
// run left it in to the state wanted, region by region and page by page,
// each region recorded in the journal, durably, before any of its pages is
// written (format/Journal.h, J1 to J3).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "crypto/ChunkBuffer.h"
#include "format/EncryptedFile.h"
#include "format/Journal.h"
#include "journal/Journal.h"
#include "platform/FileSystem.h"

namespace umorvek {

enum class TPageState { Original, Transformed };

// What the work tells its caller and asks of it as it goes.
struct TPageWorkPorts {
    // Bytes of the file brought to the state wanted since the last call.
    std::function<void(std::size_t Bytes)> Advanced;
    // How many threads the decryption of a group of regions may use now.
    std::function<unsigned()> Threads;
    // Returns once the run is not paused: called before each group of
    // regions, so that no page moves while the caller asks whether to stop.
    std::function<void()> Pause;
};

// The caller asked for the file in hand to be put back and the run ended.
struct TPutBackRequested {};

// A page that the journal's marks know in neither state: another file under
// the same identity, or a page changed or torn inside.
struct TJournalMismatch {};

// Brings a file from the state that a run left it in to the state wanted,
// in the direction of that run. A fresh run is the case of a journal with
// no region recorded yet: every page is original and is to be transformed.
// Pages of recorded regions are told apart by their marks, so any mix of
// written and unwritten pages, in any order, is brought to the state
// wanted, and so is a stop in the middle of this work itself. Without a
// journal (only to measure the work without one) every page is original.
class TRegionTransform {
public:
    TRegionTransform(const TPageWorkPorts& Ports, platform::TFile& File, int64_t Size, TTwofishContext& Context,
                     TDirection Direction, TJournal* Journal, const TJournalKey* Key);

    int64_t AllRegions() const { return (Size + JournalRegionSize - 1) / JournalRegionSize; }

    // Whether every page the journal records is known by its marks, read
    // before any is changed, so that a file it does not match stays as it
    // is. Throws TJournalMismatch.
    void Verify();

    // Regions [0, Count) to Target, from the start of the chain, a group at
    // a time: the new records of a group take one flush. With PutBack, a
    // request to put the file back (the flag set) ends the work between two
    // groups with TPutBackRequested.
    void BringTo(int64_t Count, TPageState Target, const std::atomic<bool>* PutBack = nullptr);

private:
    // How many regions are in memory at once.
    static constexpr int64_t RegionsAtOnce = RecordsPerFlush;
    // The least a thread of a decryption is given: a thread costs tens of
    // microseconds to start, a quarter of a MiB some 350 to decrypt.
    static constexpr int64_t SliceBytes = int64_t{256} << 10;

    int64_t RegionStart(int64_t Index) const { return Index * JournalRegionSize; }
    int64_t RegionLength(int64_t Index) const { return std::min(JournalRegionSize, Size - RegionStart(Index)); }
    // Which of the two states of a page is cipher text.
    bool IsCipherText(TPageState State) const;

    // A region the journal records no marks of yet: this run makes them.
    bool IsNew(int64_t Index) const { return Journal != nullptr && Index >= Journal->Regions(); }
    // How many threads the decryption of Length bytes is worth, within those
    // the run gives the file.
    unsigned ThreadsFor(int64_t Length) const;

    std::vector<TPageState> ReadRegion(int64_t Index, uint8_t* Bytes, std::vector<TPageMarks>& Marks);
    void Group(int64_t First, int64_t End, TPageState Target);
    void ConvertRegion(int64_t Index, uint8_t* Bytes, const std::vector<TPageState>& States,
                       std::vector<TPageMarks>& Marks, TPageState Target);
    void DecryptOnThreads(int64_t First, int64_t End, std::vector<std::vector<TPageMarks>>& Marks, unsigned Threads);
    void MarkPage(int64_t Index, const uint8_t* Bytes, std::size_t Page, std::vector<TPageMarks>& Marks,
                  TPageState Which) const;
    void WriteChanged(int64_t Index, const uint8_t* Bytes, const std::vector<TPageState>& States, TPageState Target);
    uint64_t PageMark(int64_t Start, const uint8_t* Bytes, std::size_t Page, int64_t RegionLength) const;
    void Convert(uint8_t* Bytes, std::size_t Length, TPageState From, TPageState To);

    const TPageWorkPorts& Ports;
    platform::TFile& File;
    const int64_t Size;
    TTwofishContext& Context;
    const TDirection Direction;
    TJournal* const Journal;
    const TJournalKey* const Key;
    // As large as a group, or the file: zero-filling what was never used
    // would cost a file of a few bytes more than its whole transform.
    TChunkBuffer Buffer{static_cast<std::size_t>(std::min(Size, RegionsAtOnce * JournalRegionSize))};
};

} // namespace umorvek
