// The file-system layer on POSIX (Linux). Windows gives its lookups
// guarantees that POSIX calls by name do not: names here are case-sensitive,
// * and ? are ordinary characters, any entry can be swapped for a link
// between two calls, and files are shared by default. So folders are used
// through the descriptor that was examined, files are opened without
// following links and checked against the device and inode the search
// found, and a file being worked on is locked against other runs.

#include "platform/FileSystem.h"
#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <thread>
#include <utility>

namespace umorvek::platform {

namespace {

// Read-only is the owner write bit: checked by us, so that it holds for root too.
bool IsReadOnly(const struct stat& St) { return (St.st_mode & S_IWUSR) == 0; }

TFileId FileIdOf(const struct stat& St) { return {static_cast<uint64_t>(St.st_dev), static_cast<uint64_t>(St.st_ino)}; }

std::string WithoutTrailingSlashes(std::string Path)
{
    while (Path.size() > 1 && Path.back() == '/')
        Path.pop_back();
    return Path;
}

std::string LastComponent(const std::string& Path)
{
    const std::string Name = WithoutTrailingSlashes(Path);
    const auto Slash = Name.rfind('/');
    return Slash == std::string::npos ? Name : Name.substr(Slash + 1);
}

bool IsHiddenName(const std::string& Name) { return !Name.empty() && Name[0] == '.' && Name != "." && Name != ".."; }

// A name reaches the system as a C string, which ends at the first NUL: a
// name holding one would reach another file, so it names none.
bool HoldsNul(const std::string& Name) { return Name.find('\0') != std::string::npos; }

const char* SystemName(const std::string& Name)
{
    if (HoldsNul(Name))
        throw TIoError(ioInvalidFilename);
    return Name.c_str();
}

// What a name stands for now, never looking through a link.
bool Examine(int DirFd, const std::string& Name, struct stat& St)
{
    return !HoldsNul(Name) && ::fstatat(DirFd, Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0;
}

// The descriptor a TFile or TDirectory owns, closed quietly when dropped.
class TDescriptor {
public:
    explicit TDescriptor(int Fd) : Fd(Fd) {}
    ~TDescriptor() { Reset(); }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return Fd; }
    int Release() { return std::exchange(Fd, -1); }
    void Reset()
    {
        if (Fd >= 0)
            ::close(Release());
    }

private:
    int Fd;
};

void ThrowUnlessSame(const std::string& Name, const TFileId& Expected)
{
    struct stat St;
    if (!Examine(AT_FDCWD, Name, St))
        TIoError::ThrowSystemCode(errno);
    if (FileIdOf(St) != Expected)
        throw TIoError(ioFileNotFound);
}

class TPosixFile : public TFile {
public:
    explicit TPosixFile(int Fd) : Fd(Fd) {}

    std::size_t Read(void* Buffer, std::size_t Size) override
    {
        auto* Out = static_cast<char*>(Buffer);
        std::size_t Done = 0;
        while (Done < Size) {
            const ssize_t N = ::read(Fd.Get(), Out + Done, Size - Done);
            if (N < 0) {
                if (errno == EINTR)
                    continue;
                TIoError::ThrowSystemCode(errno);
            }
            if (N == 0)
                break;
            Done += static_cast<std::size_t>(N);
        }
        return Done;
    }

    void Write(const void* Buffer, std::size_t Size) override
    {
        const auto* In = static_cast<const char*>(Buffer);
        std::size_t Done = 0;
        while (Done < Size) {
            const ssize_t N = ::write(Fd.Get(), In + Done, Size - Done);
            if (N < 0) {
                if (errno == EINTR)
                    continue;
                TIoError::ThrowSystemCode(errno);
            }
            if (N == 0)
                throw TIoError(ioDiskFull);
            Done += static_cast<std::size_t>(N);
        }
    }

    int64_t Position() override
    {
        const off_t At = ::lseek(Fd.Get(), 0, SEEK_CUR);
        if (At < 0)
            TIoError::ThrowSystemCode(errno);
        return At;
    }

