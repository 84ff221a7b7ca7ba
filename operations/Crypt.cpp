#include "operations/Crypt.h"

#include "operations/InPlace.h"
#include "operations/ListExpansion.h"

namespace umorvek {

namespace {

const char* const EncryptFailedLine = "Fatal Error #54: Disk entered Joda Master meditation coma... can't encrypt!";

// Keys, opens and transforms one file. Encryption turns every failure into
// its log line and stops the run; decryption lets key and I/O errors leave
// the run, after the file is closed and the context wiped.
bool TransformFile(TRunState& State, TDirection Direction, const platform::TFoundFile& Found)
{
    const bool Encrypting = Direction == TDirection::Encrypt;
    const std::string& Name = Found.Name;
    TFileCipher Cipher;
    try {
        Cipher.Key(State.ActivePassword.data(), static_cast<int32_t>(State.ActivePassword.size()));
    } catch (const std::runtime_error&) {
        if (!Encrypting)
            throw;
        State.LogFailure(EncryptFailedLine);
        return false;
    }

    std::unique_ptr<platform::TFile> File;
    try {
        File = State.FileSystem->OpenExisting(Name, Found.Id);
    } catch (const platform::TIoError&) {
        State.LogFailure((Encrypting ? "morvek: can't open file: " : "morvek: can't open file:  ") + Name);
        return false;
    }

    TChunkBuffer Buffer;
    try {
        const int64_t Size = File->Size();
        State.StartFileWork(Name, Size);
        RewriteInPlace(State, *File, Size, Buffer, [&](uint8_t* Bytes, std::size_t Count) {
            CipherChunk(Cipher.Context, Direction, Bytes, Count);
        });
        // A file renamed away meanwhile was transformed where it went, and
        // whatever holds its name now was not: that is no success to report.
        if (State.FileSystem->IdOf(Name) != Found.Id)
            throw platform::TIoError(platform::ioSharingViolation);
        File->Close();
    } catch (const platform::TIoError&) {
        if (!Encrypting)
            throw;
        State.LogFailure(EncryptFailedLine);
        return false;
    }
    State.Log((Encrypting ? "File encrypted... " : "File Decrypted... ") + Name);
    return true;
}

} // namespace

void EncryptListedFiles(TRunState& State)
{
    ExpandFileList(State, platform::TSearchKind::Files,
                   [&](const platform::TFoundFile& File) { return TransformFile(State, TDirection::Encrypt, File); });
}

void DecryptListedFiles(TRunState& State)
{
    ExpandFileList(State, platform::TSearchKind::Files,
                   [&](const platform::TFoundFile& File) { return TransformFile(State, TDirection::Decrypt, File); });
}

} // namespace umorvek
