#include "operations/Wipe.h"

#include <cstring>

#include "operations/Hash.h"
#include "operations/InPlace.h"
#include "operations/ListExpansion.h"

namespace umorvek {

namespace {

using platform::TFile;
using platform::TIoError;

bool ClearReadOnly(TRunState& State, const std::string& Name)
{
    const auto Attributes = State.FileSystem->GetFileAttributes(Name, false);
    return Attributes && State.FileSystem->SetFileAttributes(Name, (*Attributes & ~uint32_t{platform::faReadOnly}) & 0xFFFF);
}

void LogCannotWipe(TRunState& State, const std::string& Name)
{
    State.LogFailure("morvek: can't wipe " + Name + ", file might be in use.");
    State.LogFailure("Wipe stopped.");
}

// One step of a pass over the whole file from its start, flushed to the
// device before the next step, so that the cache cannot merge the steps away.
template <class TChunkWork>
void OverwriteStep(TRunState& State, TFile& File, TChunkBuffer& Buffer, TChunkWork&& Work)
{
    File.Seek(0);
    RewriteInPlace(State, File, Buffer, Work);
    File.Flush();
}

void WipeMatch(TRunState& State, const std::string& Name, const char* ErrorLine)
{
    WipeFile(State, State.PassCount, Name);
    if (!State.WipeSucceeded) {
        State.LogFailure(ErrorLine + Name);
        State.LogFailure("File might be corrupted.");
    }
}

} // namespace

void WipeFile(TRunState& State, int32_t PassCount, const std::string& Name)
{
    const std::string Folder = platform::FolderPart(Name);
    const std::string Temporary = Folder + WipeTemporaryName;
    const std::string& InUse = State.FileSystem->MoveFile(Name, Temporary) ? Temporary : Name;
    const std::string BareName = Name.substr(Folder.size());
    State.Log(BareName);

    // A link is removed as a link: what it points to was never listed.
    const bool Overwrite = !State.FileSystem->IsSymbolicLink(InUse);
    TChunkBuffer Buffer;
    TFileCipher Cipher;
    for (int32_t Pass = 0; Overwrite && Pass < PassCount; ++Pass) {
        std::unique_ptr<TFile> File;
        try {
            File = State.FileSystem->OpenExisting(InUse, false);
        } catch (const TIoError&) {
            State.AlertBeep();
            State.LogFailure("morvek: can't get file to wipe: " + Name);
            State.WipeSucceeded = false;
            return;
        }
        State.StartFileWork(BareName, 3 * File->Size(), Pass + 1, PassCount);
        OverwriteStep(State, *File, Buffer, [](uint8_t* Bytes, std::size_t Size) { std::memset(Bytes, 0x00, Size); });
        OverwriteStep(State, *File, Buffer, [](uint8_t* Bytes, std::size_t Size) { std::memset(Bytes, 0xFF, Size); });
        // A throw-away key: the name and the clock of the moment, hashed.
        TSha1Digest Key;
        HashString(Name + DateTimeText(State.Clock()), Key);
        Cipher.Key(Key.data(), static_cast<int32_t>(Key.size()));
        SecureZero(Key.data(), Key.size());
        OverwriteStep(State, *File, Buffer, [&](uint8_t* Bytes, std::size_t Size) {
            CipherChunk(Cipher.Context, TDirection::Encrypt, Bytes, Size);
        });
        File->Close();
    }
    State.FileSystem->DeleteFile(InUse);
    State.WipeSucceeded = true;
}

void WipeDirectory(TRunState& State, const std::string& Directory)
{
    if (!Directory.empty()) {
        try {
            State.FileSystem->SetCurrentDirectory(Directory);
        } catch (const TIoError&) {
            State.LogFailure("morvek: can't find directory: " + Directory);
            return;
        }
    }
    const auto Matches = State.FileSystem->FindFiles("*.*", platform::TSearchKind::WipeFiles);
    if (Matches.empty()) {
        State.LogFailure("morvek: file not found: " + Directory + "\\*.*");
        return;
    }
    for (const std::string& Name : Matches) {
        if (!ClearReadOnly(State, Name)) {
            LogCannotWipe(State, Name);
            return;
        }
        WipeMatch(State, Name, "Errors where reported while wiping: ");
    }
    if (State.RemoveWipedDirectory) {
        State.FileSystem->SetCurrentDirectory("..");
        State.FileSystem->RemoveDirectory(Directory);
    }
    State.Log("Directory wiped: " + Directory);
}

void WipeListedFiles(TRunState& State)
{
    if (State.FileList.empty())
        return;
    if (!State.ConfirmWipe(WipeConfirmTitle, WipeConfirmText)) {
        State.LogFailure("Wipe aborted...");
        return;
    }
    State.Log("Wiping with " + std::to_string(State.PassCount) + " passes");
    const std::size_t Count = State.FileList.size();
    for (std::size_t Position = 0; Position < Count; ++Position) {
        State.StartEntry(Position, Count);
        const std::string& Entry = State.FileList[Position];
        if (Entry == ".")
            State.RemoveWipedDirectory = false;
        const auto Attributes = State.FileSystem->GetFileAttributes(Entry, false);
        if (Attributes && (*Attributes & 0xFFFF) == platform::faDirectory) {
            WipeDirectory(State, Entry);
            return;
        }
        const bool GoOn = ExpandListEntry(State, Entry, platform::TSearchKind::WipeFiles, [&](const std::string& Name) {
            if (!ClearReadOnly(State, Name)) {
                LogCannotWipe(State, Name);
                return false;
            }
            WipeMatch(State, Name, "Errors where reported while wiping :: ");
            return true;
        });
        if (!GoOn)
            return;
    }
    State.Log("File(s) wiped");
}

} // namespace umorvek
