// Encrypt, decrypt and the list of interrupted runs over journals planted
// beside a real file of a few KiB: the journal a stopped run would have
// left for it (a file journal or a group journal, made by the encoder with
// the password's key over the file's two states, its pages in any mix of
// them), changed or not, under its own name or another, and other journals
// made of the input's bytes. Nothing may crash, and the file may change only
// as an operation may:
//   - the list of interrupted runs changes no file, and names a journal
//     left whole for the file;
//   - a run that logs a failure leaves the file byte for byte as it was;
//   - a run that succeeds leaves the exact result: with the journal as the
//     encoder made it, under its own name, the run it records finished
//     (the same command) or undone (the opposite one), whatever boot it
//     says it finished in (only its own run settles a journal), or a fresh
//     transform where no journal is the file's (none, or one no listing
//     takes); with the
//     journal changed, that same result, or a fresh transform only where
//     the change made it one that guards nothing (J5, J6) or another
//     file's; never anything else, nor a success where a page is torn;
//   - with no other journal, a journal as the encoder made it (or none) is
//     taken up without a refusal;
//   - the unlisted file beside it never changes.
// The results are checked against nettle's encryption (a decryption by
// its encryption: the transform is a bijection).
//
// Input, from its first byte on (bytes past the end read as zero):
//   0  bit 0: the run decrypts; bits 1-2, the journal for the file: 0 none,
//      1 and 3 a file journal, 2 a group journal; bit 3: its run decrypted;
//      bits 4-5, how that run ended: 0 and 1 not yet, 2 all transformed,
//      3 all put back; bits 6-7, in which boot: 0 and 3 this one, 1 another,
//      2 none
//   1  its name mod 3: its own, another journal's, one no listing takes;
//      the byte also seeds the name's random part and the key's salt
//   2  bits 0-3: the pages its run wrote; bit 7: a page written in part,
//      bits 4-5 which
//   3  bit 0: a file journal's record written (always, once a page was);
//      bits 1-2: other files in a group journal (the unlisted one, a
//      missing one); bit 3: the file is the group's last
//   4  the password's length, 1 to 32, then the password
//   2 bytes: the file's length, 1 to three pages and 16 bytes
//   1 byte: how many changes (mod 8), each a kind byte and arguments:
//      kind mod 8: 0 set a byte, 1 flip bits (2-byte offset, value),
//      2 clear a range (2-byte offset, 2-byte length), 3 cut (2-byte
//      length), 4 append (count of 16 bytes, value), 5-7 a value of the
//      journal rewritten through the encoder (field, argument)
//   1 byte: how many other journals (mod 3), each: its name (mod 3: the
//      file's inode, a group's, another inode's), a 2-byte length, bytes
//   the rest: the file's bytes, repeated

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "format/EncryptedFile.h"
#include "format/Journal.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/JournalBytes.h"
#include "journal/Journal.h"
#include "operations/Recovery.h"
#include "operations/RunOperation.h"
#include "tests/ReferenceEncrypt.h"

