#include "journal/Journal.h"

#include "platform/Process.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>
#include <thread>

namespace umorvek {

using namespace journal_format;

namespace {

using platform::TIoError;

std::string PathIn(const std::string& Folder, const std::string& Name) { return platform::PathInFolder(Folder, Name); }

// As much as there is, up to Size bytes.
std::size_t ReadAt(platform::TFile& File, int64_t Position, uint8_t* Out, std::size_t Size)
{
    File.Seek(Position);
    std::size_t Got = 0;
    while (Got < Size) {
        const std::size_t Now = File.Read(Out + Got, Size - Got);
        if (Now == 0)
            break;
        Got += Now;
    }
    return Got;
}

// Whether a whole copy of a record stands anywhere after the header page,
// as far as the journal's real length goes.
bool HoldsRecordAfterHeader(platform::TFile& File)
{
    std::vector<uint8_t> Bytes(64 * RecordSize);
    for (int64_t At = HeaderSize;; At += static_cast<int64_t>(Bytes.size())) {
        const std::size_t Got = ReadAt(File, At, Bytes.data(), Bytes.size());
        if (HoldsWholeRecord(Bytes.data(), Got))
            return true;
        if (Got < Bytes.size())
            return false;
    }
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
    std::vector<platform::TFoundFile> Found = Journals->FindAll(platform::TSearchKind::Files);
    std::erase_if(Found, [](const platform::TFoundFile& File) { return !IsJournalFileName(File.Name); });
    // One that cannot be examined may be the very journal looked for.
    for (const platform::TFoundFile& File : Found)
        if (File.Error != 0)
            throw TIoError(File.Error);
    return Found;
}

// Open, waiting while another run holds the file for a moment (a listing of
// the journals, or a run on this very file): never passed over, as that
// would start a fresh run over a file half done.
template <class TOpen>
auto RetryWhileHeld(TOpen&& Open)
{
    for (int Attempt = 1;; ++Attempt) {
        try {
            return Open();
        } catch (const TIoError& Error) {
            if (Error.Code() != platform::ioSharingViolation || Attempt == 100)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

// Whether the journal may be this file's, by its header: the same path or
// the same device and inode.
bool MayBeTiedTo(const TJournalHeader& Header, const platform::TFileId& File, const std::string& Path)
{
    return Header.Path == Path || Header.File == File;
}

// Tied to this file by its header: the same path, whatever the numbers say
// (a disk mounted anew under another device number, or one that numbers its
// files anew at each mount, as FAT and exFAT do, or a file restored from a
// copy); or the same device and inode while nothing stands at the path it
// records (the file renamed since). While a file stands there, the journal
// is that file's, and the numbers were handed out anew. The numbers are a
// hint, never the proof: the marks of the file's pages prove it, or refuse
// it, before any page is changed.
bool TiedTo(platform::TFileSystem& FileSystem, const TJournalHeader& Header, const platform::TFileId& File,
            const std::string& Path)
{
    return Header.Path == Path || (Header.File == File && !FileSystem.IdOf(Header.Path));
}

// The largest group journal a reader takes in: MaxGroupMembers files of the
// longest path and a whole region each.
constexpr int64_t MaxGroupJournalSize =
    static_cast<int64_t>(GroupFilesAt + MaxGroupMembers * (FilePathAt + MaxPathLength + 16 * PagesPerRegion + 4));

// A group journal as read, open while this is: held against every other
// run (to split or remove it), or only against its change (to read it).
struct TGroupOpened {
    std::unique_ptr<platform::TFile> File;
    std::string Bare;
    std::string Name;
    platform::TFileId Id;
    THeaderState State = THeaderState::Blank;
    std::vector<TGroupFile> Files;
    std::string Why;
};

enum class TGroupAccess { Read, Hold };

// J6: only a run creating, splitting or removing a group holds it, each
// for a moment; its writer holds its files instead. Throws TIoError when it
// cannot be read, is gone, or is held.
TGroupOpened OpenGroup(platform::TFileSystem& FileSystem, const std::string& Folder, const platform::TFoundFile& Found,
                       uint32_t Iterations, TGroupAccess Access)
{
    TGroupOpened Opened;
    Opened.Bare = Found.Name;
    Opened.Name = PathIn(Folder, Found.Name);
    Opened.Id = Found.Id;
    Opened.File = Access == TGroupAccess::Hold ? FileSystem.OpenOwn(Opened.Name, Found.Id)
                                               : FileSystem.OpenForReading(Opened.Name, Found.Id);
    const int64_t Size = Opened.File->Size();
    if (Size > MaxGroupJournalSize) {
        Opened.State = THeaderState::Damaged;
        Opened.Why = "its header holds impossible values";
        return Opened;
    }
    std::vector<uint8_t> Bytes(static_cast<std::size_t>(Size));
    const std::size_t Got = ReadAt(*Opened.File, 0, Bytes.data(), Bytes.size());
    Opened.State = DecodeGroupJournal(Bytes.data(), Got, Iterations, Opened.Files, Opened.Why);
    return Opened;
}

// The group's files, each held against every run that would change it, but
// Holding, which the caller holds already. False when a run holds one: the
// group is that run's work in progress, or that run is taking one up.
bool HoldGroupFiles(platform::TFileSystem& FileSystem, const TGroupOpened& Group, const platform::TFileId* Holding,
                    std::vector<std::unique_ptr<platform::TFile>>& Held)
{
    for (const TGroupFile& File : Group.Files) {
        if (Holding != nullptr && *Holding == File.Header.File)
            continue;
        try {
            Held.push_back(FileSystem.OpenForReading(File.Header.Path, File.Header.File));
        } catch (const TIoError& Error) {
            // A file gone from its path is found there by no run either.
            if (Error.Code() == platform::ioSharingViolation)
                return false;
        }
    }
    return true;
}

// J6: the group's files each get a journal of their own, durably, and only
// then does the group go; meanwhile the group and its files are held, so
// that no run takes up one of them half way. Each journal is made whole
// under a name no listing takes for a journal, and then renamed: a journal
// with no record would say that nothing was written yet. The names are the
// same however often a stopped split is done again, and one already there
// was made whole. Throws TIoError; a file another run holds leaves the
// group as it is.
void SplitGroup(platform::TFileSystem& FileSystem, const std::string& Folder, TGroupOpened& Group,
                const platform::TFileId* Holding)
{
    std::vector<std::unique_ptr<platform::TFile>> Held;
    if (!HoldGroupFiles(FileSystem, Group, Holding, Held))
        throw TIoError(platform::ioSharingViolation);
    for (std::size_t Index = 0; Index < Group.Files.size(); ++Index) {
        const TGroupFile& File = Group.Files[Index];
        const std::string Name = PathIn(Folder, SplitJournalFileName(Group.Bare, Index, File.Header.File.Inode));
        if (FileSystem.IdOf(Name))
            continue;
        const std::string Making = Name + ".split";
        if (const std::optional<platform::TFileId> Left = FileSystem.IdOf(Making))
            FileSystem.DeleteFile(Making, *Left);
        TJournal::CreateNamed(FileSystem, Folder, Making, File.Header)->AppendSealedRegion(File.Marks, File.RecordTag);
        if (!FileSystem.MoveFile(Making, Name))
            throw TIoError(platform::ioAccessDenied);
    }
    FileSystem.FlushFolder(Folder);
    FileSystem.DeleteFile(Group.Name, Group.Id);
    Group.File->Close();
    FileSystem.FlushFolder(Folder);
}

} // namespace

void TOwnJournals::Add(const std::string& Name)
{
    std::lock_guard Lock(Mutex);
    Names.insert(Name);
}

void TOwnJournals::Remove(const std::string& Name)
{
    std::lock_guard Lock(Mutex);
    Names.erase(Name);
}

bool TOwnJournals::Contains(const std::string& Name) const
{
    std::lock_guard Lock(Mutex);
    return Names.contains(Name);
}

TJournal::TJournal(platform::TFileSystem& FileSystem, std::string Folder, std::string Name, platform::TFileId Id,
                   std::unique_ptr<platform::TFile> File, TJournalHeader Header)
    : FileSystem(FileSystem), Folder(std::move(Folder)), Name_(std::move(Name)), Id_(Id), File(std::move(File)),
      Header_(std::move(Header))
{
}

std::unique_ptr<TJournal> TJournal::Create(platform::TFileSystem& FileSystem, const std::string& Folder,
                                           TJournalHeader Header, const TJournalKey& Key)
{
    FileSystem.CreateFolders(Folder);
    if (!UnsafeJournalFolder(FileSystem, Folder).empty())
        throw TIoError(platform::ioAccessDenied);
    uint64_t Random;
    platform::FillRandom(&Random, sizeof Random);
    platform::FillRandom(Header.Id, sizeof Header.Id);
    Key.SealHeader(Header);
    std::unique_ptr<TJournal> Journal =
        CreateNamed(FileSystem, Folder, PathIn(Folder, JournalFileName(Header.File.Inode, Random)), Header);
    Journal->Key_ = &Key;
    return Journal;
}

std::unique_ptr<TJournal> TJournal::CreateNamed(platform::TFileSystem& FileSystem, const std::string& Folder,
                                                const std::string& Name, const TJournalHeader& Header)
{
    auto File = FileSystem.CreateNew(Name);
    const platform::TFileId Id = File->Id();
    try {
        const std::vector<uint8_t> Bytes = EncodeJournalHeader(Header);
        File->Write(Bytes.data(), Bytes.size());
        // Room for every record, written now: flushing a record later then
        // changes no size and no block map, only the record's own bytes.
        constexpr int64_t SlotsAtOnce = 64;
        const std::vector<uint8_t> Room(RecordSlotSize * SlotsAtOnce);
        for (int64_t Left = JournalRegions(Header.Size); Left > 0; Left -= SlotsAtOnce)
            File->Write(Room.data(), RecordSlotSize * static_cast<std::size_t>(std::min(Left, SlotsAtOnce)));
    } catch (const TIoError&) {
        // Not a journal of anything: nothing may list it or ask for its password.
        platform::BestEffort([&] { FileSystem.DeleteFile(Name, Id); });
        throw;
    }
    std::unique_ptr<TJournal> Journal(new TJournal(FileSystem, Folder, Name, Id, std::move(File), Header));
    Journal->NameDurable = false;
    return Journal;
}

TJournal::TOpened TJournal::Open(platform::TFileSystem& FileSystem, const std::string& Folder,
                                 const platform::TFoundFile& Found, uint32_t Iterations)
{
    TOpened Opened;
    const std::string Name = PathIn(Folder, Found.Name);
    auto File = FileSystem.OpenOwn(Name, Found.Id);
    std::vector<uint8_t> Bytes(HeaderSize);
    const std::size_t Got = ReadAt(*File, 0, Bytes.data(), Bytes.size());
    TJournalHeader& Header = Opened.Header;
    switch (DecodeJournalHeader(Bytes.data(), Got, Iterations, Header, Opened.Damaged)) {
    case THeaderState::Blank:
        // J5: blank only with no record after it, which would mean a
        // flush reached the disk.
        if (HoldsRecordAfterHeader(*File))
            Opened.Damaged = "its header reads as zeros";
        else
            Opened.Blank = true;
        return Opened;
    case THeaderState::Damaged:
        return Opened;
    case THeaderState::Whole:
        break;
    }
    // The records the header's size asks for, of those the journal's real
    // length holds: a header may name a file of any size, and no journal
    // may make a run slower than reading it.
    const int64_t Slots = JournalRegions(Header.Size);
    const int64_t Length = File->Size();
    const auto Slot64 = static_cast<int64_t>(RecordSlotSize);
    const int64_t Present = Length <= static_cast<int64_t>(HeaderSize) ? 0 : (Length - HeaderSize + Slot64 - 1) / Slot64;
    std::vector<TRecordState> States;
    bool Short = Present < Slots;
    std::vector<uint8_t> Record(RecordSlotSize);
    for (int64_t Index = 0; Index < std::min(Slots, Present); ++Index) {
        const std::size_t Read = ReadAt(*File, HeaderSize + Index * Slot64, Record.data(), RecordSlotSize);
        Short = Short || Read < RecordSlotSize;
        std::fill(Record.begin() + static_cast<long>(Read), Record.end(), 0);
        States.push_back(DecodeJournalRecord(Header.Size, Index, Record.data(), nullptr));
    }
    const int64_t Regions = RecordedRegions(States);
    // Room cut short was never flushed, so no record was either (J5).
    if (Short && Regions == 0 && std::count(States.begin(), States.end(), TRecordState::Whole) == 0) {
        Opened.Blank = true;
        return Opened;
    }
    if (Short || Regions < 0) {
        Opened.Damaged = Short ? "cut short" : "its records fail their check";
        return Opened;
    }
    Opened.Journal.reset(new TJournal(FileSystem, Folder, Name, Found.Id, std::move(File), Header));
    Opened.Journal->Regions_ = Regions;
    return Opened;
}

namespace {

// The file whose journal is sought, as the run found it.
struct TSought {
    const platform::TFileId& File;
    int64_t Size;
    const std::string& Path;
    uint32_t Iterations;
};

// What one journal of a listing is to the file sought.
struct TLook {
    enum TVerdict {
        NotIts,
        // Split or gone meanwhile: the listing is taken anew.
        ListAgain,
        Its,
    } Verdict = NotIts;
    std::unique_ptr<TJournal> Journal;
    // Its, by the path the journal records rather than by the numbers alone.
    bool ByPath = true;
};

// J6: a group journal that holds the file is split, and the file's journal
// is then found alone by the next listing. Which files a damaged group was
// kept for is not sure: it stands for every one until it is removed.
TLook LookAtGroup(platform::TFileSystem& FileSystem, const std::string& Folder, const platform::TFoundFile& Found,
                  const TSought& Sought)
{
    const auto Open = [&](TGroupAccess Access) {
        TGroupOpened Group = RetryWhileHeld([&] { return OpenGroup(FileSystem, Folder, Found, Sought.Iterations, Access); });
        if (Group.State == THeaderState::Damaged)
            throw TJournalDamaged{Group.Name, Group.Why};
        return Group;
    };
    const auto Holds = [&](const TGroupOpened& Group) {
        return std::any_of(Group.Files.begin(), Group.Files.end(),
                           [&](const TGroupFile& In) { return TiedTo(FileSystem, In.Header, Sought.File, Sought.Path); });
    };
    TGroupOpened Group;
    try {
        if (!Holds(Open(TGroupAccess::Read)))
            return {};
        // Read again, held: changed meanwhile, it is judged anew.
        Group = Open(TGroupAccess::Hold);
    } catch (const TIoError& Error) {
        // Gone: split or settled meanwhile, which the next listing shows.
        if (Error.Code() != platform::ioFileNotFound)
            throw;
        return {TLook::ListAgain, nullptr};
    }
    if (Group.State == THeaderState::Whole)
        SplitGroup(FileSystem, Folder, Group, &Sought.File);
    return {TLook::ListAgain, nullptr};
}

// Why a file journal that may be the file's cannot be taken up; empty when
// it can.
std::string WhyNotTaken(const TJournal::TOpened& Opened, const TJournalHeader& Header, const std::string& Name,
                        bool Tied, const TSought& Sought)
{
    if (!Opened.Damaged.empty())
        return Opened.Damaged;
    if (!Tied)
        return "it names another file";
    // A journal is named for the inode its header records.
    if (!Name.starts_with(JournalNamePrefix(Header.File.Inode)))
        return "its name is not its file's";
    if (Header.Size != Sought.Size)
        return "the file's length is no longer the one it records";
    return {};
}

// A file journal is the file's when its header names the file (TiedTo) and
// its name carries the inode that header records; one tied to the file that
// fails a check stands for it. A journal stopped before it changed anything
// goes (J5).
TLook LookAtFileJournal(platform::TFileSystem& FileSystem, const std::string& Folder, const platform::TFoundFile& Found,
                        const TSought& Sought)
{
    const bool Named = Found.Name.starts_with(JournalNamePrefix(Sought.File.Inode));
    TJournal::TOpened Opened;
    try {
        const auto OpenIt = [&] { return TJournal::Open(FileSystem, Folder, Found, Sought.Iterations); };
        Opened = Named ? RetryWhileHeld(OpenIt) : OpenIt();
    } catch (const TIoError& Error) {
        // Gone since the listing: its file was settled or put back
        // meanwhile. Held, one not named for this file is another run's
        // work in progress (this run's own it passes over).
        if (Error.Code() == platform::ioFileNotFound || (!Named && Error.Code() == platform::ioSharingViolation))
            return {};
        throw;
    }
    if (Opened.Blank) {
        if (Named)
            FileSystem.DeleteFile(PathIn(Folder, Found.Name), Found.Id);
        return {};
    }
    const TJournalHeader& Header = Opened.Journal ? Opened.Journal->Header() : Opened.Header;
    const bool HeaderRead = Opened.Journal || !Opened.Header.Path.empty();
    const bool Tied = HeaderRead && TiedTo(FileSystem, Header, Sought.File, Sought.Path);
    // Named for the inode, a journal whose checked header names another
    // file under it is a file's of another disk; the bytes of a header that
    // fails its check may tie it to the file, never untie it.
    const bool Checked = Opened.Journal || Opened.Header.Size > 0;
    const bool SameInode = Checked && Header.File.Inode == Sought.File.Inode;
    if (!Tied && (SameInode || !Named))
        return {};
    if (const std::string Why = WhyNotTaken(Opened, Header, Found.Name, Tied, Sought); !Why.empty())
        throw TJournalDamaged{PathIn(Folder, Found.Name), Why};
    return {TLook::Its, std::move(Opened.Journal), Header.Path == Sought.Path};
}

// The journals in the folder, group journals first: one left beside the
// journals it was split into (its removal failed) goes before any of them
// is taken up, or a later split would bring back what the run finished.
std::vector<platform::TFoundFile> GroupsFirst(platform::TFileSystem& FileSystem, const std::string& Folder)
{
    std::vector<platform::TFoundFile> Listed = JournalFiles(FileSystem, Folder);
    std::stable_partition(Listed.begin(), Listed.end(),
                          [](const platform::TFoundFile& F) { return IsGroupJournalFileName(F.Name); });
    return Listed;
}

} // namespace

std::unique_ptr<TJournal> TJournal::Find(platform::TFileSystem& FileSystem, const std::string& Folder,
                                         const platform::TFileId& File, int64_t Size, const std::string& Path,
                                         uint32_t Iterations, const TOwnJournals* Own)
{
    const TSought Sought{File, Size, Path, Iterations};
    // One tied by the numbers alone gives way to one tied by the path: on a
    // disk that hands its numbers out anew, another file's journal may
    // carry this file's numbers.
    std::unique_ptr<TJournal> ByNumbers;
    for (bool ListAgain = true; ListAgain;) {
        ListAgain = false;
        ByNumbers.reset();
        for (const platform::TFoundFile& Found : GroupsFirst(FileSystem, Folder)) {
            if (Own != nullptr && Own->Contains(PathIn(Folder, Found.Name)))
                continue;
            TLook Look = IsGroupJournalFileName(Found.Name) ? LookAtGroup(FileSystem, Folder, Found, Sought)
                                                             : LookAtFileJournal(FileSystem, Folder, Found, Sought);
            if (Look.Verdict == TLook::Its)
                Look.Journal->TiedByPath_ = Look.ByPath;
            if (Look.Verdict == TLook::Its && Look.ByPath)
                return std::move(Look.Journal);
            if (Look.Verdict == TLook::Its && !ByNumbers)
                ByNumbers = std::move(Look.Journal);
            if (Look.Verdict == TLook::ListAgain) {
                ListAgain = true;
                break;
            }
        }
    }
    return ByNumbers;
}

namespace {

// Marks the sought files that the journal listed as Name may be tied to:
// by the inode its name carries, by the files its header names, or, when it
// cannot be read or is a damaged group, every file.
void MarkConcerned(platform::TFileSystem& FileSystem, const std::string& Folder, platform::TDirectory& Journals,
                   const std::string& Name, const std::vector<TSoughtFile>& Files, uint32_t Iterations,
                   std::vector<bool>& Concerned)
{
    const auto MarkTied = [&](const TJournalHeader& Header) {
        for (std::size_t Index = 0; Index < Files.size(); ++Index)
            if (MayBeTiedTo(Header, Files[Index].File, Files[Index].Path))
                Concerned[Index] = true;
    };
    for (std::size_t Index = 0; Index < Files.size(); ++Index)
        if (Name.starts_with(JournalNamePrefix(Files[Index].File.Inode)))
            Concerned[Index] = true;
    try {
        const std::optional<platform::TEntry> Entry = Journals.Examine(Name);
        if (!Entry)
            return;
        const platform::TFoundFile Found{Name, Entry->Id};
        if (!IsGroupJournalFileName(Name)) {
            const TJournal::TOpened Opened = TJournal::Open(FileSystem, Folder, Found, Iterations);
            MarkTied(Opened.Journal ? Opened.Journal->Header() : Opened.Header);
            return;
        }
        const TGroupOpened Group = OpenGroup(FileSystem, Folder, Found, Iterations, TGroupAccess::Read);
        if (Group.State == THeaderState::Damaged)
            Concerned.assign(Files.size(), true);
        for (const TGroupFile& In : Group.Files)
            MarkTied(In.Header);
    } catch (const TIoError& Error) {
        // A file journal held is another run's work in progress on a file
        // it holds; a group held, for a moment, may be any file's.
        const bool HeldFileJournal = Error.Code() == platform::ioSharingViolation && !IsGroupJournalFileName(Name);
        if (Error.Code() != platform::ioFileNotFound && !HeldFileJournal)
            Concerned.assign(Files.size(), true);
    }
}

} // namespace

std::vector<bool> OtherJournalsMayConcern(platform::TFileSystem& FileSystem, const std::string& Folder,
                                          const std::vector<TSoughtFile>& Files, uint32_t Iterations,
                                          const TOwnJournals& Own)
{
    std::vector<bool> Concerned(Files.size(), false);
    std::unique_ptr<platform::TDirectory> Journals;
    std::vector<platform::TListedName> Names;
    try {
        Journals = FileSystem.OpenDirectory(Folder);
        Names = Journals->List();
    } catch (const TIoError& Error) {
        if (Error.Code() != platform::ioFileNotFound)
            Concerned.assign(Files.size(), true);
        return Concerned;
    }
    // Only the names a run did not make itself are examined: the listing
    // alone costs a small file less than its transform.
    for (const platform::TListedName& Listed : Names)
        if (IsJournalFileName(Listed.Name) && !Own.Contains(PathIn(Folder, Listed.Name)))
            MarkConcerned(FileSystem, Folder, *Journals, Listed.Name, Files, Iterations, Concerned);
    return Concerned;
}

void TJournal::Vouch(const TJournalKey& Key)
{
    if (!Key.Vouches(Header_))
        throw TJournalDamaged{Name_, "it fails its keyed check"};
    std::vector<TPageMarks> Marks;
    for (int64_t Index = 0; Index < Regions_; ++Index)
        if (!ReadRecord(Index, Marks, &Key))
            throw TJournalDamaged{Name_, "its records fail their keyed check"};
    Key_ = &Key;
}

bool TJournal::ReadRecord(int64_t Index, std::vector<TPageMarks>& Marks, const TJournalKey* Key)
{
    std::vector<uint8_t> Bytes(RecordSlotSize);
    uint8_t Tag[JournalTagSize];
    if (ReadAt(*File, HeaderSize + Index * static_cast<int64_t>(RecordSlotSize), Bytes.data(), Bytes.size()) !=
        RecordSlotSize)
        throw TIoError(platform::ioReadBeyondEnd);
    return DecodeJournalRecord(Header_.Size, Index, Bytes.data(), &Marks, &Tag) == TRecordState::Whole &&
           (Key == nullptr || Key->VouchesRecord(Header_, Index, Marks, Tag));
}

std::vector<TPageMarks> TJournal::ReadRegion(int64_t Index)
{
    std::vector<TPageMarks> Marks;
    if (Index >= Regions_ || !ReadRecord(Index, Marks, Key_))
        throw TIoError(platform::ioReadBeyondEnd);
    return Marks;
}

void TJournal::AppendRegions(const std::vector<std::vector<TPageMarks>>& Records)
{
    std::vector<uint8_t> Bytes(RecordSlotSize * Records.size());
    for (std::size_t Index = 0; Index < Records.size(); ++Index) {
        const int64_t Region = Regions_ + static_cast<int64_t>(Index);
        uint8_t Tag[JournalTagSize];
        Key_->RecordTag(Header_, Region, Records[Index], Tag);
        EncodeJournalRecord(Header_.Size, Region, Records[Index], Tag, Bytes.data() + RecordSlotSize * Index);
    }
    Append(Bytes, static_cast<int64_t>(Records.size()));
}

void TJournal::AppendSealedRegion(const std::vector<TPageMarks>& Marks, const uint8_t (&Tag)[JournalTagSize])
{
    std::vector<uint8_t> Bytes(RecordSlotSize);
    EncodeJournalRecord(Header_.Size, Regions_, Marks, Tag, Bytes.data());
    Append(Bytes, 1);
}

void TJournal::Append(const std::vector<uint8_t>& Bytes, int64_t Count)
{
    File->Seek(HeaderSize + Regions_ * static_cast<int64_t>(RecordSlotSize));
    File->Write(Bytes.data(), Bytes.size());
    // J1: the records, and with the first ones the journal's name, are on
    // the disk before any page they cover is written.
    File->Flush();
    if (!NameDurable) {
        FileSystem.FlushFolder(Folder);
        NameDurable = true;
    }
    Regions_ += Count;
}

void TJournal::MarkFinished(TJournalHeader::TEnd End, const std::string& Boot)
{
    Header_.End = End;
    Header_.FinishedBoot = Boot;
    Key_->SealEnd(Header_);
    uint8_t Finished[EndSize];
    EncodeJournalEnd(Header_, Finished);
    File->Seek(FinishedBootAt);
    File->Write(Finished, sizeof Finished);
    File->Close();
}

void TJournal::Remove()
{
    FileSystem.DeleteFile(Name_, Id_);
    File->Close();
}

TGroupJournal::TGroupJournal(platform::TFileSystem& FileSystem, std::string Name, platform::TFileId Id)
    : FileSystem(FileSystem), Name_(std::move(Name)), Id_(Id)
{
}

std::unique_ptr<TGroupJournal> TGroupJournal::Create(platform::TFileSystem& FileSystem, const std::string& Folder,
                                                     std::vector<TGroupFile> Files, TOwnJournals& Own,
                                                     const TJournalKey& Key)
{
    // One id for the group and every journal split from it, each file's
    // fields and record sealed as its own journal would hold them.
    uint8_t GroupId[JournalIdSize];
    platform::FillRandom(GroupId, sizeof GroupId);
    for (TGroupFile& File : Files) {
        std::memcpy(File.Header.Id, GroupId, JournalIdSize);
        Key.SealHeader(File.Header);
        Key.RecordTag(File.Header, 0, File.Marks, File.RecordTag);
    }
    FileSystem.CreateFolders(Folder);
    if (!UnsafeJournalFolder(FileSystem, Folder).empty())
        throw TIoError(platform::ioAccessDenied);
    uint64_t Random;
    platform::FillRandom(&Random, sizeof Random);
    const std::string Name = PathIn(Folder, GroupJournalFileName(Random));
    // The run's own searches must never meet it held.
    Own.Add(Name);
    std::unique_ptr<platform::TFile> File;
    try {
        File = FileSystem.CreateNew(Name);
    } catch (const TIoError&) {
        Own.Remove(Name);
        throw;
    }
    const platform::TFileId Id = File->Id();
    try {
        const std::vector<uint8_t> Bytes = EncodeGroupJournal(Files);
        File->Write(Bytes.data(), Bytes.size());
        // J6: the journal and its name, before any page of its files; from
        // here on the run holds the files instead.
        File->Flush();
        FileSystem.FlushFolder(Folder);
        File->Close();
    } catch (const TIoError&) {
        // What reached the disk guards nothing yet: no page was written.
        platform::BestEffort([&] {
            FileSystem.DeleteFile(Name, Id);
            Own.Remove(Name);
        });
        throw;
    }
    std::unique_ptr<TGroupJournal> Journal(new TGroupJournal(FileSystem, Name, Id));
    Journal->Key_ = &Key;
    std::memcpy(Journal->JournalId, GroupId, JournalIdSize);
    return Journal;
}

void TGroupJournal::MarkFinished(TJournalHeader::TEnd End, const std::string& Boot)
{
    TJournalHeader Header;
    std::memcpy(Header.Id, JournalId, JournalIdSize);
    Header.End = End;
    Header.FinishedBoot = Boot;
    Key_->SealEnd(Header);
    uint8_t Finished[EndSize];
    EncodeJournalEnd(Header, Finished);
    // Held for the moment of the write, as at its creation.
    File = FileSystem.OpenOwn(Name_, Id_);
    File->Seek(GroupEndAt);
    File->Write(Finished, sizeof Finished);
    File->Close();
    File.reset();
}

void TGroupJournal::Remove()
{
    FileSystem.DeleteFile(Name_, Id_);
    if (File)
        File->Close();
}

namespace {

// A group journal left whole by its run, which holds its files while it
// works, or by a split that failed: each file is listed under it. One that
// cannot be read, or whose files a run holds, is work in progress.
void ListGroup(platform::TFileSystem& FileSystem, const std::string& Folder, const platform::TFoundFile& Entry,
               uint32_t Iterations, std::vector<TInterruptedTransform>& Found)
{
    platform::BestEffort([&] {
        const TGroupOpened Group = OpenGroup(FileSystem, Folder, Entry, Iterations, TGroupAccess::Read);
        std::vector<std::unique_ptr<platform::TFile>> Held;
        if (Group.State == THeaderState::Blank || !HoldGroupFiles(FileSystem, Group, nullptr, Held))
            return;
        if (Group.State == THeaderState::Damaged && Group.Files.empty())
            Found.push_back({Group.Name, {}, 0, Group.Why});
        for (const TGroupFile& File : Group.Files)
            Found.push_back(Group.State == THeaderState::Damaged ? TInterruptedTransform{Group.Name, File.Header, 0, Group.Why}
                                                                 : TInterruptedTransform{Group.Name, File.Header, File.Header.Size, {}});
    });
}

// A file journal; one another run holds belongs to work in progress.
void ListFileJournal(platform::TFileSystem& FileSystem, const std::string& Folder, const platform::TFoundFile& Entry,
                     uint32_t Iterations, std::vector<TInterruptedTransform>& Found)
{
    TJournal::TOpened Opened;
    if (!platform::BestEffort([&] { Opened = TJournal::Open(FileSystem, Folder, Entry, Iterations); }) || Opened.Blank)
        return;
    if (!Opened.Journal) {
        Found.push_back({PathIn(Folder, Entry.Name), Opened.Header, 0, Opened.Damaged});
        return;
    }
    const TJournalHeader& Header = Opened.Journal->Header();
    Found.push_back({Opened.Journal->Name(), Header, std::min(Header.Size, Opened.Journal->Regions() * JournalRegionSize), {}});
}

} // namespace

std::vector<TInterruptedTransform> ListInterruptedTransforms(platform::TFileSystem& FileSystem, const std::string& Folder,
                                                             uint32_t Iterations)
{
    SplitLeftGroupJournals(FileSystem, Folder, Iterations);
    std::vector<TInterruptedTransform> Found;
    for (const platform::TFoundFile& Entry : JournalFiles(FileSystem, Folder))
        (IsGroupJournalFileName(Entry.Name) ? ListGroup : ListFileJournal)(FileSystem, Folder, Entry, Iterations, Found);
    // By the files' paths: the journals' names begin with inode numbers,
    // which the file system hands out in no order a user could follow (and
    // in another order each time on a disk whose numbers are reused).
    std::sort(Found.begin(), Found.end(), [](const TInterruptedTransform& A, const TInterruptedTransform& B) {
        return std::tie(A.Header.Path, A.Journal) < std::tie(B.Header.Path, B.Journal);
    });
    return Found;
}

void SplitLeftGroupJournals(platform::TFileSystem& FileSystem, const std::string& Folder, uint32_t Iterations)
{
    std::vector<platform::TFoundFile> Files;
    if (!platform::BestEffort([&] { Files = JournalFiles(FileSystem, Folder); }))
        return;
    for (const platform::TFoundFile& Found : Files) {
        if (!IsGroupJournalFileName(Found.Name))
            continue;
        // One that cannot be split stays a group: its files are found in it
        // all the same.
        platform::BestEffort([&] {
            TGroupOpened Group = OpenGroup(FileSystem, Folder, Found, Iterations, TGroupAccess::Hold);
            if (Group.State == THeaderState::Blank) {
                FileSystem.DeleteFile(Group.Name, Group.Id);
                Group.File->Close();
            } else if (Group.State == THeaderState::Whole) {
                SplitGroup(FileSystem, Folder, Group, nullptr);
            }
        });
    }
}

std::string UnsafeJournalFolder(platform::TFileSystem& FileSystem, const std::string& Folder)
{
    switch (FileSystem.TrustOfOwnFolder(Folder)) {
    case platform::TFolderTrust::Missing:
    case platform::TFolderTrust::Own:
        return {};
    case platform::TFolderTrust::Link:
        return "is a symbolic link";
    case platform::TFolderTrust::NotAFolder:
        return "is not a folder";
    case platform::TFolderTrust::OtherOwner:
        return "belongs to another user";
    case platform::TFolderTrust::WritableByOthers:
        return "can be written by other users";
    }
    return {};
}

} // namespace umorvek
