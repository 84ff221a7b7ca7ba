#pragma once
// The file-system layer the operations call. One interface, so that the
// POSIX and Win32 implementations (and the tests' fault-injecting one) stand
// behind it without the operations knowing which one they call.
//
// Failures throw TIoError: of opening, reading, writing, positioning,
// examining, flushing and closing a file, and of deleting one; of opening,
// entering, reading (Examine, List, Find) and removing a folder, and of
// creating and flushing folders. A search names a file it cannot examine
// with that file's Error instead. Renaming, clearing the read-only
// attribute, IdOf, TrustOfOwnFolder, BootId, FullPath and giving a file
// back its modification time report failure through their result.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace umorvek::platform {

// Codes and messages of the I/O errors; any other code reads "I/O error N".
enum TIoErrorCode : int {
    ioFileNotFound = 2,
    ioInvalidFilename = 3,
    ioTooManyOpenFiles = 4,
    ioAccessDenied = 5,
    // Another run holds the file, or changed it under ours.
    ioSharingViolation = 32,
    ioReadBeyondEnd = 100,
    ioDiskFull = 101,
};

class TIoError : public std::runtime_error {
public:
    // One of the codes above, with its message.
    explicit TIoError(int Code);
    int Code() const { return Code_; }
    // A code the system gave (errno on POSIX, GetLastError() on Windows):
    // the codes above where one fits, else "I/O error N".
    static TIoError FromSystemCode(int Code);
    [[noreturn]] static void ThrowSystemCode(int Code) { throw FromSystemCode(Code); }
    // The same failure, its message followed by Detail.
    TIoError WithDetail(const std::string& Detail) const { return TIoError(Code_, what() + Detail); }

private:
    TIoError(int Code, const std::string& Message) : std::runtime_error(Message), Code_(Code) {}
    int Code_;
};

// Runs Step, one whose failure leaves nothing unsafe and that the caller
// can do nothing about (a close once the data is flushed, a folder's flush
// that a later run makes up for): its I/O error is dropped here, where a
// reader finds every such step. True when it succeeded.
template <class TStep> bool BestEffort(TStep&& Step)
{
    try {
        Step();
        return true;
    } catch (const TIoError&) {
        return false;
    }
}

// Attribute bits as the operations test them.
enum TFileAttribute : uint32_t {
    faReadOnly = 1,
    faHidden = 2,
    faSysFile = 4,
    faVolumeLabel = 8,
    faDirectory = 16,
    faArchive = 32,
};

// Which file a name stood for when it was examined (device and inode on
// POSIX, volume serial number and file index on Windows), so that a later
// call can tell whether the name still stands for it.
struct TFileId {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool operator==(const TFileId&) const = default;
};

// A file a search found, by its bare name in the searched folder.
struct TFoundFile {
    std::string Name;
    TFileId Id;
    // A symbolic link (wipe searches only): removed as a link, never followed.
    bool IsLink = false;
    // Not 0: the name matched, but examining it failed with this I/O error
    // code, so what it stands for (Id) is unknown and it must not be touched.
    int Error = 0;
    // Its length when it was examined: a hint for planning the work, never
    // trusted for the work itself.
    int64_t Size = 0;
};

// One entry of a folder as the search judges it.
enum class TEntryType {
    RegularFile,
    // A symbolic link that does not lead to a folder.
    Link,
    // Anything else: a folder, a device, a pipe, a link to a folder.
    Other,
};
struct TEntry {
    TFileId Id;
    // The TFileAttribute bits the system keeps for it.
    uint32_t Attributes = 0;
    TEntryType Type = TEntryType::Other;
    int64_t Size = 0;
};
// A name as a listing of its folder gives it, with the attributes the
// listing tells without examining the entry (faDirectory, faHidden...).
struct TListedName {
    std::string Name;
    uint32_t Attributes = 0;
};

// An open file. Destroying it closes it quietly; Close() reports failure.
class TFile {
public:
    virtual ~TFile() = default;
    // Up to Size bytes; fewer only at the end of the file.
    virtual std::size_t Read(void* Buffer, std::size_t Size) = 0;
    // All Size bytes or TIoError (a short write is "Disk full").
    virtual void Write(const void* Buffer, std::size_t Size) = 0;
    virtual int64_t Position() = 0;
    virtual int64_t Size() = 0;
    virtual TFileId Id() = 0;
    virtual void Seek(int64_t Position) = 0;
    // Pushes written data to the storage device.
    virtual void Flush() = 0;
    // Pushes to the storage device everything written to the file system
    // that holds this file, by any file (syncfs); where the system cannot,
    // this file's data alone (TFileSystem::CanFlushFileSystems says which).
    virtual void FlushFileSystem() { Flush(); }
    // Lets the device start on written data while the caller goes on; a
    // hint without a promise, which a later Flush() still makes.
    virtual void BeginWriteback(int64_t /*Offset*/, int64_t /*Length*/) {}
    // Gives the file back the modification time (on Windows the last-write
    // time) it had when it was opened, so that a file rewritten to what a
    // backup or a sync already holds does not look changed; called once the
    // last byte is written. False when the system refuses (a file of
    // another user's) or the file was not opened to be rewritten.
    virtual bool RestoreModificationTime() { return false; }
    virtual void Close() = 0;
};

enum class TSearchKind {
    Files,      // visible regular files
    WipeFiles,  // the same, plus symbolic links that do not lead to a folder
};

// A folder, opened once: what was examined is what is entered and searched,
// whatever happens to its path meanwhile.
class TDirectory {
public:
    virtual ~TDirectory() = default;
    virtual uint32_t Attributes() = 0;
    virtual TFileId Id() = 0;
    // Makes this very folder the current directory.
    virtual void Enter() = 0;

