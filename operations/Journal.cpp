#include "operations/Journal.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

#include "crypto/Hmac.h"
#include "crypto/Sha1.h"
#include "crypto/Tools.h"

namespace umorvek {

namespace {

using platform::TIoError;

// The file: a header page, then one record a region, in the region's order.
constexpr char HeaderMagic[8] = {'U', 'M', 'V', 'J', 'R', 'N', 'L', '1'};
constexpr uint32_t FormatVersion = 1;
constexpr int64_t HeaderSize = 4096;
constexpr std::size_t PathOffset = 80;
constexpr std::size_t MaxPathLength = HeaderSize - PathOffset - 8;
constexpr uint32_t RecordMagic = 0x314E4752; // "RGN1"
constexpr std::size_t RecordHeadSize = 24;
constexpr std::size_t RecordSize = RecordHeadSize + PagesPerRegion * 16 + 8;
constexpr char JournalSuffix[] = ".journal";
constexpr char CheckLabel[] = "umorvek journal check";

void Store32(uint8_t* Out, uint32_t Value)
{
    for (int I = 0; I < 4; ++I)
        Out[I] = static_cast<uint8_t>(Value >> (8 * I));
}

void Store64(uint8_t* Out, uint64_t Value)
{
    for (int I = 0; I < 8; ++I)
        Out[I] = static_cast<uint8_t>(Value >> (8 * I));
}

uint32_t Load32(const uint8_t* In)
{
    uint32_t Value = 0;
    for (int I = 3; I >= 0; --I)
        Value = (Value << 8) | In[I];
    return Value;
}

uint64_t Load64(const uint8_t* In)
{
    uint64_t Value = 0;
    for (int I = 7; I >= 0; --I)
        Value = (Value << 8) | In[I];
    return Value;
}

std::string Hex64(uint64_t Value)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string Text(16, '0');
    for (int I = 15; I >= 0; --I, Value >>= 4)
        Text[static_cast<std::size_t>(I)] = Digits[Value & 15];
    return Text;
}

std::string PathIn(const std::string& Folder, const std::string& Name) { return platform::PathInFolder(Folder, Name); }

// Whole or nothing: a journal cut short by a stop reads as missing its end.
bool ReadAt(platform::TFile& File, int64_t Position, uint8_t* Out, std::size_t Size)
{
    File.Seek(Position);
    return File.Read(Out, Size) == Size;
}

// The files in the journal folder: none when there is no such folder yet,
// and a failure when it cannot be read, which must never pass for none.
std::vector<platform::TFoundFile> JournalFiles(platform::TFileSystem& FileSystem, const std::string& Folder)
{
    std::unique_ptr<platform::TDirectory> Journals;
    try {
        Journals = FileSystem.OpenDirectory(Folder);
    } catch (const TIoError& Error) {
        if (Error.Code() == platform::ioFileNotFound)
            return {};
        throw;
    }
    std::vector<platform::TFoundFile> Files = Journals->FindAll(platform::TSearchKind::Files);
    // One that cannot be examined may be the very journal looked for.
    for (const platform::TFoundFile& File : Files)
        if (File.Error != 0)
            throw TIoError(File.Error);
    return Files;
}

} // namespace

TJournalKey::TJournalKey(const std::string& Password, uint32_t Iterations) : Iterations_(Iterations)
{
    std::random_device Entropy;
    for (std::size_t I = 0; I < JournalSaltSize; I += 4)
        Store32(Salt_ + I, Entropy());
    Derive(Password);
}

TJournalKey::TJournalKey(const std::string& Password, const uint8_t (&Salt)[JournalSaltSize], uint32_t Iterations)
    : Iterations_(Iterations)
{
    std::memcpy(Salt_, Salt, JournalSaltSize);
    Derive(Password);
}

TJournalKey::~TJournalKey() { SecureZero(Key_, sizeof Key_); }

void TJournalKey::Derive(const std::string& Password)
{
    Pbkdf2HmacSha1(Password.data(), Password.size(), Salt_, sizeof Salt_, Iterations_, Key_, sizeof Key_);
}

