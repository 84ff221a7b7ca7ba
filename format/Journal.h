#pragma once
// The recovery journal's bytes on the disk: one writer and one reader here,
// for a file being encrypted or decrypted in place (journal/Journal.h
// keeps the file, journal/RegionTransform.h and operations/CryptTask.cpp
// follow the invariants).
//
// A journal holds which file it guards (device, inode, size, path), the
// direction, the salt and iteration count of a slow key derivation from the
// password, a check value of the derived key, and, for every 4096-byte page
// reached, two keyed marks of the whole page: before and after the
// transform. No byte of the file, no password and no key.
//
// Layout, all integers little-endian:
//
//   the header page, HeaderSize bytes at 0:
//     HeaderMagicAt       8  "UMVJRNL1"
//     VersionAt           4  FormatVersion
//     DirectionAt         4  0 encrypt, 1 decrypt
//     DeviceAt            8  the file's device (volume serial on Windows)
//     InodeAt             8  the file's inode (file index on Windows)
//     SizeAt              8  the file's length, 1 .. MaxFileSize
//     IterationsAt        4  the key derivation's iterations: JournalKeyIterations
//     PathLengthAt        4  1 .. MaxPathLength
//     SaltAt             16  the derivation's salt
//     CheckAt            16  the first 16 bytes of SHA-1(key || "umorvek journal check")
//     HeaderCrcAt         4  CRC-32C of every other byte up to the path's end
//     IdAt               16  random, the journal's own (a group's, split)
//     TagAt              16  the header's keyed tag (below)
//     PathAt              .  the full path, as the user named the file
//     FinishedBootAt     40  zero while pages are being written; once the run
//                            wrote its last, the boot id of the system then
//                            (zero-filled text; empty where there is none)
//     FinishedAt          4  0 while pages are being written; once the run
//                            wrote its last: 1 all transformed, 2 all put back
//     EndTagAt           16  zero while pages are being written; then the
//                            end's keyed tag
//     HeaderEndMagicAt    8  "UMVJRNL1" again: a header cut short is no header
//   then one record slot of RecordSlotSize bytes per 1 MiB region of the
//   file, slot K at HeaderSize + K * RecordSlotSize, zero until its record
//   is written, which is written twice in it, the same bytes at 0 and at
//   RecordSize:
//     RecordMagicAt       4  "RGN3"
//     RecordPagesAt       4  the region's pages (256, fewer in the last region)
//     RecordIndexAt       8  K
//     RecordMarksAt   16*256  per page: the mark before, the mark after
//     (filler 0xA5 up to RecordTagAt, so that no written record holds a
//     zero sector)
//     RecordTagAt        16  the record's keyed tag
//     RecordCrcAt         4  CRC-32C of bytes [0, RecordCrcAt)
//
// Keyed tags: the first 16 bytes of HMAC-SHA1 under the journal key, so that
// no one without the password makes a journal the program follows, and no
// damage passes for a value. The header's covers every field but the end
// (direction, identity, size, path, the key's fields, the id); a record's,
// the header's tag, its index and its marks; the end's, the id, how the run
// ended and the boot. The CRCs tell damage from a stop without the key, so
// that recover can name the file; the tags are checked once the password is
// given, before any page is read for a change.
//
// A page's mark: the first 8 bytes of SHA-1(key || offset || length || the
// four CRC-32C lanes of the page), so every byte of the page is in it, and
// it tells no more than whether two pages at one offset are equal. Chosen by
// measurement (docs/benchmarks.md): a mark takes 0.4 us a page on the CRC
// instruction, whole-page SHA-1 3.9 us on the SHA instructions; two marks a
// page against Twofish's 31 us (encryption) and 14 us (decryption) a page
// are 3 and 6 per cent with the CRC lanes, 26 and 55 per cent with SHA-1.
//
// Version rule: FormatVersion changes with any change of layout or meaning;
// a reader takes only its own version and reports any other as damaged, so
// no journal is ever half understood. A journal lives only between a run and
// its recovery, so versions never need to be converted.
//
// Invariants (what is durable before what):
//   J1. A region's record, and the journal's name with the first records,
//       are flushed before any page of that region is written.
//   J2. Records are written in region order, RecordsPerFlush at most per
//       flush; only the records of the last flush can be torn or missing.
//       A stop tears a record by leaving sectors of it as they were, zero,
//       and writes nothing else wrong: a record is taken for torn only when
//       neither of its two copies is whole and no byte of either is wrong
//       but a zero sector. Damage after the flush (a sector read as zeros)
//       leaves the other copy whole, which is then followed.
//   J3. Every page of the file is written whole, or found in one of its two
//       marked states; a page in neither changes nothing.
//   J4. A journal is removed only after every page of its file is durable:
//       finished journals stay, marked with the boot they finished in,
//       until one flush of their file systems: the end of the command
//       line's command, the window's close, or else the next start of the
//       program in that same boot (a run, or the list of interrupted runs)
//       flushes each file system once and then removes them, durably,
//       before it does anything else; so does a run that meets a file it
//       finished itself, and every 64 journals of a long list. A
//       journal that finished in another boot is no proof of anything: it
//       stays until a run on its file finishes or undoes it by its marks.
//       Where the system has no boot id, the run flushes its file systems
//       at its end and removes its journals then.
//   J5. A header that was never flushed guards no written page: a journal
//       whose header is all zero, or whose room is short, and that holds no
//       whole record copy in any slot its real length holds, was stopped
//       before it changed anything. One with a whole record is damaged.
//   J6. A group journal (below) is written whole and made durable, with
//       its name, by one flush before any page of its files is written; one
//       cut short, or with a sector still zero, was stopped before that
//       flush and guards nothing. Its files stay held by its run until it is
//       marked finished, so a run that can hold one of its files finds it
//       either held or marked. Any run but its own splits one it finds
//       unfinished into the file journals of its files (the same header and
//       marks each, under a name made of the group's and the file's place),
//       makes them durable, and only then removes the group. A stop leaves
//       sectors zero and nothing else wrong: a group journal with a file's
//       entry whole, or with an entry wrong outside its zero sectors, is
//       damaged, never blank.
//
// The group journal: the journals of a run's small files (one region each)
// in one file, so that a folder of small files pays for one flush a group,
// not two a file. Layout, all integers little-endian:
//
//   the first sector:
//     GroupMagicAt        8  "UMVJGRP1"
//     GroupVersionAt      4  GroupFormatVersion
//     GroupDirectionAt    4  0 encrypt, 1 decrypt
//     GroupIterationsAt   4  JournalKeyIterations
//     GroupMembersAt      4  how many files, 1 .. MaxGroupMembers
//     GroupLengthAt       8  the journal's length: GroupFilesAt and the files'
//     GroupSaltAt        16
//     GroupCheckAt       16
//     GroupIdAt          16  random, the id of every journal split from it
//     GroupCrcAt          4  CRC-32C of bytes [0, GroupCrcAt)
//   the second sector, from GroupEndAt: how the run ended, EndSize bytes as
//   a file journal's FinishedBootAt (zero while pages are being written);
//   then, from GroupFilesAt, each file in list order:
//     FileLengthAt        4  its bytes, this field to its CRC
//     FileDeviceAt        8
//     FileInodeAt         8
//     FileSizeAt          8  1 .. JournalRegionSize
//     FilePathLengthAt    4  1 .. MaxPathLength
//     FilePathAt          .  the full path
//     then per page the mark before and the mark after, 8 bytes each
//     then the keyed tags its own journal would hold: its header's and its
//     record's, 16 bytes each
//     then a CRC-32C of the file's bytes before it, 4 bytes
//   filler 0xA5 wherever nothing else is, to the end of the last sector.

