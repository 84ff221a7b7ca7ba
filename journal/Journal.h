#pragma once
// The journal files of the files being encrypted or decrypted in place, in
// the user's state folder: made, found, extended, marked finished and
// removed. Their bytes and invariants are in format/Journal.h.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "format/EncryptedFile.h"
#include "format/Journal.h"
#include "platform/FileSystem.h"

namespace umorvek {

// A journal tied to the file being worked on that fails a check: nothing
// may be done to the file while it is there.
struct TJournalDamaged {
    std::string Journal; // its full path
    std::string Why;
};

// The journals a run made, which its own searches pass over: shared by its
// workers, so that one never takes another's journal for a stranger's.
class TOwnJournals {
public:
    void Add(const std::string& Name);
    void Remove(const std::string& Name);
    bool Contains(const std::string& Name) const;

private:
    mutable std::mutex Mutex;
    std::set<std::string> Names;
};

// A journal as a run ends with it, a file's or a group's: marked finished
// once every page is written, and removed once its files are durable (J4).
class TFinishingJournal {
public:
    virtual ~TFinishingJournal() = default;
    // Its full path.
    virtual const std::string& Name() const = 0;
    virtual const platform::TFileId& Id() const = 0;
    // Every page is written: the journal says so, and in which boot,
    // unflushed, and is closed; it stays until its files are durable.
    virtual void MarkFinished(TJournalHeader::TEnd End, const std::string& Boot) = 0;
    // Once its files are durable, or were put back: the journal goes.
    virtual void Remove() = 0;
};

// An open journal, held against every other run while it is open.
class TJournal final : public TFinishingJournal {
public:
    // A new journal for a file, its id fresh and its fields sealed with Key,
    // which outlives it. It and its name are made durable with its first
    // records, before any page of the file is written (J1).
    static std::unique_ptr<TJournal> Create(platform::TFileSystem& FileSystem, const std::string& Folder,
                                            TJournalHeader Header, const TJournalKey& Key);
    // The journal of the file with this identity, size and path, if there
    // is one: by the inode in its name, by the identity in its header, or,
    // on a disk mounted anew under another device number, by the path.
    // The run's own journals (Own) are not read; a group journal that another
    // run left with this file in it is split first (J6).
    // Throws TJournalDamaged when one tied to the file fails a check, and
    // TIoError when one that may be it cannot be read. Removes journals
    // that were stopped before they changed anything (J5).
    static std::unique_ptr<TJournal> Find(platform::TFileSystem& FileSystem, const std::string& Folder,
                                          const platform::TFileId& File, int64_t Size, const std::string& Path,
                                          uint32_t Iterations, const TOwnJournals* Own = nullptr);

    const TJournalHeader& Header() const { return Header_; }
    // Found by the path it records, not by the file's numbers alone.
    bool TiedByPath() const { return TiedByPath_; }
    const std::string& Name() const override { return Name_; }
    const platform::TFileId& Id() const override { return Id_; }
    // How many regions are recorded, from the start of the file.
    int64_t Regions() const { return Regions_; }
    // Once the password is given, before any page is read for a change:
    // every field and record is the one its run sealed with Key, which
    // outlives the journal. Throws TJournalDamaged.
    void Vouch(const TJournalKey& Key);
    // The marks of a recorded region's pages.
    std::vector<TPageMarks> ReadRegion(int64_t Index);
    // Records the next regions, one record each, made durable by one flush.
    void AppendRegions(const std::vector<std::vector<TPageMarks>>& Records);
    // A record sealed by the run that made it (a group's file, split).
    void AppendSealedRegion(const std::vector<TPageMarks>& Marks, const uint8_t (&Tag)[JournalTagSize]);
    void MarkFinished(TJournalHeader::TEnd End, const std::string& Boot) override;
    void Remove() override;

