// The journal's readers over any bytes, beside its writers. No input
// crashes or hangs a reader; a reader's verdict agrees with what the format
// says of it (blank is all zero, a torn record still holds a blank sector,
// a group journal with a whole file in it is never blank, the regions
// recorded are those a history of flushes can leave); decoding what was
// encoded gives the value back; and encoding what a reader accepted gives
// back every byte it read but those the format leaves unused
// (fuzz/JournalBytes.h).
//
// The first byte picks what the rest is, and (its top bits) the iteration
// count the readers are given, 1 to 4:
//   0  a file journal: its header page, then its record slots
//   1  a group journal
//   2  one record: the file's size (8 bytes), the region (8 bytes), the record
//   3  record states, one a byte, for the count of regions recorded
//   4  values: a header, records and a group journal built from the rest,
//      encoded, decoded, then the encoded bytes changed at random (their
//      checks made anew, or not) and read again as in 0 and 1; and the
//      journals' names

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "format/EncryptedFile.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/JournalBytes.h"

namespace {

using namespace umorvek;
using namespace umorvek::journal_format;
using umorvek::fuzz::Require;

constexpr std::size_t HeaderBytes = static_cast<std::size_t>(HeaderSize);

bool AllZero(const uint8_t* Bytes, std::size_t Length)
{
    return std::all_of(Bytes, Bytes + Length, [](uint8_t Byte) { return Byte == 0; });
}

bool HoldsBlankSector(const uint8_t* Record)
{
    for (std::size_t Sector = 0; Sector + SectorSize <= RecordSize; Sector += SectorSize)
        if (AllZero(Record + Sector, SectorSize))
            return true;
    return false;
}

bool SameHeader(const TJournalHeader& A, const TJournalHeader& B)
{
    return A.Direction == B.Direction && A.File == B.File && A.Size == B.Size && A.Path == B.Path &&
           A.Iterations == B.Iterations && std::memcmp(A.Salt, B.Salt, JournalSaltSize) == 0 &&
           std::memcmp(A.Check, B.Check, JournalCheckSize) == 0 && std::memcmp(A.Id, B.Id, JournalIdSize) == 0 &&
           std::memcmp(A.Tag, B.Tag, JournalTagSize) == 0 && A.End == B.End && A.FinishedBoot == B.FinishedBoot &&
           std::memcmp(A.EndTag, B.EndTag, JournalTagSize) == 0;
}

bool SameMarks(const std::vector<TPageMarks>& A, const std::vector<TPageMarks>& B)
{
    return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](const TPageMarks& X, const TPageMarks& Y) {
        return X.Original == Y.Original && X.Transformed == Y.Transformed;
    });
}

// J2 in its own words: one flush, from a multiple of RecordsPerFlush, was
// the last; every slot before it holds a whole record, every slot after it
// is blank, and no slot is damaged. The regions recorded are the whole
// records from the first; with no such history, -1.
int64_t ReferenceRecorded(const std::vector<TRecordState>& States)
{
    const std::size_t Count = States.size();
    if (std::find(States.begin(), States.end(), TRecordState::Damaged) != States.end())
        return -1;
    std::size_t Whole = 0;
    while (Whole < Count && States[Whole] == TRecordState::Whole)
        ++Whole;
    std::size_t BlankFrom = Count;
    while (BlankFrom > 0 && States[BlankFrom - 1] == TRecordState::Blank)
        --BlankFrom;
    const auto Flush = static_cast<std::size_t>(RecordsPerFlush);
    for (std::size_t Last = 0; Last <= Whole; Last += Flush)
        if (Last + Flush >= BlankFrom)
            return static_cast<int64_t>(Whole);
    return -1;
}

