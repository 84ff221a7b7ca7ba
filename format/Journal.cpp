#include "format/Journal.h"

#include "platform/Process.h"

#include <algorithm>
#include <cstring>

#include "crypto/Crc32c.h"
#include "crypto/Hmac.h"
#include "crypto/Sha1.h"
#include "crypto/Tools.h"

namespace umorvek {

using namespace journal_format;

namespace {

constexpr char JournalSuffix[] = ".journal";
// No inode's prefix: those are hexadecimal digits.
constexpr char GroupPrefix[] = "group-";
constexpr char CheckLabel[] = "umorvek journal check";

// Little-endian throughout, on the byte-order helpers of crypto/Tools.h.
void Store32(uint8_t* Out, uint32_t Value) { StoreLittleEndian32(Value, Out); }

void Store64(uint8_t* Out, uint64_t Value) { StoreLittleEndian64(Value, Out); }

uint32_t Load32(const uint8_t* In) { return LoadLittleEndian32(In); }

uint64_t Load64(const uint8_t* In) { return LoadLittleEndian64(In); }

std::string Hex64(uint64_t Value)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string Text(16, '0');
    for (int I = 15; I >= 0; --I, Value >>= 4)
        Text[static_cast<std::size_t>(I)] = Digits[Value & 15];
    return Text;
}

bool AllZero(const uint8_t* Bytes, std::size_t Length)
{
    return std::all_of(Bytes, Bytes + Length, [](uint8_t Byte) { return Byte == 0; });
}

uint32_t HeaderCrc(const uint8_t* Bytes, std::size_t PathLength)
{
    return Crc32c(Crc32c(0, Bytes, HeaderCrcAt), Bytes + PathAt, PathLength);
}

} // namespace

int64_t JournalRegions(int64_t Size) { return (Size + JournalRegionSize - 1) / JournalRegionSize; }

std::size_t JournalRegionPages(int64_t Size, int64_t Index)
{
    const int64_t Length = std::min(JournalRegionSize, Size - Index * JournalRegionSize);
    return static_cast<std::size_t>((Length + JournalPageSize - 1) / JournalPageSize);
}

std::vector<uint8_t> EncodeJournalHeader(const TJournalHeader& Header)
{
    std::vector<uint8_t> Bytes(HeaderSize);
    std::memcpy(Bytes.data() + HeaderMagicAt, Magic, sizeof Magic);
    Store32(Bytes.data() + VersionAt, FormatVersion);
    Store32(Bytes.data() + DirectionAt, static_cast<uint32_t>(Header.Direction));
    Store64(Bytes.data() + DeviceAt, Header.File.Device);
    Store64(Bytes.data() + InodeAt, Header.File.Inode);
    Store64(Bytes.data() + SizeAt, static_cast<uint64_t>(Header.Size));
    Store32(Bytes.data() + IterationsAt, Header.Iterations);
    const std::size_t PathLength = std::min(Header.Path.size(), MaxPathLength);
    Store32(Bytes.data() + PathLengthAt, static_cast<uint32_t>(PathLength));
    std::memcpy(Bytes.data() + SaltAt, Header.Salt, JournalSaltSize);
    std::memcpy(Bytes.data() + CheckAt, Header.Check, JournalCheckSize);
    std::memcpy(Bytes.data() + PathAt, Header.Path.data(), PathLength);
    Store32(Bytes.data() + HeaderCrcAt, HeaderCrc(Bytes.data(), PathLength));
    EncodeJournalEnd(Header, Bytes.data() + FinishedBootAt);
    std::memcpy(Bytes.data() + HeaderEndMagicAt, Magic, sizeof Magic);
    return Bytes;
}