uint64_t TJournalKey::Mark(int64_t Offset, const uint8_t* Page, std::size_t Length) const
{
    uint8_t Position[8];
    Store64(Position, static_cast<uint64_t>(Offset));
    const std::size_t Sample = std::min<std::size_t>(16, Length);
    TSha1State State;
    Sha1Start(State);
    Sha1Feed(State, Key_, sizeof Key_);
    Sha1Feed(State, Position, sizeof Position);
    Sha1Feed(State, Page, static_cast<uint32_t>(Sample));
    Sha1Feed(State, Page + Length - Sample, static_cast<uint32_t>(Sample));
    TSha1Digest Digest;
    Sha1Finish(State, Digest);
    return Load64(Digest.data());
}

void TJournalKey::Check(uint8_t (&Out)[JournalCheckSize]) const
{
    TSha1State State;
    Sha1Start(State);
    Sha1Feed(State, Key_, sizeof Key_);
    Sha1Feed(State, CheckLabel, sizeof CheckLabel - 1);
    TSha1Digest Digest;
    Sha1Finish(State, Digest);
    std::memcpy(Out, Digest.data(), JournalCheckSize);
}

bool TJournalHeader::Accepts(const TJournalKey& Key) const
{
    uint8_t Expected[JournalCheckSize];
    Key.Check(Expected);
    return std::memcmp(Expected, Check, JournalCheckSize) == 0;
}

TJournal::TJournal(platform::TFileSystem& FileSystem, std::string Folder, std::string Name, platform::TFileId Id,
                   std::unique_ptr<platform::TFile> File, TJournalHeader Header)
    : FileSystem(FileSystem), Folder(std::move(Folder)), Name_(std::move(Name)), Id(Id), File(std::move(File)),
      Header_(std::move(Header))
{
}

std::unique_ptr<TJournal> TJournal::Create(platform::TFileSystem& FileSystem, const std::string& Folder,
                                           const TJournalHeader& Header)
{
    FileSystem.CreateFolders(Folder);
    std::random_device Entropy;
    const std::string Name = PathIn(Folder, Hex64(Header.File.Inode) + "-" +
                                                Hex64((uint64_t{Entropy()} << 32) | Entropy()) + JournalSuffix);
    auto File = FileSystem.CreateNew(Name);
    const platform::TFileId Id = File->Id();
    try {
        WriteHeader(*File, Header);
    } catch (const TIoError&) {
        // Not a journal of anything: nothing may list it or ask for its password.
        try {
            FileSystem.DeleteFile(Name, Id);
        } catch (const TIoError&) {
        }
        throw;
    }
    std::unique_ptr<TJournal> Journal(new TJournal(FileSystem, Folder, Name, Id, std::move(File), Header));
    Journal->NameDurable = false;
    return Journal;
}

void TJournal::WriteHeader(platform::TFile& File, const TJournalHeader& Header)
{
    uint8_t Bytes[HeaderSize] = {};
    std::memcpy(Bytes, HeaderMagic, sizeof HeaderMagic);
    Store32(Bytes + 8, FormatVersion);
    Store32(Bytes + 12, Header.Direction == TDirection::Encrypt ? 0 : 1);
    Store64(Bytes + 16, Header.File.Device);
    Store64(Bytes + 24, Header.File.Inode);
    Store64(Bytes + 32, static_cast<uint64_t>(Header.Size));
    Store32(Bytes + 40, Header.Iterations);
    const std::size_t PathLength = std::min(Header.Path.size(), MaxPathLength);
    Store32(Bytes + 44, static_cast<uint32_t>(PathLength));
    std::memcpy(Bytes + 48, Header.Salt, JournalSaltSize);
    std::memcpy(Bytes + 64, Header.Check, JournalCheckSize);
    std::memcpy(Bytes + PathOffset, Header.Path.data(), PathLength);
    // The magic again at the end: a header cut short by a stop is no header.
    std::memcpy(Bytes + HeaderSize - sizeof HeaderMagic, HeaderMagic, sizeof HeaderMagic);
    File.Write(Bytes, sizeof Bytes);
    // Room for every record, written now: flushing a record later then
    // changes no size and no block map, only the record's own bytes.
    constexpr int64_t RecordsAtOnce = 256;
    const std::vector<uint8_t> Room(RecordSize * RecordsAtOnce);
    for (int64_t Left = (Header.Size + JournalRegionSize - 1) / JournalRegionSize; Left > 0; Left -= RecordsAtOnce)
        File.Write(Room.data(), RecordSize * static_cast<std::size_t>(std::min(Left, RecordsAtOnce)));
}