#include <cstdint>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "memory/LockedMemory.h"
#include "platform/FileSystem.h"

namespace umorvek {

enum class TDirection;

inline constexpr int64_t JournalPageSize = 4096;
inline constexpr int64_t JournalRegionSize = int64_t{1} << 20;
inline constexpr int64_t PagesPerRegion = JournalRegionSize / JournalPageSize;
// A run flushes the records of this many regions at once.
inline constexpr int64_t RecordsPerFlush = 16;
inline constexpr int JournalSaltSize = 16;
inline constexpr int JournalCheckSize = 16;
inline constexpr int JournalIdSize = 16;
inline constexpr int JournalTagSize = 16;
// The iterations every journal's key derivation takes.
inline constexpr uint32_t JournalKeyIterations = 100000;

namespace journal_format {

inline constexpr char Magic[8] = {'U', 'M', 'V', 'J', 'R', 'N', 'L', '1'};
inline constexpr uint32_t FormatVersion = 4;
inline constexpr int64_t HeaderSize = 4096;
inline constexpr std::size_t HeaderMagicAt = 0;
inline constexpr std::size_t VersionAt = 8;
inline constexpr std::size_t DirectionAt = 12;
inline constexpr std::size_t DeviceAt = 16;
inline constexpr std::size_t InodeAt = 24;
inline constexpr std::size_t SizeAt = 32;
inline constexpr std::size_t IterationsAt = 40;
inline constexpr std::size_t PathLengthAt = 44;
inline constexpr std::size_t SaltAt = 48;
inline constexpr std::size_t CheckAt = 64;
inline constexpr std::size_t HeaderCrcAt = 80;
inline constexpr std::size_t IdAt = 84;
inline constexpr std::size_t TagAt = 100;
inline constexpr std::size_t PathAt = 116;
inline constexpr std::size_t HeaderEndMagicAt = HeaderSize - 8;
inline constexpr std::size_t EndTagAt = HeaderEndMagicAt - JournalTagSize;
inline constexpr std::size_t FinishedAt = EndTagAt - 4;
inline constexpr std::size_t BootIdSize = 40;
inline constexpr std::size_t FinishedBootAt = FinishedAt - BootIdSize;
inline constexpr std::size_t MaxPathLength = FinishedBootAt - PathAt;
inline constexpr int64_t MaxFileSize = int64_t{1} << 56;

inline constexpr uint32_t RecordMagic = 0x334E4752; // "RGN3"
inline constexpr std::size_t RecordSize = 8192;
inline constexpr std::size_t RecordSlotSize = 2 * RecordSize;
inline constexpr std::size_t RecordMagicAt = 0;
inline constexpr std::size_t RecordPagesAt = 4;
inline constexpr std::size_t RecordIndexAt = 8;
inline constexpr std::size_t RecordMarksAt = 16;
inline constexpr std::size_t RecordCrcAt = RecordSize - 4;
inline constexpr std::size_t RecordTagAt = RecordCrcAt - JournalTagSize;
inline constexpr uint8_t RecordFiller = 0xA5;
// The smallest piece a disk writes whole.
inline constexpr std::size_t SectorSize = 512;

inline constexpr char GroupMagic[8] = {'U', 'M', 'V', 'J', 'G', 'R', 'P', '1'};
inline constexpr uint32_t GroupFormatVersion = 2;
inline constexpr std::size_t GroupMagicAt = 0;
inline constexpr std::size_t GroupVersionAt = 8;
inline constexpr std::size_t GroupDirectionAt = 12;
inline constexpr std::size_t GroupIterationsAt = 16;
inline constexpr std::size_t GroupMembersAt = 20;
inline constexpr std::size_t GroupLengthAt = 24;
inline constexpr std::size_t GroupSaltAt = 32;
inline constexpr std::size_t GroupCheckAt = 48;
inline constexpr std::size_t GroupIdAt = 64;
inline constexpr std::size_t GroupCrcAt = 80;
inline constexpr std::size_t GroupEndAt = SectorSize;
inline constexpr std::size_t GroupFilesAt = 2 * SectorSize;
inline constexpr std::size_t MaxGroupMembers = 4096;
inline constexpr std::size_t FileLengthAt = 0;
inline constexpr std::size_t FileDeviceAt = 4;
inline constexpr std::size_t FileInodeAt = 12;
inline constexpr std::size_t FileSizeAt = 20;
inline constexpr std::size_t FilePathLengthAt = 28;
inline constexpr std::size_t FilePathAt = 32;

} // namespace journal_format

struct TPageMarks {
    uint64_t Original = 0;
    uint64_t Transformed = 0;
};

struct TJournalHeader {
    TDirection Direction{};
    platform::TFileId File;
    int64_t Size = 0;
    std::string Path;
    uint32_t Iterations = JournalKeyIterations;
    uint8_t Salt[JournalSaltSize] = {};
    uint8_t Check[JournalCheckSize] = {};
    uint8_t Id[JournalIdSize] = {};
    // The keyed tag of every field above (TJournalKey::SealHeader).
    uint8_t Tag[JournalTagSize] = {};
    // How the run ended, once it wrote its last page (J4).
    enum class TEnd : uint32_t { Running, Transformed, PutBack } End = TEnd::Running;
    // The boot the run finished in; empty while it runs, or where the
    // system has none.
    std::string FinishedBoot;
    // The keyed tag of the id, the end and the boot; zero while it runs.
    uint8_t EndTag[JournalTagSize] = {};
};

// How many record slots a file of Size bytes has, and the pages of region K.
int64_t JournalRegions(int64_t Size);
std::size_t JournalRegionPages(int64_t Size, int64_t Index);

// The header page of Header.
std::vector<uint8_t> EncodeJournalHeader(const TJournalHeader& Header);
// How the run ended and in which boot: the EndSize bytes at FinishedBootAt,
// written in one piece once the run wrote its last page.
inline constexpr std::size_t EndSize = journal_format::HeaderEndMagicAt - journal_format::FinishedBootAt;
void EncodeJournalEnd(const TJournalHeader& Header, uint8_t* Out);

enum class THeaderState {
    Whole,
    Blank,   // all zero, or nothing at all: never flushed (J5)
    Damaged,
};
// Reads a header page (Bytes may be short: a journal cut short). When it is
// Damaged, Why says what is wrong, in a few words for the user.
// Iterations is the count the program writes (tests write fewer); any other
// count is damage, so that no journal can make a run derive for hours.
THeaderState DecodeJournalHeader(const uint8_t* Bytes, std::size_t Length, uint32_t Iterations, TJournalHeader& Header,
                                 std::string& Why);

// Record K of a file of Size bytes, both copies: RecordSlotSize bytes.
void EncodeJournalRecord(int64_t Size, int64_t Index, const std::vector<TPageMarks>& Marks,
                         const uint8_t (&Tag)[JournalTagSize], uint8_t* Out);

enum class TRecordState {
    Whole,
    Blank, // never written
    Torn,  // written in part when the machine stopped: sectors still blank, nothing else wrong (J2)
    Damaged,
};
// Reads a slot of RecordSlotSize bytes: the marks and tag of a whole copy.
TRecordState DecodeJournalRecord(int64_t Size, int64_t Index, const uint8_t* Slot, std::vector<TPageMarks>* Marks,
                                 uint8_t (*Tag)[JournalTagSize] = nullptr);
// Whether Bytes hold a whole copy of a record at any slot: a header that
// reads as zeros with one after it is damaged, not blank (J5).
bool HoldsWholeRecord(const uint8_t* Bytes, std::size_t Length);

// How many regions a journal's record states say were recorded: the whole
// records from the first, which must be followed only by blank slots, or by
// torn and whole ones within the last flush (J2). -1 when they are damaged.
int64_t RecordedRegions(const std::vector<TRecordState>& States);

// One file of a group journal: its header as a file journal of its own
// would hold it (the key's fields and the end are the group's), and the
// marks of its one region.
struct TGroupFile {
    TJournalHeader Header;
    std::vector<TPageMarks> Marks;
    // The keyed tag its record has in its own journal.
    uint8_t RecordTag[JournalTagSize] = {};
};

// The bytes of a group journal of Files, all of one run: their direction,
// key fields and end are those of the first. Each file is 1 ..
// JournalRegionSize bytes long, with one mark pair per page.
std::vector<uint8_t> EncodeGroupJournal(const std::vector<TGroupFile>& Files);
// Reads a group journal: Blank when it was stopped before its flush (J6),
// Damaged with Why when it fails any other check; then Files holds the
// files whose own bytes pass their check, which it still stands for.
THeaderState DecodeGroupJournal(const uint8_t* Bytes, std::size_t Length, uint32_t Iterations,
                                std::vector<TGroupFile>& Files, std::string& Why);

// The file name of a new journal for the file with this inode: the inode
// first, so a run finds its file's journals without reading the others.
std::string JournalFileName(uint64_t Inode, uint64_t Random);
std::string JournalNamePrefix(uint64_t Inode);
bool IsJournalFileName(const std::string& Name);
// A group journal's name, which names no inode; a journal file name too.
std::string GroupJournalFileName(uint64_t Random);
bool IsGroupJournalFileName(const std::string& Name);
// The name of the journal that file Index of the group journal GroupName
// (a bare name) is split into: the same for every split of that group, so a
// split stopped half way and done again makes no second journal of a file.
std::string SplitJournalFileName(const std::string& GroupName, std::size_t Index, uint64_t Inode);

// The key the marks and the check value are made with, derived from the
// password with many iterations, so that testing a guessed password against
// a journal costs an attacker far more than testing it against the file.
class TJournalKey {
public:
    // With a fresh random salt.
    TJournalKey(std::string_view Password, uint32_t Iterations);
    TJournalKey(std::string_view Password, const uint8_t (&Salt)[JournalSaltSize], uint32_t Iterations);
    TJournalKey(const TJournalKey&) = delete;
    TJournalKey& operator=(const TJournalKey&) = delete;

