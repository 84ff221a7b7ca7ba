#include "operations/Crypt.h"

#include "operations/InPlace.h"
#include "operations/ListExpansion.h"

namespace umorvek {

namespace {

const char* const EncryptFailedLine = "Fatal Error #54: Disk entered Joda Master meditation coma... can't encrypt!";

// Keys, opens and transforms one file. Encryption turns every failure into
// its log line and stops the run; decryption lets key and I/O errors leave
// the run, after the file is closed and the context wiped.
bool TransformFile(TRunState& State, TDirection Direction, const std::string& Name)
{
    const bool Encrypting = Direction == TDirection::Encrypt;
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
        File = State.FileSystem->OpenExisting(Name);
    } catch (const platform::TIoError&) {
        State.LogFailure((Encrypting ? "morvek: can't open file: " : "morvek: can't open file:  ") + Name);
        return false;
    }

    TChunkBuffer Buffer;
    try {
        State.StartFileWork(Name, File->Size());
        RewriteInPlace(State, *File, Buffer, [&](uint8_t* Bytes, std::size_t Size) {
            CipherChunk(Cipher.Context, Direction, Bytes, Size);
        });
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
    ExpandFileList(State, [&](const std::string& Name) { return TransformFile(State, TDirection::Encrypt, Name); });
}

void DecryptListedFiles(TRunState& State)
{
    ExpandFileList(State, [&](const std::string& Name) { return TransformFile(State, TDirection::Decrypt, Name); });
}

} // namespace umorvek
