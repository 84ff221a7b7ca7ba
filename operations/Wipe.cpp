#include "operations/Wipe.h"

#include <cstring>

#include "operations/Hash.h"
#include "operations/InPlace.h"
#include "operations/ListExpansion.h"

namespace umorvek {

namespace {

using platform::TFile;
using platform::TFoundFile;
using platform::TIoError;

void LogCannotWipe(TRunState& State, const std::string& Name)
{
    State.LogFailure("morvek: can't wipe " + Name + ", file might be in use.");
    State.LogFailure("Wipe stopped.");
}

// One step of a pass over the whole file from its start, flushed to the
// device before the next step, so that the cache cannot merge the steps away.
template <class TChunkWork>
void OverwriteStep(TRunState& State, TFile& File, int64_t Size, TChunkBuffer& Buffer, TChunkWork&& Work)
{
    File.Seek(0);
    RewriteInPlace(State, File, Size, Buffer, Work);
    File.Flush();
}

// One match of a file entry or of a listed folder; false when the run stops.
bool WipeMatch(TRunState& State, const TFoundFile& File, const char* ErrorLine)
{
    if (!State.FileSystem->ClearReadOnly(File.Name, File.Id)) {
        LogCannotWipe(State, File.Name);
        return false;
    }
    WipeFile(State, State.PassCount, File);
    if (!State.WipeSucceeded) {
        State.LogFailure(ErrorLine + File.Name);
        State.LogFailure("File might be corrupted.");
    }
    return true;
}

} // namespace

void WipeFile(TRunState& State, int32_t PassCount, const TFoundFile& File)
{
    const std::string& Name = File.Name;
    const std::string Folder = platform::FolderPart(Name);
    const std::string Temporary = Folder + WipeTemporaryName;
    const std::string& InUse = State.FileSystem->MoveFile(Name, Temporary) ? Temporary : Name;
    const std::string BareName = Name.substr(Folder.size());
    State.Log(BareName);

    TChunkBuffer Buffer{StreamChunkSize};
    TFileCipher Cipher;
    // A link is removed as a link: what it points to was never listed.
    for (int32_t Pass = 0; !File.IsLink && Pass < PassCount; ++Pass) {
        std::unique_ptr<TFile> Open;
        try {
            // Each pass opens the file the search found, or nothing: never
            // another file moved in under either name meanwhile.
            Open = State.FileSystem->OpenExisting(InUse, File.Id);
        } catch (const TIoError&) {
            State.AlertBeep();
            State.LogFailure("morvek: can't get file to wipe: " + Name);
            State.WipeSucceeded = false;
            return;
        }
        const int64_t Size = Open->Size();
        State.StartFileWork(BareName, 3 * Size, Pass + 1, PassCount);
        OverwriteStep(State, *Open, Size, Buffer, [](uint8_t* Bytes, std::size_t Count) { std::memset(Bytes, 0x00, Count); });
        OverwriteStep(State, *Open, Size, Buffer, [](uint8_t* Bytes, std::size_t Count) { std::memset(Bytes, 0xFF, Count); });
        // A throw-away key: the name and the clock of the moment, hashed.
        TSha1Digest Key;
        HashString(Name + DateTimeText(State.Clock()), Key);
        Cipher.Key(Key.data(), static_cast<int32_t>(Key.size()));
        SecureZero(Key.data(), Key.size());
        OverwriteStep(State, *Open, Size, Buffer, [&](uint8_t* Bytes, std::size_t Count) {
            CipherChunk(Cipher.Context, TDirection::Encrypt, Bytes, Count);
        });
        Open->Close();
    }
    State.FileSystem->DeleteFile(InUse, File.Id);
    State.WipeSucceeded = true;
}

void WipeDirectory(TRunState& State, const std::string& Directory, const std::string& Shown, platform::TDirectory& Checked)
{
    try {
        Checked.Enter();
    } catch (const TIoError&) {
        State.LogFailure("morvek: can't find directory: " + Shown);
        return;
    }
    std::vector<TFoundFile> Matches;
    try {
        Matches = Checked.FindAll(platform::TSearchKind::WipeFiles);
    } catch (const TIoError&) {
        // A folder that cannot be read holds nothing to wipe.
    }
    if (Matches.empty()) {
        State.LogFailure("morvek: file not found: " + Shown + "\\*.*");
        return;
    }
    for (const TFoundFile& File : Matches)
        if (State.StopRequested || LogUnexamined(State, File) ||
            !WipeMatch(State, File, "Errors where reported while wiping: "))
            return;
    if (State.RemoveWipedDirectory) {
        State.FileSystem->SetCurrentDirectory("..");
        State.FileSystem->RemoveDirectory(Directory, Checked.Id());
    }
    State.Log("Directory wiped: " + Shown);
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
    // A listed folder is wiped through the descriptor whose attributes were
    // examined, so a folder swapped for a link meanwhile is never entered.
    const auto ListedFolder = [&](std::size_t Position) {
        const std::string& Entry = State.FileList[Position];
        if (State.ShownEntry(Position) == ".")
            State.RemoveWipedDirectory = false;
        std::unique_ptr<platform::TDirectory> Directory;
        try {
            Directory = State.FileSystem->OpenDirectory(Entry);
        } catch (const TIoError&) {
            return TEntryStep::Expand;
        }
        if ((Directory->Attributes() & 0xFFFF) != platform::faDirectory)
            return TEntryStep::Expand;
        WipeDirectory(State, Entry, State.ShownEntry(Position), *Directory);
        return TEntryStep::StopRun;
    };
    const auto WipeListedFile = [&](const TFoundFile& File) {
        return WipeMatch(State, File, "Errors where reported while wiping :: ");
    };
    if (ExpandFileList(State, platform::TSearchKind::WipeFiles, WipeListedFile, ListedFolder))
        State.Log("File(s) wiped");
}

} // namespace umorvek
