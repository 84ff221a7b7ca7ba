#include "operations/Crypt.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "crypto/Tools.h"
#include "operations/ChunkBuffer.h"
#include "operations/InPlace.h"
#include "operations/Journal.h"
#include "operations/ListExpansion.h"

namespace umorvek {

namespace {

using platform::TIoError;

const char* const EncryptFailedLine = "Fatal Error #54: Disk entered Joda Master meditation coma... can't encrypt!";

enum class TPageState { Original, Transformed };

// The caller asked for the file in hand to be put back and the run ended.
struct TPutBackRequested {};

// A page that the journal's marks know in neither state: another file under
// the same identity, or a page changed or torn inside.
struct TJournalMismatch {};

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

// Brings a file, region by region and page by page, from the state that a
// run left it in to the state wanted, in the direction of that run. A fresh
// run is the case of a journal with no region recorded yet: every page is
// original and is to be transformed, and each region is recorded, durably,
// before any of its pages is written. Pages of recorded regions are told
// apart by their marks, so any mix of written and unwritten pages, in any
// order, is brought to the state wanted, and so is a stop in the middle of
// this work itself.
class TRegionTransform {
public:
    TRegionTransform(TRunState& State, platform::TFile& File, int64_t Size, TTwofishContext& Context,
                     TDirection Direction, TJournal* Journal, const TJournalKey* Key)
        : State(State), File(File), Size(Size), Context(Context), Direction(Direction), Journal(Journal), Key(Key)
    {
    }

    int64_t AllRegions() const { return (Size + JournalRegionSize - 1) / JournalRegionSize; }

    // Whether every page the journal records is known by its marks, read
    // before any is changed, so that a file it does not match stays as it is.
    void Verify()
    {
        std::vector<TPageMarks> Marks;
        for (int64_t Index = 0; Index < Journal->Regions(); ++Index)
            ReadRegion(Index, Buffer.Bytes(), Marks);
    }

    // Regions [0, Count) to Target, from the start of the chain, a group at
    // a time: the new records of a group take one flush. With Interruptible,
    // a request to put the file back ends the work between two groups.
    void Run(int64_t Count, TPageState Target, bool Interruptible = false)
    {
        TwofishResetChain(Context);
        for (int64_t First = 0; First < Count; First += RegionsAtOnce) {
            if (Interruptible && State.PutBackRequested)
                throw TPutBackRequested();
            Group(First, std::min(Count, First + RegionsAtOnce), Target);
        }
    }

private:
    // How many regions are in memory at once.
    static constexpr int64_t RegionsAtOnce = RecordsPerFlush;

    int64_t RegionStart(int64_t Index) const { return Index * JournalRegionSize; }
    int64_t RegionLength(int64_t Index) const { return std::min(JournalRegionSize, Size - RegionStart(Index)); }

    // Which of the two states of a page is cipher text.
    bool IsCipherText(TPageState State) const
    {
        return (State == TPageState::Transformed) == (Direction == TDirection::Encrypt);
    }

    // Reads a region into Bytes and tells its pages' states by their marks;
    // a region not yet recorded is original, and gets its marks.
    std::vector<TPageState> ReadRegion(int64_t Index, uint8_t* Bytes, std::vector<TPageMarks>& Marks)
    {
        const int64_t Start = RegionStart(Index);
        const int64_t Length = RegionLength(Index);
        const std::size_t Pages = static_cast<std::size_t>((Length + JournalPageSize - 1) / JournalPageSize);
        File.Seek(Start);
        // Shorter than the length the work began with: another program cut the file.
        if (File.Read(Bytes, static_cast<std::size_t>(Length)) != static_cast<std::size_t>(Length))
            throw TIoError(platform::ioSharingViolation);
        const bool Recorded = Journal != nullptr && Index < Journal->Regions();
        Marks = Recorded ? Journal->ReadRegion(Index) : std::vector<TPageMarks>(Pages);
        if (Marks.size() != Pages)
            throw TJournalMismatch();
        std::vector<TPageState> States(Pages, TPageState::Original);
        for (std::size_t Page = 0; Journal != nullptr && Page < Pages; ++Page) {
            const uint64_t Mark = PageMark(Start, Bytes, Page, Length);
            if (!Recorded)
                Marks[Page].Original = Mark;
            else if (Mark == Marks[Page].Transformed)
                States[Page] = TPageState::Transformed;
            else if (Mark != Marks[Page].Original)
                throw TJournalMismatch();
        }
        return States;
    }