    int64_t Size() override
    {
        struct stat St;
        if (::fstat(Fd.Get(), &St) != 0)
            TIoError::ThrowSystemCode(errno);
        return St.st_size;
    }

    TFileId Id() override
    {
        struct stat St;
        if (::fstat(Fd.Get(), &St) != 0)
            TIoError::ThrowSystemCode(errno);
        return FileIdOf(St);
    }

    void Seek(int64_t Position) override
    {
        if (::lseek(Fd.Get(), static_cast<off_t>(Position), SEEK_SET) < 0)
            TIoError::ThrowSystemCode(errno);
    }

    void Flush() override
    {
        if (::fdatasync(Fd.Get()) != 0)
            TIoError::ThrowSystemCode(errno);
    }

    void FlushFileSystem() override
    {
        if (::syncfs(Fd.Get()) != 0)
            TIoError::ThrowSystemCode(errno);
    }

    void BeginWriteback(int64_t Offset, int64_t Length) override
    {
        // Only a hint: Flush() reports what matters.
        ::sync_file_range(Fd.Get(), static_cast<off_t>(Offset), static_cast<off_t>(Length), SYNC_FILE_RANGE_WRITE);
    }

    bool RestoreModificationTime() override
    {
        if (!Opened)
            return false;
        // The same open file: whatever holds the name now is not touched.
        const timespec Times[2] = {{0, UTIME_OMIT}, *Opened};
        return ::futimens(Fd.Get(), Times) == 0;
    }
    // The modification time the file had when it was opened to be rewritten.
    void NoteModificationTime(const struct stat& St) { Opened = St.st_mtim; }