// One record slot of a file of Size bytes, its two copies, as a reader
// finds it.
TRecordState CheckRecord(int64_t Size, int64_t Index, const uint8_t* Slot)
{
    std::vector<TPageMarks> Marks;
    uint8_t Tag[JournalTagSize];
    const TRecordState State = DecodeJournalRecord(Size, Index, Slot, &Marks, &Tag);
    Require(DecodeJournalRecord(Size, Index, Slot, nullptr) == State,
            "a record's state does not depend on its marks being read");
    Require((State == TRecordState::Blank) == AllZero(Slot, RecordSlotSize),
            "a record is blank exactly when it is all zero");
    Require(State != TRecordState::Torn || (HoldsBlankSector(Slot) && HoldsBlankSector(Slot + RecordSize)),
            "a torn record still holds a blank sector in each copy");
    if (State != TRecordState::Whole)
        return State;
    const std::size_t Pages = JournalRegionPages(Size, Index);
    Require(Marks.size() == Pages, "a whole record holds a mark pair for each page of its region");
    std::vector<uint8_t> Again(RecordSlotSize);
    EncodeJournalRecord(Size, Index, Marks, Tag, Again.data());
    const std::size_t Used = RecordMarksAt + 16 * Pages;
    // The copy followed is one of the two; its filler is covered by its
    // check but read by nobody: with the writer's filler, it comes back whole.
    bool Found = false;
    for (const uint8_t* Copy : {Slot, Slot + RecordSize}) {
        const bool Same = std::memcmp(Copy, Again.data(), Used) == 0 &&
                          std::memcmp(Copy + RecordTagAt, Again.data() + RecordTagAt, JournalTagSize) == 0;
        Found = Found || Same;
        if (Same && std::all_of(Copy + Used, Copy + RecordTagAt, [](uint8_t Byte) { return Byte == RecordFiller; }))
            Require(std::memcmp(Copy, Again.data(), RecordSize) == 0, "encoding an accepted record gives it back whole");
    }
    Require(Found, "encoding an accepted record gives back the fields, marks and tag of one of its copies");
    return State;
}

// A file journal as TJournal::Open reads it: the header page, then the
// slots its size asks for, of those its length holds, the last padded.
void CheckFileJournal(const uint8_t* Bytes, std::size_t Length, uint32_t Iterations)
{
    const std::size_t HeaderLength = std::min(Length, HeaderBytes);
    TJournalHeader Header;
    std::string Why;
    const THeaderState State = DecodeJournalHeader(Bytes, HeaderLength, Iterations, Header, Why);
    Require((State == THeaderState::Blank) == AllZero(Bytes, HeaderLength),
            "a header is blank exactly when it is all zero");
    Require(State != THeaderState::Damaged || !Why.empty(), "a damaged header says why");
    if (State != THeaderState::Whole)
        return;
    Require(HeaderLength == HeaderBytes, "a whole header is a whole page");
    Require(Header.Iterations == Iterations && Header.Size >= 1 && Header.Size <= MaxFileSize && !Header.Path.empty() &&
                Header.Path.size() <= MaxPathLength && Header.FinishedBoot.size() <= BootIdSize &&
                Header.FinishedBoot.find('\0') == std::string::npos,
            "a whole header holds possible values only");
    const std::vector<uint8_t> Again = EncodeJournalHeader(Header);
    Require(fuzz::SameBut(Bytes, Again.data(), HeaderBytes, fuzz::UnusedInHeader(Bytes)),
            "encoding an accepted header gives back its significant bytes");

    const int64_t Slots = JournalRegions(Header.Size);
    const auto Present = static_cast<int64_t>((Length - HeaderBytes + RecordSlotSize - 1) / RecordSlotSize);
    std::vector<TRecordState> States;
    std::vector<uint8_t> Record(RecordSlotSize);
    for (int64_t Index = 0; Index < std::min(Slots, Present); ++Index) {
        const std::size_t At = HeaderBytes + static_cast<std::size_t>(Index) * RecordSlotSize;
        const std::size_t Got = std::min(RecordSlotSize, Length - At);
        std::fill(std::copy(Bytes + At, Bytes + At + Got, Record.begin()), Record.end(), 0);
        States.push_back(CheckRecord(Header.Size, Index, Record.data()));
    }
    Require(RecordedRegions(States) == ReferenceRecorded(States),
            "the regions recorded are those a history of flushes leaves");
}

