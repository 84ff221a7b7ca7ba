#include "operations/RegionTransform.h"

#include <algorithm>
#include <cstring>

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

TRegionTransform::TRegionTransform(TRunState& State, platform::TFile& File, int64_t Size, TTwofishContext& Context,
                                   TDirection Direction, TJournal* Journal, const TJournalKey* Key)
    : State(State), File(File), Size(Size), Context(Context), Direction(Direction), Journal(Journal), Key(Key)
{
}

void TRegionTransform::Verify()
{
    std::vector<TPageMarks> Marks;
    for (int64_t Index = 0; Index < Journal->Regions(); ++Index)
        ReadRegion(Index, Buffer.Bytes(), Marks);
}

void TRegionTransform::Run(int64_t Count, TPageState Target, const std::atomic<bool>* PutBack)
{
    TwofishResetChain(Context);
    for (int64_t First = 0; First < Count; First += RegionsAtOnce) {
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
// region not yet recorded is original, and gets its marks.
std::vector<TPageState> TRegionTransform::ReadRegion(int64_t Index, uint8_t* Bytes, std::vector<TPageMarks>& Marks)
{
    const int64_t Start = RegionStart(Index);
    const int64_t Length = RegionLength(Index);
    const std::size_t Pages = static_cast<std::size_t>((Length + JournalPageSize - 1) / JournalPageSize);
    File.Seek(Start);
    // Shorter than the length the work began with: another program cut the file.
    if (File.Read(Bytes, static_cast<std::size_t>(Length)) != static_cast<std::size_t>(Length))
        throw TIoError(platform::ioSharingViolation);
    const bool Recorded = Journal != nullptr && Index < Journal->Regions();
    Marks = Recorded ? Journal->ReadRegion(Index) : std::vector<TPageMarks>(Pages);
    if (Marks.size() != Pages)
        throw TJournalMismatch();
    std::vector<TPageState> States(Pages, TPageState::Original);
    for (std::size_t Page = 0; Journal != nullptr && Page < Pages; ++Page) {
        const uint64_t Mark = PageMark(Start, Bytes, Page, Length);
        if (!Recorded)
            Marks[Page].Original = Mark;
        else if (Mark == Marks[Page].Transformed)
            States[Page] = TPageState::Transformed;
        else if (Mark != Marks[Page].Original)
            throw TJournalMismatch();
    }
    return States;
}

// Regions [First, End): read and transformed in memory, the new records made
// durable, then the changed pages written.
void TRegionTransform::Group(int64_t First, int64_t End, TPageState Target)
{
    std::vector<std::vector<TPageState>> States;
    std::vector<std::vector<TPageMarks>> Records;
    for (int64_t Index = First; Index < End; ++Index) {
        const int64_t Start = RegionStart(Index);
        const int64_t Length = RegionLength(Index);
        uint8_t* const Bytes = Buffer.Bytes() + (Index - First) * JournalRegionSize;
        std::vector<TPageMarks> Marks;
        States.push_back(ReadRegion(Index, Bytes, Marks));
        for (std::size_t Page = 0; Page < States.back().size(); ++Page)
            Convert(Bytes + Page * JournalPageSize, PageLength(Page, Length), States.back()[Page], Target);
        if (Journal != nullptr && Index >= Journal->Regions()) {
            for (std::size_t Page = 0; Page < Marks.size(); ++Page)
                Marks[Page].Transformed = PageMark(Start, Bytes, Page, Length);
            Records.push_back(std::move(Marks));
        }
    }
    if (!Records.empty())
        Journal->AppendRegions(Records);
    for (int64_t Index = First; Index < End; ++Index)
        WriteChanged(Index, Buffer.Bytes() + (Index - First) * JournalRegionSize, States[Index - First], Target);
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
    State.AdvanceFileWork(static_cast<std::size_t>(Length));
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