    // The mark of the page at Offset holding Length bytes (J3).
    uint64_t Mark(int64_t Offset, const uint8_t* Page, std::size_t Length) const;
    void Check(uint8_t (&Out)[JournalCheckSize]) const;
    const uint8_t (&Salt() const)[JournalSaltSize] { return Salt_; }
    uint32_t Iterations() const { return Iterations_; }

    // Whether this key was derived from the password of Header's run.
    bool Opens(const TJournalHeader& Header) const;

    // The keyed tags: of the header's fields, of its end (how and in which
    // boot the run ended) and of a record of it.
    void SealHeader(TJournalHeader& Header) const;
    void SealEnd(TJournalHeader& Header) const;
    void RecordTag(const TJournalHeader& Header, int64_t Index, const std::vector<TPageMarks>& Marks,
                   uint8_t (&Out)[JournalTagSize]) const;
    // Whether the key opens Header and its tags are this key's: every field
    // that decides what is done to the file is as its run wrote it.
    bool Vouches(const TJournalHeader& Header) const;
    bool VouchesRecord(const TJournalHeader& Header, int64_t Index, const std::vector<TPageMarks>& Marks,
                       const uint8_t (&Tag)[JournalTagSize]) const;

private:
    void Derive(std::string_view Password);
    void Tag(const std::vector<uint8_t>& Message, uint8_t (&Out)[JournalTagSize]) const;

    uint8_t Salt_[JournalSaltSize];
    uint32_t Iterations_;
    // Locked, and zero-filled as it goes.
    TLocked<std::array<uint8_t, 20>> Key_;
};

} // namespace umorvek
