// The journal's bytes: what the writer puts down the reader takes back, and
// the reader tells a record a stop tore from one changed afterwards, and the
// tail of a stopped run from damage.

#include <gtest/gtest.h>

#include <cstring>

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
    std::vector<uint8_t> Record(RecordSize);
    EncodeJournalRecord(Size, 2, Marks, Record.data());

    std::vector<TPageMarks> Read;
    ASSERT_EQ(DecodeJournalRecord(Size, 2, Record.data(), &Read), TRecordState::Whole);
    ASSERT_EQ(Read.size(), Marks.size());
    for (std::size_t Page = 0; Page < Marks.size(); ++Page) {
        EXPECT_EQ(Read[Page].Original, Marks[Page].Original);
        EXPECT_EQ(Read[Page].Transformed, Marks[Page].Transformed);
    }
    // In another slot it is no record of that slot's.
    EXPECT_EQ(DecodeJournalRecord(Size, 1, Record.data(), nullptr), TRecordState::Damaged);
    EXPECT_EQ(DecodeJournalRecord(Size, 2, std::vector<uint8_t>(RecordSize).data(), nullptr), TRecordState::Blank);

    std::vector<uint8_t> Torn = Record;
    std::fill(Torn.begin() + 3 * SectorSize, Torn.begin() + 4 * SectorSize, 0);
    EXPECT_EQ(DecodeJournalRecord(Size, 2, Torn.data(), nullptr), TRecordState::Torn);
    for (const std::size_t At : {RecordMagicAt, RecordPagesAt, RecordIndexAt, RecordMarksAt + 9, RecordSize - 100, RecordCrcAt}) {
        SCOPED_TRACE(At);
        std::vector<uint8_t> Changed = Record;
        Changed[At] ^= 4;
        EXPECT_EQ(DecodeJournalRecord(Size, 2, Changed.data(), nullptr), TRecordState::Damaged);
    }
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
