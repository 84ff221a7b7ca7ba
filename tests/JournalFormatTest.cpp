// The journal's bytes: what the writer puts down the reader takes back, and
// the reader tells a record a stop tore from one changed afterwards, and the
// tail of a stopped run from damage; a group journal stopped before its
// flush from one damaged after it.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "crypto/Crc32c.h"
#include "crypto/Tools.h"
#include "format/Journal.h"
#include "operations/InPlace.h"

using namespace umorvek;
using namespace umorvek::journal_format;

TEST(JournalFormatTest, HeaderRoundTripAndItsStates)
{
    TJournalHeader Header;
    Header.Direction = TDirection::Decrypt;
    Header.File = {0x0102030405060708, 0x1112131415161718};
    Header.Size = 5 * JournalRegionSize + 7;
    Header.Path = "/home/u/a file";
    Header.Iterations = 9;
    std::memset(Header.Salt, 0x5A, sizeof Header.Salt);
    std::memset(Header.Check, 0xC3, sizeof Header.Check);
    Header.End = TJournalHeader::TEnd::PutBack;
    Header.FinishedBoot = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    const std::vector<uint8_t> Bytes = EncodeJournalHeader(Header);
    ASSERT_EQ(Bytes.size(), static_cast<std::size_t>(HeaderSize));

    TJournalHeader Read;
    std::string Why;
    ASSERT_EQ(DecodeJournalHeader(Bytes.data(), Bytes.size(), 9, Read, Why), THeaderState::Whole);
    EXPECT_EQ(Read.Direction, Header.Direction);
    EXPECT_EQ(Read.File, Header.File);
    EXPECT_EQ(Read.Size, Header.Size);
    EXPECT_EQ(Read.Path, Header.Path);
    EXPECT_EQ(std::memcmp(Read.Salt, Header.Salt, sizeof Header.Salt), 0);
    EXPECT_EQ(std::memcmp(Read.Check, Header.Check, sizeof Header.Check), 0);
    EXPECT_EQ(Read.End, Header.End);
    EXPECT_EQ(Read.FinishedBoot, Header.FinishedBoot);

    const std::vector<uint8_t> Blank(HeaderSize, 0);
    EXPECT_EQ(DecodeJournalHeader(Blank.data(), Blank.size(), 9, Read, Why), THeaderState::Blank);
    EXPECT_EQ(DecodeJournalHeader(Bytes.data(), 0, 9, Read, Why), THeaderState::Blank);
    EXPECT_EQ(DecodeJournalHeader(Bytes.data(), 100, 9, Read, Why), THeaderState::Damaged);
    EXPECT_EQ(Why, "cut short");
    EXPECT_EQ(DecodeJournalHeader(Bytes.data(), Bytes.size(), 10, Read, Why), THeaderState::Damaged);
    EXPECT_EQ(Why, "its key derivation is not this program's");
}

