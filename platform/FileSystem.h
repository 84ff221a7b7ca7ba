#pragma once
// The file-system layer the operations call. One interface, so that the
// POSIX implementation (and a Win32 one later, and the tests' fault-injecting
// one) can stand behind it without touching the operations.
//
// Failures of opening, reading, writing, positioning, flushing, closing,
// deleting, changing and removing directories throw TIoError. Searching,
// renaming and the attribute calls report failure through their result.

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
    ioReadBeyondEnd = 100,
    ioDiskFull = 101,
};

class TIoError : public std::runtime_error {
public:
    // One of the codes above, with its message.
    explicit TIoError(int Code);
    int Code() const { return Code_; }
    // An errno value: the codes above where one fits, else "I/O error N".
    static TIoError FromErrno(int Errno);
    [[noreturn]] static void ThrowErrno(int Errno) { throw FromErrno(Errno); }

private:
    TIoError(int Code, const std::string& Message) : std::runtime_error(Message), Code_(Code) {}
    int Code_;
};

// Attribute bits as the operations test them.
enum TFileAttribute : uint32_t {
    faReadOnly = 1,
    faHidden = 2,
    faSysFile = 4,
    faDirectory = 16,
    faArchive = 32,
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
    virtual void Seek(int64_t Position) = 0;
    // Pushes written data to the storage device.
    virtual void Flush() = 0;
    virtual void Close() = 0;
};

enum class TSearchKind {
    Files,      // visible regular files, links followed
    WipeFiles,  // the same, plus links to non-directories, yielded as links
};

class TFileSystem {
public:
    virtual ~TFileSystem() = default;

    virtual void SetCurrentDirectory(const std::string& Path) = 0;
    virtual void RemoveDirectory(const std::string& Path) = 0;
    virtual void DeleteFile(const std::string& Name) = 0;

    // An existing file for reading and writing; never creates one. With
    // FollowLinks false a symbolic link is refused rather than written through.
    virtual std::unique_ptr<TFile> OpenExisting(const std::string& Name, bool FollowLinks = true) = 0;
    // Creates the file, or empties an existing one.
    virtual std::unique_ptr<TFile> CreateAlways(const std::string& Name) = 0;

    // The attribute word, or nothing when the name cannot be examined. Links
    // are followed unless FollowLinks is false.
    virtual std::optional<uint32_t> GetFileAttributes(const std::string& Name, bool FollowLinks = true) = 0;
    virtual bool SetFileAttributes(const std::string& Name, uint32_t Attributes) = 0;
    // Fails when NewName exists.
    virtual bool MoveFile(const std::string& OldName, const std::string& NewName) = 0;
    virtual bool IsSymbolicLink(const std::string& Name) = 0;

    // One folder, no recursion: the names matching the last component of
    // Pattern (wildcards * and ?, ASCII case ignored, "*.*" matches every
    // name), sorted by name without regard to case, taken once. Directories
    // and hidden names are never yielded. Empty when nothing matches or the
    // folder cannot be read.
    virtual std::vector<std::string> FindFiles(const std::string& Pattern, TSearchKind Kind) = 0;
};

// The layer of this platform.
TFileSystem& SystemFileSystem();

// The characters up to and including the last '/'; empty without one.
std::string FolderPart(const std::string& Path);
// Names compare without regard to ASCII case; other bytes stay as they are.
constexpr char AsciiLower(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }
// Whether Name matches Pattern (* and ?, ASCII case ignored, "*.*" is every name).
bool MatchesPattern(const std::string& Name, const std::string& Pattern);

} // namespace umorvek::platform