THeaderState DecodeJournalHeader(const uint8_t* Bytes, std::size_t Length, uint32_t Iterations, TJournalHeader& Header,
                                 std::string& Why)
{
    if (AllZero(Bytes, Length))
        return THeaderState::Blank;
    const auto Damaged = [&](const char* What) {
        Why = What;
        return THeaderState::Damaged;
    };
    if (Length < static_cast<std::size_t>(HeaderSize))
        return Damaged("cut short");
    if (std::memcmp(Bytes + HeaderMagicAt, Magic, sizeof Magic) != 0 ||
        std::memcmp(Bytes + HeaderEndMagicAt, Magic, sizeof Magic) != 0)
        return Damaged("not a journal of this program");
    if (Load32(Bytes + VersionAt) != FormatVersion)
        return Damaged("another version");
    const uint32_t PathLength = Load32(Bytes + PathLengthAt);
    if (PathLength == 0 || PathLength > MaxPathLength || Load32(Bytes + HeaderCrcAt) != HeaderCrc(Bytes, PathLength))
        return Damaged("its header fails its check");
    const uint32_t Direction = Load32(Bytes + DirectionAt);
    const int64_t Size = static_cast<int64_t>(Load64(Bytes + SizeAt));
    const uint32_t Finished = Load32(Bytes + FinishedAt);
    if (Direction > 1 || Size <= 0 || Size > MaxFileSize || Finished > 2)
        return Damaged("its header holds impossible values");
    Header.Direction = static_cast<TDirection>(Direction);
    Header.File = {Load64(Bytes + DeviceAt), Load64(Bytes + InodeAt)};
    Header.Size = Size;
    Header.Iterations = Load32(Bytes + IterationsAt);
    Header.Path.assign(reinterpret_cast<const char*>(Bytes + PathAt), PathLength);
    std::memcpy(Header.Salt, Bytes + SaltAt, JournalSaltSize);
    std::memcpy(Header.Check, Bytes + CheckAt, JournalCheckSize);
    Header.End = static_cast<TJournalHeader::TEnd>(Finished);
    const auto* Boot = reinterpret_cast<const char*>(Bytes + FinishedBootAt);
    Header.FinishedBoot.assign(Boot, std::find(Boot, Boot + BootIdSize, '\0'));
    // Read, so that recover can name the file; but no run derives a key
    // with a count the program does not write.
    if (Header.Iterations != Iterations)
        return Damaged("its key derivation is not this program's");
    return THeaderState::Whole;
}

void EncodeJournalEnd(const TJournalHeader& Header, uint8_t* Out)
{
    std::memset(Out, 0, EndSize);
    std::memcpy(Out, Header.FinishedBoot.data(), std::min(Header.FinishedBoot.size(), BootIdSize));
    Store32(Out + (FinishedAt - FinishedBootAt), static_cast<uint32_t>(Header.End));
}

void EncodeJournalRecord(int64_t Size, int64_t Index, const std::vector<TPageMarks>& Marks, uint8_t* Out)
{
    std::memset(Out, RecordFiller, RecordSize);
    Store32(Out + RecordMagicAt, RecordMagic);
    Store32(Out + RecordPagesAt, static_cast<uint32_t>(JournalRegionPages(Size, Index)));
    Store64(Out + RecordIndexAt, static_cast<uint64_t>(Index));
    for (std::size_t Page = 0; Page < Marks.size(); ++Page) {
        Store64(Out + RecordMarksAt + 16 * Page, Marks[Page].Original);
        Store64(Out + RecordMarksAt + 16 * Page + 8, Marks[Page].Transformed);
    }
    Store32(Out + RecordCrcAt, Crc32c(0, Out, RecordCrcAt));
}

TRecordState DecodeJournalRecord(int64_t Size, int64_t Index, const uint8_t* Bytes, std::vector<TPageMarks>* Marks)
{
    if (AllZero(Bytes, RecordSize))
        return TRecordState::Blank;
    const std::size_t Pages = JournalRegionPages(Size, Index);
    if (Load32(Bytes + RecordCrcAt) == Crc32c(0, Bytes, RecordCrcAt) && Load32(Bytes + RecordMagicAt) == RecordMagic &&
        Load32(Bytes + RecordPagesAt) == Pages && Load64(Bytes + RecordIndexAt) == static_cast<uint64_t>(Index)) {
        if (Marks != nullptr) {
            Marks->resize(Pages);
            for (std::size_t Page = 0; Page < Pages; ++Page)
                (*Marks)[Page] = {Load64(Bytes + RecordMarksAt + 16 * Page), Load64(Bytes + RecordMarksAt + 16 * Page + 8)};
        }
        return TRecordState::Whole;
    }
    // Written over blank room, a record a stop tore still has a blank sector;
    // one that fails its check without one was changed after it was written.
    for (std::size_t Sector = 0; Sector < RecordSize; Sector += SectorSize)
        if (AllZero(Bytes + Sector, SectorSize))
            return TRecordState::Torn;
    return TRecordState::Damaged;
}