TEST(JournalFormatTest, RecordsWholeBlankTornOrDamaged)
{
    const int64_t Size = 2 * JournalRegionSize + 3 * JournalPageSize + 5;
    std::vector<TPageMarks> Marks(JournalRegionPages(Size, 2));
    ASSERT_EQ(Marks.size(), 4u);
    for (std::size_t Page = 0; Page < Marks.size(); ++Page)
        Marks[Page] = {0x1111111111111111 * (Page + 1), 0x0101010101010101 * (Page + 7)};
    const uint8_t Tag[JournalTagSize] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    std::vector<uint8_t> Record(RecordSlotSize);
    EncodeJournalRecord(Size, 2, Marks, Tag, Record.data());

    std::vector<TPageMarks> Read;
    uint8_t ReadTag[JournalTagSize];
    ASSERT_EQ(DecodeJournalRecord(Size, 2, Record.data(), &Read, &ReadTag), TRecordState::Whole);
    ASSERT_EQ(Read.size(), Marks.size());
    for (std::size_t Page = 0; Page < Marks.size(); ++Page) {
        EXPECT_EQ(Read[Page].Original, Marks[Page].Original);
        EXPECT_EQ(Read[Page].Transformed, Marks[Page].Transformed);
    }
    EXPECT_EQ(std::memcmp(ReadTag, Tag, JournalTagSize), 0);
    // In another slot it is no record of that slot's.
    EXPECT_EQ(DecodeJournalRecord(Size, 1, Record.data(), nullptr), TRecordState::Damaged);
    EXPECT_EQ(DecodeJournalRecord(Size, 2, std::vector<uint8_t>(RecordSlotSize).data(), nullptr), TRecordState::Blank);

    // Sector S of copy C zeroed, or a byte of it changed.
    const auto Zeroed = [&](std::vector<uint8_t> Bytes, int Copy, std::size_t Sector) {
        const auto At = static_cast<long>(Copy * RecordSize + Sector * SectorSize);
        std::fill(Bytes.begin() + At, Bytes.begin() + At + static_cast<long>(SectorSize), 0);
        return Bytes;
    };
    const auto Changed = [&](std::vector<uint8_t> Bytes, int Copy, std::size_t At) {
        Bytes[Copy * RecordSize + At] ^= 4;
        return Bytes;
    };
    std::vector<uint8_t> SecondBlank = Zeroed(Record, 0, 2);
    std::fill(SecondBlank.begin() + static_cast<long>(RecordSize), SecondBlank.end(), 0);
    std::vector<TPageMarks> OtherMarks = Marks;
    OtherMarks[1].Original ^= 1;
    std::vector<uint8_t> Differing(RecordSlotSize);
    EncodeJournalRecord(Size, 2, OtherMarks, Tag, Differing.data());
    std::copy(Record.begin(), Record.begin() + static_cast<long>(RecordSize), Differing.begin());
    const struct {
        const char* What;
        std::vector<uint8_t> Slot;
        TRecordState State;
    } Rows[] = {
        // A stop leaves sectors as they were, zero, in either copy or both.
        {"both copies torn", Zeroed(Zeroed(Record, 0, 3), 1, 3), TRecordState::Torn},
        {"both torn apart", Zeroed(Zeroed(Record, 0, 15), 1, 0), TRecordState::Torn},
        {"the second copy never written", SecondBlank, TRecordState::Torn},
        // Damage after the flush leaves the other copy whole.
        {"a sector of the first zeroed", Zeroed(Record, 0, 5), TRecordState::Whole},
        {"a byte of the second changed", Changed(Record, 1, RecordMarksAt + 9), TRecordState::Whole},
        // Torn, and wrong where written: damage.
        {"torn, a written byte wrong", Changed(Zeroed(Zeroed(Record, 0, 3), 1, 3), 0, RecordMarksAt + 9),
         TRecordState::Damaged},
        {"both copies changed", Changed(Changed(Record, 0, RecordPagesAt), 1, RecordPagesAt), TRecordState::Damaged},
        {"two whole copies that differ", Differing, TRecordState::Damaged},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.What);
        EXPECT_EQ(DecodeJournalRecord(Size, 2, Row.Slot.data(), nullptr), Row.State);
    }
    for (const std::size_t At : {RecordMagicAt, RecordPagesAt, RecordIndexAt, RecordMarksAt + 9, RecordSize - 100, RecordCrcAt}) {
        SCOPED_TRACE(At);
        EXPECT_EQ(DecodeJournalRecord(Size, 2, Changed(Changed(Record, 0, At), 1, At).data(), nullptr),
                  TRecordState::Damaged);
    }
}

