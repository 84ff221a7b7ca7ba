// Encrypt then decrypt one real file through RunOperation: the encrypted
// bytes equal nettle's, and decryption gives the file back byte for byte.
// The first byte picks the password's length (1 to 32), the next two the
// file's length (up to three chunks); the password's bytes follow and the
// rest, repeated, is the content.


#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "fuzz/FuzzSupport.h"
#include "journal/Journal.h"
#include "operations/RunOperation.h"
#include "tests/ReferenceEncrypt.h"

namespace {

namespace fs = std::filesystem;
using umorvek::fuzz::Require;
using umorvek::test::ReferenceEncrypt;

std::string ReadAll(const fs::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

struct TWorkspace {
    fs::path Home = fs::current_path();
    fs::path Folder = umorvek::fuzz::NewTempFolder("umorvek-fuzz-crypt");
    fs::path Journals = Folder / "journals";
    fs::path File = Folder / "file";
    TWorkspace() { fs::create_directory(Journals); }
    ~TWorkspace()
    {
        std::error_code Ignored;
        fs::remove_all(Folder, Ignored);
    }
};

// One run of Kind over the file: exactly its one success line, and no
// journal left once the run's are settled, as the command line does as it
// ends (a journal still running, or unmarked, would stay).
void RunOn(const TWorkspace& Work, const std::string& Password, umorvek::TOperationKind Kind, const std::string& Success)
{
    umorvek::fuzz::TOneFileRun Run(Work.File, Work.Journals, Password, 1);
    umorvek::TRunState& State = Run.State;
    const std::vector<std::string>& Lines = Run.Lines;
    umorvek::RunOperation(State, Kind);
    umorvek::SplitLeftGroupJournals(*State.FileSystem, State.JournalFolder, State.JournalKeyIterations);
    fs::current_path(Work.Home);
    Require(!State.FailureLogged && Lines == std::vector<std::string>{Success}, "the run logs its one success line");
    Require(fs::is_empty(Work.Journals), "no journal is left after a whole run");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
    static const TWorkspace Work;
    if (Size < 3)
        return 0;
    const std::size_t PasswordLength = 1 + Data[0] % 32;
    // Files of up to a few pages: every tail length, page and block end.
    const std::size_t Length = (Data[1] | Data[2] << 8) % (3 * 8192 + 1);
    if (Size < 3 + PasswordLength)
        return 0;
    const std::string Password(reinterpret_cast<const char*>(Data + 3), PasswordLength);
    const std::string Seed(reinterpret_cast<const char*>(Data + 3 + PasswordLength), Size - 3 - PasswordLength);
    std::string Plain(Length, '\0');
    for (std::size_t At = 0; !Seed.empty() && At < Length; ++At)
        Plain[At] = Seed[At % Seed.size()];
    std::ofstream(Work.File, std::ios::binary | std::ios::trunc).write(Plain.data(), static_cast<std::streamsize>(Plain.size()));

    RunOn(Work, Password, umorvek::opEncrypt, "File encrypted... file");
    Require(ReadAll(Work.File) == ReferenceEncrypt(Password, Plain), "the encrypted bytes equal nettle's");
    RunOn(Work, Password, umorvek::opDecrypt, "File Decrypted... file");
    Require(ReadAll(Work.File) == Plain, "decryption restores the file byte for byte");
    return 0;
}