int64_t RecordedRegions(const std::vector<TRecordState>& States)
{
    const int64_t Count = static_cast<int64_t>(States.size());
    int64_t Recorded = 0;
    while (Recorded < Count && States[static_cast<std::size_t>(Recorded)] == TRecordState::Whole)
        ++Recorded;
    // The flush a stop may have cut runs from a multiple of RecordsPerFlush.
    const int64_t LastFlushEnd = (Recorded / RecordsPerFlush + 1) * RecordsPerFlush;
    for (int64_t Index = Recorded; Index < Count; ++Index) {
        const TRecordState State = States[static_cast<std::size_t>(Index)];
        if (State == TRecordState::Damaged || (State != TRecordState::Blank && Index >= LastFlushEnd))
            return -1;
    }
    return Recorded;
}

namespace {

std::size_t GroupFileLength(const TGroupFile& File)
{
    return FilePathAt + File.Header.Path.size() + 16 * File.Marks.size() + 4;
}

uint32_t GroupCrc(const uint8_t* Bytes) { return Crc32c(0, Bytes, GroupCrcAt); }

} // namespace

std::vector<uint8_t> EncodeGroupJournal(const std::vector<TGroupFile>& Files)
{
    std::size_t Length = GroupFilesAt;
    for (const TGroupFile& File : Files)
        Length += GroupFileLength(File);
    std::vector<uint8_t> Bytes((Length + SectorSize - 1) / SectorSize * SectorSize, RecordFiller);
    const TJournalHeader& First = Files.front().Header;
    uint8_t* const Out = Bytes.data();
    std::memcpy(Out + GroupMagicAt, GroupMagic, sizeof GroupMagic);
    Store32(Out + GroupVersionAt, GroupFormatVersion);
    Store32(Out + GroupDirectionAt, static_cast<uint32_t>(First.Direction));
    Store32(Out + GroupIterationsAt, First.Iterations);
    Store32(Out + GroupMembersAt, static_cast<uint32_t>(Files.size()));
    Store64(Out + GroupLengthAt, Length);
    std::memcpy(Out + GroupSaltAt, First.Salt, JournalSaltSize);
    std::memcpy(Out + GroupCheckAt, First.Check, JournalCheckSize);
    Store32(Out + GroupCrcAt, GroupCrc(Out));
    EncodeJournalEnd(First, Out + GroupEndAt);
    std::size_t At = GroupFilesAt;
    for (const TGroupFile& File : Files) {
        uint8_t* const Entry = Out + At;
        const std::size_t EntryLength = GroupFileLength(File);
        Store32(Entry + FileLengthAt, static_cast<uint32_t>(EntryLength));
        Store64(Entry + FileDeviceAt, File.Header.File.Device);
        Store64(Entry + FileInodeAt, File.Header.File.Inode);
        Store64(Entry + FileSizeAt, static_cast<uint64_t>(File.Header.Size));
        Store32(Entry + FilePathLengthAt, static_cast<uint32_t>(File.Header.Path.size()));
        std::memcpy(Entry + FilePathAt, File.Header.Path.data(), File.Header.Path.size());
        uint8_t* Mark = Entry + FilePathAt + File.Header.Path.size();
        for (const TPageMarks& Marks : File.Marks) {
            Store64(Mark, Marks.Original);
            Store64(Mark + 8, Marks.Transformed);
            Mark += 16;
        }
        Store32(Mark, Crc32c(0, Entry, EntryLength - 4));
        At += EntryLength;
    }
    return Bytes;
}