// Every field that decides what is done to a file is sealed with the key:
// one changed, its CRC made anew, is refused once the password is given.
TEST(JournalFormatTest, KeyedTagsCoverEveryDecidingField)
{
    constexpr uint32_t Iterations = 2;
    const uint8_t Salt[JournalSaltSize] = {3, 1, 4, 1, 5, 9, 2, 6};
    const TJournalKey Key("secret", Salt, Iterations);
    TJournalHeader Made;
    Made.Direction = TDirection::Encrypt;
    Made.File = {7, 8};
    Made.Size = 3 * JournalPageSize;
    Made.Path = "/home/u/f";
    Made.Iterations = Iterations;
    std::memcpy(Made.Salt, Salt, JournalSaltSize);
    Key.Check(Made.Check);
    Made.Id[0] = 0x42;
    Key.SealHeader(Made);
    Made.End = TJournalHeader::TEnd::Transformed;
    Made.FinishedBoot = "boot-1";
    Key.SealEnd(Made);
    ASSERT_TRUE(Key.Vouches(Made));

    const std::function<void(TJournalHeader&)> Changes[] = {
        [](TJournalHeader& H) { H.Direction = TDirection::Decrypt; },
        [](TJournalHeader& H) { H.File.Inode ^= 1; },
        [](TJournalHeader& H) { H.File.Device ^= 1; },
        [](TJournalHeader& H) { H.Size += 1; },
        [](TJournalHeader& H) { H.Path += "x"; },
        [](TJournalHeader& H) { H.Id[3] ^= 1; },
        [](TJournalHeader& H) { H.End = TJournalHeader::TEnd::PutBack; },
        [](TJournalHeader& H) { H.FinishedBoot = "boot-2"; },
        [](TJournalHeader& H) { H.Tag[0] ^= 1; },
        [](TJournalHeader& H) { H.EndTag[15] ^= 1; },
    };
    for (std::size_t Index = 0; Index < std::size(Changes); ++Index) {
        SCOPED_TRACE(Index);
        TJournalHeader Crafted = Made;
        Changes[Index](Crafted);
        // Through the bytes, as a journal on the disk is read.
        const std::vector<uint8_t> Bytes = EncodeJournalHeader(Crafted);
        TJournalHeader Read;
        std::string Why;
        ASSERT_EQ(DecodeJournalHeader(Bytes.data(), Bytes.size(), Iterations, Read, Why), THeaderState::Whole);
        EXPECT_FALSE(Key.Vouches(Read));
    }
    // A run still writing has no end to vouch for.
    TJournalHeader Running = Made;
    Running.End = TJournalHeader::TEnd::Running;
    EXPECT_TRUE(Key.Vouches(Running));

    const std::vector<TPageMarks> Marks = {{1, 2}, {3, 4}, {5, 6}};
    uint8_t Tag[JournalTagSize];
    Key.RecordTag(Made, 0, Marks, Tag);
    EXPECT_TRUE(Key.VouchesRecord(Made, 0, Marks, Tag));
    EXPECT_FALSE(Key.VouchesRecord(Made, 1, Marks, Tag));
    const std::vector<TPageMarks> Swapped = {{2, 1}, {3, 4}, {5, 6}};
    EXPECT_FALSE(Key.VouchesRecord(Made, 0, Swapped, Tag));
    TJournalHeader Another = Made;
    Another.Path = "/home/u/g";
    Key.SealHeader(Another);
    EXPECT_FALSE(Key.VouchesRecord(Another, 0, Marks, Tag));
}

