// The file-system layer on Windows, through the 8-bit (ANSI) calls, so that
// a list entry reaches the system byte for byte as the shell gave it.
// Windows itself keeps a file being worked on from other programs (an open
// without sharing), refuses to rename over an existing name and to write a
// read-only file. What it does not give by name alone, we add: every found
// file carries its volume serial number and file index, and every later call
// on its name first checks that the name still stands for that file.

#include "platform/FileSystem.h"

#include <windows.h>
// The layer's own names, not the system's 8-bit/wide switches of the same name.
#undef DeleteFile
#undef MoveFile
#undef RemoveDirectory
#undef SetCurrentDirectory

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <utility>

namespace umorvek::platform {

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Opens a folder as well as a file, and a link as itself, never its target.
constexpr DWORD AsItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

[[noreturn]] void ThrowLastError() { TIoError::ThrowSystemCode(static_cast<int>(::GetLastError())); }

bool IsSeparator(char C) { return C == '\\' || C == '/'; }

std::string WithoutTrailingSeparators(std::string Path)
{
    // A drive's root keeps its separator: "C:" alone is that drive's current folder.
    while (Path.size() > 1 && IsSeparator(Path.back()) && !(Path.size() == 3 && Path[1] == ':'))
        Path.pop_back();
    return Path;
}

std::string FoldedName(std::string Name)
{
    for (char& C : Name)
        C = AsciiLower(C);
    return Name;
}

bool HasWildcards(const std::string& Name) { return Name.find_first_of("*?") != std::string::npos; }

// The names Windows keeps for devices in every folder, with any extension:
// they name no file of the user's, so they are never searched or opened.
bool IsDeviceName(const std::string& Name)
{
    std::string Base = FoldedName(Name.substr(0, Name.find('.')));
    while (!Base.empty() && Base.back() == ' ')
        Base.pop_back();
    if (Base == "con" || Base == "prn" || Base == "aux" || Base == "nul" || Base == "conin$" || Base == "conout$")
        return true;
    return Base.size() == 4 && (Base.starts_with("com") || Base.starts_with("lpt")) && Base[3] >= '0' && Base[3] <= '9';
}

// A name reaches the system as a C string, which ends at the first NUL: a
// name holding one would reach another file, so it names none. A device
// name in the last component reaches a device, not a file.
bool NamesNoFile(const std::string& Name)
{
    return Name.find('\0') != std::string::npos || IsDeviceName(Name.substr(Name.find_last_of("\\/:") + 1));
}

const char* SystemName(const std::string& Name)
{
    if (NamesNoFile(Name))
        throw TIoError(ioInvalidFilename);
    return Name.c_str();
}

// The handle a TFile or TDirectory owns, closed quietly when dropped.
class THandle {
public:
    explicit THandle(HANDLE Handle) : Handle(Handle) {}
    ~THandle() { Reset(); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    HANDLE Get() const { return Handle; }
    bool Valid() const { return Handle != INVALID_HANDLE_VALUE; }
    HANDLE Release() { return std::exchange(Handle, INVALID_HANDLE_VALUE); }
    void Reset()
    {
        if (Valid())
            ::CloseHandle(Release());
    }

private:
    HANDLE Handle;
};

struct TExamined {
    TFileId Id;
    DWORD Attributes = 0;
    // A disk file or folder, not a device or pipe.
    bool OnDisk = false;
};

TExamined ExamineHandle(HANDLE Handle)
{
    BY_HANDLE_FILE_INFORMATION Info;
    if (!::GetFileInformationByHandle(Handle, &Info))
        ThrowLastError();
    TExamined Examined;
    Examined.Id = {Info.dwVolumeSerialNumber, (uint64_t{Info.nFileIndexHigh} << 32) | Info.nFileIndexLow};
    Examined.Attributes = Info.dwFileAttributes;
    Examined.OnDisk = ::GetFileType(Handle) == FILE_TYPE_DISK;
    return Examined;
}

// What a name stands for now, never looking through a link; nothing when
// there is no such file (or it is a device).
std::optional<TExamined> Examine(const std::string& Name)
{
    if (NamesNoFile(Name))
        return std::nullopt;
    // No access asked: looking never stands in the way of another program.
    const THandle Handle(::CreateFileA(Name.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, AsItself, nullptr));
    if (!Handle.Valid())
        return std::nullopt;
    try {
        const TExamined Examined = ExamineHandle(Handle.Get());
        if (Examined.OnDisk)
            return Examined;
    } catch (const TIoError&) {
    }
    return std::nullopt;
}

void ThrowUnlessSame(const std::string& Name, const TFileId& Expected)
{
    const std::optional<TExamined> Now = Examine(Name);
    if (!Now || Now->Id != Expected)
        throw TIoError(ioFileNotFound);
}

class TWindowsFile : public TFile {
public:
    explicit TWindowsFile(HANDLE Handle) : Handle(Handle) {}