std::size_t EntriesEnd(const std::vector<uint8_t>& Encoded)
{
    return LoadLittleEndian64(Encoded.data() + GroupLengthAt);
}

void CheckGroupJournal(const uint8_t* Bytes, std::size_t Length, uint32_t Iterations)
{
    std::vector<TGroupFile> Files;
    std::string Why;
    const THeaderState State = DecodeGroupJournal(Bytes, Length, Iterations, Files, Why);
    Require(State != THeaderState::Damaged || !Why.empty(), "a damaged group journal says why");
    Require(State != THeaderState::Blank || Files.empty(), "a group journal with a whole file in it is never blank");
    Require(State != THeaderState::Whole || !Files.empty(), "a whole group journal holds a file");
    for (const TGroupFile& File : Files)
        Require(File.Header.Size >= 1 && File.Header.Size <= JournalRegionSize && !File.Header.Path.empty() &&
                    File.Header.Path.size() <= MaxPathLength &&
                    File.Marks.size() == JournalRegionPages(File.Header.Size, 0),
                "a group journal's file holds possible values only");
    if (Files.empty())
        return;
    // Each file's bytes carry their own check: whatever the header, each
    // file read is bytes of the journal's, in their order.
    const uint8_t* From = Bytes + GroupFilesAt;
    for (const TGroupFile& File : Files) {
        const std::vector<uint8_t> Alone = EncodeGroupJournal({File});
        const uint8_t* const Entry = Alone.data() + GroupFilesAt;
        From = std::search(From, Bytes + Length, Entry, Alone.data() + EntriesEnd(Alone));
        Require(From != Bytes + Length, "encoding each file of a group journal gives back its bytes");
        From += EntriesEnd(Alone) - GroupFilesAt;
    }
    if (State != THeaderState::Whole)
        return;
    const std::vector<uint8_t> Again = EncodeGroupJournal(Files);
    const std::size_t End = EntriesEnd(Again);
    const TJournalHeader& First = Files.front().Header;
    Require(First.Iterations == Iterations, "a whole group journal has the iteration count asked for");
    for (const TGroupFile& File : Files)
        Require(File.Header.Direction == First.Direction && File.Header.Iterations == First.Iterations &&
                    std::memcmp(File.Header.Salt, First.Salt, JournalSaltSize) == 0 &&
                    std::memcmp(File.Header.Check, First.Check, JournalCheckSize) == 0 &&
                    File.Header.End == First.End && File.Header.FinishedBoot == First.FinishedBoot,
                "the files of a group journal share its direction, key and end");
    Require(fuzz::SameBut(Bytes, Again.data(), End, fuzz::UnusedInGroup(Bytes, End)),
            "encoding an accepted group journal gives back its significant bytes");
}

// --- Values ------------------------------------------------------------------

std::string Text(FuzzedDataProvider& In, std::size_t Most)
{
    std::string Made = In.ConsumeRandomLengthString(Most);
    return Made.empty() ? std::string("/") : Made;
}