    // Regions [First, End): read and transformed in memory, the new records
    // made durable, then the changed pages written.
    void Group(int64_t First, int64_t End, TPageState Target)
    {
        std::vector<std::vector<TPageState>> States;
        std::vector<std::vector<TPageMarks>> Records;
        for (int64_t Index = First; Index < End; ++Index) {
            const int64_t Start = RegionStart(Index);
            const int64_t Length = RegionLength(Index);
            uint8_t* const Bytes = Buffer.Bytes() + (Index - First) * JournalRegionSize;
            std::vector<TPageMarks> Marks;
            States.push_back(ReadRegion(Index, Bytes, Marks));
            for (std::size_t Page = 0; Page < States.back().size(); ++Page)
                Convert(Bytes + Page * JournalPageSize, PageLength(Page, Length), States.back()[Page], Target);
            if (Journal != nullptr && Index >= Journal->Regions()) {
                for (std::size_t Page = 0; Page < Marks.size(); ++Page)
                    Marks[Page].Transformed = PageMark(Start, Bytes, Page, Length);
                Records.push_back(std::move(Marks));
            }
        }
        if (!Records.empty())
            Journal->AppendRegions(Records);
        for (int64_t Index = First; Index < End; ++Index)
            WriteChanged(Index, Buffer.Bytes() + (Index - First) * JournalRegionSize, States[Index - First], Target);
    }

    // Each run of changed pages in one write: the journal tells every
    // page's state by its marks, however much of a write reached the disk.
    void WriteChanged(int64_t Index, const uint8_t* Bytes, const std::vector<TPageState>& States, TPageState Target)
    {
        const int64_t Length = RegionLength(Index);
        for (std::size_t Page = 0; Page < States.size();) {
            if (States[Page] == Target) {
                ++Page;
                continue;
            }
            const std::size_t Changed = Page;
            while (Page < States.size() && States[Page] != Target)
                ++Page;
            const int64_t At = static_cast<int64_t>(Changed) * JournalPageSize;
            const int64_t Until = std::min(static_cast<int64_t>(Page) * JournalPageSize, Length);
            File.Seek(RegionStart(Index) + At);
            File.Write(Bytes + At, static_cast<std::size_t>(Until - At));
        }
        State.AdvanceFileWork(static_cast<std::size_t>(Length));
    }

    static std::size_t PageLength(std::size_t Page, int64_t RegionLength)
    {
        return static_cast<std::size_t>(std::min<int64_t>(JournalPageSize, RegionLength - static_cast<int64_t>(Page) * JournalPageSize));
    }

    uint64_t PageMark(int64_t Start, const uint8_t* Bytes, std::size_t Page, int64_t RegionLength) const
    {
        const int64_t Offset = static_cast<int64_t>(Page) * JournalPageSize;
        return Key->Mark(Start + Offset, Bytes + Offset, PageLength(Page, RegionLength));
    }

    // One page from one state to the other, or left as it is while its cipher
    // text carries the chain on to the next page.
    void Convert(uint8_t* Bytes, std::size_t Length, TPageState From, TPageState To)
    {
        if (From != To) {
            CipherChunk(Context, IsCipherText(To) ? TDirection::Encrypt : TDirection::Decrypt, Bytes, Length);
            return;
        }
        const std::size_t Whole = Length - Length % TwofishBlockSize;
        if (IsCipherText(From)) {
            if (Whole > 0)
                std::memcpy(Context.ChainValue, Bytes + Whole - TwofishBlockSize, TwofishBlockSize);
            return;
        }
        uint8_t Block[TwofishBlockSize];
        for (std::size_t At = 0; At < Whole; At += TwofishBlockSize)
            TwofishChainEncrypt(Context, Bytes + At, Block);
        SecureZero(Block, sizeof Block);
    }

    TRunState& State;
    platform::TFile& File;
    const int64_t Size;
    TTwofishContext& Context;
    const TDirection Direction;
    TJournal* const Journal;
    const TJournalKey* const Key;
    // As large as a group, or the file: zero-filling what was never used
    // would cost a file of a few bytes more than its whole transform.
    TChunkBuffer Buffer{static_cast<std::size_t>(std::min(Size, RegionsAtOnce * JournalRegionSize))};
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
