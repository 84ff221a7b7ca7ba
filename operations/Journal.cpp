#include "operations/Journal.h"

#include "platform/Process.h"

#include <algorithm>
#include <map>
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

// Held for a moment by a listing of the journals, or by a run on this very
// file: never passed over, as that would start a fresh run over a file half
// done.
TJournal::TOpened OpenWaiting(platform::TFileSystem& FileSystem, const std::string& Folder,
                              const platform::TFoundFile& Found, uint32_t Iterations)
{
    for (int Attempt = 1;; ++Attempt) {
        try {
            return TJournal::Open(FileSystem, Folder, Found, Iterations);
        } catch (const TIoError& Error) {
            if (Error.Code() != platform::ioSharingViolation || Attempt == 100)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

} // namespace

TJournal::TJournal(platform::TFileSystem& FileSystem, std::string Folder, std::string Name, platform::TFileId Id,
                   std::unique_ptr<platform::TFile> File, TJournalHeader Header)
    : FileSystem(FileSystem), Folder(std::move(Folder)), Name_(std::move(Name)), Id_(Id), File(std::move(File)),
      Header_(std::move(Header))
{
}

std::unique_ptr<TJournal> TJournal::Create(platform::TFileSystem& FileSystem, const std::string& Folder,
                                           const TJournalHeader& Header)
{
    FileSystem.CreateFolders(Folder);
    if (!UnsafeJournalFolder(FileSystem, Folder).empty())
        throw TIoError(platform::ioAccessDenied);
    uint64_t Random;
    platform::FillRandom(&Random, sizeof Random);
    const std::string Name = PathIn(Folder, JournalFileName(Header.File.Inode, Random));
    auto File = FileSystem.CreateNew(Name);
    const platform::TFileId Id = File->Id();
    try {
        const std::vector<uint8_t> Bytes = EncodeJournalHeader(Header);
        File->Write(Bytes.data(), Bytes.size());
        // Room for every record, written now: flushing a record later then
        // changes no size and no block map, only the record's own bytes.
        constexpr int64_t SlotsAtOnce = 128;
        const std::vector<uint8_t> Room(RecordSize * SlotsAtOnce);
        for (int64_t Left = JournalRegions(Header.Size); Left > 0; Left -= SlotsAtOnce)
            File->Write(Room.data(), RecordSize * static_cast<std::size_t>(std::min(Left, SlotsAtOnce)));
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
        Opened.Blank = true;
        return Opened;
    case THeaderState::Damaged:
        return Opened;
    case THeaderState::Whole:
        break;
    }
    const int64_t Slots = JournalRegions(Header.Size);
    std::vector<TRecordState> States;
    bool Short = false;
    std::vector<uint8_t> Record(RecordSize);
    for (int64_t Index = 0; Index < Slots; ++Index) {
        const std::size_t Read = ReadAt(*File, HeaderSize + Index * static_cast<int64_t>(RecordSize), Record.data(), RecordSize);
        Short = Short || Read < RecordSize;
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

std::unique_ptr<TJournal> TJournal::Find(platform::TFileSystem& FileSystem, const std::string& Folder,
                                         const platform::TFileId& File, int64_t Size, const std::string& Path,
                                         uint32_t Iterations, const std::set<std::string>& Skip)
{
    const std::string Prefix = JournalNamePrefix(File.Inode);
    for (const platform::TFoundFile& Found : JournalFiles(FileSystem, Folder)) {
        const std::string Name = PathIn(Folder, Found.Name);
        if (Skip.contains(Name))
            continue;
        const bool Named = Found.Name.starts_with(Prefix);
        TOpened Opened;
        try {
            Opened = Named ? OpenWaiting(FileSystem, Folder, Found, Iterations) : Open(FileSystem, Folder, Found, Iterations);
        } catch (const TIoError& Error) {
            // Gone since the listing: its file was settled or put back
            // meanwhile. Another run's journal in progress is another file's.
            if (Error.Code() == platform::ioFileNotFound || (!Named && Error.Code() == platform::ioSharingViolation))
                continue;
            throw;
        }
        if (Opened.Blank) {
            if (Named)
                FileSystem.DeleteFile(Name, Found.Id);
            continue;
        }
        const TJournalHeader& Header = Opened.Journal ? Opened.Journal->Header() : Opened.Header;
        const bool HeaderRead = Opened.Journal || !Opened.Header.Path.empty();
        // Tied to this file by its header: the same inode, and the same
        // device or the same path (a disk mounted anew).
        const bool SameInode = HeaderRead && Header.File.Inode == File.Inode;
        const bool Tied = SameInode && (Header.File.Device == File.Device || Header.Path == Path);
        // A file of another disk under the same inode number.
        if ((SameInode && !Tied) || (!Named && !Tied))
            continue;
        std::string Why = Opened.Damaged;
        if (Why.empty() && !Tied)
            Why = "it names another file";
        else if (Why.empty() && !Named)
            Why = "its name is not its file's";
        else if (Why.empty() && Header.Size != Size)
            Why = "the file's length is no longer the one it records";
        if (!Why.empty())
            throw TJournalDamaged{Name, Why};
        return std::move(Opened.Journal);
    }
    return nullptr;
}

std::vector<TPageMarks> TJournal::ReadRegion(int64_t Index)
{
    std::vector<uint8_t> Bytes(RecordSize);
    std::vector<TPageMarks> Marks;
    if (Index >= Regions_ ||
        ReadAt(*File, HeaderSize + Index * static_cast<int64_t>(RecordSize), Bytes.data(), Bytes.size()) != RecordSize ||
        DecodeJournalRecord(Header_.Size, Index, Bytes.data(), &Marks) != TRecordState::Whole)
        throw TIoError(platform::ioReadBeyondEnd);
    return Marks;
}

void TJournal::AppendRegions(const std::vector<std::vector<TPageMarks>>& Records)
{
    std::vector<uint8_t> Bytes(RecordSize * Records.size());
    for (std::size_t Index = 0; Index < Records.size(); ++Index)
        EncodeJournalRecord(Header_.Size, Regions_ + static_cast<int64_t>(Index), Records[Index],
                            Bytes.data() + RecordSize * Index);
    File->Seek(HeaderSize + Regions_ * static_cast<int64_t>(RecordSize));
    File->Write(Bytes.data(), Bytes.size());
    // J1: the records, and with the first ones the journal's name, are on
    // the disk before any page they cover is written.
    File->Flush();
    if (!NameDurable) {
        FileSystem.FlushFolder(Folder);
        NameDurable = true;
    }
    Regions_ += static_cast<int64_t>(Records.size());
}

void TJournal::MarkFinished(TJournalHeader::TEnd End, const std::string& Boot)
{
    Header_.End = End;
    Header_.FinishedBoot = Boot;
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

std::vector<TInterruptedTransform> ListInterruptedTransforms(platform::TFileSystem& FileSystem, const std::string& Folder,
                                                             uint32_t Iterations)
{
    SettleFinishedJournals(FileSystem, Folder, Iterations);
    std::vector<TInterruptedTransform> Found;
    for (const platform::TFoundFile& Entry : JournalFiles(FileSystem, Folder)) {
        TJournal::TOpened Opened;
        try {
            Opened = TJournal::Open(FileSystem, Folder, Entry, Iterations);
        } catch (const TIoError&) {
            // A journal another run holds belongs to work in progress.
            continue;
        }
        if (Opened.Blank)
            continue;
        if (!Opened.Journal) {
            Found.push_back({PathIn(Folder, Entry.Name), Opened.Header, 0, Opened.Damaged});
            continue;
        }
        const TJournalHeader& Header = Opened.Journal->Header();
        Found.push_back({Opened.Journal->Name(), Header, std::min(Header.Size, Opened.Journal->Regions() * JournalRegionSize), {}});
    }
    return Found;
}

void SettleFinishedJournals(platform::TFileSystem& FileSystem, const std::string& Folder, uint32_t Iterations)
{
    const std::string Boot = FileSystem.BootId();
    if (Boot.empty())
        return;
    std::vector<platform::TFoundFile> Files;
    try {
        Files = JournalFiles(FileSystem, Folder);
    } catch (const TIoError&) {
        return;
    }
    // Held until removed, so that no run takes one up meanwhile.
    std::map<uint64_t, std::vector<std::unique_ptr<TJournal>>> ByDevice;
    for (const platform::TFoundFile& Found : Files) {
        try {
            TJournal::TOpened Opened = TJournal::Open(FileSystem, Folder, Found, Iterations);
            if (Opened.Journal && Opened.Journal->Header().End != TJournalHeader::TEnd::Running &&
                Opened.Journal->Header().FinishedBoot == Boot)
                ByDevice[Opened.Journal->Header().File.Device].push_back(std::move(Opened.Journal));
        } catch (const TIoError&) {
        }
    }
    bool Removed = false;
    for (auto& [Device, Journals] : ByDevice) {
        // Any one of the files reaches the whole file system, and so does a
        // journal on it: it flushes the pages of a file that was renamed or
        // removed since its run as well, which no path reaches any more.
        bool Flushed = false;
        for (std::size_t Index = 0; Index < Journals.size() && !Flushed; ++Index) {
            const TJournalHeader& Header = Journals[Index]->Header();
            try {
                FileSystem.OpenForReading(Header.Path, Header.File)->FlushFileSystem();
                Flushed = true;
            } catch (const TIoError&) {
            }
        }
        for (std::size_t Index = 0; Index < Journals.size() && !Flushed; ++Index) {
            if (Journals[Index]->Id().Device != Device)
                continue;
            try {
                Journals[Index]->FlushFileSystem();
                Flushed = true;
            } catch (const TIoError&) {
            }
        }
        for (std::size_t Index = 0; Index < Journals.size() && Flushed; ++Index) {
            try {
                Journals[Index]->Remove();
                Removed = true;
            } catch (const TIoError&) {
            }
        }
    }
    // Should this fail, a journal that comes back is settled again.
    try {
        if (Removed)
            FileSystem.FlushFolder(Folder);
    } catch (const TIoError&) {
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