std::unique_ptr<TJournal> TJournal::Open(platform::TFileSystem& FileSystem, const std::string& Folder,
                                         const platform::TFoundFile& Found, bool* CutShort)
{
    const std::string Name = PathIn(Folder, Found.Name);
    auto File = FileSystem.OpenOwn(Name, Found.Id);
    uint8_t Bytes[HeaderSize];
    File->Seek(0);
    const std::size_t Got = File->Read(Bytes, sizeof Bytes);
    if (CutShort != nullptr)
        *CutShort = Got < sizeof Bytes && std::memcmp(Bytes, HeaderMagic, std::min(Got, sizeof HeaderMagic)) == 0;
    if (Got != sizeof Bytes || std::memcmp(Bytes, HeaderMagic, sizeof HeaderMagic) != 0 ||
        std::memcmp(Bytes + HeaderSize - sizeof HeaderMagic, HeaderMagic, sizeof HeaderMagic) != 0 ||
        Load32(Bytes + 8) != FormatVersion || Load32(Bytes + 12) > 1 || Load32(Bytes + 44) > MaxPathLength)
        return nullptr;
    TJournalHeader Header;
    Header.Direction = Load32(Bytes + 12) == 0 ? TDirection::Encrypt : TDirection::Decrypt;
    Header.File = {Load64(Bytes + 16), Load64(Bytes + 24)};
    Header.Size = static_cast<int64_t>(Load64(Bytes + 32));
    Header.Iterations = Load32(Bytes + 40);
    Header.Path.assign(reinterpret_cast<const char*>(Bytes + PathOffset), Load32(Bytes + 44));
    std::memcpy(Header.Salt, Bytes + 48, JournalSaltSize);
    std::memcpy(Header.Check, Bytes + 64, JournalCheckSize);
    std::unique_ptr<TJournal> Journal(new TJournal(FileSystem, Folder, Name, Found.Id, std::move(File), Header));
    while (Journal->Regions_ * JournalRegionSize < Header.Size && Journal->RegionIsWhole(Journal->Regions_))
        ++Journal->Regions_;
    return Journal;
}