    void Close() override
    {
        // The descriptor is gone whatever close() says, so never retry it.
        if (::close(Fd.Release()) != 0 && errno != EINTR)
            TIoError::ThrowSystemCode(errno);
    }

protected:
    TDescriptor Fd;

private:
    std::optional<timespec> Opened;
};

// Makes the names created and removed in the folder durable.
void FlushFolderEntries(const std::string& Path)
{
    const TDescriptor Fd(::open(SystemName(Path), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (Fd.Get() < 0 || ::fsync(Fd.Get()) != 0)
        TIoError::ThrowSystemCode(errno);
}

// A report under construction: written under a hidden temporary name in the
// report's folder and renamed over the report when closed, so the report
// appears whole or not at all and no link at the report's name is followed.
// Its bytes reach the disk before the rename and the rename after it, so a
// power loss leaves the old report or the new one, never an empty one.
class TReplacement final : public TPosixFile {
public:
    TReplacement(int Fd, std::string Temporary, std::string Name)
        : TPosixFile(Fd), Temporary(std::move(Temporary)), Name(std::move(Name))
    {
    }
    ~TReplacement() override
    {
        if (!Committed)
            ::unlink(SystemName(Temporary));
    }

    void Close() override
    {
        TakeOverOldReport();
        if (::fsync(Fd.Get()) != 0)
            TIoError::ThrowSystemCode(errno);
        TPosixFile::Close();
        if (::rename(SystemName(Temporary), SystemName(Name)) != 0)
            TIoError::ThrowSystemCode(errno);
        Committed = true;
        const std::string Folder = FolderPart(Name);
        FlushFolderEntries(Folder.empty() ? "." : Folder);
    }

private:
    // The report it replaces, as it stands now: one made read-only meanwhile
    // is kept; otherwise its mode, and its owner where we may give it, go
    // over to the new one, so a private report stays private.
    void TakeOverOldReport()
    {
        struct stat Old;
        if (!Examine(AT_FDCWD, Name, Old) || !S_ISREG(Old.st_mode))
            return;
        if (IsReadOnly(Old))
            throw TIoError(ioAccessDenied);
        if (::fchown(Fd.Get(), Old.st_uid, Old.st_gid) != 0 && errno != EPERM)
            TIoError::ThrowSystemCode(errno);
        if (::fchmod(Fd.Get(), Old.st_mode & 07777) != 0)
            TIoError::ThrowSystemCode(errno);
    }

    const std::string Temporary;
    const std::string Name;
    bool Committed = false;
};

// A hidden name in Name's folder for its replacement, no longer than Name
// itself, so that any name the system allows can be replaced.
std::string TemporaryNameFor(const std::string& Name)
{
    static constexpr char Letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    const std::string Folder = FolderPart(Name);
    const std::size_t Length = std::clamp<std::size_t>(Name.size() - Folder.size(), 5, 16);
    std::string Temporary = Folder + ".";
    uint8_t Random[16];
    FillRandom(Random, sizeof Random);
    for (std::size_t I = 1; I < Length; ++I)
        Temporary += Letters[Random[I - 1] % (sizeof Letters - 1)];
    return Temporary;
}

// Holds a file against every other run for as long as it is open, as an
// unshared open does on Windows: a write lock keeps every other open out, a
// read lock those that would write. Open-file-description locks belong to
// the open file, not the process, so a second open in this process conflicts
// too.
void Lock(int Fd, short Kind)
{
    struct flock Whole = {};
    Whole.l_type = Kind;
    Whole.l_whence = SEEK_SET;
    if (::fcntl(Fd, F_OFD_SETLK, &Whole) == 0)
        return;
    if (errno == EAGAIN || errno == EACCES)
        throw TIoError(ioSharingViolation);
    // File systems that keep no locks at all (some network and FUSE ones)
    // still serve the file; there is no other run to keep out that we could see.
    if (errno != ENOLCK && errno != EINVAL && errno != EOPNOTSUPP)
        TIoError::ThrowSystemCode(errno);
}

// The found file, through the descriptor that is then checked: a regular
// file (writable too when opened for writing), still the one found, and
// locked against every run it would conflict with.
std::unique_ptr<TFile> OpenFound(const std::string& Name, const TFileId& Expected, int Access)
{
    const bool Writing = Access != O_RDONLY;
    // O_NONBLOCK: a pipe swapped in under the name must not hang the run
    // before it is refused; regular files ignore the flag.
    const int Fd = ::open(SystemName(Name), Access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0)
        TIoError::ThrowSystemCode(errno == ELOOP ? EACCES : errno);
    auto File = std::make_unique<TPosixFile>(Fd);
    struct stat St;
    if (::fstat(Fd, &St) != 0)
        TIoError::ThrowSystemCode(errno);
    if (!S_ISREG(St.st_mode) || (Writing && IsReadOnly(St)))
        throw TIoError(ioAccessDenied);
    if (FileIdOf(St) != Expected)
        throw TIoError(ioFileNotFound);
    Lock(Fd, Writing ? F_WRLCK : F_RDLCK);
    if (Writing)
        File->NoteModificationTime(St);
    return File;
}

class TPosixDirectory final : public TDirectory {
public:
    TPosixDirectory(int Fd, const struct stat& St, bool Hidden) : Fd(Fd), St(St), Hidden(Hidden) {}

    uint32_t Attributes() override
    {
        return faDirectory | (IsReadOnly(St) ? faReadOnly : 0u) | (Hidden ? faHidden : 0u);
    }

    TFileId Id() override { return FileIdOf(St); }

    void Enter() override
    {
        if (::fchdir(Fd.Get()) != 0)
            TIoError::ThrowSystemCode(errno);
    }

    std::optional<TEntry> Examine(const std::string& Name) override
    {
        struct stat Entry;
        if (HoldsNul(Name) || Name.find('/') != std::string::npos)
            return std::nullopt;
        if (::fstatat(Fd.Get(), Name.c_str(), &Entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT || errno == ENAMETOOLONG)
                return std::nullopt;
            TIoError::ThrowSystemCode(errno);
        }
        uint32_t Attributes = IsHiddenName(Name) ? faHidden : 0u;
        if (S_ISDIR(Entry.st_mode))
            Attributes |= faDirectory;
        if ((S_ISDIR(Entry.st_mode) || S_ISREG(Entry.st_mode)) && IsReadOnly(Entry))
            Attributes |= faReadOnly;
        // Only regular files are files here; devices, pipes and sockets are
        // not something to encrypt, hash or overwrite, and a pipe would
        // block a run.
        TEntryType Type = S_ISREG(Entry.st_mode) ? TEntryType::RegularFile : TEntryType::Other;
        if (S_ISLNK(Entry.st_mode)) {
            struct stat Target;
            if (::fstatat(Fd.Get(), Name.c_str(), &Target, 0) != 0 || !S_ISDIR(Target.st_mode))
                Type = TEntryType::Link;
        }
        return TEntry{FileIdOf(Entry), Attributes, Type, static_cast<int64_t>(Entry.st_size)};
    }

    // A folder that cannot be read throws: for a list entry that means
    // nothing found, but a journal folder that fails to list must never
    // pass for an empty one.
    std::vector<TListedName> List() override
    {
        std::vector<TListedName> Listed;
        const int Listing = ::openat(Fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (Listing < 0)
            TIoError::ThrowSystemCode(errno);
        DIR* Dir = ::fdopendir(Listing);
        if (Dir == nullptr) {
            const int Error = errno;
            ::close(Listing);
            TIoError::ThrowSystemCode(Error);
        }
        errno = 0;
        while (const dirent* Entry = ::readdir(Dir)) {
            const std::string Name = Entry->d_name;
            if (Name == "." || Name == "..")
                continue;
            Listed.push_back({Name, (IsHiddenName(Name) ? faHidden : 0u) | (Entry->d_type == DT_DIR ? faDirectory : 0u)});
        }
        const int Error = errno;
        ::closedir(Dir);
        if (Error != 0)
            TIoError::ThrowSystemCode(Error);
        return Listed;
    }

private:
    TDescriptor Fd;
    const struct stat St;
    const bool Hidden;
};

class TPosixFileSystem final : public TFileSystem {
public:
    std::unique_ptr<TDirectory> OpenDirectory(const std::string& Path) override
    {
        const std::string Folder = WithoutTrailingSlashes(Path);
        // O_NOFOLLOW: a folder swapped for a link to another is refused, not entered.
        int Fd = ::open(SystemName(Folder), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A folder that may be entered but not read is still entered and
        // searched by exact name, as chdir would allow.
        if (Fd < 0 && errno == EACCES)
            Fd = ::open(SystemName(Folder), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (Fd < 0)
            TIoError::ThrowSystemCode(errno == ELOOP ? ENOTDIR : errno);
        TDescriptor Owned(Fd);
        struct stat St;
        if (::fstat(Fd, &St) != 0)
            TIoError::ThrowSystemCode(errno);
        return std::make_unique<TPosixDirectory>(Owned.Release(), St, IsHiddenName(LastComponent(Folder)));
    }

    void RemoveDirectory(const std::string& Path, const TFileId& Expected) override
    {
        const std::string Folder = WithoutTrailingSlashes(Path);
        ThrowUnlessSame(Folder, Expected);
        if (::rmdir(SystemName(Folder)) != 0)
            TIoError::ThrowSystemCode(errno);
    }

    // unlink() takes whatever stands at the name when it runs, and another
    // program may move a file there right after the check. So the name is
    // first moved aside to a fresh random one that no program can know in
    // advance, checked there and removed only when it holds the file
    // expected; anything else is moved back.
    void DeleteFile(const std::string& Name, const TFileId& Expected) override
    {
        ThrowUnlessSame(Name, Expected);
        const std::string Aside = TemporaryNameFor(Name);
        if (::renameat2(AT_FDCWD, SystemName(Name), AT_FDCWD, SystemName(Aside), RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS)
                TIoError::ThrowSystemCode(errno);
            // File systems without RENAME_NOREPLACE: the check above is the last.
            if (::unlink(SystemName(Name)) != 0)
                TIoError::ThrowSystemCode(errno);
            return;
        }
        struct stat St;
        if (!Examine(AT_FDCWD, Aside, St) || FileIdOf(St) != Expected) {
            ::renameat2(AT_FDCWD, Aside.c_str(), AT_FDCWD, Name.c_str(), RENAME_NOREPLACE);
            throw TIoError(ioFileNotFound);
        }
        if (::unlink(SystemName(Aside)) != 0) {
            const int Error = errno;
            ::renameat2(AT_FDCWD, Aside.c_str(), AT_FDCWD, Name.c_str(), RENAME_NOREPLACE);
            TIoError::ThrowSystemCode(Error);
        }
    }

    std::unique_ptr<TFile> OpenExisting(const std::string& Name, const TFileId& Expected) override
    {
        return OpenFound(Name, Expected, O_RDWR);
    }

    // A file can be removed whoever holds it here.
    std::unique_ptr<TFile> OpenOwn(const std::string& Name, const TFileId& Expected) override
    {
        return OpenExisting(Name, Expected);
    }

    std::unique_ptr<TFile> OpenForReading(const std::string& Name, const TFileId& Expected) override
    {
        return OpenFound(Name, Expected, O_RDONLY);
    }

    std::unique_ptr<TFile> CreateAlways(const std::string& Name) override
    {
        // The report's own name is only used at the rename: refused up front.
        if (HoldsNul(Name))
            throw TIoError(ioInvalidFilename);
        struct stat St;
        if (Examine(AT_FDCWD, Name, St)) {
            if (S_ISREG(St.st_mode) && IsReadOnly(St))
                throw TIoError(ioAccessDenied);
            // A folder or a device at the name is no report to replace; a
            // link is replaced as a link.
            if (!S_ISREG(St.st_mode) && !S_ISLNK(St.st_mode))
                throw TIoError(ioAccessDenied);
        }
        for (int Attempt = 0; Attempt < 100; ++Attempt) {
            std::string Temporary = TemporaryNameFor(Name);
            const int Fd = ::open(SystemName(Temporary), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (Fd >= 0)
                return std::make_unique<TReplacement>(Fd, std::move(Temporary), Name);
            if (errno != EEXIST)
                TIoError::ThrowSystemCode(errno);
        }
        TIoError::ThrowSystemCode(EEXIST);
    }

    std::unique_ptr<TFile> CreateNew(const std::string& Name) override
    {
        const int Fd = ::open(SystemName(Name), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (Fd < 0)
            TIoError::ThrowSystemCode(errno);
        auto File = std::make_unique<TPosixFile>(Fd);
        // Between the open and the lock, a run listing the folder may hold
        // the new file for a moment: it is waited for.
        for (int Attempt = 1;; ++Attempt) {
            try {
                Lock(Fd, F_WRLCK);
                return File;
            } catch (const TIoError& Error) {
                if (Error.Code() != ioSharingViolation || Attempt == 100)
                    throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void CreateFolders(const std::string& Path) override
    {
        const std::string Folder = WithoutTrailingSlashes(Path);
        for (std::size_t Slash = Folder.find('/', 1);; Slash = Folder.find('/', Slash + 1)) {
            const std::string Step = Folder.substr(0, Slash);
            if (::mkdir(SystemName(Step), 0700) != 0 && errno != EEXIST)
                TIoError::ThrowSystemCode(errno);
            if (Slash == std::string::npos)
                break;
        }
        struct stat St;
        if (::stat(SystemName(Folder), &St) != 0)
            TIoError::ThrowSystemCode(errno);
        if (!S_ISDIR(St.st_mode))
            TIoError::ThrowSystemCode(ENOTDIR);
    }

    void FlushFolder(const std::string& Path) override { FlushFolderEntries(Path); }

    TFolderTrust TrustOfOwnFolder(const std::string& Path) override
    {
        struct stat St;
        if (::lstat(SystemName(WithoutTrailingSlashes(Path)), &St) != 0)
            return errno == ENOENT ? TFolderTrust::Missing : TFolderTrust::NotAFolder;
        if (S_ISLNK(St.st_mode))
            return TFolderTrust::Link;
        if (!S_ISDIR(St.st_mode))
            return TFolderTrust::NotAFolder;
        // The user files are reached as: the effective user, unless the
        // program changed its file-system user (which setfsuid(-1) tells,
        // changing nothing).
        if (St.st_uid != static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))))
            return TFolderTrust::OtherOwner;
        return (St.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? TFolderTrust::WritableByOthers : TFolderTrust::Own;
    }

    bool CanFlushFileSystems() override { return true; }

    std::string BootId() override
    {
        std::FILE* In = std::fopen("/proc/sys/kernel/random/boot_id", "re");
        if (In == nullptr)
            return {};
        char Line[64] = {};
        const bool Read = std::fgets(Line, sizeof Line, In) != nullptr;
        std::fclose(In);
        std::string Id = Read ? Line : "";
        while (!Id.empty() && (Id.back() == '\n' || Id.back() == ' '))
            Id.pop_back();
        return Id;
    }

    std::string FullPath(const std::string& Name) override
    {
        if (IsAbsolutePath(Name))
            return Name;
        char* Here = ::getcwd(nullptr, 0);
        if (Here == nullptr)
            return Name;
        std::string Path = Here;
        std::free(Here);
        return (Path == "/" ? Path : Path + "/") + Name;
    }

    bool ClearReadOnly(const std::string& Name, const TFileId& Expected) override
    {
        if (HoldsNul(Name))
            return false;
        // O_PATH opens anything without following it and needs no read
        // access; the mode is then changed through that very descriptor.
        const TDescriptor Fd(::open(SystemName(Name), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat St;
        if (Fd.Get() < 0 || ::fstat(Fd.Get(), &St) != 0 || FileIdOf(St) != Expected)
            return false;
        // A link has no mode of its own; changing it would change its target.
        if (S_ISLNK(St.st_mode))
            return true;
        const std::string Self = "/proc/self/fd/" + std::to_string(Fd.Get());
        // chmod even when nothing changes: an immutable file must refuse it.
        return ::chmod(Self.c_str(), (St.st_mode & 07777) | S_IWUSR) == 0;
    }

    bool MoveFile(const std::string& OldName, const std::string& NewName) override
    {
        if (HoldsNul(OldName) || HoldsNul(NewName))
            return false;
        if (::renameat2(AT_FDCWD, OldName.c_str(), AT_FDCWD, NewName.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // File systems without RENAME_NOREPLACE: link() refuses an existing target too.
        if (::link(OldName.c_str(), NewName.c_str()) != 0)
            return false;
        if (::unlink(OldName.c_str()) != 0) {
            ::unlink(NewName.c_str());
            return false;
        }
        return true;
    }

    std::optional<TFileId> IdOf(const std::string& Name) override
    {
        struct stat St;
        if (!Examine(AT_FDCWD, Name, St))
            return std::nullopt;
        return FileIdOf(St);
    }
};

} // namespace

TIoError TIoError::FromSystemCode(int Errno)
{
    switch (Errno) {
    case ENOENT: return TIoError(ioFileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL: return TIoError(ioInvalidFilename);
    case EMFILE:
    case ENFILE: return TIoError(ioTooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return TIoError(ioAccessDenied);
    case ENOSPC:
    case EDQUOT: return TIoError(ioDiskFull);
    default: return TIoError(Errno, "I/O error " + std::to_string(Errno));
    }
}

std::string FolderPart(const std::string& Path)
{
    const auto Slash = Path.rfind('/');
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

std::string PathInFolder(const std::string& Folder, const std::string& Name)
{
    return Folder.ends_with('/') ? Folder + Name : Folder + "/" + Name;
}

bool IsAbsolutePath(const std::string& Path) { return !Path.empty() && Path.front() == '/'; }

TFileSystem& SystemFileSystem()
{
    static TPosixFileSystem System;
    return System;
}

std::string UserStateFolder()
{
    // The XDG base directory rules: $XDG_STATE_HOME if it is a full path,
    // else ~/.local/state.
    const char* State = std::getenv("XDG_STATE_HOME");
    if (State != nullptr && State[0] == '/')
        return std::string(State) + "/umorvek";
    const char* Home = std::getenv("HOME");
    std::string HomeFolder = Home != nullptr && Home[0] == '/' ? Home : "";
    if (HomeFolder.empty())
        if (const passwd* User = ::getpwuid(::getuid()); User != nullptr && User->pw_dir != nullptr)
            HomeFolder = User->pw_dir;
    return HomeFolder + "/.local/state/umorvek";
}

} // namespace umorvek::platform