// Whole records from the first; after them only blank slots, or what the
// last flush (RecordsPerFlush slots from a multiple of it) left.
TEST(JournalFormatTest, RecordedRegionsOfAStoppedRunOrDamage)
{
    constexpr TRecordState W = TRecordState::Whole, B = TRecordState::Blank, T = TRecordState::Torn,
                           D = TRecordState::Damaged;
    // Runs of one state, so that the rows hold for any group size.
    const auto Of = [](TRecordState State, int64_t Count) { return std::vector<TRecordState>(static_cast<std::size_t>(Count), State); };
    const auto Join = [](std::initializer_list<std::vector<TRecordState>> Parts) {
        std::vector<TRecordState> All;
        for (const std::vector<TRecordState>& Part : Parts)
            All.insert(All.end(), Part.begin(), Part.end());
        return All;
    };
    constexpr int64_t G = RecordsPerFlush;
    static_assert(G >= 5);
    const struct {
        std::vector<TRecordState> States;
        int64_t Recorded;
    } Rows[] = {
        {Of(B, 6), 0},
        {Of(W, 6), 6},
        {Join({Of(W, G), {B, B}}), G},
        {Join({{W, T}, Of(W, G - 2), {B, B}}), 1},
        {Join({Of(W, G), {T, W, W, B, B}}), G},
        {Join({Of(W, G + 1), {T, B, W, B}}), G + 1},
        {Join({{W, T}, Of(B, G - 2), {W, B}}), -1},
        {Join({Of(W, G), Of(B, G), {T}}), -1},
        {{W, D, B, B}, -1},
        {{D, B, B, B}, -1},
        {{W, W, B, B, B, D}, -1},
    };
    for (const auto& Row : Rows) {
        std::string Shown;
        for (const TRecordState State : Row.States)
            Shown += "WBTD"[static_cast<int>(State)];
        SCOPED_TRACE(Shown);
        EXPECT_EQ(RecordedRegions(Row.States), Row.Recorded);
    }
}

