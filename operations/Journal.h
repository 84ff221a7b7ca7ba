#pragma once
// The journal files of the files being encrypted or decrypted in place, in
// the user's state folder: made, found, extended, marked finished and
// removed. Their bytes and invariants are in format/Journal.h.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "format/Journal.h"
#include "operations/InPlace.h"
#include "platform/FileSystem.h"

namespace umorvek {

// A journal tied to the file being worked on that fails a check: nothing
// may be done to the file while it is there.
struct TJournalDamaged {
    std::string Journal; // its full path
    std::string Why;
};

// An open journal, held against every other run while it is open.
class TJournal {
public:
    // A new journal for a file. It and its name are made durable with its
    // first records, before any page of the file is written (J1).
    static std::unique_ptr<TJournal> Create(platform::TFileSystem& FileSystem, const std::string& Folder,
                                            const TJournalHeader& Header);
    // The journal of the file with this identity, size and path, if there
    // is one: by the inode in its name, by the identity in its header, or,
    // on a disk mounted anew under another device number, by the path.
    // Journals named in Skip (this run's, of other files) are not read.
    // Throws TJournalDamaged when one tied to the file fails a check, and
    // TIoError when one that may be it cannot be read. Removes journals
    // that were stopped before they changed anything (J5).
    static std::unique_ptr<TJournal> Find(platform::TFileSystem& FileSystem, const std::string& Folder,
                                          const platform::TFileId& File, int64_t Size, const std::string& Path,
                                          uint32_t Iterations, const std::set<std::string>& Skip = {});

    const TJournalHeader& Header() const { return Header_; }
    // Its full path.
    const std::string& Name() const { return Name_; }
    const platform::TFileId& Id() const { return Id_; }
    // How many regions are recorded, from the start of the file.
    int64_t Regions() const { return Regions_; }
    // The marks of a recorded region's pages.
    std::vector<TPageMarks> ReadRegion(int64_t Index);
    // Records the next regions, one record each, made durable by one flush.
    void AppendRegions(const std::vector<std::vector<TPageMarks>>& Records);
    // Every page is written: the journal says so, and in which boot,
    // unflushed, and is closed; it stays until its file is durable (J4).
    void MarkFinished(TJournalHeader::TEnd End, const std::string& Boot);
    // Once the file is durable, or was put back: the journal goes.
    void Remove();
    // Flushes the whole file system the journal is on.
    void FlushFileSystem() { File->FlushFileSystem(); }

    // What reading a journal file found.
    struct TOpened {
        std::unique_ptr<TJournal> Journal;
        // Stopped before it changed anything (J5).
        bool Blank = false;
        // Why it fails a check, when it does.
        std::string Damaged;
        // As much of its header as could be read, for a damaged one.
        TJournalHeader Header;
    };
    // Throws TIoError when it cannot be read or another run holds it.
    static TOpened Open(platform::TFileSystem& FileSystem, const std::string& Folder, const platform::TFoundFile& Found,
                        uint32_t Iterations);

private:
    TJournal(platform::TFileSystem& FileSystem, std::string Folder, std::string Name, platform::TFileId Id,
             std::unique_ptr<platform::TFile> File, TJournalHeader Header);

    platform::TFileSystem& FileSystem;
    const std::string Folder;
    const std::string Name_;
    const platform::TFileId Id_;
    std::unique_ptr<platform::TFile> File;
    TJournalHeader Header_;
    int64_t Regions_ = 0;
    // A new journal's name is made durable with its first records.
    bool NameDurable = true;
};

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
// out; the finished journals of this boot are settled first. Throws when the
// folder cannot be read.
std::vector<TInterruptedTransform> ListInterruptedTransforms(platform::TFileSystem& FileSystem, const std::string& Folder,
                                                             uint32_t Iterations = JournalKeyIterations);

// J4: the journals that finished in this boot, their files made durable by
// one flush of each file system and then removed, durably. One whose file
// system cannot be flushed, or that another run holds, stays; so does every
// journal where the system has no boot id.
void SettleFinishedJournals(platform::TFileSystem& FileSystem, const std::string& Folder,
                            uint32_t Iterations = JournalKeyIterations);

// Why the journal folder cannot be trusted with journals, in a few words;
// empty when it is the user's own or does not exist yet.
std::string UnsafeJournalFolder(platform::TFileSystem& FileSystem, const std::string& Folder);

} // namespace umorvek
