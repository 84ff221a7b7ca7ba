/*
 * Gives the tests what they need from Windows: hidden and read-only files, conversion between
 * UTF-8 names and native paths, fresh temporary folders, and a passing change of the user's date
 * and time formats. A condition that cannot be set up is reported, by an exception or through Ok,
 * while the steps that undo one ignore their failures.
 */
#include "tests/TestPlatform.h"

#include <windows.h>

#include <optional>
#include <random>
#include <stdexcept>

#include "platform/Unicode.h"

namespace umorvek::test {

namespace {

std::string UserSetting(LCTYPE Type)
{
    char Text[128];
    const int Length = ::GetLocaleInfoA(LOCALE_USER_DEFAULT, Type, Text, sizeof Text);
    // The length returned counts the closing zero, so "HH:mm:ss" comes back as 9 and 8 characters
    // are kept. A failed call returns 0 and gives an empty string.
    return Length > 0 ? std::string(Text, static_cast<std::size_t>(Length - 1)) : std::string();
}

} // namespace

// Hiding is a file attribute here, so the name stays as it is.
std::string HiddenName(const std::string& Base) { return Base; }

void Hide(const std::filesystem::path& Path)
{
    if (!::SetFileAttributesW(Path.c_str(), ::GetFileAttributesW(Path.c_str()) | FILE_ATTRIBUTE_HIDDEN))
        throw std::runtime_error("cannot hide " + Path.string());
}

std::filesystem::path NativePath(const std::string& Bytes)
{
    const std::optional<std::u16string> Wide = platform::Utf16FromUtf8(Bytes);
    if (!Wide)
        throw std::runtime_error("not UTF-8: " + Bytes);
    return std::wstring(Wide->begin(), Wide->end());
}

std::string NameBytes(const std::filesystem::path& Path)
{
    const std::wstring& Wide = Path.native();
    return *platform::Utf8FromUtf16(std::u16string(Wide.begin(), Wide.end()), true);
}

// Takes each byte as the code point of the same value and writes it as UTF-8: 0xE4 becomes 0xC3
// 0xA4.
std::string ByteName(const std::string& Bytes)
{
    std::string Name;
    for (const char C : Bytes) {
        const auto Byte = static_cast<unsigned char>(C);
        if (Byte < 0x80) {
            Name += C;
        } else {
            Name += static_cast<char>(0xC0 | (Byte >> 6));
            Name += static_cast<char>(0x80 | (Byte & 0x3F));
        }
    }
    return Name;
}

bool MakeReadOnly(const std::filesystem::path& Path)
{
    if (!::SetFileAttributesW(Path.c_str(), ::GetFileAttributesW(Path.c_str()) | FILE_ATTRIBUTE_READONLY))
        throw std::runtime_error("cannot make " + Path.string() + " read-only");
    return (::GetFileAttributesW(Path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
}

void MakeWritable(const std::filesystem::path& Path)
{
    const DWORD Attributes = ::GetFileAttributesW(Path.c_str());
    // For a missing file the attributes read as all ones, which would look read-only without the
    // first test.
    if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_READONLY) != 0)
        ::SetFileAttributesW(Path.c_str(), Attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

std::filesystem::path NewTempFolder()
{
    std::random_device Entropy;
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const auto Folder = std::filesystem::temp_directory_path() / ("umorvek-test-" + std::to_string(Entropy()));
        // False means the folder already exists, so another number is tried and no test gets a
        // used folder.
        if (std::filesystem::create_directory(Folder))
            return Folder;
    }
    throw std::runtime_error("cannot make a temporary folder");
}

// Windows keeps no file system in memory.
void PreferMemoryFolders() {}

TGermanDateTime::TGermanDateTime()
    : SavedDate(UserSetting(LOCALE_SSHORTDATE)), SavedTime(UserSetting(LOCALE_STIMEFORMAT))
{
    // The initializers have saved the old formats by now. If the first change fails, the second is
    // not tried.
    Ok = ::SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, "dd.MM.yyyy") &&
         ::SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, "HH:mm:ss");
}

TGermanDateTime::~TGermanDateTime()
{
    ::SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, SavedDate.c_str());
    ::SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, SavedTime.c_str());
}

} // namespace umorvek::test