// A key opens the journals its password, salt and iterations made, and no
// other: a check value off by any byte is another run's.
TEST(JournalFormatTest, KeyOpensOnlyTheJournalsOfItsPassword)
{
    constexpr uint32_t Iterations = 2;
    const uint8_t Salt[JournalSaltSize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t OtherSalt[JournalSaltSize];
    std::memcpy(OtherSalt, Salt, sizeof Salt);
    OtherSalt[15] ^= 1;
    const TJournalKey Key("secret", Salt, Iterations);
    TJournalHeader Made;
    Made.Iterations = Iterations;
    Key.Check(Made.Check);
    EXPECT_TRUE(Key.Opens(Made));

    EXPECT_TRUE(TJournalKey("secret", Salt, Iterations).Opens(Made));
    EXPECT_FALSE(TJournalKey("secreT", Salt, Iterations).Opens(Made));
    EXPECT_FALSE(TJournalKey("secret", OtherSalt, Iterations).Opens(Made));
    EXPECT_FALSE(TJournalKey("secret", Salt, Iterations + 1).Opens(Made));
    for (const std::size_t At : {std::size_t(0), std::size_t(7), std::size_t(JournalCheckSize - 1)}) {
        SCOPED_TRACE(At);
        TJournalHeader Changed = Made;
        Changed.Check[At] ^= 0x20;
        EXPECT_FALSE(Key.Opens(Changed));
    }
    TJournalHeader OtherCount = Made;
    OtherCount.Iterations = Iterations + 1;
    EXPECT_FALSE(Key.Opens(OtherCount));
}

namespace {

// Files of one run, the key's fields and the end in the first (the rest
// are the group's), with paths from 1 to MaxPathLength bytes and sizes from
// one byte to a whole region.
std::vector<TGroupFile> GroupOf(std::vector<std::pair<int64_t, std::string>> SizesAndPaths, TDirection Direction,
                                TJournalHeader::TEnd End, const std::string& Boot)
{
    std::vector<TGroupFile> Files;
    for (auto& [Size, Path] : SizesAndPaths) {
        TGroupFile& File = Files.emplace_back();
        const uint64_t Place = Files.size();
        File.Header.Direction = Direction;
        File.Header.File = {0x0102030405060708 * Place, 0x1112131415161718 + Place};
        File.Header.Size = Size;
        File.Header.Path = std::move(Path);
        File.Header.Iterations = 9;
        std::memset(File.Header.Salt, 0x5A, sizeof File.Header.Salt);
        std::memset(File.Header.Check, 0xC3, sizeof File.Header.Check);
        File.Header.End = End;
        File.Header.FinishedBoot = Boot;
        for (std::size_t Page = 0; Page < JournalRegionPages(Size, 0); ++Page)
            File.Marks.push_back({0x1111111111111111 * Place + Page, 0xF0F0F0F0F0F0F0F0 ^ (Place << 32) ^ Page});
    }
    return Files;
}

const std::string LongestPath = "/" + std::string(MaxPathLength - 1, 'p');

std::vector<TGroupFile> ThreeFiles()
{
    return GroupOf({{1, "/"}, {3 * JournalPageSize + 5, "/home/u/b file"}, {JournalRegionSize, LongestPath}},
                   TDirection::Decrypt, TJournalHeader::TEnd::Transformed, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
}

std::size_t EntryLength(const TGroupFile& File)
{
    return FilePathAt + File.Header.Path.size() + 16 * File.Marks.size() + 2 * JournalTagSize + 4;
}

// Where file Index's bytes start, and where the files end: the journal's
// length as its header declares it.
std::size_t EntryAt(const std::vector<TGroupFile>& Files, std::size_t Index)
{
    std::size_t At = GroupFilesAt;
    for (std::size_t Before = 0; Before < Index; ++Before)
        At += EntryLength(Files[Before]);
    return At;
}

// The files decoded match those written, but the damaged one Skipped,
// field by field.
void ExpectLeadingFiles(const std::vector<TGroupFile>& Read, const std::vector<TGroupFile>& Written,
                        std::size_t Skipped = SIZE_MAX)
{
    ASSERT_LE(Read.size() + (Skipped < Written.size() ? 1 : 0), Written.size());
    for (std::size_t Index = 0; Index < Read.size(); ++Index) {
        SCOPED_TRACE(::testing::Message() << "file " << Index);
        const std::size_t From = Index < Skipped ? 0 : 1;
        const TJournalHeader& Got = Read[Index].Header;
        const TJournalHeader& Want = Written[From + Index].Header;
        EXPECT_EQ(Got.File, Want.File);
        EXPECT_EQ(Got.Size, Want.Size);
        EXPECT_EQ(Got.Path, Want.Path);
        ASSERT_EQ(Read[Index].Marks.size(), Written[From + Index].Marks.size());
        for (std::size_t Page = 0; Page < Read[Index].Marks.size(); ++Page) {
            EXPECT_EQ(Read[Index].Marks[Page].Original, Written[From + Index].Marks[Page].Original);
            EXPECT_EQ(Read[Index].Marks[Page].Transformed, Written[From + Index].Marks[Page].Transformed);
        }
    }
}

} // namespace

TEST(JournalFormatTest, GroupRoundTrip)
{
    std::vector<std::pair<int64_t, std::string>> Many;
    for (std::size_t Index = 0; Index < MaxGroupMembers; ++Index)
        Many.push_back({static_cast<int64_t>(Index % 3 + 1), "/f" + std::to_string(Index)});
    const std::vector<TGroupFile> Groups[] = {
        ThreeFiles(),
        GroupOf({{JournalPageSize, "/one"}}, TDirection::Encrypt, TJournalHeader::TEnd::Running, ""),
        GroupOf({{JournalPageSize + 1, "/a"}, {2, "/b"}}, TDirection::Encrypt, TJournalHeader::TEnd::PutBack,
                std::string(BootIdSize, 'b')),
        GroupOf(Many, TDirection::Decrypt, TJournalHeader::TEnd::Running, ""),
    };
    for (const std::vector<TGroupFile>& Written : Groups) {
        SCOPED_TRACE(::testing::Message() << Written.size() << " files, the first " << Written.front().Header.Path);
        const std::vector<uint8_t> Bytes = EncodeGroupJournal(Written);
        const std::size_t Declared = EntryAt(Written, Written.size());
        EXPECT_EQ(Bytes.size() % SectorSize, 0u);
        EXPECT_GE(Bytes.size(), Declared);
        EXPECT_LT(Bytes.size() - Declared, SectorSize);
        EXPECT_EQ(LoadLittleEndian64(Bytes.data() + GroupLengthAt), Declared);

        std::vector<TGroupFile> Read;
        std::string Why;
        ASSERT_EQ(DecodeGroupJournal(Bytes.data(), Bytes.size(), 9, Read, Why), THeaderState::Whole) << Why;
        ASSERT_EQ(Read.size(), Written.size());
        ExpectLeadingFiles(Read, Written);
        const TJournalHeader& First = Written.front().Header;
        for (const TGroupFile& File : Read) {
            EXPECT_EQ(File.Header.Direction, First.Direction);
            EXPECT_EQ(File.Header.Iterations, First.Iterations);
            EXPECT_EQ(std::memcmp(File.Header.Salt, First.Salt, sizeof First.Salt), 0);
            EXPECT_EQ(std::memcmp(File.Header.Check, First.Check, sizeof First.Check), 0);
            EXPECT_EQ(File.Header.End, First.End);
            EXPECT_EQ(File.Header.FinishedBoot, First.FinishedBoot);
        }
        // The key derivation is checked as a file journal's is.
        EXPECT_EQ(DecodeGroupJournal(Bytes.data(), Bytes.size(), 10, Read, Why), THeaderState::Damaged);
        EXPECT_EQ(Why, "its key derivation is not this program's");
    }
}

// A group journal as a stop or damage may leave it, and what the reader
// makes of it: blank only where no file in it is whole (J6); else damaged,
// naming the leading files whose own bytes pass their check, under the
// group's header where it is whole.
TEST(JournalFormatTest, GroupNearJournals)
{
    const std::vector<TGroupFile> Written = ThreeFiles();
    const std::vector<uint8_t> Bytes = EncodeGroupJournal(Written);
    const std::size_t Declared = EntryAt(Written, 3);
    // The group's own length is no multiple of a sector, so filler follows it.
    ASSERT_NE(Declared % SectorSize, 0u);
    const std::size_t Second = EntryAt(Written, 1);
    const std::size_t Third = EntryAt(Written, 2);
    using TBytes = std::vector<uint8_t>;
    const auto CutTo = [](std::size_t Length) { return [=](TBytes& B) { B.resize(Length); }; };
    const auto Flip = [](std::size_t At) { return [=](TBytes& B) { B[At] ^= 0x08; }; };
    const auto Zero = [](std::size_t From, std::size_t Length) {
        return [=](TBytes& B) { std::fill(B.begin() + static_cast<long>(From), B.begin() + static_cast<long>(From + Length), 0); };
    };
    // A value of the header's with its check made again, so that only the
    // value is judged.
    const auto Header32 = [](std::size_t At, uint32_t Value) {
        return [=](TBytes& B) {
            StoreLittleEndian32(Value, B.data() + At);
            StoreLittleEndian32(Crc32c(0, B.data(), GroupCrcAt), B.data() + GroupCrcAt);
        };
    };
    const auto Length = [](uint64_t Value) {
        return [=](TBytes& B) {
            StoreLittleEndian64(Value, B.data() + GroupLengthAt);
            StoreLittleEndian32(Crc32c(0, B.data(), GroupCrcAt), B.data() + GroupCrcAt);
        };
    };
    // The same for a value of a file's.
    const auto File64 = [&](std::size_t Index, std::size_t At, uint64_t Value) {
        const std::size_t Entry = EntryAt(Written, Index);
        const std::size_t Crc = Entry + EntryLength(Written[Index]) - 4;
        return [=](TBytes& B) {
            StoreLittleEndian64(Value, B.data() + Entry + At);
            StoreLittleEndian32(Crc32c(0, B.data() + Entry, Crc - Entry), B.data() + Crc);
        };
    };
    const auto File32 = [&](std::size_t Index, std::size_t At, uint32_t Value) {
        const std::size_t Entry = EntryAt(Written, Index);
        const std::size_t Crc = Entry + EntryLength(Written[Index]) - 4;
        return [=](TBytes& B) {
            StoreLittleEndian32(Value, B.data() + Entry + At);
            StoreLittleEndian32(Crc32c(0, B.data() + Entry, Crc - Entry), B.data() + Crc);
        };
    };
    using TEnd = TJournalHeader::TEnd;
    constexpr THeaderState Whole = THeaderState::Whole, Blank = THeaderState::Blank, Damaged = THeaderState::Damaged;
    const char* const CutShort = "cut short";
    const char* const FilesFail = "its files fail their check";
    const char* const Impossible = "its header holds impossible values";
    const char* const HeaderFails = "its header fails its check";
    const struct {
        const char* Name;
        std::function<void(TBytes&)> Change;
        THeaderState State;
        std::string Why;
        std::size_t Files;
        // Of the files named: the group's own end, or none where the header
        // cannot be trusted.
        TEnd End;
        // A damaged file passed over: the files after it are still named.
        std::size_t Skipped = SIZE_MAX;
    } Rows[] = {
        {"nothing at all", CutTo(0), Blank, "", 0, TEnd::Running},
        {"all zero", Zero(0, Bytes.size()), Blank, "", 0, TEnd::Running},
        {"cut within the first sector", CutTo(100), Damaged, CutShort, 0, TEnd::Running},
        {"cut after the first sector", CutTo(GroupEndAt), Damaged, CutShort, 0, TEnd::Running},
        {"cut after the end's sector", CutTo(GroupFilesAt), Blank, "", 0, TEnd::Running},
        {"cut within the first file", CutTo(GroupFilesAt + FilePathAt + 2), Blank, "", 0, TEnd::Running},
        {"cut within the second file", CutTo(Second + 10), Damaged, CutShort, 1, TEnd::Transformed},
        {"cut after the second file", CutTo(Third), Damaged, CutShort, 2, TEnd::Transformed},
        {"cut a byte short of its length", CutTo(Declared - 1), Damaged, CutShort, 2, TEnd::Transformed},
        {"cut at its length", CutTo(Declared), Whole, "", 3, TEnd::Transformed},
        {"the filler after its length changed", Flip(Declared + 5), Whole, "", 3, TEnd::Transformed},
        {"the filler after the end changed", Flip(GroupEndAt + EndSize + 3), Whole, "", 3, TEnd::Transformed},
        {"the first file's sector zero", Zero(GroupFilesAt, SectorSize), Blank, "", 0, TEnd::Running},
        // Its files whole, it reached the disk: their pages may have been written since.
        {"the header's sector zero", Zero(0, SectorSize), Damaged, "its header reads as zeros", 3, TEnd::Running},
        {"a sector of the last file zero", Zero(3 * SectorSize, SectorSize), Damaged, FilesFail, 2, TEnd::Transformed},
        // Never written since its flush but at the end: zero, it is the
        // end of a run that wrote no last page.
        {"the end's sector zero", Zero(GroupEndAt, SectorSize), Whole, "", 3, TEnd::Running},
        {"a flipped byte in the magic", Flip(GroupMagicAt + 3), Damaged, "not a journal of this program", 3, TEnd::Running},
        {"another version", Header32(GroupVersionAt, GroupFormatVersion + 1), Damaged, "another version", 3, TEnd::Running},
        {"a flipped byte in the salt", Flip(GroupSaltAt + 15), Damaged, HeaderFails, 3, TEnd::Running},
        {"a flipped byte in the check value", Flip(GroupCheckAt), Damaged, HeaderFails, 3, TEnd::Running},
        {"a flipped byte in the members' count", Flip(GroupMembersAt), Damaged, HeaderFails, 3, TEnd::Running},
        {"a flipped byte in the header's check", Flip(GroupCrcAt + 2), Damaged, HeaderFails, 3, TEnd::Running},
        {"direction 2", Header32(GroupDirectionAt, 2), Damaged, Impossible, 3, TEnd::Transformed},
        {"no members", Header32(GroupMembersAt, 0), Damaged, Impossible, 0, TEnd::Running},
        {"more members than a group holds", Header32(GroupMembersAt, MaxGroupMembers + 1), Damaged, Impossible, 3,
         TEnd::Transformed},
        {"fewer members than files", Header32(GroupMembersAt, 2), Damaged, FilesFail, 2, TEnd::Transformed},
        {"more members than files", Header32(GroupMembersAt, 4), Damaged, FilesFail, 3, TEnd::Transformed},
        {"a length that holds no file", Length(GroupFilesAt), Damaged, Impossible, 0, TEnd::Running},
        {"a length a byte short of its files", Length(Declared - 1), Damaged, FilesFail, 2, TEnd::Transformed},
        {"a length past the end of the bytes", Length(Bytes.size() + 1), Damaged, CutShort, 3, TEnd::Transformed},
        {"an end of 3", Header32(GroupEndAt + (journal_format::FinishedAt - FinishedBootAt), 3), Damaged, Impossible, 3,
         TEnd::Running},
        {"another key derivation", Header32(GroupIterationsAt, 10), Damaged, "its key derivation is not this program's", 3,
         TEnd::Transformed},
        {"a flipped byte in the first file's device", Flip(GroupFilesAt + FileDeviceAt), Damaged, FilesFail, 2,
         TEnd::Transformed, 0},
        // Damaged in a written sector, with another zero: no stop leaves that.
        {"the first file damaged, the last file's sector zero",
         [&](TBytes& B) {
             Flip(GroupFilesAt + FileDeviceAt)(B);
             Zero(Third / SectorSize * SectorSize + SectorSize, SectorSize)(B);
         },
         Damaged, FilesFail, 1, TEnd::Transformed, 0},
        {"a flipped byte in the second file's path", Flip(Second + FilePathAt + 5), Damaged, FilesFail, 2,
         TEnd::Transformed, 1},
        {"a flipped byte in the last file's marks", Flip(Declared - 4 - 16 * 100 - 3), Damaged, FilesFail, 2,
         TEnd::Transformed},
        {"a flipped byte in the last file's check", Flip(Declared - 1), Damaged, FilesFail, 2, TEnd::Transformed},
        {"a file's length one more", File32(0, FileLengthAt, uint32_t(EntryLength(Written[0]) + 1)), Damaged, FilesFail,
         2, TEnd::Transformed, 0},
        {"a file of no bytes", File64(1, FileSizeAt, 0), Damaged, FilesFail, 1, TEnd::Transformed},
        {"a file of a negative size", File64(1, FileSizeAt, ~uint64_t{0}), Damaged, FilesFail, 1, TEnd::Transformed},
        {"a file with more pages than marks", File64(1, FileSizeAt, 5 * JournalPageSize), Damaged, FilesFail, 1,
         TEnd::Transformed},
        {"a file longer than a region", File64(2, FileSizeAt, JournalRegionSize + 1), Damaged, FilesFail, 2,
         TEnd::Transformed},
        {"a path of no bytes", File32(1, FilePathLengthAt, 0), Damaged, FilesFail, 1, TEnd::Transformed},
        {"a path longer than any", File32(2, FilePathLengthAt, uint32_t(MaxPathLength + 1)), Damaged, FilesFail, 2,
         TEnd::Transformed},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        TBytes Changed = Bytes;
        Row.Change(Changed);
        std::vector<TGroupFile> Read(1);
        std::string Why;
        EXPECT_EQ(DecodeGroupJournal(Changed.data(), Changed.size(), 9, Read, Why), Row.State);
        EXPECT_EQ(Why, Row.Why);
        ASSERT_EQ(Read.size(), Row.Files);
        ExpectLeadingFiles(Read, Written, Row.Skipped);
        for (const TGroupFile& File : Read)
            EXPECT_EQ(File.Header.End, Row.End);
    }
}
