#pragma once
// Where POSIX and Windows legitimately differ, said once for every test.
// What only one of them has at all (names that differ only in case, * and ?
// in names, pipes, errno) is tested in PosixFileSystemTest and
// WindowsFileSystemTest.

#include <filesystem>
#include <string>

namespace umorvek::test {

// How a file is hidden: on POSIX by a name that starts with a dot, on
// Windows by the hidden attribute. The name to give a hidden file (Base's
// last component changed)...
std::string HiddenName(const std::string& Base);
// ...and what makes the file of that name hidden once it exists.
void Hide(const std::filesystem::path& Path);

// Whether another program can change, replace or rename a file that a run
// holds open: on POSIX the run's lock keeps only other runs out, while on
// Windows an open without sharing keeps every program out.
#ifdef _WIN32
inline constexpr bool OtherProgramsReachHeldFiles = false;
#else
inline constexpr bool OtherProgramsReachHeldFiles = true;
#endif

// Whether a folder moved away after it was examined is still entered where
// it went (POSIX, through its descriptor) or refused (Windows, which enters
// folders by their path).
#ifdef _WIN32
inline constexpr bool MovedFoldersAreFollowed = false;
#else
inline constexpr bool MovedFoldersAreFollowed = true;
#endif

// Whether the tests' own file calls (std::filesystem, streams) reach a path
// of some 4,000 bytes: on Windows they stop at the old 260-character limit.
#ifdef _WIN32
inline constexpr bool TestsReachLongPaths = false;
#else
inline constexpr bool TestsReachLongPaths = true;
#endif

// Symbolic links: on Windows making one takes a privilege that a test
// cannot count on, so the tests of links are POSIX ones.
#ifdef _WIN32
inline constexpr bool LinksAreTested = false;
#else
inline constexpr bool LinksAreTested = true;
#endif

// Whether a backslash separates folders (Windows), and is shown as it is,
// or can be part of a name (POSIX), and is shown escaped.
#ifdef _WIN32
inline constexpr bool BackslashSeparatesFolders = true;
#else
inline constexpr bool BackslashSeparatesFolders = false;
#endif

// A name as the layer takes it (on Windows, UTF-8; on POSIX, the bytes
// themselves) as a path of the standard library, and back.
std::filesystem::path NativePath(const std::string& Bytes);
std::string NameBytes(const std::filesystem::path& Path);

// A name of bytes outside UTF-8 where the system keeps such names (POSIX);
// where names are UTF-16 (Windows), the same name with each byte from 0x80
// up read as a Latin-1 letter, as no other name can be there.
std::string ByteName(const std::string& Bytes);

// Read-only: the owner write bit on POSIX, the attribute on Windows, for
// files and folders alike; and writable again. False when the system keeps
// no such mark on Path (Wine keeps none on folders).
bool MakeReadOnly(const std::filesystem::path& Path);
void MakeWritable(const std::filesystem::path& Path);

// A new empty folder of the test's own under the system's temporary folder.
std::filesystem::path NewTempFolder();
// For tests that make hundreds of runs: later temporary folders in memory,
// where the system has a file system there.
void PreferMemoryFolders();

// The user's date and time settings for the duration of the object:
// a German form ("15.12.2026", "17:04:44") where one can be chosen.
class TGermanDateTime {
public:
    TGermanDateTime();
    ~TGermanDateTime();
    TGermanDateTime(const TGermanDateTime&) = delete;
    TGermanDateTime& operator=(const TGermanDateTime&) = delete;
    bool Chosen() const { return Ok; }

private:
    std::string SavedDate;
    std::string SavedTime;
    bool Ok = false;
};

} // namespace umorvek::test
