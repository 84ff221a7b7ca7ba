/*
 * Answers the tests' platform questions for POSIX. Hiding a file is wholly a matter of its name,
 * and names are plain bytes, so several functions do nothing or return their argument. Temporary
 * folders follow TMPDIR, so a preference for memory has to be set before a folder is made.
 */
#include "tests/TestPlatform.h"

#include <clocale>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace umorvek::test {

std::string HiddenName(const std::string& Base)
{
    const auto Slash = Base.rfind('/');
    return Slash == std::string::npos ? "." + Base : Base.substr(0, Slash + 1) + "." + Base.substr(Slash + 1);
}

void Hide(const std::filesystem::path&) {}

std::filesystem::path NativePath(const std::string& Bytes) { return Bytes; }

std::string NameBytes(const std::filesystem::path& Path) { return Path.string(); }

std::string ByteName(const std::string& Bytes) { return Bytes; }

bool MakeReadOnly(const std::filesystem::path& Path)
{
    namespace fs = std::filesystem;
    fs::permissions(Path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    return true;
}

void MakeWritable(const std::filesystem::path& Path)
{
    namespace fs = std::filesystem;
    std::error_code Ignored;
    fs::permissions(Path, fs::perms::owner_all, fs::perm_options::add, Ignored);
}

std::filesystem::path NewTempFolder()
{
    std::string Template = (std::filesystem::temp_directory_path() / "umorvek-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so Template holds the real folder name only after this
    // call.
    if (::mkdtemp(Template.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    return Template;
}

void PreferMemoryFolders()
{
    if (::access("/dev/shm", W_OK) == 0)
        ::setenv("TMPDIR", "/dev/shm", 1);
}

TGermanDateTime::TGermanDateTime() : SavedDate(std::setlocale(LC_TIME, nullptr))
{
    // The old locale name was copied into SavedDate first, since this call may overwrite the
    // string setlocale returned; the destructor needs it.
    Ok = std::setlocale(LC_TIME, "de_DE.UTF-8") != nullptr;
}

TGermanDateTime::~TGermanDateTime() { std::setlocale(LC_TIME, SavedDate.c_str()); }

} // namespace umorvek::test