    // What reading a journal file found.
    struct TOpened {
        std::unique_ptr<TJournal> Journal;
        // Stopped before it changed anything (J5).
        bool Blank = false;
        // Why it fails a check, when it does.
        std::string Damaged;
        // As much of its header as could be read, for a damaged one: its
        // Size only where the header passed its check, else who it names.
        TJournalHeader Header;
    };
    // Throws TIoError when it cannot be read or another run holds it.
    static TOpened Open(platform::TFileSystem& FileSystem, const std::string& Folder, const platform::TFoundFile& Found,
                        uint32_t Iterations);
    // A new journal under the name given, its header sealed already, whose
    // first records make it and its name durable. Fails when the name is
    // taken.
    static std::unique_ptr<TJournal> CreateNamed(platform::TFileSystem& FileSystem, const std::string& Folder,
                                                 const std::string& Name, const TJournalHeader& Header);

private:
    TJournal(platform::TFileSystem& FileSystem, std::string Folder, std::string Name, platform::TFileId Id,
             std::unique_ptr<platform::TFile> File, TJournalHeader Header);
    // Record Index's marks; false when it is not whole, or not Key's where
    // one is given. Throws TIoError when it cannot be read.
    bool ReadRecord(int64_t Index, std::vector<TPageMarks>& Marks, const TJournalKey* Key);
    // Count records' Bytes written after the last, made durable.
    void Append(const std::vector<uint8_t>& Bytes, int64_t Count);

    platform::TFileSystem& FileSystem;
    const std::string Folder;
    const std::string Name_;
    const platform::TFileId Id_;
    std::unique_ptr<platform::TFile> File;
    TJournalHeader Header_;
    // Whose tags its records and its end get, and are checked against.
    const TJournalKey* Key_ = nullptr;
    int64_t Regions_ = 0;
    // A new journal's name is made durable with its first records.
    bool NameDurable = true;
    bool TiedByPath_ = true;
};

// The journal of a group of a run's small files, one region each, held
// against every other run while it is open (J6).
class TGroupJournal final : public TFinishingJournal {
public:
    // Written whole and made durable, with its name, before any page of its
    // files is written. The files are those of one run, one direction, one
    // key, Key, which outlives it, and it seals them with one fresh id: the
    // run's own journals (Own) have it from before it exists.
    static std::unique_ptr<TGroupJournal> Create(platform::TFileSystem& FileSystem, const std::string& Folder,
                                                 std::vector<TGroupFile> Files, TOwnJournals& Own, const TJournalKey& Key);

    const std::string& Name() const override { return Name_; }
    const platform::TFileId& Id() const override { return Id_; }
    void MarkFinished(TJournalHeader::TEnd End, const std::string& Boot) override;
    void Remove() override;

private:
    TGroupJournal(platform::TFileSystem& FileSystem, std::string Name, platform::TFileId Id);

    platform::TFileSystem& FileSystem;
    const std::string Name_;
    const platform::TFileId Id_;
    std::unique_ptr<platform::TFile> File;
    // The run's key and the group's id, which its end is sealed with.
    const TJournalKey* Key_ = nullptr;
    uint8_t JournalId[JournalIdSize] = {};
};

// A file a run would like to take up under a group journal, as it was found.
struct TSoughtFile {
    platform::TFileId File;
    std::string Path;
};
// Which of Files another journal may be tied to, by one listing of the
// folder: each such file is to be taken up alone (TJournal::Find). A journal
// that may be tied to any of them and cannot be read marks them all.
std::vector<bool> OtherJournalsMayConcern(platform::TFileSystem& FileSystem, const std::string& Folder,
                                          const std::vector<TSoughtFile>& Files, uint32_t Iterations,
                                          const TOwnJournals& Own);

// What a listing of the journals finds: every interrupted transform, and
// every journal that fails a check.
struct TInterruptedTransform {
    std::string Journal;
    TJournalHeader Header;
    // How far the run got at most: the bytes its recorded regions cover.
    int64_t Reached = 0;
    // Why the journal fails a check; empty when it does not.
    std::string Damaged;
};
// Journals that another run holds belong to work in progress and are left
// out; group journals are split first. In the order of the files' paths.
// Throws when the folder cannot be read.
std::vector<TInterruptedTransform> ListInterruptedTransforms(platform::TFileSystem& FileSystem, const std::string& Folder,
                                                             uint32_t Iterations = JournalKeyIterations);

// J6: every group journal that no run holds is split into its files'
// journals, or removed where it was stopped before its flush.
void SplitLeftGroupJournals(platform::TFileSystem& FileSystem, const std::string& Folder,
                            uint32_t Iterations = JournalKeyIterations);

// Why the journal folder cannot be trusted with journals, in a few words;
// empty when it is the user's own or does not exist yet.
std::string UnsafeJournalFolder(platform::TFileSystem& FileSystem, const std::string& Folder);

} // namespace umorvek