TJournalHeader HeaderFrom(FuzzedDataProvider& In, int64_t MostSize)
{
    TJournalHeader Header;
    Header.Direction = In.ConsumeBool() ? TDirection::Decrypt : TDirection::Encrypt;
    Header.File = {In.ConsumeIntegral<uint64_t>(), In.ConsumeIntegral<uint64_t>()};
    Header.Size = In.ConsumeIntegralInRange<int64_t>(1, MostSize);
    Header.Path = Text(In, MaxPathLength);
    Header.Iterations = In.ConsumeIntegral<uint32_t>();
    In.ConsumeData(Header.Salt, JournalSaltSize);
    In.ConsumeData(Header.Check, JournalCheckSize);
    In.ConsumeData(Header.Id, JournalIdSize);
    In.ConsumeData(Header.Tag, JournalTagSize);
    In.ConsumeData(Header.EndTag, JournalTagSize);
    Header.End = static_cast<TJournalHeader::TEnd>(In.ConsumeIntegralInRange(0, 2));
    // Text up to its first zero: the boot ids the system gives have none.
    Header.FinishedBoot = In.ConsumeRandomLengthString(BootIdSize);
    Header.FinishedBoot.resize(std::min(Header.FinishedBoot.find('\0'), Header.FinishedBoot.size()));
    return Header;
}

std::vector<TPageMarks> MarksFrom(FuzzedDataProvider& In, std::size_t Pages)
{
    std::vector<TPageMarks> Marks(Pages);
    for (TPageMarks& Pair : Marks)
        Pair = {In.ConsumeIntegral<uint64_t>(), In.ConsumeIntegral<uint64_t>()};
    return Marks;
}

void CheckHeaderRoundTrip(const TJournalHeader& Header)
{
    const std::vector<uint8_t> Bytes = EncodeJournalHeader(Header);
    Require(Bytes.size() == HeaderBytes, "a header is one page");
    TJournalHeader Read;
    std::string Why;
    Require(DecodeJournalHeader(Bytes.data(), Bytes.size(), Header.Iterations, Read, Why) == THeaderState::Whole &&
                SameHeader(Read, Header),
            "decoding an encoded header gives its value");
    // Another count is refused, but the header is read, so that the
    // listing can name the file.
    TJournalHeader Other;
    Require(DecodeJournalHeader(Bytes.data(), Bytes.size(), Header.Iterations + 1, Other, Why) ==
                    THeaderState::Damaged &&
                Other.Path == Header.Path && Other.File == Header.File,
            "a header of another iteration count is damaged, and still names its file");
}

// The bytes of a file journal of Header whose first regions hold Records.
std::vector<uint8_t> FileJournal(const TJournalHeader& Header, const std::vector<std::vector<TPageMarks>>& Records)
{
    std::vector<uint8_t> Bytes = EncodeJournalHeader(Header);
    Bytes.resize(HeaderBytes + static_cast<std::size_t>(JournalRegions(Header.Size)) * RecordSlotSize);
    for (std::size_t Index = 0; Index < Records.size(); ++Index) {
        uint8_t* const Slot = Bytes.data() + HeaderBytes + Index * RecordSlotSize;
        const auto Region = static_cast<int64_t>(Index);
        uint8_t Tag[JournalTagSize];
        std::memcpy(Tag, Header.Tag, JournalTagSize);
        Tag[0] ^= static_cast<uint8_t>(Index);
        EncodeJournalRecord(Header.Size, Region, Records[Index], Tag, Slot);
        std::vector<TPageMarks> Read;
        Require(DecodeJournalRecord(Header.Size, Region, Slot, &Read) == TRecordState::Whole &&
                    SameMarks(Read, Records[Index]),
                "decoding an encoded record gives its marks");
    }
    return Bytes;
}

