// The file-system layer on POSIX.

#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace umorvek::platform {

namespace {

// Read-only is the owner write bit: checked by us, so that it holds for root too.
bool IsReadOnly(const struct stat& St) { return (St.st_mode & S_IWUSR) == 0; }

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

std::string FoldedName(std::string Name)
{
    for (char& C : Name)
        C = AsciiLower(C);
    return Name;
}

bool IsHiddenName(const std::string& Name) { return !Name.empty() && Name[0] == '.' && Name != "." && Name != ".."; }

class TPosixFile final : public TFile {
public:
    explicit TPosixFile(int Fd) : Fd_(Fd) {}
    ~TPosixFile() override
    {
        if (Fd_ >= 0)
            ::close(Fd_);
    }

    std::size_t Read(void* Buffer, std::size_t Size) override
    {
        auto* Out = static_cast<char*>(Buffer);
        std::size_t Done = 0;
        while (Done < Size) {
            const ssize_t N = ::read(Fd_, Out + Done, Size - Done);
            if (N < 0) {
                if (errno == EINTR)
                    continue;
                TIoError::ThrowErrno(errno);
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
            const ssize_t N = ::write(Fd_, In + Done, Size - Done);
            if (N < 0) {
                if (errno == EINTR)
                    continue;
                TIoError::ThrowErrno(errno);
            }
            if (N == 0)
                throw TIoError(ioDiskFull);
            Done += static_cast<std::size_t>(N);
        }
    }

    int64_t Position() override
    {
        const off_t At = ::lseek(Fd_, 0, SEEK_CUR);
        if (At < 0)
            TIoError::ThrowErrno(errno);
        return At;
    }

    int64_t Size() override
    {
        struct stat St;
        if (::fstat(Fd_, &St) != 0)
            TIoError::ThrowErrno(errno);
        return St.st_size;
    }

    void Seek(int64_t Position) override
    {
        if (::lseek(Fd_, static_cast<off_t>(Position), SEEK_SET) < 0)
            TIoError::ThrowErrno(errno);
    }

    void Flush() override
    {
        if (::fdatasync(Fd_) != 0)
            TIoError::ThrowErrno(errno);
    }

    void Close() override
    {
        const int Fd = Fd_;
        Fd_ = -1;
        // The descriptor is gone whatever close() says, so never retry it.
        if (::close(Fd) != 0 && errno != EINTR)
            TIoError::ThrowErrno(errno);
    }

private:
    int Fd_;
};

class TPosixFileSystem final : public TFileSystem {
public:
    void SetCurrentDirectory(const std::string& Path) override
    {
        if (::chdir(Path.c_str()) != 0)
            TIoError::ThrowErrno(errno);
    }

    void RemoveDirectory(const std::string& Path) override
    {
        if (::rmdir(Path.c_str()) != 0)
            TIoError::ThrowErrno(errno);
    }

    void DeleteFile(const std::string& Name) override
    {
        if (::unlink(Name.c_str()) != 0)
            TIoError::ThrowErrno(errno);
    }

    std::unique_ptr<TFile> OpenExisting(const std::string& Name, bool FollowLinks) override
    {
        const int Fd = ::open(Name.c_str(), O_RDWR | O_CLOEXEC | (FollowLinks ? 0 : O_NOFOLLOW));
        if (Fd < 0)
            TIoError::ThrowErrno(errno);
        auto File = std::make_unique<TPosixFile>(Fd);
        struct stat St;
        if (::fstat(Fd, &St) != 0)
            TIoError::ThrowErrno(errno);
        if (IsReadOnly(St))
            throw TIoError(ioAccessDenied);
        return File;
    }

    std::unique_ptr<TFile> CreateAlways(const std::string& Name) override
    {
        // Open without truncating first: a read-only file must survive intact.
        const int Fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (Fd >= 0)
            return std::make_unique<TPosixFile>(Fd);
        if (errno != EEXIST)
            TIoError::ThrowErrno(errno);
        const int Existing = ::open(Name.c_str(), O_WRONLY | O_CLOEXEC);
        if (Existing < 0)
            TIoError::ThrowErrno(errno);
        auto File = std::make_unique<TPosixFile>(Existing);
        struct stat St;
        if (::fstat(Existing, &St) != 0)
            TIoError::ThrowErrno(errno);
        if (IsReadOnly(St))
            throw TIoError(ioAccessDenied);
        if (::ftruncate(Existing, 0) != 0)
            TIoError::ThrowErrno(errno);
        return File;
    }