std::unique_ptr<TJournal> TJournal::Find(platform::TFileSystem& FileSystem, const std::string& Folder,
                                         const platform::TFileId& File, int64_t Size, const std::string& Path)
{
    const std::vector<platform::TFoundFile> Journals = JournalFiles(FileSystem, Folder);
    const std::string Prefix = Hex64(File.Inode) + "-";
    for (const platform::TFoundFile& Found : Journals) {
        if (!Found.Name.starts_with(Prefix) || !Found.Name.ends_with(JournalSuffix))
            continue;
        std::unique_ptr<TJournal> Journal;
        bool CutShort = false;
        // Held for a moment by a listing of the journals, or by a run on
        // this very file: never passed over, as that would start a fresh run
        // over a file half done.
        for (int Attempt = 1;; ++Attempt) {
            try {
                Journal = Open(FileSystem, Folder, Found, &CutShort);
                break;
            } catch (const TIoError& Error) {
                if (Error.Code() != platform::ioSharingViolation || Attempt == 100)
                    throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        // A header cut short: its run stopped before it changed a byte.
        if (CutShort)
            FileSystem.DeleteFile(PathIn(Folder, Found.Name), Found.Id);
        // A disk mounted anew may have another device number; then the path
        // tells it is the same file.
        if (Journal && Journal->Header_.Size == Size &&
            (Journal->Header_.File == File || Journal->Header_.Path == Path))
            return Journal;
    }
    return nullptr;
}

bool TJournal::RegionIsWhole(int64_t Index)
{
    uint8_t Head[RecordHeadSize];
    uint8_t Tail[8];
    const int64_t At = HeaderSize + Index * static_cast<int64_t>(RecordSize);
    const int64_t Pages = (std::min(JournalRegionSize, Header_.Size - Index * JournalRegionSize) + JournalPageSize - 1) /
                          JournalPageSize;
    return ReadAt(*File, At, Head, sizeof Head) && ReadAt(*File, At + RecordSize - 8, Tail, sizeof Tail) &&
           Load32(Head) == RecordMagic && Load64(Head + 8) == static_cast<uint64_t>(Index) &&
           Load64(Head + 16) == static_cast<uint64_t>(Pages) && Load64(Tail) == static_cast<uint64_t>(Index);
}

std::vector<TPageMarks> TJournal::ReadRegion(int64_t Index)
{
    std::vector<uint8_t> Bytes(RecordSize);
    if (Index >= Regions_ || !ReadAt(*File, HeaderSize + Index * static_cast<int64_t>(RecordSize), Bytes.data(), Bytes.size()))
        throw TIoError(platform::ioReadBeyondEnd);
    std::vector<TPageMarks> Marks(Load64(Bytes.data() + 16));
    for (std::size_t Page = 0; Page < Marks.size(); ++Page) {
        Marks[Page].Original = Load64(Bytes.data() + RecordHeadSize + 16 * Page);
        Marks[Page].Transformed = Load64(Bytes.data() + RecordHeadSize + 16 * Page + 8);
    }
    return Marks;
}

void TJournal::AppendRegions(const std::vector<std::vector<TPageMarks>>& Records)
{
    std::vector<uint8_t> Bytes(RecordSize * Records.size());
    for (std::size_t Index = 0; Index < Records.size(); ++Index) {
        const std::vector<TPageMarks>& Marks = Records[Index];
        const uint64_t Region = static_cast<uint64_t>(Regions_) + Index;
        uint8_t* const Record = Bytes.data() + RecordSize * Index;
        Store32(Record, RecordMagic);
        Store64(Record + 8, Region);
        Store64(Record + 16, Marks.size());
        for (std::size_t Page = 0; Page < Marks.size(); ++Page) {
            Store64(Record + RecordHeadSize + 16 * Page, Marks[Page].Original);
            Store64(Record + RecordHeadSize + 16 * Page + 8, Marks[Page].Transformed);
        }
        Store64(Record + RecordSize - 8, Region);
    }
    File->Seek(HeaderSize + Regions_ * static_cast<int64_t>(RecordSize));
    File->Write(Bytes.data(), Bytes.size());
    // The records, and with the first ones the journal's name, are on the
    // disk before any page they cover is written.
    File->Flush();
    if (!NameDurable) {
        FileSystem.FlushFolder(Folder);
        NameDurable = true;
    }
    Regions_ += static_cast<int64_t>(Records.size());
}

void TJournal::Remove()
{
    // Not flushed: should the power fail before the system has written the
    // file's last pages out, a journal that comes back still repairs it.
    FileSystem.DeleteFile(Name_, Id);
    File->Close();
}

std::vector<TInterruptedTransform> ListInterruptedTransforms(platform::TFileSystem& FileSystem, const std::string& Folder)
{
    std::vector<TInterruptedTransform> Found;
    for (const platform::TFoundFile& Entry : JournalFiles(FileSystem, Folder)) {
        if (!Entry.Name.ends_with(JournalSuffix))
            continue;
        try {
            // A journal another run holds belongs to work in progress.
            if (const auto Journal = TJournal::Open(FileSystem, Folder, Entry))
                Found.push_back({Journal->Name(), Journal->Header(),
                                 std::min(Journal->Header().Size, Journal->Regions() * JournalRegionSize)});
        } catch (const TIoError&) {
        }
    }
    return Found;
}

} // namespace umorvek
