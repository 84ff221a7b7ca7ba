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
constexpr char HeaderLabel[] = "umorvek journal header";
constexpr char EndLabel[] = "umorvek journal end";
constexpr char RecordLabel[] = "umorvek journal record";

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
    return Crc32c(Crc32c(0, Bytes, HeaderCrcAt), Bytes + IdAt, PathAt - IdAt + PathLength);
}

// Who a header names, as far as its bytes go: a damaged journal still
// stands for the file it names (J5), whatever its own name.
void ReadNaming(const uint8_t* Bytes, std::size_t Length, TJournalHeader& Header)
{
    if (Length < PathAt)
        return;
    Header.File = {Load64(Bytes + DeviceAt), Load64(Bytes + InodeAt)};
    const std::size_t PathLength = Load32(Bytes + PathLengthAt);
    if (PathLength <= MaxPathLength && PathAt + PathLength <= Length)
        Header.Path.assign(reinterpret_cast<const char*>(Bytes + PathAt), PathLength);
}

// How the run ended, from the EndSize bytes at End; a value past PutBack
// is left for the caller to refuse.
void DecodeJournalEnd(const uint8_t* End, TJournalHeader& Header)
{
    const uint32_t Finished = Load32(End + (FinishedAt - FinishedBootAt));
    Header.End = Finished <= 2 ? static_cast<TJournalHeader::TEnd>(Finished) : TJournalHeader::TEnd::Running;
    const auto* Boot = reinterpret_cast<const char*>(End);
    Header.FinishedBoot.assign(Boot, std::find(Boot, Boot + BootIdSize, '\0'));
    std::memcpy(Header.EndTag, End + (EndTagAt - FinishedBootAt), JournalTagSize);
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
    std::memcpy(Bytes.data() + IdAt, Header.Id, JournalIdSize);
    std::memcpy(Bytes.data() + TagAt, Header.Tag, JournalTagSize);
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
    // Damaged, it still stands for the file its bytes name.
    const auto Damaged = [&](const char* What) {
        Why = What;
        ReadNaming(Bytes, Length, Header);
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
    std::memcpy(Header.Id, Bytes + IdAt, JournalIdSize);
    std::memcpy(Header.Tag, Bytes + TagAt, JournalTagSize);
    DecodeJournalEnd(Bytes + FinishedBootAt, Header);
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
    std::memcpy(Out + (EndTagAt - FinishedBootAt), Header.EndTag, JournalTagSize);
}

namespace {

void EncodeRecordCopy(int64_t Size, int64_t Index, const std::vector<TPageMarks>& Marks,
                      const uint8_t (&Tag)[JournalTagSize], uint8_t* Out)
{
    std::memset(Out, RecordFiller, RecordSize);
    Store32(Out + RecordMagicAt, RecordMagic);
    Store32(Out + RecordPagesAt, static_cast<uint32_t>(JournalRegionPages(Size, Index)));
    Store64(Out + RecordIndexAt, static_cast<uint64_t>(Index));
    for (std::size_t Page = 0; Page < Marks.size(); ++Page) {
        Store64(Out + RecordMarksAt + 16 * Page, Marks[Page].Original);
        Store64(Out + RecordMarksAt + 16 * Page + 8, Marks[Page].Transformed);
    }
    std::memcpy(Out + RecordTagAt, Tag, JournalTagSize);
    Store32(Out + RecordCrcAt, Crc32c(0, Out, RecordCrcAt));
}

bool CopyWhole(const uint8_t* Copy)
{
    return Load32(Copy + RecordCrcAt) == Crc32c(0, Copy, RecordCrcAt) && Load32(Copy + RecordMagicAt) == RecordMagic;
}

bool HoldsBlankSector(const uint8_t* Copy)
{
    for (std::size_t Sector = 0; Sector < RecordSize; Sector += SectorSize)
        if (AllZero(Copy + Sector, SectorSize))
            return true;
    return false;
}

// J2: a stop leaves sectors of both copies as they were, zero; wherever
// both copies hold a written sector, it is the same.
bool OnlyBlankSectorsMissing(const uint8_t* Slot)
{
    if (!HoldsBlankSector(Slot) || !HoldsBlankSector(Slot + RecordSize))
        return false;
    for (std::size_t Sector = 0; Sector < RecordSize; Sector += SectorSize) {
        const uint8_t* const First = Slot + Sector;
        const uint8_t* const Second = Slot + RecordSize + Sector;
        if (!AllZero(First, SectorSize) && !AllZero(Second, SectorSize) && std::memcmp(First, Second, SectorSize) != 0)
            return false;
    }
    return true;
}

} // namespace

void EncodeJournalRecord(int64_t Size, int64_t Index, const std::vector<TPageMarks>& Marks,
                         const uint8_t (&Tag)[JournalTagSize], uint8_t* Out)
{
    EncodeRecordCopy(Size, Index, Marks, Tag, Out);
    std::memcpy(Out + RecordSize, Out, RecordSize);
}

TRecordState DecodeJournalRecord(int64_t Size, int64_t Index, const uint8_t* Slot, std::vector<TPageMarks>* Marks,
                                 uint8_t (*Tag)[JournalTagSize])
{
    if (AllZero(Slot, RecordSlotSize))
        return TRecordState::Blank;
    const bool FirstWhole = CopyWhole(Slot);
    const bool SecondWhole = CopyWhole(Slot + RecordSize);
    if (FirstWhole && SecondWhole && std::memcmp(Slot, Slot + RecordSize, RecordSize) != 0)
        return TRecordState::Damaged;
    if (!FirstWhole && !SecondWhole)
        return OnlyBlankSectorsMissing(Slot) ? TRecordState::Torn : TRecordState::Damaged;
    const uint8_t* const Copy = FirstWhole ? Slot : Slot + RecordSize;
    const std::size_t Pages = JournalRegionPages(Size, Index);
    if (Load32(Copy + RecordPagesAt) != Pages || Load64(Copy + RecordIndexAt) != static_cast<uint64_t>(Index))
        return TRecordState::Damaged;
    if (Marks != nullptr) {
        Marks->resize(Pages);
        for (std::size_t Page = 0; Page < Pages; ++Page)
            (*Marks)[Page] = {Load64(Copy + RecordMarksAt + 16 * Page), Load64(Copy + RecordMarksAt + 16 * Page + 8)};
    }
    if (Tag != nullptr)
        std::memcpy(*Tag, Copy + RecordTagAt, JournalTagSize);
    return TRecordState::Whole;
}

bool HoldsWholeRecord(const uint8_t* Bytes, std::size_t Length)
{
    for (std::size_t At = 0; At + RecordSize <= Length; At += RecordSize)
        if (CopyWhole(Bytes + At))
            return true;
    return false;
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
    return FilePathAt + File.Header.Path.size() + 16 * File.Marks.size() + 2 * JournalTagSize + 4;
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
    std::memcpy(Out + GroupIdAt, First.Id, JournalIdSize);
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
        std::memcpy(Mark, File.Header.Tag, JournalTagSize);
        std::memcpy(Mark + JournalTagSize, File.RecordTag, JournalTagSize);
        Store32(Mark + 2 * JournalTagSize, Crc32c(0, Entry, EntryLength - 4));
        At += EntryLength;
    }
    return Bytes;
}

