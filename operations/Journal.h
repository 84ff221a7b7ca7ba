#pragma once
// The journal of a file being encrypted or decrypted in place: enough to
// finish or to undo the transform after the process or the machine stopped
// in the middle of it, and nothing that helps to read the file without the
// password.
//
// One journal per file being transformed, in the user's state folder. It
// holds which file it guards (device, inode, size, path), the direction,
// the salt and iteration count of a slow key derivation from the password, a
// check value of the derived key, and, for every 4096-byte page reached so
// far, two marks: keyed fingerprints of the page's first and last 16 bytes
// as they are before and after the transform. No byte of the file, no
// password and no key. The marks tell, page by page, which pages a stopped
// run had written, however the writes reached the disk; the check value
// tells a wrong password before anything is changed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "operations/InPlace.h"
#include "platform/FileSystem.h"

namespace umorvek {

inline constexpr int64_t JournalPageSize = 4096;
// Pages are recorded a region at a time, each record durable before any
// page of its region is written.
inline constexpr int64_t JournalRegionSize = int64_t{1} << 20;
inline constexpr int64_t PagesPerRegion = JournalRegionSize / JournalPageSize;
inline constexpr int JournalSaltSize = 16;
inline constexpr int JournalCheckSize = 16;

struct TPageMarks {
    uint64_t Original = 0;
    uint64_t Transformed = 0;
};

// The key the marks and the check value are made with, derived from the
// password with many iterations, so that testing a guessed password against
// a journal costs an attacker far more than testing it against the file.
class TJournalKey {
public:
    // With a fresh random salt.
    TJournalKey(const std::string& Password, uint32_t Iterations);
    TJournalKey(const std::string& Password, const uint8_t (&Salt)[JournalSaltSize], uint32_t Iterations);
    TJournalKey(const TJournalKey&) = delete;
    TJournalKey& operator=(const TJournalKey&) = delete;
    ~TJournalKey();

    // The mark of the page at Offset holding Length bytes.
    uint64_t Mark(int64_t Offset, const uint8_t* Page, std::size_t Length) const;
    void Check(uint8_t (&Out)[JournalCheckSize]) const;
    const uint8_t (&Salt() const)[JournalSaltSize] { return Salt_; }
    uint32_t Iterations() const { return Iterations_; }

private:
    void Derive(const std::string& Password);

    uint8_t Salt_[JournalSaltSize];
    uint32_t Iterations_;
    uint8_t Key_[20];
};

struct TJournalHeader {
    TDirection Direction = TDirection::Encrypt;
    platform::TFileId File;
    int64_t Size = 0;
    std::string Path;
    uint32_t Iterations = 0;
    uint8_t Salt[JournalSaltSize] = {};
    uint8_t Check[JournalCheckSize] = {};

    // Whether the key was derived from the password of the journal's run.
    bool Accepts(const TJournalKey& Key) const;
};

// An open journal, held against every other run while it is open.
class TJournal {
public:
    // A new journal for a file. It and its name are made durable with its
    // first records, before any page of the file is written.
    static std::unique_ptr<TJournal> Create(platform::TFileSystem& FileSystem, const std::string& Folder,
                                            const TJournalHeader& Header);
    // The journal named Found in Folder, or nullptr when it is not one (then
    // CutShort tells a header that its run stopped writing); throws when
    // another run holds it.
    static std::unique_ptr<TJournal> Open(platform::TFileSystem& FileSystem, const std::string& Folder,
                                          const platform::TFoundFile& Found, bool* CutShort = nullptr);
    // The journal of the file with this identity, size and path, if there
    // is one. Throws when a journal that may be it cannot be read.
    static std::unique_ptr<TJournal> Find(platform::TFileSystem& FileSystem, const std::string& Folder,
                                          const platform::TFileId& File, int64_t Size, const std::string& Path);

    const TJournalHeader& Header() const { return Header_; }
    const std::string& Name() const { return Name_; }
    // How many regions are recorded, from the start of the file.
    int64_t Regions() const { return Regions_; }
    // The marks of a recorded region's pages.
    std::vector<TPageMarks> ReadRegion(int64_t Index);
    // Records the next regions, one record each, made durable by one flush.
    void AppendRegions(const std::vector<std::vector<TPageMarks>>& Records);
    // Once the file is durable: the journal goes.
    void Remove();

private:
    TJournal(platform::TFileSystem& FileSystem, std::string Folder, std::string Name, platform::TFileId Id,
             std::unique_ptr<platform::TFile> File, TJournalHeader Header);
    static void WriteHeader(platform::TFile& File, const TJournalHeader& Header);
    bool RegionIsWhole(int64_t Index);

    platform::TFileSystem& FileSystem;
    const std::string Folder;
    const std::string Name_;
    const platform::TFileId Id;
    std::unique_ptr<platform::TFile> File;
    TJournalHeader Header_;
    int64_t Regions_ = 0;
    // A new journal's name is made durable with its first records.
    bool NameDurable = true;
};

// What a listing of the journals finds: every interrupted transform.
struct TInterruptedTransform {
    std::string Journal;
    TJournalHeader Header;
    // How far the run got at most: the bytes its recorded regions cover.
    int64_t Reached = 0;
};
// Journals that another run holds belong to work in progress and are left
// out. Throws when the folder cannot be read.
std::vector<TInterruptedTransform> ListInterruptedTransforms(platform::TFileSystem& FileSystem,
                                                             const std::string& Folder);

} // namespace umorvek