namespace {

// The files of a group journal from its first on, up to the first that fails
// its own check, within Length bytes: each file's bytes are checked apart
// from the header, so that even a journal whose header is damaged still
// names the files it was kept for.
std::size_t DecodeGroupFiles(const uint8_t* Bytes, std::size_t Length, std::size_t Most, const TJournalHeader& Common,
                             std::vector<TGroupFile>& Files)
{
    std::size_t At = GroupFilesAt;
    while (Files.size() < Most && Length >= At && Length - At >= FilePathAt + 4) {
        const uint8_t* const Entry = Bytes + At;
        const std::size_t EntryLength = Load32(Entry + FileLengthAt);
        const std::size_t PathLength = Load32(Entry + FilePathLengthAt);
        const int64_t Size = static_cast<int64_t>(Load64(Entry + FileSizeAt));
        if (EntryLength > Length - At || PathLength == 0 || PathLength > MaxPathLength || Size <= 0 ||
            Size > JournalRegionSize || EntryLength != FilePathAt + PathLength + 16 * JournalRegionPages(Size, 0) + 4 ||
            Load32(Entry + EntryLength - 4) != Crc32c(0, Entry, EntryLength - 4))
            break;
        TGroupFile& File = Files.emplace_back();
        File.Header = Common;
        File.Header.File = {Load64(Entry + FileDeviceAt), Load64(Entry + FileInodeAt)};
        File.Header.Size = Size;
        File.Header.Path.assign(reinterpret_cast<const char*>(Entry + FilePathAt), PathLength);
        const uint8_t* Mark = Entry + FilePathAt + PathLength;
        for (std::size_t Page = 0; Page < JournalRegionPages(Size, 0); ++Page, Mark += 16)
            File.Marks.push_back({Load64(Mark), Load64(Mark + 8)});
        At += EntryLength;
    }
    return At;
}

} // namespace

THeaderState DecodeGroupJournal(const uint8_t* Bytes, std::size_t Length, uint32_t Iterations,
                                std::vector<TGroupFile>& Files, std::string& Why)
{
    Files.clear();
    const auto Damaged = [&](const char* What) {
        Why = What;
        return THeaderState::Damaged;
    };
    // A header of zeros is a journal that never reached the disk only when
    // no file of it did either: a whole file's entry is the journal's after
    // its flush, which may have guarded written pages since.
    if (AllZero(Bytes, std::min(Length, SectorSize))) {
        DecodeGroupFiles(Bytes, Length, MaxGroupMembers, {}, Files);
        return Files.empty() ? THeaderState::Blank : Damaged("its header reads as zeros");
    }
    const bool HeaderWhole = Length >= GroupFilesAt && std::memcmp(Bytes + GroupMagicAt, GroupMagic, sizeof GroupMagic) == 0 &&
                             Load32(Bytes + GroupVersionAt) == GroupFormatVersion &&
                             Load32(Bytes + GroupCrcAt) == GroupCrc(Bytes);
    if (!HeaderWhole) {
        DecodeGroupFiles(Bytes, Length, MaxGroupMembers, {}, Files);
        if (Length < GroupFilesAt)
            return Damaged("cut short");
        if (std::memcmp(Bytes + GroupMagicAt, GroupMagic, sizeof GroupMagic) != 0)
            return Damaged("not a journal of this program");
        if (Load32(Bytes + GroupVersionAt) != GroupFormatVersion)
            return Damaged("another version");
        return Damaged("its header fails its check");
    }
    const uint32_t Direction = Load32(Bytes + GroupDirectionAt);
    const uint32_t Members = Load32(Bytes + GroupMembersAt);
    const uint64_t Declared = Load64(Bytes + GroupLengthAt);
    const uint32_t Finished = Load32(Bytes + GroupEndAt + (FinishedAt - FinishedBootAt));
    TJournalHeader Common;
    Common.Direction = static_cast<TDirection>(Direction & 1);
    Common.Iterations = Iterations;
    std::memcpy(Common.Salt, Bytes + GroupSaltAt, JournalSaltSize);
    std::memcpy(Common.Check, Bytes + GroupCheckAt, JournalCheckSize);
    Common.End = Finished <= 2 ? static_cast<TJournalHeader::TEnd>(Finished) : TJournalHeader::TEnd::Running;
    const auto* Boot = reinterpret_cast<const char*>(Bytes + GroupEndAt);
    Common.FinishedBoot.assign(Boot, std::find(Boot, Boot + BootIdSize, '\0'));
    const std::size_t Within = static_cast<std::size_t>(std::min<uint64_t>(Declared, Length));
    const std::size_t At = DecodeGroupFiles(Bytes, Within, std::min<std::size_t>(Members, MaxGroupMembers), Common, Files);
    if (Direction > 1 || Members == 0 || Members > MaxGroupMembers || Finished > 2 || Declared <= GroupFilesAt)
        return Damaged("its header holds impossible values");
    if (Load32(Bytes + GroupIterationsAt) != Iterations)
        return Damaged("its key derivation is not this program's");
    if (Files.size() == Members && At == Declared && Length >= Declared)
        return THeaderState::Whole;
    // J6: a journal its one flush never wholly reached is cut short or
    // holds a zero sector; with no file whole in it, no page was written.
    bool Torn = Length < Declared;
    for (std::size_t Sector = 0; !Torn && Sector + SectorSize <= Within; Sector += SectorSize)
        Torn = AllZero(Bytes + Sector, SectorSize);
    if (Torn && Files.empty())
        return THeaderState::Blank;
    return Damaged(Length < Declared ? "cut short" : "its files fail their check");
}