namespace {

namespace fs = std::filesystem;
using namespace umorvek;
using namespace umorvek::journal_format;
using umorvek::fuzz::Require;
using umorvek::test::ReferenceEncrypt;

constexpr uint32_t Iterations = 1;
constexpr std::size_t HeaderBytes = static_cast<std::size_t>(HeaderSize);
constexpr std::size_t PageBytes = static_cast<std::size_t>(JournalPageSize);

// The input read from the front; past its end, zeros.
class TInput {
public:
    TInput(const uint8_t* Data, std::size_t Size) : Data(Data), Size(Size) {}
    uint8_t Byte() { return At < Size ? Data[At++] : 0; }
    std::size_t Number16()
    {
        const std::size_t Low = Byte();
        return Low | std::size_t{Byte()} << 8;
    }
    std::string Take(std::size_t Count)
    {
        Count = std::min(Count, Size - At);
        std::string Taken(reinterpret_cast<const char*>(Data + At), Count);
        At += Count;
        return Taken;
    }

private:
    const uint8_t* const Data;
    const std::size_t Size;
    std::size_t At = 0;
};

std::string ReadAll(const fs::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& Path, const std::string& Bytes)
{
    std::ofstream(Path, std::ios::binary | std::ios::trunc)
        .write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

bool AllZero(const std::string& Bytes, std::size_t Begin, std::size_t End)
{
    return std::all_of(Bytes.begin() + static_cast<long>(Begin), Bytes.begin() + static_cast<long>(End),
                       [](char Byte) { return Byte == 0; });
}

std::string AsText(const std::vector<uint8_t>& Bytes) { return {Bytes.begin(), Bytes.end()}; }

struct TWorkspace {
    fs::path Home = fs::current_path();
    fs::path Folder = fuzz::NewTempFolder("umorvek-fuzz-planted");
    fs::path Journals = Folder / "journals";
    fs::path File = Folder / "file";
    // Never listed: no run may change it.
    fs::path Unlisted = Folder / "other";
    std::string UnlistedBytes = std::string(300, 'o');
    std::string Boot = platform::SystemFileSystem().BootId();
    TWorkspace() { fs::create_directory(Journals); }
    ~TWorkspace()
    {
        std::error_code Ignored;
        fs::remove_all(Folder, Ignored);
    }
};

enum class TKind { None, File, Group };
enum class TName { Own, Another, Unlisted };

// The journal a stopped run left for the file, as the encoder made it, and
// as the input then changed it.
struct TPlanted {
    TKind Kind = TKind::None;
    TName Name = TName::Own;
    uint8_t Random = 0;
    TDirection Direction = TDirection::Encrypt;
    std::vector<TGroupFile> Files; // a file journal: the first alone
    std::size_t Ours = 0;          // the file's place among them
    bool Recorded = true;          // a file journal's one record
    std::vector<uint8_t> Genuine;  // the encoder's bytes
    std::vector<uint8_t> Crafted;  // after values rewritten through the encoder
    std::string Final;             // as planted
};

std::vector<uint8_t> Encode(const TPlanted& Journal, const std::vector<TGroupFile>& Files)
{
    if (Journal.Kind == TKind::Group)
        return EncodeGroupJournal(Files);
    std::vector<uint8_t> Bytes = EncodeJournalHeader(Files.front().Header);
    Bytes.resize(HeaderBytes + static_cast<std::size_t>(JournalRegions(Files.front().Header.Size)) * RecordSlotSize);
    if (Journal.Recorded)
        EncodeJournalRecord(Files.front().Header.Size, 0, Files.front().Marks, Files.front().RecordTag,
                            Bytes.data() + HeaderBytes);
    return Bytes;
}

std::vector<TPageMarks> MarksOf(const TJournalKey& Key, const std::string& Original, const std::string& Transformed)
{
    std::vector<TPageMarks> Marks;
    for (std::size_t At = 0; At < Original.size(); At += PageBytes) {
        const std::size_t Length = std::min(PageBytes, Original.size() - At);
        const auto Page = [&](const std::string& Bytes) { return reinterpret_cast<const uint8_t*>(Bytes.data() + At); };
        Marks.push_back({Key.Mark(static_cast<int64_t>(At), Page(Original), Length),
                         Key.Mark(static_cast<int64_t>(At), Page(Transformed), Length)});
    }
    return Marks;
}

// A value of the journal rewritten, its checks made anew by the encoder: a
// journal crafted by someone without the key.
void Rewrite(std::vector<TGroupFile>& Files, std::size_t Ours, uint8_t Field, uint8_t Value, const std::string& Boot)
{
    TJournalHeader& Own = Files[Ours].Header;
    const auto Common = [&](const auto& Change) {
        for (TGroupFile& File : Files)
            Change(File.Header);
    };
    switch (Field % 11) {
    case 0:
        Common([](TJournalHeader& H) {
            H.Direction = H.Direction == TDirection::Encrypt ? TDirection::Decrypt : TDirection::Encrypt;
        });
        break;
    case 1:
        Own.Size = std::max<int64_t>(1, Own.Size + Value % 9 - 4);
        break;
    case 2:
        Own.File.Inode ^= 1u + Value;
        break;
    case 3:
        Own.File.Device ^= 1u + Value;
        break;
    case 4:
        Own.Path += static_cast<char>('a' + Value % 26);
        break;
    case 5:
        Common([&](TJournalHeader& H) { H.Iterations += 1u + Value % 3; });
        break;
    case 6:
        Common([&](TJournalHeader& H) { H.Salt[Value % JournalSaltSize] ^= 1; });
        break;
    case 7:
        Common([&](TJournalHeader& H) { H.Check[Value % JournalCheckSize] ^= 1; });
        break;
    case 8:
        Common([&](TJournalHeader& H) { H.End = static_cast<TJournalHeader::TEnd>(Value % 3); });
        break;
    case 9:
        Common([&](TJournalHeader& H) {
            H.FinishedBoot = Value % 3 == 0 ? Boot : Value % 3 == 1 ? "another boot" : "";
        });
        break;
    default: {
        std::vector<TPageMarks>& Marks = Files[Ours].Marks;
        TPageMarks& Pair = Marks[Value % Marks.size()];
        (Value & 0x80 ? Pair.Transformed : Pair.Original) ^= 1;
        break;
    }
    }
}

// One change of the planted bytes, as a disk or another program might make.
void Change(TInput& In, uint8_t Kind, std::string& Bytes)
{
    const auto Offset = [&] { return Bytes.empty() ? 0 : In.Number16() % Bytes.size(); };
    switch (Kind) {
    case 0:
    case 1: {
        const std::size_t At = Offset();
        const auto Value = static_cast<char>(In.Byte());
        if (!Bytes.empty())
            Bytes[At] = Kind == 0 ? Value : static_cast<char>(Bytes[At] ^ Value);
        break;
    }
    case 2: {
        const std::size_t At = Offset();
        const std::size_t Length = std::min(In.Number16() % (HeaderBytes + 1), Bytes.size() - At);
        std::fill(Bytes.begin() + static_cast<long>(At), Bytes.begin() + static_cast<long>(At + Length), 0);
        break;
    }
    case 3:
        Bytes.resize(Offset());
        break;
    default: {
        const std::size_t Count = 16 * std::size_t{In.Byte()};
        Bytes.append(Count, static_cast<char>(In.Byte()));
        break;
    }
    }
}

// Who a journal's bytes name, where they pass their check.
struct TNamed {
    uint64_t Device;
    uint64_t Inode;
    std::string Path;
};

std::optional<TNamed> HeaderNames(const std::string& Journal)
{
    const auto* Bytes = reinterpret_cast<const uint8_t*>(Journal.data());
    if (Journal.size() < HeaderBytes || std::memcmp(Bytes, Magic, sizeof Magic) != 0 ||
        std::memcmp(Bytes + HeaderEndMagicAt, Magic, sizeof Magic) != 0 ||
        LoadLittleEndian32(Bytes + VersionAt) != FormatVersion)
        return std::nullopt;
    const std::size_t PathLength = LoadLittleEndian32(Bytes + PathLengthAt);
    if (PathLength == 0 || PathLength > MaxPathLength ||
        LoadLittleEndian32(Bytes + HeaderCrcAt) !=
            fuzz::ReferenceCrc32c(fuzz::ReferenceCrc32c(0, Bytes, HeaderCrcAt), Bytes + IdAt, PathAt - IdAt + PathLength))
        return std::nullopt;
    return TNamed{LoadLittleEndian64(Bytes + DeviceAt), LoadLittleEndian64(Bytes + InodeAt),
                  Journal.substr(PathAt, PathLength)};
}

// A group's file whose bytes begin at At.
std::optional<TNamed> EntryNames(const std::string& Journal, std::size_t At)
{
    const auto* Bytes = reinterpret_cast<const uint8_t*>(Journal.data());
    if (Journal.size() < At + FilePathAt + 4)
        return std::nullopt;
    const std::size_t Length = LoadLittleEndian32(Bytes + At + FileLengthAt);
    const std::size_t PathLength = LoadLittleEndian32(Bytes + At + FilePathLengthAt);
    if (Length < FilePathAt + 4 || Journal.size() - At < Length || PathLength > Length - FilePathAt - 4 ||
        LoadLittleEndian32(Bytes + At + Length - 4) != fuzz::ReferenceCrc32c(0, Bytes + At, Length - 4))
        return std::nullopt;
    return TNamed{LoadLittleEndian64(Bytes + At + FileDeviceAt), LoadLittleEndian64(Bytes + At + FileInodeAt),
                  Journal.substr(At + FilePathAt, PathLength)};
}

// Whether the changed journal is another file's, as the file is tied to a
// journal: by the inode its name carries, or by its inode with its device
// or its path. A file journal named for the file stands for it, damaged or
// not, unless it names another disk's file of that inode; one under another
// name whose bytes naming the file were damaged may be anyone's. A group's
// file is judged by its own bytes.
bool NamesAnother(const TPlanted& Journal, const platform::TFileId& File, const std::string& Path)
{
    const auto Other = [&](const TNamed& Named) {
        return Named.Inode != File.Inode ? Journal.Kind == TKind::Group || Journal.Name != TName::Own
                                         : Named.Device != File.Device && Named.Path != Path;
    };
    if (Journal.Kind == TKind::Group) {
        std::size_t At = GroupFilesAt;
        for (std::size_t Index = 0; Index < Journal.Ours; ++Index)
            At += LoadLittleEndian32(Journal.Crafted.data() + At + FileLengthAt);
        const std::optional<TNamed> Named = EntryNames(Journal.Final, At);
        return Named && Other(*Named);
    }
    if (const std::optional<TNamed> Named = HeaderNames(Journal.Final))
        return Other(*Named);
    const std::string Crafted = AsText(Journal.Crafted);
    const auto Changed = [&](std::size_t Begin, std::size_t End) {
        return Journal.Final.size() < End ||
               Journal.Final.compare(Begin, End - Begin, Crafted, Begin, End - Begin) != 0;
    };
    if (Journal.Name == TName::Own)
        return false;
    // Its header damaged elsewhere, it names whom its bytes name.
    const std::optional<TNamed> Written = HeaderNames(Crafted);
    const bool Naming = Changed(DeviceAt, SizeAt) ||
                        (Written && Changed(PathLengthAt, PathAt + Written->Path.size())) || !Written;
    return Naming || Other(*Written);
}

// J5 and J6 in their own words: a journal that guards nothing, as its run
// was stopped before its first flush. A file journal with a blank header, or
// with its room cut short, and no whole record; a group journal cut short or
// with a blank sector, and no file's bytes whole.
bool GuardsNothing(const TPlanted& Journal)
{
    const std::string& Final = Journal.Final;
    const std::string Crafted = AsText(Journal.Crafted);
    const auto Intact = [&](std::size_t Begin, std::size_t End) {
        return Final.size() >= End && Final.compare(Begin, End - Begin, Crafted, Begin, End - Begin) == 0;
    };
    if (Journal.Kind == TKind::File) {
        const bool Blank = AllZero(Final, 0, std::min(Final.size(), HeaderBytes)) || Final.size() < Crafted.size();
        return Blank && !(Journal.Recorded && Intact(HeaderBytes, HeaderBytes + RecordSize));
    }
    const std::size_t Declared = LoadLittleEndian64(Journal.Crafted.data() + GroupLengthAt);
    bool Torn = Final.size() < Declared;
    for (std::size_t Sector = 0; !Torn && Sector < Declared; Sector += SectorSize)
        Torn = AllZero(Final, Sector, std::min(Declared, Sector + SectorSize));
    for (std::size_t At = GroupFilesAt; Torn && At < Declared; At += LoadLittleEndian32(Journal.Crafted.data() + At))
        Torn = !Intact(At, At + LoadLittleEndian32(Journal.Crafted.data() + At));
    return Torn;
}

// Whether the planted bytes differ from the encoder's only where the format
// leaves bytes unused.
bool AsTheEncoderMadeIt(const TPlanted& Journal)
{
    const std::vector<uint8_t>& Genuine = Journal.Genuine;
    if (Journal.Final.size() < Genuine.size())
        return false;
    const std::vector<fuzz::TByteRange> Unused =
        Journal.Kind == TKind::File
            ? fuzz::UnusedInHeader(Genuine.data())
            : fuzz::UnusedInGroup(Genuine.data(), LoadLittleEndian64(Genuine.data() + GroupLengthAt));
    return fuzz::SameBut(Genuine.data(), reinterpret_cast<const uint8_t*>(Journal.Final.data()), Genuine.size(),
                         Unused);
}

std::string JournalName(const TPlanted& Journal, const platform::TFileId& File)
{
    const uint64_t Random = 0x5eed0000u + Journal.Random;
    if (Journal.Kind == TKind::Group)
        return GroupJournalFileName(Random) + (Journal.Name == TName::Unlisted ? ".old" : "");
    switch (Journal.Name) {
    case TName::Own:
        return JournalFileName(File.Inode, Random);
    case TName::Another:
        return JournalFileName(~File.Inode, Random);
    case TName::Unlisted:
        break;
    }
    return JournalFileName(File.Inode, Random) + ".old";
}

// The states the file can end in, by name, for the verdict.
struct TEnding {
    const char* What;
    std::string Bytes;
};

std::string Describe(const std::string& Bytes, const std::vector<TEnding>& Endings)
{
    for (const TEnding& Ending : Endings)
        if (Ending.Bytes == Bytes)
            return Ending.What;
    return "none of the states an operation may leave";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
    static const TWorkspace Work;
    TInput In(Data, Size);
    const uint8_t Run = In.Byte();
    const uint8_t Naming = In.Byte();
    const uint8_t Written = In.Byte();
    const uint8_t Shape = In.Byte();
    const TDirection Asked = Run & 1 ? TDirection::Decrypt : TDirection::Encrypt;
    TPlanted Journal;
    Journal.Kind = (Run >> 1 & 3) == 0 ? TKind::None : (Run >> 1 & 3) == 2 ? TKind::Group : TKind::File;
    Journal.Name = static_cast<TName>(Naming % 3);
    Journal.Random = Naming;
    Journal.Direction = Run & 8 ? TDirection::Decrypt : TDirection::Encrypt;
    const auto End = static_cast<TJournalHeader::TEnd>(std::max(1, Run >> 4 & 3) - 1);
    const int BootChoice = Run >> 6 & 3;
    const std::string Boot = BootChoice == 1 ? "another boot" : BootChoice == 2 ? "" : Work.Boot;
    const std::size_t PasswordLength = 1 + In.Byte() % 32;
    std::string Password = In.Take(PasswordLength);
    Password.resize(PasswordLength, 'p');
    const std::size_t Length = 1 + In.Number16() % (3 * PageBytes + 16);

    // Every choice is read before the file's bytes, the input's rest; the
    // changes are made once the journal is there: first every rewrite, then
    // the byte changes, in input order.
    const int ChangeCount = In.Byte() % 8;
    std::vector<uint8_t> Kinds;
    std::vector<std::string> Arguments;
    for (int Count = 0; Count < ChangeCount; ++Count) {
        const uint8_t Kind = In.Byte() % 8;
        Kinds.push_back(Kind);
        // Rewrites take two bytes, set and flip three, clear four, cut two, append two.
        static constexpr std::size_t ArgumentBytes[8] = {3, 3, 4, 2, 2, 2, 2, 2};
        Arguments.push_back(In.Take(ArgumentBytes[Kind]));
    }
    struct TOtherJournal {
        uint8_t Name;
        std::string Bytes;
    };
    std::vector<TOtherJournal> Others;
    for (int Count = In.Byte() % 3; Count > 0; --Count) {
        const uint8_t Name = In.Byte();
        Others.push_back({Name, In.Take(In.Number16())});
    }
    const std::string Seed = In.Take(Size);
    std::string Plain(Length, '\0');
    for (std::size_t At = 0; At < Length; ++At)
        Plain[At] = Seed.empty() ? static_cast<char>(At * 131 + 7) : Seed[At % Seed.size()];
    const std::string Cipher = ReferenceEncrypt(Password, Plain);

    // What the last input left goes: its journals, its bytes.
    std::error_code Ignored;
    for (const auto& Entry : fs::directory_iterator(Work.Journals, Ignored))
        fs::remove_all(Entry.path(), Ignored);
    WriteAll(Work.File, Plain);
    WriteAll(Work.Unlisted, Work.UnlistedBytes);
    platform::TFileSystem& FileSystem = platform::SystemFileSystem();
    const platform::TFileId Id = *FileSystem.IdOf(Work.File.string());

    // The file as the stopped run left it: each page in one of its two
    // states, or one written in part.
    const bool Finished = End != TJournalHeader::TEnd::Running;
    const std::string& Original = Journal.Direction == TDirection::Encrypt ? Plain : Cipher;
    const std::string& Transformed = Journal.Direction == TDirection::Encrypt ? Cipher : Plain;
    const std::size_t Pages = (Length + PageBytes - 1) / PageBytes;
    std::string Before = Journal.Kind == TKind::None ? Plain : Original;
    bool AnyWritten = false;
    for (std::size_t Page = 0; Page < Pages && Journal.Kind != TKind::None; ++Page) {
        const bool Done = Finished ? End == TJournalHeader::TEnd::Transformed : (Written >> Page & 1) != 0;
        const std::size_t At = Page * PageBytes;
        const std::size_t Count = std::min(PageBytes, Length - At);
        if (Done)
            Before.replace(At, Count, Transformed, At, Count);
        AnyWritten = AnyWritten || Done;
    }
    bool Torn = false;
    if (Journal.Kind != TKind::None && !Finished && (Written & 0x80) != 0) {
        const std::size_t At = (Written >> 4 & 3) % Pages * PageBytes;
        const std::size_t Count = std::min(PageBytes, Length - At);
        Before.replace(At, Count / 2, Transformed, At, Count / 2);
        Torn = Before.compare(At, Count, Original, At, Count) != 0 &&
               Before.compare(At, Count, Transformed, At, Count) != 0;
        AnyWritten = true;
    }
    WriteAll(Work.File, Before);

    // The journal, as the encoder makes it for that run.
    std::optional<TJournalKey> Key;
    if (Journal.Kind != TKind::None) {
        uint8_t Salt[JournalSaltSize];
        for (std::size_t At = 0; At < JournalSaltSize; ++At)
            Salt[At] = static_cast<uint8_t>(At * 29 + Naming);
        Key.emplace(Password, Salt, Iterations);
        const auto HeaderFor = [&](const platform::TFileId& File, const std::string& Bytes, const fs::path& Path) {
            TJournalHeader Header;
            Header.Direction = Journal.Direction;
            Header.File = File;
            Header.Size = static_cast<int64_t>(Bytes.size());
            Header.Path = Path.string();
            Header.Iterations = Iterations;
            std::memcpy(Header.Salt, Key->Salt(), JournalSaltSize);
            Key->Check(Header.Check);
            Header.End = End;
            Header.FinishedBoot = Finished ? Boot : "";
            return Header;
        };
        const TGroupFile Own{HeaderFor(Id, Plain, Work.File), MarksOf(*Key, Original, Transformed)};
        Journal.Files = {Own};
        Journal.Recorded = (Shape & 1) != 0 || AnyWritten || Finished;
        if (Journal.Kind == TKind::Group) {
            const std::string Gone(100, 'g');
            const TGroupFile Members[] = {
                {HeaderFor(*FileSystem.IdOf(Work.Unlisted.string()), Work.UnlistedBytes, Work.Unlisted),
                 MarksOf(*Key, Work.UnlistedBytes, ReferenceEncrypt(Password, Work.UnlistedBytes))},
                {HeaderFor({Id.Device, Id.Inode ^ 0x5a5a5a5au}, Gone, Work.Folder / "gone"),
                 MarksOf(*Key, Gone, Gone)}};
            for (std::size_t Count = 0; Count < (Shape >> 1 & 3) % 3; ++Count)
                Journal.Files.push_back(Members[Count]);
            if ((Shape & 8) != 0) {
                std::rotate(Journal.Files.begin(), Journal.Files.begin() + 1, Journal.Files.end());
                Journal.Ours = Journal.Files.size() - 1;
            }
        }
        // Sealed with the key, as the run that left it sealed it: one id
        // for the journal (a group's for each of its files).
        for (TGroupFile& File : Journal.Files) {
            std::fill(std::begin(File.Header.Id), std::end(File.Header.Id), static_cast<uint8_t>(Naming ^ 0x3c));
            Key->SealHeader(File.Header);
            Key->RecordTag(File.Header, 0, File.Marks, File.RecordTag);
            if (Finished)
                Key->SealEnd(File.Header);
        }
        Journal.Genuine = Encode(Journal, Journal.Files);
        Require(Journal.Kind == TKind::Group ? EntryNames(AsText(Journal.Genuine), GroupFilesAt).has_value()
                                             : HeaderNames(AsText(Journal.Genuine)).has_value(),
                "the reference check agrees with the encoder's");
    }
    const TJournalHeader Genuine = Journal.Kind != TKind::None ? Journal.Files[Journal.Ours].Header : TJournalHeader{};

    // Changed: first every value rewritten through the encoder, then the bytes.
    if (Journal.Kind != TKind::None) {
        for (std::size_t Index = 0; Index < Kinds.size(); ++Index)
            if (Kinds[Index] >= 5)
                Rewrite(Journal.Files, Journal.Ours, static_cast<uint8_t>(Arguments[Index][0]),
                        static_cast<uint8_t>(Arguments[Index].size() > 1 ? Arguments[Index][1] : 0), Work.Boot);
        Journal.Crafted = Encode(Journal, Journal.Files);
        Journal.Final = AsText(Journal.Crafted);
        for (std::size_t Index = 0; Index < Kinds.size(); ++Index)
            if (Kinds[Index] < 5) {
                const std::string& Argument = Arguments[Index];
                TInput Taken(reinterpret_cast<const uint8_t*>(Argument.data()), Argument.size());
                Change(Taken, Kinds[Index], Journal.Final);
            }
        WriteAll(Work.Journals / JournalName(Journal, Id), Journal.Final);
    }
    for (std::size_t Index = 0; Index < Others.size(); ++Index) {
        const uint64_t Random = 0x07e40000u + Index;
        const int Name = Others[Index].Name % 3;
        const std::string FileName = Name == 0   ? JournalFileName(Id.Inode, Random)
                                     : Name == 1 ? GroupJournalFileName(Random)
                                                 : JournalFileName(~Id.Inode, Random);
        WriteAll(Work.Journals / FileName, Others[Index].Bytes);
    }

    // What the planted journal is to the file.
    const bool Listed = Journal.Kind != TKind::None && Journal.Name != TName::Unlisted;
    const bool Genuinely =
        Listed && (Journal.Name == TName::Own || Journal.Kind == TKind::Group) && AsTheEncoderMadeIt(Journal);
    const bool Alone = Others.empty();

    // The list of interrupted runs changes no file, and names the file's.
    std::vector<TInterruptedTransform> Found;
    try {
        Found = ListInterruptedTransforms(FileSystem, Work.Journals.string(), Iterations);
        InterruptedTransformLines(FileSystem, Found);
    } catch (const platform::TIoError& Error) {
        Require(false, std::string("the journal folder can be listed: ") + Error.what());
    }
    Require(ReadAll(Work.File) == Before && ReadAll(Work.Unlisted) == Work.UnlistedBytes,
            "the listing changes no file");
    if (Genuinely)
        Require(std::any_of(Found.begin(), Found.end(),
                            [&](const TInterruptedTransform& One) {
                                return One.Header.Path == Genuine.Path && One.Damaged.empty();
                            }),
                "the listing names the file of a whole journal");

    fuzz::TOneFileRun OneRun(Work.File, Work.Journals, Password, Iterations);
    umorvek::TRunState& State = OneRun.State;
    const std::vector<std::string>& Lines = OneRun.Lines;
    State.Jobs = 1;
    bool Escaped = false;
    try {
        RunOperation(State, Asked == TDirection::Encrypt ? opEncrypt : opDecrypt);
    } catch (const platform::TIoError&) {
        // A decryption leaves with its failure, which the caller shows.
        Escaped = true;
    }
    SplitLeftGroupJournals(FileSystem, State.JournalFolder, Iterations);
    fs::current_path(Work.Home);
    const std::string After = ReadAll(Work.File);
    const bool Failed = State.FailureLogged || Escaped;

    // The results an operation may leave.
    const bool FreshAfter = Asked == TDirection::Encrypt ? After == ReferenceEncrypt(Password, Before)
                                                         : ReferenceEncrypt(Password, After) == Before;
    const std::string& Finish = Asked == Journal.Direction ? Transformed : Original;
    const bool Concerned = Listed;
    bool MayBeFresh = !Concerned;
    bool MayBeFinished = Concerned && !Torn;
    if (Concerned && !Genuinely)
        MayBeFresh = GuardsNothing(Journal) || NamesAnother(Journal, Id, Genuine.Path);

    std::string Said;
    for (const std::string& Line : Lines)
        Said += "\n  " + Line;
    std::vector<TEnding> Endings = {{"as it was", Before}};
    if (Listed)
        Endings.insert(Endings.end(), {{"as the stopped run would have left it", Transformed},
                                       {"as it was before the stopped run", Original}});
    Endings.push_back({"a fresh transform", FreshAfter ? After : std::string()});
    const std::string Verdict = std::string(Failed ? "a run that failed" : "a run that succeeded") + " left the file " +
                                Describe(After, Endings) + (Genuinely ? ", its journal as the encoder made it" : "") +
                                (Concerned ? ", a journal standing for it" : ", no journal for it") +
                                "; the run said:" + Said;
    Require(ReadAll(Work.Unlisted) == Work.UnlistedBytes, "the unlisted file is as it was");
    if (Failed)
        Require(After == Before, "a failure leaves the file as it was: " + Verdict);
    else
        Require((MayBeFinished && After == Finish) || (MayBeFresh && FreshAfter),
                "a success leaves the file finished or undone by its journal, or a fresh transform where no journal "
                "guards it: " +
                    Verdict);
    if (Alone && (Genuinely || !Listed))
        Require(Failed == (Concerned && Torn),
                "a journal as the encoder made it, or none, is taken up without a refusal: " + Verdict);
    return 0;
}
