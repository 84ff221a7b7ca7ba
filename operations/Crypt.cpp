#include "operations/Crypt.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "crypto/Tools.h"
#include "operations/Journal.h"
#include "operations/ListExpansion.h"
#include "operations/RegionTransform.h"

namespace umorvek {

namespace {

using platform::TIoError;

const char* const EncryptFailedLine = "Fatal Error #54: Disk entered Joda Master meditation coma... can't encrypt!";

// The key of a run's new journals, derived once, when the first file needs it.
class TRunKey {
public:
    const TJournalKey& For(const std::string& Password, uint32_t Iterations)
    {
        if (!Key)
            Key.emplace(Password, Iterations);
        return *Key;
    }

private:
    std::optional<TJournalKey> Key;
};

// J4: the journals of the run's finished files stay until their files are
// durable. Where the system has a boot id they are marked with it and left
// to the next start of the program in this boot, which flushes each file
// system once and removes them (SettleFinishedJournals): the run does not
// wait for the disk. Elsewhere one open file per file system is kept, to
// flush each file system once at the end of the run; where the system
// cannot flush a file system, each file is flushed as it ends. Either way a
// long list settles a group of files at a time, and a file the run meets
// twice is settled before it is opened again.
class TFinishedFiles {
public:
    TFinishedFiles(platform::TFileSystem& FileSystem, std::string Folder)
        : FileSystem(FileSystem), Folder(std::move(Folder)),
          Boot(FileSystem.CanFlushFileSystems() ? FileSystem.BootId() : std::string())
    {
    }

    // This run's journals of finished files: another file's journal is none
    // of them.
    const std::set<std::string>& Journals() const { return Names; }

    void Add(std::unique_ptr<platform::TFile> File, const platform::TFileId& Id, TJournal& Journal,
             TJournalHeader::TEnd End)
    {
        // Should this fail, the journal stays where it is, unmarked.
        if (!FileSystem.CanFlushFileSystems())
            File->Flush();
        // The mark tells the next start that this boot's flush settles the
        // journal, and recover how the run ended: a journal without it
        // finishes or undoes the file all the same.
        bool Marked = true;
        try {
            Journal.MarkFinished(End, Boot);
        } catch (const TIoError&) {
            Marked = false;
        }
        // Unmarked, it would wait for a run on its file: it is settled now.
        if (!Marked && !Boot.empty()) {
            try {
                File->Flush();
                Journal.Remove();
            } catch (const TIoError&) {
                Failed = true;
            }
            try {
                File->Close();
            } catch (const TIoError&) {
            }
            return;
        }
        Entries.push_back({Journal.Name(), Journal.Id(), Id});
        Names.insert(Journal.Name());
        if (FileSystem.CanFlushFileSystems() && !Holders.contains(Id.Device))
            Holders[Id.Device] = std::move(File);
        if (File)
            File->Close();
        // Every file's search for its journal lists the folder: a long list
        // of small files settles a group at a time, so the folder stays short.
        if (Entries.size() >= SettleEvery)
            Failed = !Settle() || Failed;
    }

    // The run meets a file it finished before: that file is made durable and
    // its journal goes first, so the new journal is the only one (J4).
    void Settle(const platform::TFileId& Id)
    {
        const auto Entry = std::find_if(Entries.begin(), Entries.end(), [&](const TEntry& E) { return E.File == Id; });
        if (Entry == Entries.end())
            return;
        if (const auto Holder = Holders.find(Id.Device); Holder != Holders.end()) {
            Holder->second->FlushFileSystem();
            if (Holder->second->Id() == Id) {
                Holder->second->Close();
                Holders.erase(Holder);
            }
        }
        FileSystem.DeleteFile(Entry->Journal, Entry->JournalId);
        Names.erase(Entry->Journal);
        Entries.erase(Entry);
    }

    // At the end of the run: with a boot id, the journals are left to the
    // next start; else every file system is flushed once, then the journals
    // are removed and their removal made durable. False when a flush or a
    // removal failed: then journals stay, and a later run on each of their
    // files finishes it (as it is, it is done) and removes its journal.
    bool SettleAll()
    {
        if (Boot.empty())
            return Settle() && !std::exchange(Failed, false);
        for (auto& [Device, Holder] : Holders) {
            // What a close says changes nothing: the journals stay until a flush.
            try {
                Holder->Close();
            } catch (const TIoError&) {
            }
        }
        Holders.clear();
        Entries.clear();
        Names.clear();
        return !std::exchange(Failed, false);
    }

private:
    // How many finished files wait for one flush at most.
    static constexpr std::size_t SettleEvery = 64;