    std::size_t Read(void* Buffer, std::size_t Size) override
    {
        auto* Out = static_cast<char*>(Buffer);
        std::size_t Done = 0;
        while (Done < Size) {
            DWORD Got = 0;
            const DWORD Want = static_cast<DWORD>(std::min<std::size_t>(Size - Done, 1u << 30));
            if (!::ReadFile(Handle.Get(), Out + Done, Want, &Got, nullptr))
                ThrowLastError();
            if (Got == 0)
                break;
            Done += Got;
        }
        return Done;
    }

    void Write(const void* Buffer, std::size_t Size) override
    {
        const auto* In = static_cast<const char*>(Buffer);
        std::size_t Done = 0;
        while (Done < Size) {
            DWORD Put = 0;
            const DWORD Want = static_cast<DWORD>(std::min<std::size_t>(Size - Done, 1u << 30));
            if (!::WriteFile(Handle.Get(), In + Done, Want, &Put, nullptr))
                ThrowLastError();
            if (Put == 0)
                throw TIoError(ioDiskFull);
            Done += Put;
        }
    }

    int64_t Position() override
    {
        LARGE_INTEGER Zero = {}, At = {};
        if (!::SetFilePointerEx(Handle.Get(), Zero, &At, FILE_CURRENT))
            ThrowLastError();
        return At.QuadPart;
    }

    int64_t Size() override
    {
        LARGE_INTEGER Size = {};
        if (!::GetFileSizeEx(Handle.Get(), &Size))
            ThrowLastError();
        return Size.QuadPart;
    }

    TFileId Id() override { return ExamineHandle(Handle.Get()).Id; }

    void Seek(int64_t Position) override
    {
        LARGE_INTEGER To = {};
        To.QuadPart = Position;
        if (!::SetFilePointerEx(Handle.Get(), To, nullptr, FILE_BEGIN))
            ThrowLastError();
    }

    void Flush() override
    {
        if (!::FlushFileBuffers(Handle.Get()))
            ThrowLastError();
    }

    void Close() override
    {
        if (!::CloseHandle(Handle.Release()))
            ThrowLastError();
    }

protected:
    THandle Handle;
};

// A report under construction: written under a hidden temporary name in the
// report's folder and moved over the report when closed, so the report
// appears whole or not at all and a link at the report's name is replaced,
// never written through.
class TReplacement final : public TWindowsFile {
public:
    TReplacement(HANDLE Handle, std::string Temporary, std::string Name)
        : TWindowsFile(Handle), Temporary(std::move(Temporary)), Name(std::move(Name))
    {
    }
    ~TReplacement() override
    {
        if (Committed)
            return;
        // Unshared while open: it can be deleted only once closed.
        Handle.Reset();
        ::DeleteFileA(Temporary.c_str());
    }