std::vector<uint8_t> GroupJournal(FuzzedDataProvider& In, const TJournalHeader& Common)
{
    std::vector<TGroupFile> Files(In.ConsumeIntegralInRange<std::size_t>(1, 4));
    for (TGroupFile& File : Files) {
        File.Header = Common;
        File.Header.File = {In.ConsumeIntegral<uint64_t>(), In.ConsumeIntegral<uint64_t>()};
        File.Header.Size = In.ConsumeIntegralInRange<int64_t>(1, JournalRegionSize);
        File.Header.Path = Text(In, MaxPathLength);
        In.ConsumeData(File.Header.Tag, JournalTagSize);
        File.Marks = MarksFrom(In, JournalRegionPages(File.Header.Size, 0));
        In.ConsumeData(File.RecordTag, JournalTagSize);
    }
    const std::vector<uint8_t> Bytes = EncodeGroupJournal(Files);
    Require(Bytes.size() % SectorSize == 0 && EntriesEnd(Bytes) <= Bytes.size(), "a group journal fills whole sectors");
    std::vector<TGroupFile> Read;
    std::string Why;
    bool Same = DecodeGroupJournal(Bytes.data(), Bytes.size(), Common.Iterations, Read, Why) == THeaderState::Whole &&
                Read.size() == Files.size();
    for (std::size_t Index = 0; Same && Index < Files.size(); ++Index)
        Same = SameHeader(Read[Index].Header, Files[Index].Header) && SameMarks(Read[Index].Marks, Files[Index].Marks) &&
               std::memcmp(Read[Index].RecordTag, Files[Index].RecordTag, JournalTagSize) == 0;
    Require(Same, "decoding an encoded group journal gives its files");
    return Bytes;
}

// A journal's name tells its kind, and a file journal's the inode it was
// made for, which no other inode's prefix takes for its own.
void CheckNames(uint64_t Inode, uint64_t Other, uint64_t Random, std::size_t Index)
{
    const std::string Name = JournalFileName(Inode, Random);
    Require(IsJournalFileName(Name) && !IsGroupJournalFileName(Name) && Name.starts_with(JournalNamePrefix(Inode)) &&
                (Other == Inode || !Name.starts_with(JournalNamePrefix(Other))),
            "a file journal's name carries its inode alone");
    const std::string Group = GroupJournalFileName(Random);
    Require(IsGroupJournalFileName(Group) && IsJournalFileName(Group) && !Group.starts_with(JournalNamePrefix(Inode)),
            "a group journal's name is a journal's and names no inode");
    const std::string Split = SplitJournalFileName(Group, Index, Inode);
    Require(IsJournalFileName(Split) && !IsGroupJournalFileName(Split) && Split.starts_with(JournalNamePrefix(Inode)) &&
                Split != SplitJournalFileName(Group, Index + 1, Inode) &&
                Split == SplitJournalFileName(Group, Index, Inode),
            "a split journal's name is its file's, the same for each split and another for each place");
}

// Where the fields that decide what is done begin: a change there, its
// checks made anew, is what a crafted journal holds.
constexpr std::size_t FileFields[] = {VersionAt,
                                      DirectionAt,
                                      DeviceAt,
                                      InodeAt,
                                      SizeAt,
                                      IterationsAt,
                                      PathLengthAt,
                                      IdAt,
                                      FinishedBootAt,
                                      FinishedAt,
                                      EndTagAt,
                                      HeaderBytes + RecordPagesAt,
                                      HeaderBytes + RecordSize + RecordIndexAt,
                                      HeaderBytes + RecordIndexAt};
constexpr std::size_t GroupFields[] = {GroupVersionAt,
                                       GroupDirectionAt,
                                       GroupIterationsAt,
                                       GroupMembersAt,
                                       GroupLengthAt,
                                       GroupEndAt,
                                       GroupEndAt + (FinishedAt - FinishedBootAt),
                                       GroupIdAt,
                                       GroupFilesAt + FileLengthAt,
                                       GroupFilesAt + FileSizeAt,
                                       GroupFilesAt + FilePathLengthAt};

