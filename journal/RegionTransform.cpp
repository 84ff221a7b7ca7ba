#include "journal/RegionTransform.h"

#include <algorithm>
#include <cstring>

#include "crypto/CbcSideBySide.h"
#include "crypto/Tools.h"

namespace umorvek {

namespace {

using platform::TIoError;

std::size_t PageLength(std::size_t Page, int64_t RegionLength)
{
    return static_cast<std::size_t>(
        std::min<int64_t>(JournalPageSize, RegionLength - static_cast<int64_t>(Page) * JournalPageSize));
}

} // namespace

TRegionTransform::TRegionTransform(const TPageWorkPorts& Ports, platform::TFile& File, int64_t Size,
                                   TTwofishContext& Context, TDirection Direction, TJournal* Journal, const TJournalKey* Key)
    : Ports(Ports), File(File), Size(Size), Context(Context), Direction(Direction), Journal(Journal), Key(Key)
{
}

void TRegionTransform::Verify()
{
    std::vector<TPageMarks> Marks;
    for (int64_t Index = 0; Index < Journal->Regions(); ++Index)
        ReadRegion(Index, Buffer.Bytes(), Marks);
}

void TRegionTransform::BringTo(int64_t Count, TPageState Target, const std::atomic<bool>* PutBack)
{
    TwofishResetChain(Context);
    for (int64_t First = 0; First < Count; First += RegionsAtOnce) {
        if (Ports.Pause)
            Ports.Pause();
        if (PutBack != nullptr && *PutBack)
            throw TPutBackRequested();
        Group(First, std::min(Count, First + RegionsAtOnce), Target);
    }
}

bool TRegionTransform::IsCipherText(TPageState State) const
{
    return (State == TPageState::Transformed) == (Direction == TDirection::Encrypt);
}

// Reads a region into Bytes and tells its pages' states by their marks; a
// region not yet recorded is original, and gets its marks where it is
// converted.
std::vector<TPageState> TRegionTransform::ReadRegion(int64_t Index, uint8_t* Bytes, std::vector<TPageMarks>& Marks)
{
    const int64_t Start = RegionStart(Index);
    const int64_t Length = RegionLength(Index);
    const std::size_t Pages = static_cast<std::size_t>((Length + JournalPageSize - 1) / JournalPageSize);
    File.Seek(Start);
    // Shorter than the length the work began with: another program cut the file.
    if (File.Read(Bytes, static_cast<std::size_t>(Length)) != static_cast<std::size_t>(Length))
        throw TIoError(platform::ioReadBeyondEnd);
    const bool Recorded = Journal != nullptr && Index < Journal->Regions();
    Marks = Recorded ? Journal->ReadRegion(Index) : std::vector<TPageMarks>(Pages);
    if (Marks.size() != Pages)
        throw TJournalMismatch();
    std::vector<TPageState> States(Pages, TPageState::Original);
    for (std::size_t Page = 0; Recorded && Page < Pages; ++Page) {
        const uint64_t Mark = PageMark(Start, Bytes, Page, Length);
        if (Mark == Marks[Page].Transformed)
            States[Page] = TPageState::Transformed;
        else if (Mark != Marks[Page].Original)
            throw TJournalMismatch();
    }
    return States;
}

unsigned TRegionTransform::ThreadsFor(int64_t Length) const
{
    const unsigned Most = Ports.Threads ? Ports.Threads() : 1;
    return static_cast<unsigned>(std::clamp<int64_t>(Length / SliceBytes, 1, std::max(1u, Most)));
}

// Regions [First, End): read and transformed in memory, the new records made
// durable, then the changed pages written. A group whose every page is to be
// decrypted, the case of every fresh decryption and of every undone
// encryption, is decrypted on threads once it is all read; any other mix of
// states, met only after a stop, goes page after page.
void TRegionTransform::Group(int64_t First, int64_t End, TPageState Target)
{
    const int64_t Length = RegionStart(End - 1) + RegionLength(End - 1) - RegionStart(First);
    const unsigned Threads = IsCipherText(Target) ? 1 : ThreadsFor(Length);
    const auto BytesOf = [&](int64_t Index) { return Buffer.Bytes() + (Index - First) * JournalRegionSize; };
    std::vector<std::vector<TPageState>> States;
    std::vector<std::vector<TPageMarks>> Marks(static_cast<std::size_t>(End - First));
    for (int64_t Index = First; Index < End; ++Index) {
        States.push_back(ReadRegion(Index, BytesOf(Index), Marks[Index - First]));
        if (Threads == 1)
            ConvertRegion(Index, BytesOf(Index), States.back(), Marks[Index - First], Target);
    }
    if (Threads > 1) {
        const bool AllDecrypted = std::all_of(States.begin(), States.end(), [&](const std::vector<TPageState>& Region) {
            return std::find(Region.begin(), Region.end(), Target) == Region.end();
        });
        if (AllDecrypted)
            DecryptOnThreads(First, End, Marks, Threads);
        else
            for (int64_t Index = First; Index < End; ++Index)
                ConvertRegion(Index, BytesOf(Index), States[Index - First], Marks[Index - First], Target);
    }
    std::vector<std::vector<TPageMarks>> Records;
    for (int64_t Index = First; Index < End; ++Index)
        if (IsNew(Index))
            Records.push_back(std::move(Marks[Index - First]));
    if (!Records.empty())
        Journal->AppendRegions(Records);
    for (int64_t Index = First; Index < End; ++Index)
        WriteChanged(Index, BytesOf(Index), States[Index - First], Target);
}

// A region's pages to Target one after another; a new region's pages are
// marked before and after.
void TRegionTransform::ConvertRegion(int64_t Index, uint8_t* Bytes, const std::vector<TPageState>& States,
                                     std::vector<TPageMarks>& Marks, TPageState Target)
{
    const int64_t Length = RegionLength(Index);
    for (std::size_t Page = 0; Page < States.size(); ++Page)
        MarkPage(Index, Bytes, Page, Marks, TPageState::Original);
    for (std::size_t Page = 0; Page < States.size(); ++Page)
        Convert(Bytes + Page * JournalPageSize, PageLength(Page, Length), States[Page], Target);
    for (std::size_t Page = 0; Page < States.size(); ++Page)
        MarkPage(Index, Bytes, Page, Marks, TPageState::Transformed);
}

// The whole pages of a group that is all cipher text, decrypted on threads,
// each thread marking its own pages before and after; then a short last page
// of the file, tail included, as the serial code does it, chained from the
// last cipher block of the threads' work.
void TRegionTransform::DecryptOnThreads(int64_t First, int64_t End, std::vector<std::vector<TPageMarks>>& Marks,
                                        unsigned Threads)
{
    constexpr std::size_t BlocksPerPage = JournalPageSize / TwofishBlockSize;
    const int64_t Length = RegionStart(End - 1) + RegionLength(End - 1) - RegionStart(First);
    const auto WholePages = static_cast<std::size_t>(Length / JournalPageSize);
    uint8_t* const Bytes = Buffer.Bytes();
    const auto Marking = [&](TPageState Which) {
        return [this, First, Bytes, &Marks, Which](std::size_t Block, std::size_t Blocks) {
            for (std::size_t Page = Block / BlocksPerPage; Page < (Block + Blocks) / BlocksPerPage; ++Page) {
                const std::size_t Region = Page / PagesPerRegion;
                MarkPage(First + static_cast<int64_t>(Region), Bytes + Region * JournalRegionSize,
                         Page % PagesPerRegion, Marks[Region], Which);
            }
        };
    };
    TwofishChainDecryptInPlaceOnThreads(Context, Bytes, WholePages * BlocksPerPage, Threads, BlocksPerPage,
                                        Marking(TPageState::Original), Marking(TPageState::Transformed));
    if (static_cast<int64_t>(WholePages) * JournalPageSize == Length)
        return;
    const int64_t Index = End - 1;
    uint8_t* const Region = Bytes + (Index - First) * JournalRegionSize;
    const auto Page = static_cast<std::size_t>(RegionLength(Index) / JournalPageSize);
    std::vector<TPageMarks>& Last = Marks[static_cast<std::size_t>(Index - First)];
    MarkPage(Index, Region, Page, Last, TPageState::Original);
    CipherChunk(Context, TDirection::Decrypt, Region + Page * JournalPageSize, PageLength(Page, RegionLength(Index)));
    MarkPage(Index, Region, Page, Last, TPageState::Transformed);
}

// A new region's page gets its mark in the state it is in.
void TRegionTransform::MarkPage(int64_t Index, const uint8_t* Bytes, std::size_t Page, std::vector<TPageMarks>& Marks,
                                TPageState Which) const
{
    if (!IsNew(Index))
        return;
    const uint64_t Mark = PageMark(RegionStart(Index), Bytes, Page, RegionLength(Index));
    (Which == TPageState::Original ? Marks[Page].Original : Marks[Page].Transformed) = Mark;
}

// Each run of changed pages in one write: the journal tells every page's
// state by its marks, however much of a write reached the disk.
void TRegionTransform::WriteChanged(int64_t Index, const uint8_t* Bytes, const std::vector<TPageState>& States,
                                    TPageState Target)
{
    const int64_t Length = RegionLength(Index);
    for (std::size_t Page = 0; Page < States.size();) {
        if (States[Page] == Target) {
            ++Page;
            continue;
        }
        const std::size_t Changed = Page;
        while (Page < States.size() && States[Page] != Target)
            ++Page;
        const int64_t At = static_cast<int64_t>(Changed) * JournalPageSize;
        const int64_t Until = std::min(static_cast<int64_t>(Page) * JournalPageSize, Length);
        File.Seek(RegionStart(Index) + At);
        File.Write(Bytes + At, static_cast<std::size_t>(Until - At));
    }
    if (Ports.Advanced)
        Ports.Advanced(static_cast<std::size_t>(Length));
}

uint64_t TRegionTransform::PageMark(int64_t Start, const uint8_t* Bytes, std::size_t Page, int64_t RegionLength) const
{
    const int64_t Offset = static_cast<int64_t>(Page) * JournalPageSize;
    return Key->Mark(Start + Offset, Bytes + Offset, PageLength(Page, RegionLength));
}

// One page from one state to the other, or left as it is while its cipher
// text carries the chain on to the next page.
void TRegionTransform::Convert(uint8_t* Bytes, std::size_t Length, TPageState From, TPageState To)
{
    if (From != To) {
        CipherChunk(Context, IsCipherText(To) ? TDirection::Encrypt : TDirection::Decrypt, Bytes, Length);
        return;
    }
    const std::size_t Whole = Length - Length % TwofishBlockSize;
    if (IsCipherText(From)) {
        if (Whole > 0)
            std::memcpy(Context.ChainValue, Bytes + Whole - TwofishBlockSize, TwofishBlockSize);
        return;
    }
    uint8_t Block[TwofishBlockSize];
    for (std::size_t At = 0; At < Whole; At += TwofishBlockSize)
        TwofishChainEncrypt(Context, Bytes + At, Block);
    SecureZero(Block, sizeof Block);
}

} // namespace umorvek