    std::optional<uint32_t> GetFileAttributes(const std::string& Name, bool FollowLinks) override
    {
        struct stat St;
        // A trailing slash would make lstat() look through a link.
        const std::string Path = FollowLinks ? Name : WithoutTrailingSlashes(Name);
        if ((FollowLinks ? ::stat(Path.c_str(), &St) : ::lstat(Path.c_str(), &St)) != 0)
            return std::nullopt;
        uint32_t Attributes = 0;
        if (S_ISDIR(St.st_mode))
            Attributes |= faDirectory;
        if (!S_ISLNK(St.st_mode) && IsReadOnly(St))
            Attributes |= faReadOnly;
        if (IsHiddenName(LastComponent(Name)))
            Attributes |= faHidden;
        return Attributes;
    }

    bool SetFileAttributes(const std::string& Name, uint32_t Attributes) override
    {
        struct stat St;
        if (::lstat(Name.c_str(), &St) != 0)
            return false;
        // A link has no mode of its own; chmod would change its target.
        if (S_ISLNK(St.st_mode))
            return true;
        mode_t Mode = St.st_mode & 07777;
        Mode = (Attributes & faReadOnly) ? (Mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (Mode | S_IWUSR);
        // chmod even when nothing changes: an immutable file must refuse it.
        return ::chmod(Name.c_str(), Mode) == 0;
    }

    bool MoveFile(const std::string& OldName, const std::string& NewName) override
    {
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

    bool IsSymbolicLink(const std::string& Name) override
    {
        struct stat St;
        return ::lstat(Name.c_str(), &St) == 0 && S_ISLNK(St.st_mode);
    }

    std::vector<std::string> FindFiles(const std::string& Pattern, TSearchKind Kind) override
    {
        const std::string Folder = FolderPart(Pattern);
        const std::string NamePattern = Pattern.substr(Folder.size());
        DIR* Dir = ::opendir(Folder.empty() ? "." : Folder.c_str());
        if (Dir == nullptr)
            return {};
        // Sorted by the case-folded name, then by the bytes, for a stable order.
        std::vector<std::pair<std::string, std::string>> Found;
        const int DirFd = ::dirfd(Dir);
        while (const dirent* Entry = ::readdir(Dir)) {
            const std::string Name = Entry->d_name;
            if (Name.empty() || Name[0] == '.' || !MatchesPattern(Name, NamePattern))
                continue;
            if (IsYielded(DirFd, Name, Kind))
                Found.emplace_back(FoldedName(Name), Name);
        }
        ::closedir(Dir);
        std::sort(Found.begin(), Found.end());
        std::vector<std::string> Matches;
        Matches.reserve(Found.size());
        for (auto& [Folded, Name] : Found)
            Matches.push_back(std::move(Name));
        return Matches;
    }

private:
    // Only regular files are files here; devices, pipes and sockets are not
    // something to encrypt, hash or overwrite, and a pipe would block a run.
    static bool IsYielded(int DirFd, const std::string& Name, TSearchKind Kind)
    {
        struct stat St;
        if (Kind == TSearchKind::WipeFiles) {
            if (::fstatat(DirFd, Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0)
                return false;
            if (S_ISLNK(St.st_mode))
                return ::fstatat(DirFd, Name.c_str(), &St, 0) != 0 || !S_ISDIR(St.st_mode);
            return S_ISREG(St.st_mode);
        }
        return ::fstatat(DirFd, Name.c_str(), &St, 0) == 0 && S_ISREG(St.st_mode);
    }
};

} // namespace

TFileSystem& SystemFileSystem()
{
    static TPosixFileSystem System;
    return System;
}

} // namespace umorvek::platform
