#include "operations/Crypt.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "crypto/Tools.h"
#include "operations/Journal.h"
#include "operations/ListExpansion.h"
#include "operations/RegionTransform.h"
#include "operations/SideBySide.h"

namespace umorvek {

namespace {

using platform::TIoError;

const char* const EncryptFailedLine = "Fatal Error #54: Disk entered Joda Master meditation coma... can't encrypt!";

// The key of a run's new journals, derived once, when the first file needs
// it, whichever worker that is.
class TRunKey {
public:
    const TJournalKey& For(const std::string& Password, uint32_t Iterations)
    {
        std::lock_guard Lock(Mutex);
        if (!Key)
            Key.emplace(Password, Iterations);
        return *Key;
    }

private:
    std::mutex Mutex;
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

// What a run shares between its files. Workers read State's settings and
// password and use Key; only the run's thread touches Finished.
struct TRun {
    TRunState& State;
    TDirection Direction;
    TRunKey Key;
    TFinishedFiles Finished;
};

// The line of a file that cannot be opened (Decrypt's has two blanks).
std::string CantOpenLine(const TRun& Run, const std::string& Name)
{
    return (Run.Direction == TDirection::Encrypt ? "morvek: can't open file: " : "morvek: can't open file:  ") + Name;
}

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

// One file's work between its transform and its completion: the file stays
// open and held, its journal unfinished, so that it can still be put back.
struct TFileWork {
    TFileCipher Cipher;
    std::unique_ptr<platform::TFile> File;
    TFileJournal Kept;
    int64_t Size = 0;
    TJournalHeader::TEnd End = TJournalHeader::TEnd::Running;
    // Every page is written and nothing is completed yet.
    bool Transformed = false;
};

// The journal an earlier run left for the file, checked, with its key; or
// none. Throws TRefused.
void FindJournal(TRun& Run, const platform::TFoundFile& Found, int64_t Size, const std::string& Path,
                 const std::set<std::string>& Skip, TFileJournal& Kept)
{
    TRunState& State = Run.State;
    const std::string& Name = Found.Name;
    try {
        Kept.Journal = TJournal::Find(*State.FileSystem, State.JournalFolder, Found.Id, Size, Path,
                                      State.JournalKeyIterations, Skip);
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
// FileState takes the progress. Returns how the file ended.
TJournalHeader::TEnd TransformWithRollback(TRun& Run, TRunState& FileState, const platform::TFoundFile& Found,
                                           TFileWork& Work)
{
    TFileJournal& Kept = Work.Kept;
    platform::TFile& File = *Work.File;
    const TDirection RunDirection = Kept.Journal ? Kept.Journal->Header().Direction : Run.Direction;
    TRegionTransform Transform(FileState, File, Work.Size, Work.Cipher.Context, RunDirection, Kept.Journal.get(),
                               Kept.Key);
    const bool Forward = RunDirection == Run.Direction;
    try {
        // Only a journal can put a file back.
        const std::atomic<bool>* const PutBack = Kept.Journal ? &Run.State.PutBackRequested : nullptr;
        if (Forward)
            Transform.Run(Transform.AllRegions(), TPageState::Transformed, PutBack);
        else
            Transform.Run(Kept.Journal->Regions(), TPageState::Original, PutBack);
        // A file renamed away meanwhile was transformed where it went, and
        // whatever holds its name now was not: that is no success to report.
        if (File.Size() != Work.Size || Run.State.FileSystem->IdOf(Found.Name) != Found.Id)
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
// transform its journal records, and leaves it open in Work for Complete.
// Lines and progress go to FileState; Skip names the run's journals of
// other files. Encryption turns every failure into its log line; decryption
// lets key and I/O errors leave the run, after the file is closed and the
// context wiped. False when the file failed (the line is logged), or when
// the run stopped before an earlier run's journal could be taken up.
bool Transform(TRun& Run, TRunState& FileState, const platform::TFoundFile& Found, const std::set<std::string>& Skip,
               TFileWork& Work)
{
    TRunState& State = Run.State;
    const bool Encrypting = Run.Direction == TDirection::Encrypt;
    const std::string& Name = Found.Name;
    try {
        Work.Cipher.Key(State.ActivePassword.data(), static_cast<int32_t>(State.ActivePassword.size()));
    } catch (const std::runtime_error&) {
        if (!Encrypting)
            throw;
        FileState.LogFailure(EncryptFailedLine);
        return false;
    }

    try {
        Work.File = State.FileSystem->OpenExisting(Name, Found.Id);
    } catch (const TIoError&) {
        FileState.LogFailure(CantOpenLine(Run, Name));
        return false;
    }

    try {
        Work.Size = Work.File->Size();
        FileState.StartFileWork(Name, Work.Size);
        TFileJournal& Kept = Work.Kept;
        // An empty file has nothing a stop could leave half done.
        if (Work.Size > 0 && !State.JournalFolder.empty()) {
            const std::string Path = State.FileSystem->FullPath(Name);
            FindJournal(Run, Found, Work.Size, Path, Skip, Kept);
            // An earlier run's journal, even one whose run ended but whose
            // file was not yet flushed: this run finishes or undoes that one,
            // at its turn, as nothing could put the earlier state back.
            if (Kept.Journal) {
                if (FileState.AwaitTurn && !FileState.AwaitTurn())
                    return false;
                // Every page checked before any is changed, so that a file
                // the journal does not match stays as it is.
                TRegionTransform(FileState, *Work.File, Work.Size, Work.Cipher.Context,
                                 Kept.Journal->Header().Direction, Kept.Journal.get(), Kept.Key)
                    .Verify();
            }
            if (!Kept.Journal)
                StartJournal(Run, Found, Work.Size, Path, Kept);
        }
        Work.End = TransformWithRollback(Run, FileState, Found, Work);
        Work.Transformed = true;
    } catch (const TRefused& Refused) {
        FileState.LogFailure(Refused.Line);
        return false;
    } catch (const TPutBackRequested&) {
        FileState.LogFailure("morvek: interrupted: " + Name + " was put back as it was");
        return false;
    } catch (const TJournalMismatch&) {
        FileState.LogFailure("morvek: " + Name + " does not match the journal of its stopped run; nothing changed");
        return false;
    } catch (const TIoError&) {
        if (!Encrypting)
            throw;
        FileState.LogFailure(EncryptFailedLine);
        return false;
    }
    return true;
}

// On the run's thread, once every file before it is done: the file's
// journal is marked finished and waits to be settled (J4), or the file is
// closed; and the log says so.
bool Complete(TRun& Run, TRunState& FileState, const platform::TFoundFile& Found, TFileWork& Work)
{
    const bool Encrypting = Run.Direction == TDirection::Encrypt;
    Work.Transformed = false;
    try {
        if (Work.Kept.Journal)
            Run.Finished.Add(std::move(Work.File), Found.Id, *Work.Kept.Journal, Work.End);
        else
            Work.File->Close();
    } catch (const TIoError&) {
        if (!Encrypting)
            throw;
        FileState.LogFailure(EncryptFailedLine);
        return false;
    }
    FileState.Log((Encrypting ? "File encrypted... " : "File Decrypted... ") + Found.Name);
    return true;
}

// A transformed file back as it was before the run, because a file before
// it stopped the run: through its journal, which goes once the file is
// durable; without one (only when measuring), by the opposite transform.
// Whatever fails leaves the journal, which finishes or undoes the file.
void PutBack(TRun& Run, TRunState& FileState, TFileWork& Work)
{
    if (!Work.Transformed)
        return;
    Work.Transformed = false;
    try {
        TJournal* const Journal = Work.Kept.Journal.get();
        if (Journal != nullptr) {
            TRegionTransform(FileState, *Work.File, Work.Size, Work.Cipher.Context, Journal->Header().Direction,
                             Journal, Work.Kept.Key)
                .Run(Journal->Regions(), TPageState::Original);
            Work.File->Flush();
            Journal->Remove();
        } else {
            const TDirection Back = Run.Direction == TDirection::Encrypt ? TDirection::Decrypt : TDirection::Encrypt;
            TRegionTransform Transform(FileState, *Work.File, Work.Size, Work.Cipher.Context, Back, nullptr, nullptr);
            Transform.Run(Transform.AllRegions(), TPageState::Transformed);
        }
        Work.File->Close();
    } catch (...) {
    }
}

// A file finished earlier in this run is made durable and its journal
// removed before it is opened again (J4); false, logged, when that fails.
bool SettleIfFinished(TRun& Run, const platform::TFoundFile& Found)
{
    try {
        Run.Finished.Settle(Found.Id);
    } catch (const TIoError&) {
        Run.State.LogFailure(CantOpenLine(Run, Found.Name));
        return false;
    }
    return true;
}

void TransformOneByOne(TRun& Run)
{
    ExpandFileList(Run.State, platform::TSearchKind::Files, [&](const platform::TFoundFile& Found) {
        TFileWork Work;
        return SettleIfFinished(Run, Found) && Transform(Run, Run.State, Found, Run.Finished.Journals(), Work) &&
               Complete(Run, Run.State, Found, Work);
    });
}

// One file transformed on a worker and completed at its turn, or put back
// when a file before it stopped the run.
class TCryptTask final : public TFileTask {
public:
    TCryptTask(TRun& Run, platform::TFoundFile Found, std::set<std::string> Skip)
        : Run_(Run), Found(std::move(Found)), Skip(std::move(Skip))
    {
    }

    TFileOutcome Run(TRunState& State) override
    {
        FileState = &State;
        return Transform(Run_, State, Found, Skip, Work) ? TFileOutcome::Done : TFileOutcome::StopsTheRun;
    }
    TFileOutcome Finish(TRunState& State) override
    {
        return Complete(Run_, State, Found, Work) ? TFileOutcome::Done : TFileOutcome::StopsTheRun;
    }
    void Undo() override
    {
        if (FileState == nullptr)
            return;
        // Its progress is no longer the run's.
        FileState->OnProgress = nullptr;
        PutBack(Run_, *FileState, Work);
    }

private:
    TRun& Run_;
    const platform::TFoundFile Found;
    const std::set<std::string> Skip;
    TFileWork Work;
    TRunState* FileState = nullptr;
};

void TransformSideBySide(TRun& Run)
{
    TRunState& State = Run.State;
    TSideBySide Runner(State, WorkersOf(State));
    ExpandFileList(
        State, platform::TSearchKind::Files,
        [&](const platform::TFoundFile& Found) {
            return Runner.MeetFile(Found.Id) && SettleIfFinished(Run, Found) &&
                   Runner.Add(std::make_unique<TCryptTask>(Run, Found, Run.Finished.Journals()));
        },
        [&](std::size_t Position) {
            return Runner.StartEntry(State.FileList[Position]) ? TEntryStep::Expand : TEntryStep::StopRun;
        },
        TMissingEntry::StopsTheRun, [&](platform::TDirectory& Folder) { return Runner.EnterFolder(Folder); });
    Runner.Drain();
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
        if (WorkersOf(State) <= 1)
            TransformOneByOne(Run);
        else
            TransformSideBySide(Run);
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