    bool Settle()
    {
        bool Flushed = true;
        for (auto& [Device, Holder] : Holders) {
            try {
                Holder->FlushFileSystem();
            } catch (const TIoError&) {
                Flushed = false;
            }
            // Once flushed, what a close says changes nothing on the disk.
            try {
                Holder->Close();
            } catch (const TIoError&) {
            }
        }
        Holders.clear();
        bool Kept = false;
        for (const TEntry& Entry : Entries) {
            try {
                if (Flushed)
                    FileSystem.DeleteFile(Entry.Journal, Entry.JournalId);
                else
                    Kept = true;
            } catch (const TIoError&) {
                Kept = true;
            }
        }
        // Should this fail, a journal that comes back finds its file done.
        try {
            if (Flushed && !Entries.empty())
                FileSystem.FlushFolder(Folder);
        } catch (const TIoError&) {
        }
        Entries.clear();
        Names.clear();
        return !Kept;
    }

    struct TEntry {
        std::string Journal;
        platform::TFileId JournalId;
        platform::TFileId File;
    };
    platform::TFileSystem& FileSystem;
    const std::string Folder;
    std::vector<TEntry> Entries;
    std::set<std::string> Names;
    std::map<uint64_t, std::unique_ptr<platform::TFile>> Holders;
    // The boot the run's journals finish in; empty where the run settles them itself.
    const std::string Boot;
    // Whether a settling before the end of the run failed.
    bool Failed = false;
};

// What a run shares between its files.
struct TRun {
    TRunState& State;
    TDirection Direction;
    TRunKey Key;
    TFinishedFiles Finished;
};

// A file the run cannot take on, with the line that says why.
struct TRefused {
    std::string Line;
};

// The journal of a file: the one an interrupted run left, or a new one.
struct TFileJournal {
    std::unique_ptr<TJournal> Journal;
    std::optional<TJournalKey> OwnKey;
    const TJournalKey* Key = nullptr;
    bool Fresh = false;
};

// The journal an earlier run left for the file, checked, with its key; or
// none. Throws TRefused.
void FindJournal(TRun& Run, const platform::TFoundFile& Found, int64_t Size, const std::string& Path, TFileJournal& Kept)
{
    TRunState& State = Run.State;
    const std::string& Name = Found.Name;
    try {
        Kept.Journal = TJournal::Find(*State.FileSystem, State.JournalFolder, Found.Id, Size, Path,
                                      State.JournalKeyIterations, Run.Finished.Journals());
    } catch (const TIoError&) {
        throw TRefused{"morvek: can't read the journals in " + State.JournalFolder + " for " + Name + "; nothing changed"};
    } catch (const TJournalDamaged& Damaged) {
        throw TRefused{"morvek: the journal " + Damaged.Journal + " of " + Name + " is damaged (" + Damaged.Why +
                       "); nothing changed"};
    }
    if (Kept.Journal) {
        const TJournalHeader& Header = Kept.Journal->Header();
        Kept.Key = &Kept.OwnKey.emplace(State.ActivePassword, Header.Salt, Header.Iterations);
        if (!Kept.Key->Opens(Header))
            throw TRefused{"morvek: " + Name + " was stopped in the middle under another password; nothing changed"};
    }
}

// A new journal for a fresh run on the file. Throws TRefused.
void StartJournal(TRun& Run, const platform::TFoundFile& Found, int64_t Size, const std::string& Path, TFileJournal& Kept)
{
    TRunState& State = Run.State;
    Kept.Key = &Run.Key.For(State.ActivePassword, State.JournalKeyIterations);
    TJournalHeader Header;
    Header.Direction = Run.Direction;
    Header.File = Found.Id;
    Header.Size = Size;
    Header.Path = Path;
    Header.Iterations = Kept.Key->Iterations();
    std::memcpy(Header.Salt, Kept.Key->Salt(), JournalSaltSize);
    Kept.Key->Check(Header.Check);
    try {
        Kept.Journal = TJournal::Create(*State.FileSystem, State.JournalFolder, Header);
    } catch (const TIoError&) {
        throw TRefused{"morvek: can't keep a journal for " + Found.Name + " in " + State.JournalFolder};
    }
    Kept.Fresh = true;
}

// Brings the file to the state the run wants, or, with a journal an earlier
// run left, finishes or undoes that run; a fresh run that fails half way
// puts the file back first, durably, and only then lets its journal go.
// Returns how the file ended.
TJournalHeader::TEnd TransformWithRollback(TRun& Run, platform::TFile& File, const platform::TFoundFile& Found,
                                           int64_t Size, TTwofishContext& Context, TFileJournal& Kept)
{
    TRunState& State = Run.State;
    const TDirection RunDirection = Kept.Journal ? Kept.Journal->Header().Direction : Run.Direction;
    TRegionTransform Transform(State, File, Size, Context, RunDirection, Kept.Journal.get(), Kept.Key);
    const bool Forward = RunDirection == Run.Direction;
    try {
        // Only a journal can put a file back.
        const bool Interruptible = Kept.Journal != nullptr;
        if (Forward)
            Transform.Run(Transform.AllRegions(), TPageState::Transformed, Interruptible);
        else
            Transform.Run(Kept.Journal->Regions(), TPageState::Original, Interruptible);
        // A file renamed away meanwhile was transformed where it went, and
        // whatever holds its name now was not: that is no success to report.
        if (File.Size() != Size || State.FileSystem->IdOf(Found.Name) != Found.Id)
            throw TIoError(platform::ioSharingViolation);
    } catch (const TIoError&) {
        // Only when putting it back fails too does the journal stay, so the
        // file can still be finished or undone.
        if (Kept.Fresh) {
            try {
                Transform.Run(Kept.Journal->Regions(), TPageState::Original);
                File.Flush();
                Kept.Journal->Remove();
            } catch (const TIoError&) {
            } catch (const TJournalMismatch&) {
            }
        }
        throw;
    } catch (const TPutBackRequested&) {
        // Back to the state before the run its journal records, durably, and
        // only then the journal goes; a failure here leaves the journal.
        Transform.Run(Kept.Journal->Regions(), TPageState::Original);
        File.Flush();
        Kept.Journal->Remove();
        throw;
    }
    return Forward ? TJournalHeader::TEnd::Transformed : TJournalHeader::TEnd::PutBack;
}

// Keys, opens and transforms one file, or finishes or undoes the interrupted
// transform its journal records. Encryption turns every failure into its log
// line and stops the run; decryption lets key and I/O errors leave the run,
// after the file is closed and the context wiped.
bool TransformFile(TRun& Run, const platform::TFoundFile& Found)
{
    TRunState& State = Run.State;
    const bool Encrypting = Run.Direction == TDirection::Encrypt;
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
        Run.Finished.Settle(Found.Id);
        File = State.FileSystem->OpenExisting(Name, Found.Id);
    } catch (const TIoError&) {
        State.LogFailure((Encrypting ? "morvek: can't open file: " : "morvek: can't open file:  ") + Name);
        return false;
    }