// Some bytes changed, cleared or cut off, as a disk or another program
// might, or a field's byte set.
template <std::size_t Count>
void Damage(FuzzedDataProvider& In, std::vector<uint8_t>& Bytes, const std::size_t (&Fields)[Count])
{
    for (int Left = In.ConsumeIntegralInRange(0, 6); Left > 0 && !Bytes.empty(); --Left) {
        const std::size_t At = In.ConsumeIntegral<uint32_t>() % Bytes.size();
        switch (In.ConsumeIntegralInRange(0, 3)) {
        case 0:
            Bytes[At] ^= static_cast<uint8_t>(1 + In.ConsumeIntegral<uint8_t>() % 255);
            break;
        case 1: {
            const std::size_t Field = Fields[At % Count] + In.ConsumeIntegralInRange(0, 7);
            if (Field < Bytes.size())
                Bytes[Field] = In.ConsumeIntegral<uint8_t>();
            break;
        }
        case 2: {
            const std::size_t Sector = At / SectorSize * SectorSize;
            std::fill(Bytes.begin() + static_cast<long>(Sector),
                      Bytes.begin() + static_cast<long>(std::min(Bytes.size(), Sector + SectorSize)), 0);
            break;
        }
        default:
            Bytes.resize(At);
            break;
        }
    }
}

void CheckValues(FuzzedDataProvider& In, uint32_t Iterations)
{
    // A header of any size; a journal of one of a few regions, whole.
    CheckHeaderRoundTrip(HeaderFrom(In, MaxFileSize));
    TJournalHeader Header = HeaderFrom(In, 20 * JournalRegionSize);
    Header.Iterations = Iterations;
    CheckHeaderRoundTrip(Header);
    std::vector<std::vector<TPageMarks>> Records(
        In.ConsumeIntegralInRange<std::size_t>(0, JournalRegions(Header.Size)));
    for (std::size_t Index = 0; Index < Records.size(); ++Index)
        Records[Index] = MarksFrom(In, JournalRegionPages(Header.Size, static_cast<int64_t>(Index)));
    std::vector<uint8_t> File = FileJournal(Header, Records);
    std::vector<uint8_t> Group = GroupJournal(In, Header);
    CheckNames(In.ConsumeIntegral<uint64_t>(), In.ConsumeIntegral<uint64_t>(), In.ConsumeIntegral<uint64_t>(),
               In.ConsumeIntegral<uint32_t>());
    // Changed as a disk might, or as one would who crafts a journal
    // without the key: with every check made anew.
    const bool Reseal = In.ConsumeBool();
    Damage(In, File, FileFields);
    Damage(In, Group, GroupFields);
    if (Reseal) {
        fuzz::ResealFileJournal(File);
        fuzz::ResealGroupJournal(Group);
    }
    CheckFileJournal(File.data(), File.size(), Iterations);
    CheckGroupJournal(Group.data(), Group.size(), Iterations);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
    if (Size < 1)
        return 0;
    const uint32_t Iterations = 1 + (Data[0] >> 6);
    const uint8_t* const Rest = Data + 1;
    const std::size_t Length = Size - 1;
    switch ((Data[0] & 7) % 5) {
    case 0:
        CheckFileJournal(Rest, Length, Iterations);
        break;
    case 1:
        CheckGroupJournal(Rest, Length, Iterations);
        break;
    case 2: {
        if (Length < 16)
            return 0;
        const int64_t FileSize =
            1 + static_cast<int64_t>(LoadLittleEndian64(Rest) % static_cast<uint64_t>(MaxFileSize));
        const auto Index =
            static_cast<int64_t>(LoadLittleEndian64(Rest + 8) % static_cast<uint64_t>(JournalRegions(FileSize)));
        std::vector<uint8_t> Record(RecordSlotSize);
        std::copy(Rest + 16, Rest + 16 + std::min(Length - 16, RecordSlotSize), Record.begin());
        CheckRecord(FileSize, Index, Record.data());
        break;
    }
    case 3: {
        std::vector<TRecordState> States;
        for (std::size_t At = 0; At < Length; ++At)
            States.push_back(static_cast<TRecordState>(Rest[At] % 4));
        Require(RecordedRegions(States) == ReferenceRecorded(States),
                "the regions recorded are those a history of flushes leaves");
        break;
    }
    default: {
        FuzzedDataProvider In(Rest, Length);
        CheckValues(In, Iterations);
        break;
    }
    }
    return 0;
}