    void Close() override
    {
        TWindowsFile::Close();
        // The report is an ordinary file, not hidden like its draft.
        if (!::SetFileAttributesA(Temporary.c_str(), FILE_ATTRIBUTE_ARCHIVE) ||
            !::MoveFileExA(Temporary.c_str(), Name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            ThrowLastError();
        Committed = true;
    }

private:
    const std::string Temporary;
    const std::string Name;
    bool Committed = false;
};

class TWindowsDirectory final : public TDirectory {
public:
    TWindowsDirectory(HANDLE Handle, const TExamined& Examined, std::string Path)
        : Handle(Handle), Examined(Examined), Path(std::move(Path))
    {
    }

    uint32_t Attributes() override { return Examined.Attributes; }

    TFileId Id() override { return Examined.Id; }

    void Enter() override
    {
        // Windows enters a folder by its path alone: what is entered must be
        // the folder examined, not one moved in under that path since. One
        // that was moved away is refused rather than followed, and the
        // current directory stays where it was.
        const auto IsTheFolderExamined = [&](const std::string& Name) {
            const std::optional<TExamined> Now = Examine(Name);
            return Now && Now->Id == Examined.Id;
        };
        char Before[MAX_PATH];
        const DWORD Length = ::GetCurrentDirectoryA(sizeof Before, Before);
        if (!IsTheFolderExamined(Path))
            throw TIoError(ioFileNotFound);
        if (!::SetCurrentDirectoryA(Path.c_str()))
            ThrowLastError();
        if (!IsTheFolderExamined(".")) {
            if (Length > 0 && Length < sizeof Before)
                ::SetCurrentDirectoryA(Before);
            throw TIoError(ioFileNotFound);
        }
    }

    std::vector<TFoundFile> Find(const std::string& Name, TSearchKind Kind) override
    {
        const std::vector<TListed> All = Names();
        const auto Exact = std::find_if(All.begin(), All.end(), [&](const TListed& Entry) { return Entry.Name == Name; });
        if (Exact != All.end())
            return Yielded({*Exact}, Kind);
        std::vector<TListed> Taken;
        if (HasWildcards(Name)) {
            std::copy_if(All.begin(), All.end(), std::back_inserter(Taken),
                         [&](const TListed& Entry) { return MatchesPattern(Entry.Name, Name); });
            return Yielded(Taken, Kind);
        }
        const std::string Folded = FoldedName(Name);
        std::copy_if(All.begin(), All.end(), std::back_inserter(Taken),
                     [&](const TListed& Entry) { return FoldedName(Entry.Name) == Folded; });
        // A folder where case matters can hold names that differ only in
        // case: none is guessed.
        if (Taken.size() != 1)
            return {};
        return Yielded(Taken, Kind);
    }

    std::vector<TFoundFile> FindAll(TSearchKind Kind) override { return Yielded(Names(), Kind); }

private:
    struct TListed {
        std::string Name;
        DWORD Attributes;
    };

    std::string Inside(const std::string& Name) const { return IsSeparator(Path.back()) ? Path + Name : Path + "\\" + Name; }

    // Every name in the folder with the attributes the search gives, read
    // once. The matching is ours, so that a pattern matches the same names
    // here as on POSIX, and never through a name's 8.3 short form. A folder
    // that cannot be read throws: for a list entry that means nothing found,
    // but a journal folder that fails to list must never pass for an empty one.
    std::vector<TListed> Names() const
    {
        std::vector<TListed> All;
        WIN32_FIND_DATAA Found;
        const HANDLE Search = ::FindFirstFileA(Inside("*").c_str(), &Found);
        if (Search == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_NOT_FOUND)
                return All;
            ThrowLastError();
        }
        do {
            All.push_back({Found.cFileName, Found.dwFileAttributes});
        } while (::FindNextFileA(Search, &Found));
        const DWORD Error = ::GetLastError();
        ::FindClose(Search);
        if (Error != ERROR_NO_MORE_FILES)
            TIoError::ThrowSystemCode(static_cast<int>(Error));
        // Listed from the folder examined, or nothing at all.
        if (const std::optional<TExamined> After = Examine(Path); !After || After->Id != Examined.Id)
            throw TIoError(ioFileNotFound);
        return All;
    }

    // The files among the listed names, each examined as itself: no folder,
    // nothing hidden, no volume label, no device; links only for the wipe,
    // which removes them as links. Sorted by the case-folded name, then by
    // the bytes, for a stable order whatever the system's own.
    std::vector<TFoundFile> Yielded(const std::vector<TListed>& Listed, TSearchKind Kind) const
    {
        constexpr DWORD NeverYielded = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | faVolumeLabel;
        std::vector<std::pair<std::string, TFoundFile>> Sorted;
        for (const TListed& Entry : Listed) {
            const std::optional<TExamined> File = Examine(Inside(Entry.Name));
            if (!File)
                continue;
            const DWORD Attributes = Entry.Attributes | File->Attributes;
            const bool IsLink = (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if ((Attributes & NeverYielded) != 0 || (IsLink && Kind != TSearchKind::WipeFiles))
                continue;
            Sorted.emplace_back(FoldedName(Entry.Name), TFoundFile{Entry.Name, File->Id, IsLink});
        }
        std::sort(Sorted.begin(), Sorted.end(), [](const auto& A, const auto& B) {
            return A.first != B.first ? A.first < B.first : A.second.Name < B.second.Name;
        });
        std::vector<TFoundFile> Files;
        Files.reserve(Sorted.size());
        for (auto& Entry : Sorted)
            Files.push_back(std::move(Entry.second));
        return Files;
    }

    static constexpr DWORD faVolumeLabel = 8;
    THandle Handle;
    const TExamined Examined;
    // Full, so that it names the same folder whatever the current directory.
    const std::string Path;
};

std::string FullPathOf(const std::string& Name)
{
    char Full[MAX_PATH];
    const DWORD Length = ::GetFullPathNameA(SystemName(Name), sizeof Full, Full, nullptr);
    if (Length == 0)
        ThrowLastError();
    if (Length >= sizeof Full)
        throw TIoError(ERROR_FILENAME_EXCED_RANGE);
    return std::string(Full, Length);
}

class TWindowsFileSystem final : public TFileSystem {
public:
    std::unique_ptr<TDirectory> OpenDirectory(const std::string& Path) override
    {
        const std::string Folder = FullPathOf(WithoutTrailingSeparators(Path));
        // Held open, so that no folder made later can take its identity (its
        // file index) while it is in use; others may still use it, and
        // delete it once empty.
        THandle Handle(::CreateFileA(Folder.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING, AsItself, nullptr));
        if (!Handle.Valid())
            ThrowLastError();
        const TExamined Examined = ExamineHandle(Handle.Get());
        // A link or junction to a folder is refused, not entered.
        if ((Examined.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (Examined.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            throw TIoError(ERROR_DIRECTORY);
        return std::make_unique<TWindowsDirectory>(Handle.Release(), Examined, Folder);
    }

    void RemoveDirectory(const std::string& Path, const TFileId& Expected) override
    {
        const std::string Folder = WithoutTrailingSeparators(Path);
        ThrowUnlessSame(Folder, Expected);
        if (!::RemoveDirectoryA(SystemName(Folder)))
            ThrowLastError();
    }

    void DeleteFile(const std::string& Name, const TFileId& Expected) override
    {
        ThrowUnlessSame(Name, Expected);
        if (!::DeleteFileA(SystemName(Name)))
            ThrowLastError();
    }

    std::unique_ptr<TFile> OpenExisting(const std::string& Name, const TFileId& Expected) override
    {
        // No sharing: no other program or run reads or writes the file while
        // it is being worked on.
        return Open(Name, Expected, GENERIC_READ | GENERIC_WRITE, 0);
    }

    std::unique_ptr<TFile> OpenOwn(const std::string& Name, const TFileId& Expected) override
    {
        return Open(Name, Expected, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE);
    }

    std::unique_ptr<TFile> OpenForReading(const std::string& Name, const TFileId& Expected) override
    {
        return Open(Name, Expected, GENERIC_READ, FILE_SHARE_READ);
    }

    std::unique_ptr<TFile> CreateAlways(const std::string& Name) override
    {
        // The report's own name is refused now, not when its draft is moved there.
        SystemName(Name);
        if (const std::optional<TExamined> Old = Examine(Name); Old && (Old->Attributes & FILE_ATTRIBUTE_READONLY) != 0)
            throw TIoError(ioAccessDenied);
        const std::string Folder = FolderPart(Name);
        const std::string Prefix = Folder + "." + Name.substr(Folder.size()) + ".";
        std::random_device Entropy;
        for (int Attempt = 0; Attempt < 100; ++Attempt) {
            char Suffix[16];
            std::snprintf(Suffix, sizeof Suffix, "%08x", static_cast<unsigned>(Entropy()));
            std::string Temporary = Prefix + Suffix;
            const HANDLE Handle = ::CreateFileA(SystemName(Temporary), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                FILE_ATTRIBUTE_HIDDEN, nullptr);
            if (Handle != INVALID_HANDLE_VALUE)
                return std::make_unique<TReplacement>(Handle, std::move(Temporary), Name);
            if (::GetLastError() != ERROR_FILE_EXISTS)
                ThrowLastError();
        }
        throw TIoError(ERROR_FILE_EXISTS);
    }

    std::unique_ptr<TFile> CreateNew(const std::string& Name) override
    {
        const HANDLE Handle = ::CreateFileA(SystemName(Name), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (Handle == INVALID_HANDLE_VALUE)
            ThrowLastError();
        return std::make_unique<TWindowsFile>(Handle);
    }

    void CreateFolders(const std::string& Path) override
    {
        const std::string Folder = FullPathOf(WithoutTrailingSeparators(Path));
        // The root ("C:\" or "\\server\share\") exists or nothing can be made.
        std::size_t Start = Folder.find_first_of("\\/", Folder.starts_with("\\\\") ? 2 : 0);
        if (Folder.starts_with("\\\\"))
            Start = Folder.find_first_of("\\/", Start + 1);
        for (std::size_t Separator = Folder.find_first_of("\\/", Start + 1);; Separator = Folder.find_first_of("\\/", Separator + 1)) {
            const std::string Step = Folder.substr(0, Separator);
            if (!::CreateDirectoryA(SystemName(Step), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
                ThrowLastError();
            if (Separator == std::string::npos)
                break;
        }
        const DWORD Attributes = ::GetFileAttributesA(Folder.c_str());
        if (Attributes == INVALID_FILE_ATTRIBUTES)
            ThrowLastError();
        if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            throw TIoError(ERROR_DIRECTORY);
    }

    void FlushFolder(const std::string& Path) override
    {
        // Flushing a folder's handle writes out its names, as fsync does on
        // POSIX; it needs write access to the folder.
        const THandle Folder(::CreateFileA(SystemName(WithoutTrailingSeparators(Path)), GENERIC_WRITE, ShareAll, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!Folder.Valid() || !::FlushFileBuffers(Folder.Get()))
            ThrowLastError();
    }

    // The folder's rights are left to %LOCALAPPDATA%'s, which only its user
    // can change; what is checked here is that it is a folder, not a link.
    TFolderTrust TrustOfOwnFolder(const std::string& Path) override
    {
        const DWORD Attributes = ::GetFileAttributesA(SystemName(WithoutTrailingSeparators(Path)));
        if (Attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD Error = ::GetLastError();
            return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND ? TFolderTrust::Missing
                                                                                   : TFolderTrust::NotAFolder;
        }
        if ((Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return TFolderTrust::Link;
        return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TFolderTrust::Own : TFolderTrust::NotAFolder;
    }

    // FlushFileBuffers reaches a whole volume only through a handle that
    // needs administrator rights.
    bool CanFlushFileSystems() override { return false; }

    std::string FullPath(const std::string& Name) override
    {
        try {
            return FullPathOf(Name);
        } catch (const TIoError&) {
            return Name;
        }
    }

    bool ClearReadOnly(const std::string& Name, const TFileId& Expected) override
    {
        const std::optional<TExamined> File = Examine(Name);
        if (!File || File->Id != Expected)
            return false;
        // A link is removed as a link; its target was never listed.
        if ((File->Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return true;
        const DWORD Writable = File->Attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        return ::SetFileAttributesA(Name.c_str(), Writable == 0 ? FILE_ATTRIBUTE_NORMAL : Writable) != 0;
    }

    bool MoveFile(const std::string& OldName, const std::string& NewName) override
    {
        try {
            // MoveFileA fails when NewName exists.
            return ::MoveFileA(SystemName(OldName), SystemName(NewName)) != 0;
        } catch (const TIoError&) {
            return false;
        }
    }

    std::optional<TFileId> IdOf(const std::string& Name) override
    {
        const std::optional<TExamined> File = Examine(Name);
        if (!File)
            return std::nullopt;
        return File->Id;
    }

private:
    // The found file with Access, refused when it is not that file, not a
    // disk file, or (to write) read-only.
    static std::unique_ptr<TFile> Open(const std::string& Name, const TFileId& Expected, DWORD Access, DWORD Share)
    {
        // Opened as itself: a link moved in under the name is refused, not followed.
        const HANDLE Handle = ::CreateFileA(SystemName(Name), Access, Share, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (Handle == INVALID_HANDLE_VALUE)
            ThrowLastError();
        auto File = std::make_unique<TWindowsFile>(Handle);
        const TExamined Examined = ExamineHandle(Handle);
        constexpr DWORD NotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        // The read-only attribute is checked here too: it is the rule,
        // whichever account runs us and whatever the system lets it do.
        const bool ReadOnly = (Access & GENERIC_WRITE) != 0 && (Examined.Attributes & FILE_ATTRIBUTE_READONLY) != 0;
        if (!Examined.OnDisk || (Examined.Attributes & NotAFile) != 0 || ReadOnly)
            throw TIoError(ioAccessDenied);
        if (Examined.Id != Expected)
            throw TIoError(ioFileNotFound);
        return File;
    }
};

} // namespace

TIoError TIoError::FromSystemCode(int Code)
{
    switch (Code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED: return TIoError(Code);
    case ERROR_HANDLE_EOF: return TIoError(ioReadBeyondEnd);
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return TIoError(ioDiskFull);
    default: return TIoError(Code, "I/O error " + std::to_string(Code));
    }
}

std::string FolderPart(const std::string& Path)
{
    const auto Separator = Path.find_last_of("\\/:");
    return Separator == std::string::npos ? std::string() : Path.substr(0, Separator + 1);
}

bool IsAbsolutePath(const std::string& Path)
{
    const bool DriveRoot = Path.size() >= 3 && Path[1] == ':' && IsSeparator(Path[2]);
    return DriveRoot || (!Path.empty() && IsSeparator(Path[0]));
}

TFileSystem& SystemFileSystem()
{
    static TWindowsFileSystem System;
    return System;
}

std::string UserStateFolder()
{
    // The user's local application data, kept apart from roaming profiles:
    // the journals name files of this machine.
    const char* Local = std::getenv("LOCALAPPDATA");
    if (Local != nullptr && IsAbsolutePath(Local))
        return std::string(Local) + "\\umorvek";
    const char* Profile = std::getenv("USERPROFILE");
    return std::string(Profile != nullptr ? Profile : "") + "\\AppData\\Local\\umorvek";
}

} // namespace umorvek::platform