    try {
        const int64_t Size = File->Size();
        State.StartFileWork(Name, Size);
        TFileJournal Kept;
        // An empty file has nothing a stop could leave half done.
        if (Size > 0 && !State.JournalFolder.empty()) {
            const std::string Path = State.FileSystem->FullPath(Name);
            FindJournal(Run, Found, Size, Path, Kept);
            // An earlier run's journal, even one whose run ended but whose
            // file was not yet flushed: this run finishes or undoes that one.
            if (Kept.Journal) {
                // Every page checked before any is changed, so that a file
                // the journal does not match stays as it is.
                TRegionTransform(State, *File, Size, Cipher.Context, Kept.Journal->Header().Direction,
                                 Kept.Journal.get(), Kept.Key)
                    .Verify();
            }
            if (!Kept.Journal)
                StartJournal(Run, Found, Size, Path, Kept);
        }
        const TJournalHeader::TEnd End = TransformWithRollback(Run, *File, Found, Size, Cipher.Context, Kept);
        if (Kept.Journal)
            Run.Finished.Add(std::move(File), Found.Id, *Kept.Journal, End);
        else
            File->Close();
    } catch (const TRefused& Refused) {
        State.LogFailure(Refused.Line);
        return false;
    } catch (const TPutBackRequested&) {
        State.LogFailure("morvek: interrupted: " + Name + " was put back as it was");
        return false;
    } catch (const TJournalMismatch&) {
        State.LogFailure("morvek: " + Name + " does not match the journal of its stopped run; nothing changed");
        return false;
    } catch (const TIoError&) {
        if (!Encrypting)
            throw;
        State.LogFailure(EncryptFailedLine);
        return false;
    }
    State.Log((Encrypting ? "File encrypted... " : "File Decrypted... ") + Name);
    return true;
}

// The whole list, then the finished files' journals settled (J4).
void TransformListedFiles(TRunState& State, TDirection Direction)
{
    if (!State.JournalFolder.empty()) {
        const std::string Unsafe = UnsafeJournalFolder(*State.FileSystem, State.JournalFolder);
        if (!Unsafe.empty()) {
            State.LogFailure("morvek: the journal folder " + State.JournalFolder + " " + Unsafe +
                             "; make it a folder of your own that only you can write (or remove it), then run again; "
                             "nothing changed");
            return;
        }
    }
    // The journals that earlier runs of this boot left to this start (J4).
    if (!State.JournalFolder.empty())
        SettleFinishedJournals(*State.FileSystem, State.JournalFolder, State.JournalKeyIterations);
    TRun Run{State, Direction, {}, {*State.FileSystem, State.JournalFolder}};
    try {
        ExpandFileList(State, platform::TSearchKind::Files,
                       [&](const platform::TFoundFile& File) { return TransformFile(Run, File); });
    } catch (const TIoError&) {
        Run.Finished.SettleAll();
        throw;
    } catch (const std::runtime_error&) {
        Run.Finished.SettleAll();
        throw;
    }
    if (!Run.Finished.SettleAll())
        State.LogFailure("morvek: the journals of the files done stay in " + State.JournalFolder +
                         " (a flush or a removal failed); the same command finishes each of those files again");
}

} // namespace

void EncryptListedFiles(TRunState& State) { TransformListedFiles(State, TDirection::Encrypt); }

void DecryptListedFiles(TRunState& State) { TransformListedFiles(State, TDirection::Decrypt); }

} // namespace umorvek