namespace {

// Whether a sector of the Length bytes at Bytes that [Begin, End) touches
// reads as zeros (a last sector cut short, as far as it goes).
bool AnyBlankSector(const uint8_t* Bytes, std::size_t Length, std::size_t Begin, std::size_t End)
{
    for (std::size_t Sector = Begin / SectorSize * SectorSize; Sector < std::min(End, Length); Sector += SectorSize)
        if (AllZero(Bytes + Sector, std::min(SectorSize, Length - Sector)))
            return true;
    return false;
}

// What a walk over a group journal's files found.
struct TGroupWalk {
    // Where the walk ended: the first byte no file's length led to.
    std::size_t End = GroupFilesAt;
    // Files that fail their check.
    std::size_t Failed = 0;
    // A file wrong outside the sectors a stop leaves zero: damage (J6).
    bool Wrong = false;
};

// The files of a group journal from its first on, within Length bytes:
// each file's bytes are checked apart from the header, so that even a
// journal whose header is damaged still names the files it was kept for.
// One that fails its check is passed over by its length where its fields
// agree with it, so that a whole file after a damaged one is still found.
TGroupWalk DecodeGroupFiles(const uint8_t* Bytes, std::size_t Length, std::size_t Most, const TJournalHeader& Common,
                            std::vector<TGroupFile>& Files)
{
    TGroupWalk Walk;
    std::size_t& At = Walk.End;
    while (Files.size() + Walk.Failed < Most && Length >= At && Length - At >= FilePathAt + 4) {
        const uint8_t* const Entry = Bytes + At;
        const std::size_t EntryLength = Load32(Entry + FileLengthAt);
        const std::size_t PathLength = Load32(Entry + FilePathLengthAt);
        const int64_t Size = static_cast<int64_t>(Load64(Entry + FileSizeAt));
        // Its length as its path and size make it, which its length field
        // must agree with.
        const bool Plausible = PathLength != 0 && PathLength <= MaxPathLength && Size > 0 && Size <= JournalRegionSize;
        const std::size_t Made =
            Plausible ? FilePathAt + PathLength + 16 * JournalRegionPages(Size, 0) + 2 * JournalTagSize + 4 : 0;
        const bool Fits = Plausible && Made <= Length - At;
        if (!Fits || EntryLength != Made || Load32(Entry + Made - 4) != Crc32c(0, Entry, Made - 4)) {
            ++Walk.Failed;
            // Cut short by a stop, or with a sector a stop left zero, it
            // may be a stop's; wrong in written sectors, it is damage.
            const bool Cut = Plausible && !Fits;
            Walk.Wrong = Walk.Wrong || (!Cut && !AnyBlankSector(Bytes, Length, At, Fits ? At + Made : At + FilePathAt));
            if (!Fits)
                break;
            At += Made;
            continue;
        }
        TGroupFile& File = Files.emplace_back();
        File.Header = Common;
        File.Header.File = {Load64(Entry + FileDeviceAt), Load64(Entry + FileInodeAt)};
        File.Header.Size = Size;
        File.Header.Path.assign(reinterpret_cast<const char*>(Entry + FilePathAt), PathLength);
        const uint8_t* Mark = Entry + FilePathAt + PathLength;
        for (std::size_t Page = 0; Page < JournalRegionPages(Size, 0); ++Page, Mark += 16)
            File.Marks.push_back({Load64(Mark), Load64(Mark + 8)});
        std::memcpy(File.Header.Tag, Mark, JournalTagSize);
        std::memcpy(File.RecordTag, Mark + JournalTagSize, JournalTagSize);
        At += EntryLength;
    }
    return Walk;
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
        const TGroupWalk Walk = DecodeGroupFiles(Bytes, Length, MaxGroupMembers, {}, Files);
        return Files.empty() && !Walk.Wrong ? THeaderState::Blank : Damaged("its header reads as zeros");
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
    std::memcpy(Common.Id, Bytes + GroupIdAt, JournalIdSize);
    DecodeJournalEnd(Bytes + GroupEndAt, Common);
    const std::size_t Within = static_cast<std::size_t>(std::min<uint64_t>(Declared, Length));
    const TGroupWalk Walk = DecodeGroupFiles(Bytes, Within, std::min<std::size_t>(Members, MaxGroupMembers), Common, Files);
    if (Direction > 1 || Members == 0 || Members > MaxGroupMembers || Finished > 2 || Declared <= GroupFilesAt)
        return Damaged("its header holds impossible values");
    if (Load32(Bytes + GroupIterationsAt) != Iterations)
        return Damaged("its key derivation is not this program's");
    if (Walk.Failed == 0 && Files.size() == Members && Walk.End == Declared && Length >= Declared)
        return THeaderState::Whole;
    // J6: a journal its one flush never wholly reached is cut short or
    // holds a zero sector, and nothing else wrong; with no file whole in
    // it, no page was written.
    const bool Torn = Length < Declared || AnyBlankSector(Bytes, Within, 0, Within / SectorSize * SectorSize);
    if (Torn && Files.empty() && !Walk.Wrong)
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

namespace {

// A keyed tag's message, field after field.
class TTagMessage {
public:
    explicit TTagMessage(const char* Label) : Bytes(Label, Label + std::strlen(Label) + 1) {}
    TTagMessage& Add32(uint32_t Value)
    {
        const std::size_t At = Grow(4);
        Store32(Bytes.data() + At, Value);
        return *this;
    }
    TTagMessage& Add64(uint64_t Value)
    {
        const std::size_t At = Grow(8);
        Store64(Bytes.data() + At, Value);
        return *this;
    }
    TTagMessage& Add(const void* Data, std::size_t Length)
    {
        const std::size_t At = Grow(Length);
        std::memcpy(Bytes.data() + At, Data, Length);
        return *this;
    }
    const std::vector<uint8_t>& Message() const { return Bytes; }

private:
    std::size_t Grow(std::size_t Length)
    {
        Bytes.resize(Bytes.size() + Length);
        return Bytes.size() - Length;
    }
    std::vector<uint8_t> Bytes;
};

TTagMessage HeaderMessage(const TJournalHeader& Header)
{
    TTagMessage Message(HeaderLabel);
    Message.Add32(static_cast<uint32_t>(Header.Direction))
        .Add64(Header.File.Device)
        .Add64(Header.File.Inode)
        .Add64(static_cast<uint64_t>(Header.Size))
        .Add32(Header.Iterations)
        .Add(Header.Salt, JournalSaltSize)
        .Add(Header.Check, JournalCheckSize)
        .Add(Header.Id, JournalIdSize)
        .Add64(Header.Path.size())
        .Add(Header.Path.data(), Header.Path.size());
    return Message;
}

TTagMessage EndMessage(const TJournalHeader& Header)
{
    uint8_t Boot[BootIdSize] = {};
    std::memcpy(Boot, Header.FinishedBoot.data(), std::min(Header.FinishedBoot.size(), BootIdSize));
    TTagMessage Message(EndLabel);
    Message.Add(Header.Id, JournalIdSize).Add32(static_cast<uint32_t>(Header.End)).Add(Boot, BootIdSize);
    return Message;
}

TTagMessage RecordMessage(const TJournalHeader& Header, int64_t Index, const std::vector<TPageMarks>& Marks)
{
    TTagMessage Message(RecordLabel);
    Message.Add(Header.Tag, JournalTagSize).Add64(static_cast<uint64_t>(Index)).Add64(Marks.size());
    for (const TPageMarks& Pair : Marks)
        Message.Add64(Pair.Original).Add64(Pair.Transformed);
    return Message;
}

} // namespace

void TJournalKey::Tag(const std::vector<uint8_t>& Message, uint8_t (&Out)[JournalTagSize]) const
{
    THmacSha1Key Keyed;
    HmacSha1Start(Keyed, Key_->data(), Key_->size());
    TSha1Digest Mac;
    HmacSha1(Keyed, Message.data(), Message.size(), Mac);
    SecureZero(&Keyed, sizeof Keyed);
    std::memcpy(Out, Mac.data(), JournalTagSize);
}

void TJournalKey::SealHeader(TJournalHeader& Header) const { Tag(HeaderMessage(Header).Message(), Header.Tag); }

void TJournalKey::SealEnd(TJournalHeader& Header) const { Tag(EndMessage(Header).Message(), Header.EndTag); }

void TJournalKey::RecordTag(const TJournalHeader& Header, int64_t Index, const std::vector<TPageMarks>& Marks,
                            uint8_t (&Out)[JournalTagSize]) const
{
    Tag(RecordMessage(Header, Index, Marks).Message(), Out);
}

bool TJournalKey::Vouches(const TJournalHeader& Header) const
{
    if (!Opens(Header))
        return false;
    uint8_t Expected[JournalTagSize];
    Tag(HeaderMessage(Header).Message(), Expected);
    if (!SecureEqual(Expected, Header.Tag, JournalTagSize))
        return false;
    // A run still writing pages has no end to vouch for, and its end bytes
    // mean nothing: the marks decide every page.
    if (Header.End == TJournalHeader::TEnd::Running)
        return true;
    Tag(EndMessage(Header).Message(), Expected);
    return SecureEqual(Expected, Header.EndTag, JournalTagSize);
}

bool TJournalKey::VouchesRecord(const TJournalHeader& Header, int64_t Index, const std::vector<TPageMarks>& Marks,
                                const uint8_t (&Tag)[JournalTagSize]) const
{
    uint8_t Expected[JournalTagSize];
    RecordTag(Header, Index, Marks, Expected);
    return SecureEqual(Expected, Tag, JournalTagSize);
}

} // namespace umorvek