    // The two things each system's layer tells of a folder's entries:
    // the entry named exactly Name (byte for byte: neither case folded nor
    // trimmed), never looking through a link; nothing when no entry has that
    // name or the name names no file at all; throws TIoError when it is
    // there but cannot be examined.
    virtual std::optional<TEntry> Examine(const std::string& Name) = 0;
    // Every name in the folder but "." and "..", read once. Throws when the
    // folder cannot be read.
    virtual std::vector<TListedName> List() = 0;

    // What the last component of a list entry names here: the entry of that
    // exact name alone, if there is one; else, without * or ?, the one name
    // equal to it ignoring ASCII case (none if several are); else the names
    // matching it as a pattern. Only files of Kind, never hidden ones, sorted
    // by name ignoring case, taken once; a matching name that cannot be
    // examined comes with its Error. Throws when the folder cannot be read.
    std::vector<TFoundFile> Find(const std::string& Name, TSearchKind Kind);
    // Every file of Kind, as Find would give them.
    std::vector<TFoundFile> FindAll(TSearchKind Kind);
};

// Who can change a folder of the program's own records.
enum class TFolderTrust {
    Missing,
    Own,              // a folder of this user's that no other user can write
    Link,
    NotAFolder,
    OtherOwner,
    WritableByOthers,
};

// Every call that takes an expected TFileId refuses a name that no longer
// stands for that file: a name can be swapped for a link or another file
// between two calls, and only the file that was found may be touched.
class TFileSystem {
public:
    virtual ~TFileSystem() = default;

    // The folder itself, never through a symbolic link in its last component
    // (trailing slashes ignored). Throws TIoError.
    virtual std::unique_ptr<TDirectory> OpenDirectory(const std::string& Path) = 0;
    void SetCurrentDirectory(const std::string& Path) { OpenDirectory(Path)->Enter(); }
    virtual void RemoveDirectory(const std::string& Path, const TFileId& Expected) = 0;
    virtual void DeleteFile(const std::string& Name, const TFileId& Expected) = 0;

    // The found file for reading and writing, held exclusively until closed:
    // refused when it is read-only, no longer that file, not a regular file,
    // or held by another run.
    virtual std::unique_ptr<TFile> OpenExisting(const std::string& Name, const TFileId& Expected) = 0;
    // The found file for reading only, held against every run that would
    // change it until closed; refused when it is no longer that file or not
    // a regular file.
    virtual std::unique_ptr<TFile> OpenForReading(const std::string& Name, const TFileId& Expected) = 0;
    // A new file that replaces Name whole when Close() succeeds, and leaves
    // nothing behind otherwise; what Name held before (a link included) is
    // never written through. Refused when Name is a read-only file.
    virtual std::unique_ptr<TFile> CreateAlways(const std::string& Name) = 0;

    // A file of the program's own (a journal), held like an OpenExisting one
    // except that its holder may delete it while holding it, so that no
    // other run can take it up between its end and its removal.
    virtual std::unique_ptr<TFile> OpenOwn(const std::string& Name, const TFileId& Expected) = 0;
    // A new file of the owner's alone, held like an OpenOwn one; fails when
    // Name exists.
    virtual std::unique_ptr<TFile> CreateNew(const std::string& Name) = 0;
    // The folder and any missing folders above it, of the owner's alone.
    virtual void CreateFolders(const std::string& Path) = 0;
    // Makes the names created and removed in the folder durable.
    virtual void FlushFolder(const std::string& Path) = 0;
    // Whether the folder is this user's own, never looking through a link.
    virtual TFolderTrust TrustOfOwnFolder(const std::string& Path) = 0;
    // Whether TFile::FlushFileSystem reaches every file of its file system.
    virtual bool CanFlushFileSystems() = 0;
    // What tells this start of the system from every other (the boot id on
    // Linux): what a run left in the system's cache is still there, or on
    // the disk, only while it is the same. Empty where there is none.
    virtual std::string BootId() { return {}; }
    // The full path of a name in the current directory, for the user to read.
    virtual std::string FullPath(const std::string& Name) = 0;

    // Makes the found file writable; false when that cannot be done.
    virtual bool ClearReadOnly(const std::string& Name, const TFileId& Expected) = 0;
    // Fails when NewName exists.
    virtual bool MoveFile(const std::string& OldName, const std::string& NewName) = 0;
    // The file Name stands for now, never looking through a link; nothing
    // when there is none.
    virtual std::optional<TFileId> IdOf(const std::string& Name) = 0;
};

// The layer of this platform.
TFileSystem& SystemFileSystem();
// Where this user's records of interrupted work are kept; not created here.
std::string UserStateFolder();

// The characters up to and including the last separator, empty without one:
// '/' on POSIX; '\', '/' or a drive's ':' on Windows.
std::string FolderPart(const std::string& Path);
// Name inside Folder, joined by the system's own separator.
std::string PathInFolder(const std::string& Folder, const std::string& Name);
// Whether Path starts from a root (on Windows, a drive's root, a root of the
// current drive or a network share) rather than the current directory.
bool IsAbsolutePath(const std::string& Path);
// Names compare without regard to ASCII case; other bytes stay as they are.
constexpr char AsciiLower(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }
// Whether Name matches Pattern (* and ?, ASCII case ignored, "*.*" is every
// name). Every byte of Name is literal, * and ? included.
bool MatchesPattern(const std::string& Name, const std::string& Pattern);

} // namespace umorvek::platform