std::string JournalNamePrefix(uint64_t Inode) { return Hex64(Inode) + "-"; }

std::string JournalFileName(uint64_t Inode, uint64_t Random) { return JournalNamePrefix(Inode) + Hex64(Random) + JournalSuffix; }

bool IsJournalFileName(const std::string& Name) { return Name.ends_with(JournalSuffix); }

std::string GroupJournalFileName(uint64_t Random) { return GroupPrefix + Hex64(Random) + JournalSuffix; }

bool IsGroupJournalFileName(const std::string& Name) { return Name.starts_with(GroupPrefix) && IsJournalFileName(Name); }

std::string SplitJournalFileName(const std::string& GroupName, std::size_t Index, uint64_t Inode)
{
    // FNV-1a over the name, then the place: any two files of any two groups
    // differ, short of a collision of 64 bits.
    uint64_t Hash = 0xcbf29ce484222325u;
    for (const char C : GroupName)
        Hash = (Hash ^ static_cast<uint8_t>(C)) * 0x100000001b3u;
    Hash = (Hash ^ Index) * 0x100000001b3u;
    return JournalFileName(Inode, Hash);
}

TJournalKey::TJournalKey(std::string_view Password, uint32_t Iterations) : Iterations_(Iterations)
{
    platform::FillRandom(Salt_, sizeof Salt_);
    Derive(Password);
}

TJournalKey::TJournalKey(std::string_view Password, const uint8_t (&Salt)[JournalSaltSize], uint32_t Iterations)
    : Iterations_(Iterations)
{
    std::memcpy(Salt_, Salt, JournalSaltSize);
    Derive(Password);
}

void TJournalKey::Derive(std::string_view Password)
{
    Pbkdf2HmacSha1(Password.data(), Password.size(), Salt_, sizeof Salt_, Iterations_, Key_->data(), Key_->size());
}

uint64_t TJournalKey::Mark(int64_t Offset, const uint8_t* Page, std::size_t Length) const
{
    uint8_t Sealed[16 + 16];
    Store64(Sealed, static_cast<uint64_t>(Offset));
    Store64(Sealed + 8, Length);
    uint32_t Lanes[4];
    Crc32cLanes(Page, Length, Lanes);
    for (int I = 0; I < 4; ++I)
        Store32(Sealed + 16 + 4 * I, Lanes[I]);
    TSha1State State;
    Sha1Start(State);
    Sha1Feed(State, Key_->data(), Key_->size());
    Sha1Feed(State, Sealed, sizeof Sealed);
    TSha1Digest Digest;
    Sha1Finish(State, Digest);
    SecureZero(Sealed, sizeof Sealed);
    SecureZero(Lanes, sizeof Lanes);
    return Load64(Digest.data());
}

void TJournalKey::Check(uint8_t (&Out)[JournalCheckSize]) const
{
    TSha1State State;
    Sha1Start(State);
    Sha1Feed(State, Key_->data(), Key_->size());
    Sha1Feed(State, CheckLabel, sizeof CheckLabel - 1);
    TSha1Digest Digest;
    Sha1Finish(State, Digest);
    std::memcpy(Out, Digest.data(), JournalCheckSize);
}

bool TJournalKey::Opens(const TJournalHeader& Header) const
{
    uint8_t Expected[JournalCheckSize];
    Check(Expected);
    return Iterations_ == Header.Iterations && SecureEqual(Expected, Header.Check, JournalCheckSize);
}

} // namespace umorvek
