#include "operations/Wipe.h"

#include <cstring>

#include "operations/Hash.h"
#include "operations/InPlace.h"
#include "operations/WipeNote.h"
#include "run/DateTimeText.h"
#include "run/ListExpansion.h"

namespace umorvek {

namespace {

using platform::TFile;
using platform::TFoundFile;
using platform::TIoError;

// The attribute bits the wipe judges by: the low half of the word.
constexpr uint32_t WipeAttributeBits = 0xFFFF;

// A listed folder is wiped only when its attributes are exactly a folder's:
// one that is also read-only, or has the archive bit, is taken for a file
// entry, which names no file.
bool IsPlainFolder(uint32_t Attributes) { return (Attributes & WipeAttributeBits) == platform::faDirectory; }

void LogCannotWipe(TRunState& State, const std::string& Name)
{
    State.FailureLine("morvek: can't wipe " + Name + ", file might be in use.");
    State.FailureLine("Wipe stopped.");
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
    if (!State.WipeSucceeded && State.StopRequested)
        return false;
    if (!State.WipeSucceeded) {
        State.FailureLine(ErrorLine + File.Name);
        State.FailureLine("File might be corrupted.");
    }
    return true;
}

// The match of a listed folder's files that the run is at: a file inside
// the entry, not beside it.
void StartFolderMatch(TRunState& State, std::size_t Match, std::size_t Matches, const std::string& File)
{
    State.StartMatch(Match, Matches, File);
    State.Progress.InListedFolder = true;
}

// The folder a wipe run meets at an entry and wipes as a folder, opened
// through the descriptor whose attributes were examined; none when the
// entry is to be expanded as a file entry.
std::unique_ptr<platform::TDirectory> ListedFolderAt(TRunState& State, std::size_t Position)
{
    if (State.ShownEntry(Position) == ".")
        State.RemoveWipedDirectory = false;
    std::unique_ptr<platform::TDirectory> Directory;
    try {
        Directory = State.FileSystem->OpenDirectory(State.FileList[Position]);
    } catch (const TIoError&) {
        return nullptr;
    }
    if (!IsPlainFolder(Directory->Attributes()))
        return nullptr;
    return Directory;
}

// What keeps a wiped folder from being removed, which the wipe does not
// descend into: a subfolder first, else a hidden file, else whatever is
// there; empty when nothing can be told.
std::string WhatIsLeftIn(platform::TDirectory& Folder)
{
    std::vector<platform::TListedName> Names;
    try {
        Names = Folder.List();
    } catch (const TIoError&) {
        return {};
    }
    for (const platform::TListedName& Name : Names)
        if (Name.Attributes & platform::faDirectory)
            return "a subfolder (" + Name.Name + ")";
    for (const platform::TListedName& Name : Names)
        if (Name.Attributes & platform::faHidden)
            return "a hidden file (" + Name.Name + ")";
    return Names.empty() ? std::string() : "an entry it does not wipe (" + Names.front().Name + ")";
}

// The note that names the file while it stands under the temporary name,
// made durable before the move. Without one (no journal folder to keep it
// in, or it cannot be written) the file is wiped under its own name, so a
// killed wipe never leaves a file nobody can name.
std::unique_ptr<TWipeNote> NoteTheMove(TRunState& State, const TFoundFile& File, const std::string& Temporary)
{
    if (State.JournalFolder.empty())
        return nullptr;
    try {
        platform::TFileSystem& FileSystem = *State.FileSystem;
        return TWipeNote::Create(FileSystem, State.JournalFolder, File.Id, FileSystem.FullPath(File.Name),
                                 FileSystem.FullPath(Temporary));
    } catch (const TIoError&) {
        return nullptr;
    }
}

// A note left behind is removed by the next listing of the notes.
void RemoveNote(TWipeNote& Note)
{
    try {
        Note.Remove();
    } catch (const TIoError&) {
    }
}

// A file that a power loss brings back after its passes holds nothing that
// needs its name, so the note goes at once. One deleted without a pass is
// the file as it was: its note stays until the delete is on the disk, and
// if that cannot be made sure of, for the next listing to judge.
void RemoveNoteAfterDelete(TRunState& State, TWipeNote& Note, const std::string& Folder, bool Overwritten)
{
    if (!Overwritten) {
        try {
            State.FileSystem->FlushFolder(Folder.empty() ? "." : Folder);
        } catch (const TIoError&) {
            return;
        }
    }
    RemoveNote(Note);
}

// A folder the wipe emptied, removed by its Name in the current directory
// (its parent), or named with what keeps it; false when it stays.
bool RemoveEmptied(TRunState& State, const std::string& Name, platform::TDirectory& Folder, const std::string& Shown)
{
    try {
        State.FileSystem->RemoveDirectory(Name, Folder.Id());
    } catch (const TIoError& Error) {
        const std::string Left = WhatIsLeftIn(Folder);
        State.FailureLine("morvek: can't remove the folder " + Shown + ": " +
                          (Left.empty() ? std::string(Error.what()) : "it still holds " + Left));
        return false;
    }
    State.Line("Directory wiped: " + Shown);
    return true;
}

// Shown without the separator Below ends in.
std::string FolderShown(const std::string& ShownFolder, const std::string& Below)
{
    const std::string Shown = ShownFolder + Below;
    return Shown.substr(0, Shown.size() - 1);
}

// A listed folder and every folder below it: each one's files wiped, then the
// folders below it, and each emptied folder removed, the deepest first;
// what cannot be removed is named and the wipe goes on. False when the run
// stops.
bool WipeTree(TRunState& State, const std::string& Directory, const std::string& Shown, platform::TDirectory& Checked)
{
    const std::string ShownFolder = platform::FolderPart(Shown);
    const std::string Below = FolderBelow("", Shown.substr(ShownFolder.size()));
    bool Stopped = false;
    const TFolderVisit Visit = [&](platform::TDirectory& Folder, const std::string& In) {
        std::vector<TFoundFile> Matches;
        try {
            Matches = Folder.FindAll(platform::TSearchKind::WipeFiles);
        } catch (const TIoError&) {
            // A folder that cannot be read holds nothing to wipe.
        }
        if (!Matches.empty())
            State.Line("Files in " + ShownFolder + In + ":");
        for (const TFoundFile& File : Matches)
            if (State.StopRequested || LogUnexamined(State, File) ||
                !WipeMatch(State, File, "Errors where reported while wiping: ")) {
                Stopped = true;
                return false;
            }
        return true;
    };
    const TFolderLeave Leave = [&](platform::TDirectory& Child, const std::string& Name, const std::string& In) {
        if (State.RemoveWipedDirectory)
            RemoveEmptied(State, Name, Child, FolderShown(ShownFolder, In));
        return true;
    };
    if (!WalkFolders(State, State, Checked, Below, nullptr, TMissingEntry::StopsTheRun, Visit, Leave) || Stopped)
        return false;
    if (!State.RemoveWipedDirectory) {
        State.Line("Directory wiped: " + Shown);
        return true;
    }
    State.FileSystem->SetCurrentDirectory("..");
    RemoveEmptied(State, Directory, Checked, Shown);
    return true;
}

// How many files the wipe of the list would reach, the folders below the
// listed ones included, as the list stands now.
std::size_t FilesToWipe(TRunState& State)
{
    std::size_t Files = 0;
    TLineList Ignored;
    const TFolderVisit Count = [&](platform::TDirectory& Folder, const std::string&) {
        try {
            Files += Folder.FindAll(platform::TSearchKind::WipeFiles).size();
        } catch (const TIoError&) {
        }
        return true;
    };
    for (const std::string& Entry : State.FileList) {
        std::unique_ptr<platform::TDirectory> Directory;
        try {
            Directory = State.FileSystem->OpenDirectory(Entry);
        } catch (const TIoError&) {
        }
        if (Directory && IsPlainFolder(Directory->Attributes())) {
            WalkFolders(State, Ignored, *Directory, "", nullptr, TMissingEntry::GoOn, Count);
            continue;
        }
        const std::string Folder = platform::FolderPart(Entry);
        try {
            Files += State.FileSystem->OpenDirectory(Folder.empty() ? "." : Folder)
                         ->Find(Entry.substr(Folder.size()), platform::TSearchKind::WipeFiles)
                         .size();
        } catch (const TIoError&) {
        }
    }
    return Files;
}

} // namespace

void WipeFile(TRunState& State, int32_t PassCount, const TFoundFile& File)
{
    const std::string& Name = File.Name;
    const std::string Folder = platform::FolderPart(Name);
    const std::string Temporary = Folder + WipeTemporaryName;
    const std::string BareName = Name.substr(Folder.size());
    const bool AlreadyTemporary = BareName == WipeTemporaryName;
    std::unique_ptr<TWipeNote> Note = AlreadyTemporary ? nullptr : NoteTheMove(State, File, Temporary);
    const bool Moved = (Note || State.JournalFolder.empty()) && State.FileSystem->MoveFile(Name, Temporary);
    if (Note && !Moved)
        RemoveNote(*Note);
    const std::string& InUse = Moved ? Temporary : Name;
    State.Line(BareName);

    TChunkBuffer Buffer{StreamChunkSize};
    TFileCipher Cipher;
    // A link is removed as a link: what it points to was never listed.
    for (int32_t Pass = 0; !File.IsLink && Pass < PassCount; ++Pass) {
        // A stop waits for the pass in hand; the file stays where it is, its
        // note with it, to be wiped again.
        if (Pass > 0 && State.StopRequested) {
            State.FailureLine("morvek: interrupted: " + BareName + " was overwritten " + std::to_string(Pass) + " of " +
                             std::to_string(PassCount) + " times and left as " + State.FileSystem->FullPath(InUse) +
                             "; wipe it again to finish it");
            State.WipeSucceeded = false;
            return;
        }
        std::unique_ptr<TFile> Open;
        try {
            // Each pass opens the file the search found, or nothing: never
            // another file moved in under either name meanwhile.
            Open = State.FileSystem->OpenExisting(InUse, File.Id);
        } catch (const TIoError&) {
            State.AlertBeep();
            State.FailureLine("morvek: can't get file to wipe: " + Name);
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
    if (Note && Moved)
        RemoveNoteAfterDelete(State, *Note, Folder, PassCount > 0);
    // A file a killed wipe left under the temporary name is finished now.
    if (AlreadyTemporary && !State.JournalFolder.empty())
        RemoveWipeNotesOf(*State.FileSystem, State.JournalFolder, File.Id);
    State.WipeSucceeded = true;
}

void WipeDirectory(TRunState& State, const std::string& Directory, const std::string& Shown, platform::TDirectory& Checked)
{
    try {
        Checked.Enter();
    } catch (const TIoError&) {
        State.FailureLine("morvek: can't find directory: " + Shown);
        return;
    }
    std::vector<TFoundFile> Matches;
    try {
        Matches = Checked.FindAll(platform::TSearchKind::WipeFiles);
    } catch (const TIoError&) {
        // A folder that cannot be read holds nothing to wipe.
    }
    if (Matches.empty()) {
        State.FailureLine("morvek: file not found: " + Shown + "\\*.*");
        return;
    }
    for (std::size_t Match = 0; Match < Matches.size(); ++Match) {
        const TFoundFile& File = Matches[Match];
        StartFolderMatch(State, Match, Matches.size(), File.Name);
        if (State.StopRequested || LogUnexamined(State, File) ||
            !WipeMatch(State, File, "Errors where reported while wiping: "))
            return;
    }
    // The lines from here on are about the folder itself.
    StartFolderMatch(State, Matches.size(), Matches.size(), "");
    if (State.RemoveWipedDirectory) {
        State.FileSystem->SetCurrentDirectory("..");
        try {
            State.FileSystem->RemoveDirectory(Directory, Checked.Id());
        } catch (const TIoError& Error) {
            const std::string Left = WhatIsLeftIn(Checked);
            if (Left.empty())
                throw;
            throw Error.WithDetail(": the folder " + Shown + " still holds " + Left + ", so it was not removed");
        }
    }
    State.Line("Directory wiped: " + Shown);
}

void WipeListedFiles(TRunState& State)
{
    if (State.FileList.empty())
        return;
    // A recursive wipe reaches more than the list shows: the question says
    // how much.
    const std::string Question = State.Recursive ? std::string(WipeConfirmText) + "\rThis wipes " +
                                                       std::to_string(FilesToWipe(State)) +
                                                       " files, those in the folders below the listed ones included."
                                                 : WipeConfirmText;
    if (!State.ConfirmWipe(WipeConfirmTitle, Question)) {
        State.FailureLine("Wipe aborted...");
        return;
    }
    State.Line("Wiping with " + std::to_string(State.PassCount) + " passes");
    // A listed folder is wiped through the descriptor whose attributes were
    // examined, so a folder swapped for a link meanwhile is never entered.
    const auto ListedFolder = [&](std::size_t Position) {
        const std::unique_ptr<platform::TDirectory> Directory = ListedFolderAt(State, Position);
        if (!Directory)
            return TEntryStep::Expand;
        const std::string& Entry = State.FileList[Position];
        if (State.Recursive)
            return WipeTree(State, Entry, State.ShownEntry(Position), *Directory) ? TEntryStep::Done
                                                                                  : TEntryStep::StopRun;
        WipeDirectory(State, Entry, State.ShownEntry(Position), *Directory);
        return TEntryStep::StopRun;
    };
    const auto WipeListedFile = [&](const TFoundFile& File) {
        return WipeMatch(State, File, "Errors where reported while wiping :: ");
    };
    if (ExpandFileList(State, State, platform::TSearchKind::WipeFiles, WipeListedFile, ListedFolder))
        State.Line("File(s) wiped");
}

bool ListWipedFiles(TRunState& State, const TTouch& Touch)
{
    State.RemoveWipedDirectory = true;
    // As WipeDirectory meets the folder, entering it included, up to the
    // change of its first file.
    const auto ListedFolder = [&](std::size_t Position) {
        const std::unique_ptr<platform::TDirectory> Directory = ListedFolderAt(State, Position);
        if (!Directory)
            return TEntryStep::Expand;
        const std::string& Shown = State.ShownEntry(Position);
        std::vector<TFoundFile> Matches;
        try {
            Directory->Enter();
        } catch (const TIoError&) {
            State.FailureLine("morvek: can't find directory: " + Shown);
            return TEntryStep::StopRun;
        }
        try {
            Matches = Directory->FindAll(platform::TSearchKind::WipeFiles);
        } catch (const TIoError&) {
        }
        if (Matches.empty()) {
            State.FailureLine("morvek: file not found: " + Shown + "\\*.*");
            return TEntryStep::StopRun;
        }
        for (std::size_t Match = 0; Match < Matches.size(); ++Match) {
            StartFolderMatch(State, Match, Matches.size(), Matches[Match].Name);
            if (LogUnexamined(State, Matches[Match]))
                return TEntryStep::StopRun;
            Touch(false);
        }
        StartFolderMatch(State, Matches.size(), Matches.size(), "");
        if (State.RemoveWipedDirectory)
            Touch(true);
        return TEntryStep::StopRun;
    };
    return ExpandFileList(
        State, State, platform::TSearchKind::WipeFiles,
        [&](const TFoundFile&) {
            Touch(false);
            return true;
        },
        ListedFolder);
}

} // namespace umorvek
