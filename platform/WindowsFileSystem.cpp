// The file-system layer on Windows, through the wide-character calls. The
// core's names are UTF-8; they reach the system converted exactly to UTF-16
// and as full paths in the \\?\ form, which the system takes literally: no
// code page best-fits a character, no trailing dot or blank is trimmed, no
// length limit of 260 applies, and a name that has no exact UTF-16 form
// names no file.
// Windows itself keeps a file being worked on from other programs (an open
// without sharing), refuses to rename over an existing name and to write a
// read-only file. What it does not give by name alone, we add: every found
// file carries its volume serial number and file index, and every later call
// on its name first checks that the name still stands for that file.

#include "platform/FileSystem.h"

#include <windows.h>
#include <shlobj.h>
// The layer's own names, not the system's 8-bit/wide switches of the same name.
#undef DeleteFile
#undef MoveFile
#undef RemoveDirectory
#undef SetCurrentDirectory

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "platform/Unicode.h"

namespace umorvek::platform {

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Opens a folder as well as a file, and a link as itself, never its target.
constexpr DWORD AsItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
// The attribute bits the operations know.
constexpr DWORD KnownAttributes = faReadOnly | faHidden | faSysFile | faVolumeLabel | faDirectory | faArchive;

[[noreturn]] void ThrowLastError() { TIoError::ThrowSystemCode(static_cast<int>(::GetLastError())); }

// The errors of a lookup that mean there is no such file, rather than one
// that could not be reached.
bool IsAbsence(DWORD Error)
{
    return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND || Error == ERROR_INVALID_NAME ||
           Error == ERROR_FILENAME_EXCED_RANGE || Error == ERROR_BAD_PATHNAME || Error == ERROR_DIRECTORY ||
           Error == ERROR_BAD_NETPATH || Error == ERROR_BAD_NET_NAME;
}

bool IsSeparator(wchar_t C) { return C == L'\\' || C == L'/'; }

std::wstring Wide(const std::u16string& Text) { return std::wstring(Text.begin(), Text.end()); }

// A name of the core for the system: exactly, or not at all.
std::wstring WideName(const std::string& Name)
{
    const std::optional<std::u16string> Converted = Utf16FromUtf8(Name);
    if (!Converted)
        throw TIoError(ioInvalidFilename);
    return Wide(*Converted);
}

// A name of the system for the core. One holding an unpaired surrogate keeps
// it in a form that names no file, so that it is reported, never reached.
std::string NarrowName(const wchar_t* Text, std::size_t Length)
{
    const std::u16string Units(Text, Text + Length);
    return *Utf8FromUtf16(Units, true);
}

std::string NarrowName(const std::wstring& Text) { return NarrowName(Text.data(), Text.size()); }

std::string FoldedName(std::string Name)
{
    for (char& C : Name)
        C = AsciiLower(C);
    return Name;
}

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

// A name holding a NUL would reach another file, and a device name in the
// last component reaches a device: they name no file.
bool NamesNoFile(const std::string& Name)
{
    return Name.find('\0') != std::string::npos || IsDeviceName(Name.substr(Name.find_last_of("\\/:") + 1));
}

// A path of the Win32 form ("C:\a", "\\server\share\a") in the form the
// system takes literally.
std::wstring LongForm(const std::wstring& Path)
{
    if (Path.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + Path.substr(2);
    return L"\\\\?\\" + Path;
}

// The Win32 form of a path that may come in the literal one.
std::wstring ShortForm(const std::wstring& Path)
{
    if (Path.starts_with(L"\\\\?\\UNC\\"))
        return L"\\" + Path.substr(7);
    if (Path.starts_with(L"\\\\?\\"))
        return Path.substr(4);
    return Path;
}

// The root of a full path: "C:" or "\\server\share".
std::wstring RootOf(const std::wstring& Full)
{
    if (!Full.starts_with(L"\\\\"))
        return Full.substr(0, 2);
    std::size_t End = Full.find_first_of(L"\\/", 2);
    if (End != std::wstring::npos)
        End = Full.find_first_of(L"\\/", End + 1);
    return Full.substr(0, End);
}

// Root and the components of Rest, "." dropped and ".." applied, joined
// with '\'. Nothing else is changed: a trailing dot or blank stays, so that
// the name reaches the system as it was written.
std::wstring Joined(const std::wstring& Root, const std::wstring& Rest)
{
    std::vector<std::wstring> Parts;
    std::size_t Start = 0;
    while (Start <= Rest.size()) {
        std::size_t End = Start;
        while (End < Rest.size() && !IsSeparator(Rest[End]))
            ++End;
        const std::wstring Part = Rest.substr(Start, End - Start);
        if (Part == L"..") {
            if (!Parts.empty())
                Parts.pop_back();
        } else if (!Part.empty() && Part != L".") {
            Parts.push_back(Part);
        }
        Start = End + 1;
    }
    std::wstring Full = Root;
    for (const std::wstring& Part : Parts)
        Full += L"\\" + Part;
    return Parts.empty() ? Full + L"\\" : Full;
}

// A held handle, closed quietly when dropped.
class THandle {
public:
    explicit THandle(HANDLE Handle = INVALID_HANDLE_VALUE) : Handle(Handle) {}
    ~THandle() { Reset(); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    HANDLE Get() const { return Handle; }
    bool Valid() const { return Handle != INVALID_HANDLE_VALUE; }
    HANDLE Release() { return std::exchange(Handle, INVALID_HANDLE_VALUE); }
    void Reset(HANDLE Other = INVALID_HANDLE_VALUE)
    {
        if (Valid())
            ::CloseHandle(Handle);
        Handle = Other;
    }

private:
    HANDLE Handle;
};

// The folder relative names are resolved in. It is the process's current
// directory, except after the layer entered a folder the process cannot
// make current (a path too long for it, or one it would trim): then that
// folder, for as long as nothing else changes the process's. The folder
// entered is held open without leave to rename or delete it, as the
// system's own current directory is.
struct TCurrentFolder {
    std::mutex Lock;
    std::wstring Folder;
    std::wstring ProcessFolder;
    THandle Held;
};

TCurrentFolder& Current()
{
    static TCurrentFolder Folder;
    return Folder;
}

std::wstring ProcessFolder()
{
    std::wstring Folder(MAX_PATH, L'\0');
    for (;;) {
        const DWORD Length = ::GetCurrentDirectoryW(static_cast<DWORD>(Folder.size()), Folder.data());
        if (Length == 0)
            ThrowLastError();
        if (Length < Folder.size()) {
            Folder.resize(Length);
            return ShortForm(Folder);
        }
        Folder.resize(Length);
    }
}

std::wstring CurrentFolder()
{
    TCurrentFolder& State = Current();
    const std::lock_guard<std::mutex> Guard(State.Lock);
    const std::wstring Process = ProcessFolder();
    return !State.Folder.empty() && Process == State.ProcessFolder ? State.Folder : Process;
}

// The Win32 form of a path given in the literal (\\?\) or the device (\\.\)
// form, as this layer makes of every path before the system's calls, where
// it names a file on a drive or a share. The literal form is not resolved:
// a '/', an empty part, "." or ".." in it would name nothing there, and
// names nothing here either. Any other (a volume by its GUID, a device, a
// pipe) is refused.
std::wstring FromSystemForm(const std::wstring& Path)
{
    const bool Literal = Path[2] == L'?';
    const std::wstring Rest = Path.substr(4);
    std::wstring Full;
    if (Rest.size() >= 3 && iswalpha(Rest[0]) && Rest[1] == L':' && Rest[2] == L'\\')
        Full = Rest;
    else if (Literal && Rest.starts_with(L"UNC\\"))
        Full = L"\\\\" + Rest.substr(4);
    else
        throw TIoError(ioInvalidFilename);
    if (Literal && Full.find(L'/') != std::wstring::npos)
        throw TIoError(ioInvalidFilename);
    if (Full.starts_with(L"\\\\")) {
        // A share is named by its server and its own name, neither empty.
        const std::size_t ServerEnd = Full.find(L'\\', 2);
        if (ServerEnd == std::wstring::npos || ServerEnd == 2 || ServerEnd + 1 == Full.size() || Full[ServerEnd + 1] == L'\\')
            throw TIoError(ioInvalidFilename);
    }
    const std::wstring Root = RootOf(Full);
    if (Literal) {
        // Every part a name: none "." or "..", none empty but after a
        // folder's final separator.
        std::wstring Parts = Full.substr(Root.size());
        if (Parts.ends_with(L'\\'))
            Parts.pop_back();
        Parts += L'\\';
        if (Parts.find(L"\\.\\") != std::wstring::npos || Parts.find(L"\\..\\") != std::wstring::npos ||
            Parts.find(L"\\\\") != std::wstring::npos)
            throw TIoError(ioInvalidFilename);
    }
    return Joined(Root, Full.substr(Root.size()));
}

// The full Win32-form path of Path, resolved as the system would resolve it
// but for its trimming: from a drive's root, a share, the root of the
// current drive, a drive's current folder or the current folder.
std::wstring AbsolutePath(const std::wstring& Path)
{
    if (Path.starts_with(L"\\\\?\\") || Path.starts_with(L"\\\\.\\"))
        return FromSystemForm(Path);
    if (Path.size() >= 2 && IsSeparator(Path[0]) && IsSeparator(Path[1])) {
        const std::wstring Unc = L"\\\\" + Path.substr(2);
        const std::wstring Root = RootOf(Unc);
        return Joined(Root, Unc.substr(Root.size()));
    }
    const bool Drive = Path.size() >= 2 && Path[1] == L':' && iswalpha(Path[0]);
    if (Drive && Path.size() >= 3 && IsSeparator(Path[2]))
        return Joined(Path.substr(0, 2), Path.substr(2));
    const std::wstring Here = CurrentFolder();
    if (!Path.empty() && IsSeparator(Path[0]))
        return Joined(RootOf(Here), Path);
    if (!Drive)
        return Joined(RootOf(Here), Here.substr(RootOf(Here).size()) + L"\\" + Path);
    // "C:name": in that drive's current folder.
    std::wstring Base = Here;
    if (towlower(RootOf(Here)[0]) != towlower(Path[0]) || RootOf(Here).size() != 2) {
        wchar_t Full[MAX_PATH];
        const wchar_t DriveOnly[] = {Path[0], L':', L'\0'};
        const DWORD Length = ::GetFullPathNameW(DriveOnly, MAX_PATH, Full, nullptr);
        if (Length == 0 || Length >= MAX_PATH)
            throw TIoError(ioInvalidFilename);
        Base = std::wstring(Full, Length);
    }
    return Joined(Base.substr(0, 2), Base.substr(2) + L"\\" + Path.substr(2));
}

// A name of the core as the system's call takes it: full, literal, exact.
std::wstring SystemPath(const std::string& Name)
{
    if (NamesNoFile(Name))
        throw TIoError(ioInvalidFilename);
    return LongForm(AbsolutePath(WideName(Name)));
}

struct TExamined {
    TFileId Id;
    DWORD Attributes = 0;
    // A disk file or folder, not a device or pipe.
    bool OnDisk = false;
    int64_t Size = 0;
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
    Examined.Size = static_cast<int64_t>((uint64_t{Info.nFileSizeHigh} << 32) | Info.nFileSizeLow);
    return Examined;
}

// What a full literal path stands for now, never looking through a link;
// nothing when there is no such file (or it is a device). Throws when it is
// there but cannot be examined.
std::optional<TExamined> ExaminePath(const std::wstring& Path)
{
    // No access asked: looking never stands in the way of another program.
    const THandle Handle(::CreateFileW(Path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, AsItself, nullptr));
    if (!Handle.Valid()) {
        if (IsAbsence(::GetLastError()))
            return std::nullopt;
        ThrowLastError();
    }
    const TExamined Examined = ExamineHandle(Handle.Get());
    if (!Examined.OnDisk)
        return std::nullopt;
    return Examined;
}

// The same for a name of the core; a name that names no file is no file.
std::optional<TExamined> Examine(const std::string& Name)
{
    try {
        return ExaminePath(SystemPath(Name));
    } catch (const TIoError&) {
        return std::nullopt;
    }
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

    bool RestoreModificationTime() override
    {
        // The same handle: whatever holds the name now is not touched.
        return Opened && ::SetFileTime(Handle.Get(), nullptr, nullptr, &*Opened);
    }
    // The last-write time the file had when it was opened to be rewritten.
    void NoteModificationTime()
    {
        FILETIME Written;
        if (::GetFileTime(Handle.Get(), nullptr, nullptr, &Written))
            Opened = Written;
    }

    void Close() override
    {
        if (!::CloseHandle(Handle.Release()))
            ThrowLastError();
    }

protected:
    THandle Handle;

private:
    std::optional<FILETIME> Opened;
};

// A report under construction: written under a hidden temporary name in the
// report's folder, no longer than the report's own, flushed, and moved over
// the report when closed, so the report appears whole or not at all, keeps
// the attributes the old one had, and a link at the report's name is
// replaced, never written through.
class TReplacement final : public TWindowsFile {
public:
    TReplacement(HANDLE Handle, std::wstring Temporary, std::wstring Name, DWORD Attributes)
        : TWindowsFile(Handle), Temporary(std::move(Temporary)), Name(std::move(Name)), Attributes(Attributes)
    {
    }
    ~TReplacement() override
    {
        if (Committed)
            return;
        // Unshared while open: it can be deleted only once closed.
        Handle.Reset();
        ::DeleteFileW(Temporary.c_str());
    }

    void Close() override
    {
        Flush();
        TWindowsFile::Close();
        if (!::SetFileAttributesW(Temporary.c_str(), Attributes) ||
            !::MoveFileExW(Temporary.c_str(), Name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            ThrowLastError();
        Committed = true;
    }

private:
    const std::wstring Temporary;
    const std::wstring Name;
    const DWORD Attributes;
    bool Committed = false;
};

class TWindowsDirectory final : public TDirectory {
public:
    TWindowsDirectory(HANDLE Handle, const TExamined& Examined, std::wstring Path)
        : Handle(Handle), Examined(Examined), Path(std::move(Path))
    {
    }

    uint32_t Attributes() override { return Examined.Attributes & KnownAttributes; }

    TFileId Id() override { return Examined.Id; }

    void Enter() override
    {
        // Windows enters a folder by its path alone: what is entered must be
        // the folder examined, not one moved in under that path since. One
        // that was moved away is refused rather than followed, and the
        // current directory stays where it was.
        TCurrentFolder& State = Current();
        const std::lock_guard<std::mutex> Guard(State.Lock);
        THandle Held(::CreateFileW(LongForm(Path).c_str(), FILE_TRAVERSE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, AsItself, nullptr));
        if (!Held.Valid())
            ThrowLastError();
        if (ExamineHandle(Held.Get()).Id != Examined.Id)
            throw TIoError(ioFileNotFound);
        // The process follows where its own calls would reach this very
        // folder, and then holds it itself; a path they would trim or cannot
        // take is ours alone, and held by us.
        const bool Ours = NeedsLongForm(Path);
        if (!Ours && !::SetCurrentDirectoryW(Path.c_str()))
            ThrowLastError();
        State.Folder = Path;
        State.ProcessFolder = ProcessFolder();
        State.Held.Reset(Ours ? Held.Release() : INVALID_HANDLE_VALUE);
    }

    std::optional<TEntry> Examine(const std::string& Name) override
    {
        if (Name.empty() || Name.find_first_of("\\/:*?<>\"|") != std::string::npos || NamesNoFile(Name))
            return std::nullopt;
        const std::wstring Wanted = WideName(Name);
        const std::wstring Full = Inside(Wanted);
        // The system looks a name up without regard to case and through a
        // short 8.3 alias: only the entry listed under exactly this name is it.
        WIN32_FIND_DATAW Found;
        const HANDLE Search = ::FindFirstFileExW(Full.c_str(), FindExInfoBasic, &Found, FindExSearchNameMatch, nullptr, 0);
        if (Search == INVALID_HANDLE_VALUE) {
            if (IsAbsence(::GetLastError()))
                return std::nullopt;
            ThrowLastError();
        }
        bool Exact = false;
        do
            Exact = Wanted == Found.cFileName;
        while (!Exact && ::FindNextFileW(Search, &Found));
        ::FindClose(Search);
        if (!Exact)
            return std::nullopt;
        const std::optional<TExamined> File = ExaminePath(Full);
        if (!File)
            return std::nullopt;
        const DWORD Attributes = Found.dwFileAttributes | File->Attributes;
        TEntryType Type = TEntryType::Other;
        if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            Type = (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? TEntryType::Link : TEntryType::RegularFile;
        return TEntry{File->Id, Attributes & KnownAttributes, Type, File->Size};
    }

    // The matching is ours, so that a pattern matches the same names here
    // as on POSIX, and never through a name's 8.3 short form.
    std::vector<TListedName> List() override
    {
        std::vector<TListedName> All;
        WIN32_FIND_DATAW Found;
        const HANDLE Search = ::FindFirstFileExW(Inside(L"*").c_str(), FindExInfoBasic, &Found, FindExSearchNameMatch, nullptr, 0);
        if (Search == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_NOT_FOUND)
                return All;
            ThrowLastError();
        }
        do {
            const std::wstring Name = Found.cFileName;
            if (Name != L"." && Name != L"..")
                All.push_back({NarrowName(Name), Found.dwFileAttributes & KnownAttributes});
        } while (::FindNextFileW(Search, &Found));
        const DWORD Error = ::GetLastError();
        ::FindClose(Search);
        if (Error != ERROR_NO_MORE_FILES)
            TIoError::ThrowSystemCode(static_cast<int>(Error));
        // Listed from the folder examined, or nothing at all.
        if (const std::optional<TExamined> After = ExaminePath(LongForm(Path)); !After || After->Id != Examined.Id)
            throw TIoError(ioFileNotFound);
        return All;
    }

private:
    // Whether the process's own calls would not reach Path as it is.
    static bool NeedsLongForm(const std::wstring& Path)
    {
        if (Path.size() >= MAX_PATH - 2)
            return true;
        for (std::size_t I = 1; I < Path.size(); ++I)
            if ((Path[I] == L'.' || Path[I] == L' ') && (I + 1 == Path.size() || IsSeparator(Path[I + 1])))
                return true;
        return false;
    }

    std::wstring Inside(const std::wstring& Name) const
    {
        return LongForm(IsSeparator(Path.back()) ? Path + Name : Path + L"\\" + Name);
    }

    THandle Handle;
    const TExamined Examined;
    // Full, so that it names the same folder whatever the current directory.
    const std::wstring Path;
};

class TWindowsFileSystem final : public TFileSystem {
public:
    std::unique_ptr<TDirectory> OpenDirectory(const std::string& Path) override
    {
        if (Path.find('\0') != std::string::npos)
            throw TIoError(ioInvalidFilename);
        if (Path.empty())
            throw TIoError(ioFileNotFound);
        const std::wstring Folder = AbsolutePath(WideName(Path));
        // Held open, so that no folder made later can take its identity (its
        // file index) while it is in use; others may still use it, and
        // delete it once empty.
        THandle Handle(::CreateFileW(LongForm(Folder).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                     AsItself, nullptr));
        if (!Handle.Valid())
            ThrowLastError();
        const TExamined Examined = ExamineHandle(Handle.Get());
        // A link or junction to a folder is refused, not entered.
        if (!Examined.OnDisk || (Examined.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (Examined.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            throw TIoError(ERROR_DIRECTORY);
        return std::make_unique<TWindowsDirectory>(Handle.Release(), Examined, Folder);
    }

    void RemoveDirectory(const std::string& Path, const TFileId& Expected) override
    {
        ThrowUnlessSame(Path, Expected);
        if (!::RemoveDirectoryW(SystemPath(Path).c_str()))
            ThrowLastError();
    }

    // Removed through a handle on the file itself, after its identity is
    // checked on that same handle: no other file moved in under the name
    // meanwhile can be the one removed.
    void DeleteFile(const std::string& Name, const TFileId& Expected) override
    {
        const THandle Handle(::CreateFileW(SystemPath(Name).c_str(), DELETE, ShareAll, nullptr, OPEN_EXISTING, AsItself, nullptr));
        if (!Handle.Valid())
            ThrowLastError();
        const TExamined Examined = ExamineHandle(Handle.Get());
        if (!Examined.OnDisk || Examined.Id != Expected)
            throw TIoError(ioFileNotFound);
        // Its one member, by position: the headers' own DeleteFile macro has
        // renamed it.
        FILE_DISPOSITION_INFO Disposition = {TRUE};
        if (!::SetFileInformationByHandle(Handle.Get(), FileDispositionInfo, &Disposition, sizeof Disposition))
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
        const std::wstring Target = SystemPath(Name);
        DWORD Attributes = FILE_ATTRIBUTE_ARCHIVE;
        if (const std::optional<TExamined> Old = ExaminePath(Target)) {
            // A folder is no report to replace; a read-only report stays.
            if ((Old->Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
                throw TIoError(ioAccessDenied);
            if ((Old->Attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
                Attributes = Old->Attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        }
        if (Attributes == 0)
            Attributes = FILE_ATTRIBUTE_NORMAL;
        // "." and hex digits, no longer than the report's own name in the
        // UTF-16 units the system counts: any name the system takes for the
        // report, it takes for its draft.
        const std::size_t Separator = Target.find_last_of(L'\\');
        const std::size_t Length = std::min<std::size_t>(Target.size() - Separator - 1, 12);
        std::random_device Entropy;
        for (int Attempt = 0; Attempt < 100; ++Attempt) {
            std::wstring Temporary = Target.substr(0, Separator + 1) + L".";
            while (Temporary.size() < Separator + 1 + Length)
                Temporary += L"0123456789abcdef"[Entropy() % 16];
            const HANDLE Handle = ::CreateFileW(Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                FILE_ATTRIBUTE_HIDDEN, nullptr);
            if (Handle != INVALID_HANDLE_VALUE)
                return std::make_unique<TReplacement>(Handle, std::move(Temporary), Target, Attributes);
            if (::GetLastError() != ERROR_FILE_EXISTS)
                ThrowLastError();
        }
        throw TIoError(ERROR_FILE_EXISTS);
    }

    std::unique_ptr<TFile> CreateNew(const std::string& Name) override
    {
        const HANDLE Handle = ::CreateFileW(SystemPath(Name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (Handle == INVALID_HANDLE_VALUE)
            ThrowLastError();
        return std::make_unique<TWindowsFile>(Handle);
    }

    void CreateFolders(const std::string& Path) override
    {
        if (NamesNoFile(Path))
            throw TIoError(ioInvalidFilename);
        const std::wstring Folder = AbsolutePath(WideName(Path));
        // The root ("C:" or "\\server\share") exists or nothing can be made.
        for (std::size_t Separator = Folder.find(L'\\', RootOf(Folder).size() + 1);;
             Separator = Folder.find(L'\\', Separator + 1)) {
            const std::wstring Step = LongForm(Folder.substr(0, Separator));
            if (!::CreateDirectoryW(Step.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
                ThrowLastError();
            if (Separator == std::wstring::npos)
                break;
        }
        const DWORD Attributes = ::GetFileAttributesW(LongForm(Folder).c_str());
        if (Attributes == INVALID_FILE_ATTRIBUTES)
            ThrowLastError();
        if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            throw TIoError(ERROR_DIRECTORY);
    }

    void FlushFolder(const std::string& Path) override
    {
        // Flushing a folder's handle writes out its names, as fsync does on
        // POSIX, where the system allows it. NTFS records a new name in its
        // log, which the flush of the file itself already wrote out; FAT
        // and older systems refuse the folder's flush, which then is no
        // failure of the work that asked for it.
        const THandle Folder(::CreateFileW(SystemPath(Path).c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (Folder.Valid() && ::FlushFileBuffers(Folder.Get()))
            return;
        const DWORD Error = ::GetLastError();
        if (Error != ERROR_ACCESS_DENIED && Error != ERROR_INVALID_FUNCTION && Error != ERROR_NOT_SUPPORTED &&
            Error != ERROR_INVALID_PARAMETER && Error != ERROR_INVALID_HANDLE)
            TIoError::ThrowSystemCode(static_cast<int>(Error));
    }

    // The folder's rights are left to %LOCALAPPDATA%'s, which only its user
    // can change; what is checked here is that it is a folder, not a link.
    TFolderTrust TrustOfOwnFolder(const std::string& Path) override
    {
        std::wstring Folder;
        try {
            Folder = SystemPath(Path);
        } catch (const TIoError&) {
            return TFolderTrust::NotAFolder;
        }
        const DWORD Attributes = ::GetFileAttributesW(Folder.c_str());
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
            return NarrowName(AbsolutePath(WideName(Name)));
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
        return ::SetFileAttributesW(SystemPath(Name).c_str(), Writable == 0 ? FILE_ATTRIBUTE_NORMAL : Writable) != 0;
    }

    bool MoveFile(const std::string& OldName, const std::string& NewName) override
    {
        try {
            // Without MOVEFILE_REPLACE_EXISTING it fails when NewName exists.
            return ::MoveFileExW(SystemPath(OldName).c_str(), SystemPath(NewName).c_str(), 0) != 0;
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
        const HANDLE Handle = ::CreateFileW(SystemPath(Name).c_str(), Access, Share, nullptr, OPEN_EXISTING,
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
        if ((Access & GENERIC_WRITE) != 0)
            File->NoteModificationTime();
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

std::string PathInFolder(const std::string& Folder, const std::string& Name)
{
    return Folder.ends_with('\\') || Folder.ends_with('/') ? Folder + Name : Folder + "\\" + Name;
}

bool IsAbsolutePath(const std::string& Path)
{
    const bool DriveRoot = Path.size() >= 3 && Path[1] == ':' && (Path[2] == '\\' || Path[2] == '/');
    return DriveRoot || (!Path.empty() && (Path[0] == '\\' || Path[0] == '/'));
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
    std::wstring Local(32768, L'\0');
    const DWORD Length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", Local.data(), static_cast<DWORD>(Local.size()));
    Local.resize(Length < Local.size() ? Length : 0);
    if (const std::optional<std::string> Folder = Utf8FromUtf16(std::u16string(Local.begin(), Local.end()));
        Folder && IsAbsolutePath(*Folder))
        return PathInFolder(*Folder, "umorvek");
    PWSTR Known = nullptr;
    std::optional<std::string> Folder;
    if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &Known) == S_OK)
        Folder = Utf8FromUtf16(std::u16string(Known, Known + ::wcslen(Known)));
    ::CoTaskMemFree(Known);
    return PathInFolder(Folder.value_or(""), "umorvek");
}

} // namespace umorvek::platform
