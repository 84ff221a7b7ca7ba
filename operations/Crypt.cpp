#include "operations/Crypt.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "crypto/Tools.h"
#include "journal/FinishedFiles.h"
#include "journal/Journal.h"
#include "journal/RegionTransform.h"
#include "run/FileContext.h"
#include "run/ListExpansion.h"
#include "run/SideBySide.h"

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

// What a run's files share. Workers use Key and Own; only the run's thread
// touches Finished. The settings and the password reach a file through its
// context.
struct TRun {
    TRun(const TRunSettings& Settings, TDirection Direction)
        : Direction(Direction), Finished(*Settings.FileSystem, Settings.JournalFolder, Own)
    {
    }

    const TDirection Direction;
    TRunKey Key;
    TOwnJournals Own;
    TFinishedFiles Finished;
};

// The page engine reports to, and takes its threads from, the file's context.
TPageWorkPorts PortsOf(TFileContext& File)
{
    return {[&File](std::size_t Bytes) { File.AdvanceFileWork(Bytes); }, [&File] { return File.Threads(); }};
}

// The line of a file that cannot be opened (Decrypt's has two blanks).
std::string CantOpenLine(const TRun& Run, const std::string& Name)
{
    return (Run.Direction == TDirection::Encrypt ? "morvek: can't open file: " : "morvek: can't open file:  ") + Name;
}

// The line of a file done.
std::string DoneLine(const TRun& Run, const std::string& Name)
{
    return (Run.Direction == TDirection::Encrypt ? "File encrypted... " : "File Decrypted... ") + Name;
}

// The failure rule, called where a key or I/O error is caught: an
// encryption's failure is its line, and the run stops after the file; a
// decryption lets the error leave the run, at the file's turn. The error to
// leave with, or none.
std::exception_ptr FailureOfFile(const TRun& Run, TLineSink& Lines)
{
    if (Run.Direction == TDirection::Decrypt)
        return std::current_exception();
    Lines.FailureLine(EncryptFailedLine);
    return nullptr;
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
void FindJournal(TRun& Run, const TFileContext& File, const platform::TFoundFile& Found, int64_t Size,
                 const std::string& Path, TFileJournal& Kept)
{
    const TRunSettings& State = File.Settings;
    const std::string& Name = Found.Name;
    try {
        Kept.Journal = TJournal::Find(*State.FileSystem, State.JournalFolder, Found.Id, Size, Path,
                                      State.JournalKeyIterations, &Run.Own);
    } catch (const TIoError&) {
        throw TRefused{"morvek: can't read the journals in " + State.JournalFolder + " for " + Name + "; nothing changed"};
    } catch (const TJournalDamaged& Damaged) {
        throw TRefused{"morvek: the journal " + Damaged.Journal + " of " + Name + " is damaged (" + Damaged.Why +
                       "); nothing changed"};
    }
    if (Kept.Journal) {
        const TJournalHeader& Header = Kept.Journal->Header();
        Kept.Key = &Kept.OwnKey.emplace(File.Password, Header.Salt, Header.Iterations);
        if (!Kept.Key->Opens(Header))
            throw TRefused{"morvek: " + Name + " was stopped in the middle under another password; nothing changed"};
    }
}

// A new journal for a fresh run on the file. Throws TRefused.
void StartJournal(TRun& Run, const TFileContext& File, const platform::TFoundFile& Found, int64_t Size,
                  const std::string& Path, TFileJournal& Kept)
{
    const TRunSettings& State = File.Settings;
    Kept.Key = &Run.Key.For(File.Password, State.JournalKeyIterations);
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
// Its context takes the progress. Returns how the file ended.
TJournalHeader::TEnd TransformWithRollback(TRun& Run, TFileContext& Context, const platform::TFoundFile& Found,
                                           TFileWork& Work)
{
    TFileJournal& Kept = Work.Kept;
    platform::TFile& File = *Work.File;
    const TDirection RunDirection = Kept.Journal ? Kept.Journal->Header().Direction : Run.Direction;
    const TPageWorkPorts Ports = PortsOf(Context);
    TRegionTransform Transform(Ports, File, Work.Size, Work.Cipher.Context, RunDirection, Kept.Journal.get(),
                               Kept.Key);
    const bool Forward = RunDirection == Run.Direction;
    try {
        // Only a journal can put a file back.
        const std::atomic<bool>* const PutBack = Kept.Journal ? &Context.Control.PutBackRequested : nullptr;
        if (Forward)
            Transform.Run(Transform.AllRegions(), TPageState::Transformed, PutBack);
        else
            Transform.Run(Kept.Journal->Regions(), TPageState::Original, PutBack);
        // A file renamed away meanwhile was transformed where it went, and
        // whatever holds its name now was not: that is no success to report.
        if (File.Size() != Work.Size || Context.Settings.FileSystem->IdOf(Found.Name) != Found.Id)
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
// Lines and progress go to its context. Encryption turns every failure into its log line; decryption
// lets key and I/O errors leave the run, after the file is closed and the
// context wiped. False when the file failed (the line is logged), or when
// the run stopped before an earlier run's journal could be taken up.
bool Transform(TRun& Run, TFileContext& Context, const platform::TFoundFile& Found, TFileWork& Work)
{
    const TRunSettings& State = Context.Settings;
    const std::string& Name = Found.Name;
    try {
        Work.Cipher.Key(Context.Password.data(), static_cast<int32_t>(Context.Password.size()));
    } catch (const std::runtime_error&) {
        if (const std::exception_ptr Error = FailureOfFile(Run, Context))
            std::rethrow_exception(Error);
        return false;
    }

    try {
        Work.File = State.FileSystem->OpenExisting(Name, Found.Id);
    } catch (const TIoError&) {
        Context.FailureLine(CantOpenLine(Run, Name));
        return false;
    }

    try {
        Work.Size = Work.File->Size();
        Context.StartFileWork(Name, Work.Size);
        TFileJournal& Kept = Work.Kept;
        // An empty file has nothing a stop could leave half done.
        if (Work.Size > 0 && !State.JournalFolder.empty()) {
            const std::string Path = State.FileSystem->FullPath(Name);
            FindJournal(Run, Context, Found, Work.Size, Path, Kept);
            // An earlier run's journal, even one whose run ended but whose
            // file was not yet flushed: this run finishes or undoes that one,
            // at its turn, as nothing could put the earlier state back.
            if (Kept.Journal) {
                if (!Context.AwaitTurn())
                    return false;
                // Every page checked before any is changed, so that a file
                // the journal does not match stays as it is.
                TRegionTransform(PortsOf(Context), *Work.File, Work.Size, Work.Cipher.Context,
                                 Kept.Journal->Header().Direction, Kept.Journal.get(), Kept.Key)
                    .Verify();
            }
            if (!Kept.Journal)
                StartJournal(Run, Context, Found, Work.Size, Path, Kept);
        }
        Work.End = TransformWithRollback(Run, Context, Found, Work);
        Work.Transformed = true;
    } catch (const TRefused& Refused) {
        Context.FailureLine(Refused.Line);
        return false;
    } catch (const TPutBackRequested&) {
        Context.FailureLine("morvek: interrupted: " + Name + " was put back as it was");
        return false;
    } catch (const TJournalMismatch&) {
        Context.FailureLine("morvek: " + Name + " does not match the journal of its stopped run; nothing changed");
        return false;
    } catch (const TIoError&) {
        if (const std::exception_ptr Error = FailureOfFile(Run, Context))
            std::rethrow_exception(Error);
        return false;
    }
    return true;
}

// On the run's thread, once every file before it is done: the file's
// journal is marked finished and waits to be settled (J4), or the file is
// closed; and the log says so.
bool Complete(TRun& Run, TFileContext& Context, const platform::TFoundFile& Found, TFileWork& Work)
{
    Work.Transformed = false;
    try {
        if (Work.Kept.Journal)
            Run.Finished.Add(std::move(Work.File), Found.Id, *Work.Kept.Journal, Work.End);
        else
            Work.File->Close();
    } catch (const TIoError&) {
        if (const std::exception_ptr Error = FailureOfFile(Run, Context))
            std::rethrow_exception(Error);
        return false;
    }
    Context.Line(DoneLine(Run, Found.Name));
    return true;
}

// A transformed file back as it was before the run, because a file before
// it stopped the run: through its journal, which goes once the file is
// durable; without one (only when measuring), by the opposite transform.
// Whatever fails leaves the journal, which finishes or undoes the file.
void PutBack(TRun& Run, TFileContext& Context, TFileWork& Work)
{
    if (!Work.Transformed)
        return;
    Work.Transformed = false;
    try {
        TJournal* const Journal = Work.Kept.Journal.get();
        if (Journal != nullptr) {
            TRegionTransform(PortsOf(Context), *Work.File, Work.Size, Work.Cipher.Context, Journal->Header().Direction,
                             Journal, Work.Kept.Key)
                .Run(Journal->Regions(), TPageState::Original);
            Work.File->Flush();
            Journal->Remove();
        } else {
            const TDirection Back = Run.Direction == TDirection::Encrypt ? TDirection::Decrypt : TDirection::Encrypt;
            const TPageWorkPorts Ports = PortsOf(Context);
            TRegionTransform Transform(Ports, *Work.File, Work.Size, Work.Cipher.Context, Back, nullptr, nullptr);
            Transform.Run(Transform.AllRegions(), TPageState::Transformed);
        }
        Work.File->Close();
    } catch (...) {
    }
}

// A file finished earlier in this run is made durable and its journal
// removed before it is opened again (J4); false, logged, when that fails.
bool SettleIfFinished(TRun& Run, TLineSink& Lines, const platform::TFoundFile& Found)
{
    try {
        Run.Finished.Settle(Found.Id);
    } catch (const TIoError&) {
        Lines.FailureLine(CantOpenLine(Run, Found.Name));
        return false;
    }
    return true;
}

// --- Small files under group journals (J6) ---------------------------------

// A file of at most this many bytes is taken up under a group journal,
constexpr int64_t GroupFileBytes = int64_t{256} << 10;
// of at most this many bytes of files (held twice until they are written)
// and this many files.
constexpr int64_t GroupBytes = int64_t{2} << 20;
constexpr std::size_t GroupFilesMost = 256;

// How many files a group of this run holds at most: each stays open until
// its group is completed, and the run has a group in hand per slot of its
// workers. Fewer than two: no groups.
std::size_t GroupFilesOf(const TRunSettings& State)
{
    if (State.JournalFolder.empty())
        return 0;
    const std::size_t Groups = 2 * std::size_t{WorkersOf(State)} + 1;
    return std::min(GroupFilesMost, platform::OpenFilesLimit() / 2 / Groups);
}

// A file of a task and its state. Each transition is made by the function
// named beside it, and only there:
//
//   Found    -> Open           OpenAll: opened and held until the task ends
//   Found    -> Alone          OpenAll: not small after all; or taken alone
//                              from the start (a large file, a task of its own)
//   Open     -> Alone          ChooseAlone: another run's journal may be its
//   Open     -> Prepared       Prepare: read, marked and transformed in memory
//   Prepared -> Written        Commit: written, its group journal durable first (J6)
//   Alone    -> Taken          TakeAlone: transformed under a journal of its own
//   Written  -> Restored       PutBackFrom: its bytes as before the run, durably
//   any      -> Failed         Fail: its failure line logged, or the error it
//                              leaves the run with at its turn (Error)
//   Prepared -> FailedWritten  Commit: its write failed and it could not be put
//                              back; PutBackFrom puts it back (-> Failed) later
//
// Failed and FailedWritten stop the run at the file; Written and
// FailedWritten keep their group journal until it is completed or put back.
enum class TMemberState { Found, Open, Alone, Prepared, Written, Taken, Restored, Failed, FailedWritten };

struct TTaskMember {
    platform::TFoundFile Found;
    // Where the run stood when the file was found.
    TProgress Reached;
    TMemberState State = TMemberState::Found;
    // Held from Open until the task ends or completes its group.
    std::unique_ptr<platform::TFile> File;
    int64_t Size = 0;
    // The work of a file taken alone, from Alone on.
    std::unique_ptr<TFileWork> Alone;
    // Where its bytes and its pages' marks are in the group's.
    std::size_t At = 0;
    std::size_t MarksAt = 0;
    // The group journal it was written under, by its place in the task.
    std::optional<std::size_t> Group;
    // Its lines, logged at its turn, and the error it leaves the run with.
    TLineList Lines;
    std::exception_ptr Error;

    bool Stopped() const { return State == TMemberState::Failed || State == TMemberState::FailedWritten; }
    // Its bytes on the disk may be the transformed ones.
    bool MayBeWritten() const { return State == TMemberState::Written || State == TMemberState::FailedWritten; }
};

// The files found one after another, worked on as one task: small ones as
// a group (all opened and held first, their journals looked for by one
// listing, then transformed under group journals that each take one flush),
// or one file taken alone under a journal of its own; completed in order.
// What a file after another's failure would not have reached is never
// touched, and what a stop finds done is put back.
class TCryptTask final : public TFileTask {
public:
    explicit TCryptTask(TRun& Run) : Run_(Run) {}
    // A task of one file, taken alone.
    static std::unique_ptr<TCryptTask> Alone(TRun& Run, const platform::TFoundFile& Found, const TProgress& Reached)
    {
        auto Task = std::make_unique<TCryptTask>(Run);
        Task->Add(Found, Reached);
        GoAlone(Task->Members.front());
        return Task;
    }
    TCryptTask(const TCryptTask&) = delete;
    TCryptTask& operator=(const TCryptTask&) = delete;
    ~TCryptTask() override
    {
        SecureZero(Originals.data(), Originals.size());
        SecureZero(Transformed.data(), Transformed.size());
    }

    void Add(const platform::TFoundFile& Found, const TProgress& Reached)
    {
        TTaskMember& Member = Members.emplace_back();
        Member.Found = Found;
        Member.Reached = Reached;
        Bytes_ += Found.Size;
    }
    std::size_t Files() const { return Members.size(); }
    int64_t Bytes() const { return Bytes_; }
    bool Holds(const platform::TFileId& Id) const
    {
        return std::any_of(Members.begin(), Members.end(), [&](const TTaskMember& M) { return M.Found.Id == Id; });
    }
    const TProgress& FirstReached() const { return Members.front().Reached; }

    TFileOutcome Work(TFileContext& File) override
    {
        Context = &File;
        Last = Members.size();
        OpenAll();
        ChooseAlone();
        MakeRoom();
        std::vector<std::size_t> Pending;
        for (std::size_t Index = 0; Index < Last; ++Index) {
            TTaskMember& Member = Members[Index];
            if (Member.Stopped())
                break;
            if (Member.State == TMemberState::Alone) {
                if (!Commit(Pending))
                    break;
                TakeAlone(Member);
                if (Member.Stopped()) {
                    Last = Index + 1;
                    break;
                }
                continue;
            }
            try {
                Prepare(Member);
                Pending.push_back(Index);
            } catch (const TIoError&) {
                Fail(Member);
                Last = Index + 1;
                break;
            }
        }
        Commit(Pending);
        SecureZero(Transformed.data(), Transformed.size());
        std::vector<uint8_t>().swap(Transformed);
        return TFileOutcome::Done;
    }

    TFileOutcome Finish(TFileContext& File) override
    {
        for (std::size_t Index = 0; Index < Last; ++Index) {
            TTaskMember& Member = Members[Index];
            File.Progress = Member.Reached;
            Member.Lines.WriteTo(File);
            Stopped = Member.Reached;
            if (Member.Error)
                std::rethrow_exception(Member.Error);
            if (Member.Stopped())
                return TFileOutcome::StopsTheRun;
            // What leaves the run here leaves the files after this one as
            // they were, as a failure does.
            try {
                if (Member.State == TMemberState::Taken) {
                    if (!Complete(Run_, File, Member.Found, *Member.Alone))
                        return StopAfter(File, Index);
                    continue;
                }
                CompleteGroup(*Member.Group);
            } catch (const TIoError&) {
                if (const std::exception_ptr Error = FailureOfFile(Run_, File)) {
                    PutBackFrom(File, Index + 1);
                    std::rethrow_exception(Error);
                }
                return StopAfter(File, Index);
            }
            File.Line(DoneLine(Run_, Member.Found.Name));
        }
        Stopped.reset();
        return TFileOutcome::Done;
    }

    void Undo() override
    {
        if (Context == nullptr)
            return;
        try {
            PutBackFrom(*Context, 0);
        } catch (...) {
            // What could not be put back keeps its group journal.
        }
    }

    std::optional<TProgress> FirstNotDone() const override { return Stopped; }

private:
    // The failure of a file in hand, by the failure rule.
    void Fail(TTaskMember& Member)
    {
        Member.Error = FailureOfFile(Run_, Member.Lines);
        Member.State = TMemberState::Failed;
    }

    static void GoAlone(TTaskMember& Member)
    {
        // Opened again, by its search, when its turn in the task comes.
        Member.File.reset();
        Member.Alone = std::make_unique<TFileWork>();
        Member.State = TMemberState::Alone;
    }

    // Keys the group's cipher and opens its files in order, each held until
    // its group is completed; the first that fails is the last worked on.
    void OpenAll()
    {
        const TRunSettings& State = Context->Settings;
        const std::string& Password = Context->Password;
        bool Keyed = false;
        for (std::size_t Index = 0; Index < Last; ++Index) {
            TTaskMember& Member = Members[Index];
            if (Member.State == TMemberState::Alone)
                continue;
            try {
                if (!std::exchange(Keyed, true))
                    Cipher.Key(Password.data(), static_cast<int32_t>(Password.size()));
            } catch (const std::runtime_error&) {
                Fail(Member);
                Last = Index + 1;
                return;
            }
            try {
                Member.File = State.FileSystem->OpenExisting(Member.Found.Name, Member.Found.Id);
            } catch (const TIoError&) {
                Member.Lines.FailureLine(CantOpenLine(Run_, Member.Found.Name));
                Member.State = TMemberState::Failed;
                Last = Index + 1;
                return;
            }
            try {
                Member.Size = Member.File->Size();
            } catch (const TIoError&) {
                Fail(Member);
                Last = Index + 1;
                return;
            }
            // The files are in one folder, the current directory.
            if (Folder.empty())
                Folder = platform::FolderPart(State.FileSystem->FullPath(Member.Found.Name));
            Member.State = TMemberState::Open;
            if (Member.Size <= 0 || Member.Size > GroupFileBytes)
                GoAlone(Member);
        }
    }

    // One listing of the journal folder for every file: those another
    // journal may concern go alone, which finds that journal and takes it up.
    void ChooseAlone()
    {
        std::vector<TSoughtFile> Sought;
        std::vector<std::size_t> Places;
        for (std::size_t Index = 0; Index < Last; ++Index) {
            if (Members[Index].State != TMemberState::Open)
                continue;
            Sought.push_back({Members[Index].Found.Id, Folder + Members[Index].Found.Name});
            Places.push_back(Index);
        }
        if (Sought.empty())
            return;
        const TRunSettings& State = Context->Settings;
        const std::vector<bool> Concerned = OtherJournalsMayConcern(*State.FileSystem, State.JournalFolder, Sought,
                                                                    State.JournalKeyIterations, Run_.Own);
        for (std::size_t At = 0; At < Places.size(); ++At)
            if (Concerned[At])
                GoAlone(Members[Places[At]]);
    }

    // Room for the bytes of the files going under the group, in one piece
    // each for the bytes before and after: the run's thread frees the task,
    // and a free per file there would wait for this worker's allocations.
    void MakeRoom()
    {
        std::size_t Bytes = 0, Pages = 0;
        for (std::size_t Index = 0; Index < Last; ++Index) {
            TTaskMember& Member = Members[Index];
            if (Member.State != TMemberState::Open)
                continue;
            Member.At = Bytes;
            Member.MarksAt = Pages;
            Bytes += static_cast<std::size_t>(Member.Size);
            Pages += JournalRegionPages(Member.Size, 0);
        }
        Originals.resize(Bytes);
        Transformed.resize(Bytes);
        Marks.resize(Pages);
    }

    // Read, marked before and after, transformed in memory: nothing written.
    void Prepare(TTaskMember& Member)
    {
        const auto Size = static_cast<std::size_t>(Member.Size);
        uint8_t* const Before = Originals.data() + Member.At;
        uint8_t* const After = Transformed.data() + Member.At;
        // Shorter than it was: another program cut the file.
        if (Member.File->Read(Before, Size) != Size)
            throw TIoError(platform::ioSharingViolation);
        const TJournalKey& Key = Run_.Key.For(Context->Password, Context->Settings.JournalKeyIterations);
        const std::size_t Pages = JournalRegionPages(Member.Size, 0);
        const auto Mark = [&](const uint8_t* Bytes, std::size_t Page) {
            const std::size_t At = Page * static_cast<std::size_t>(JournalPageSize);
            return Key.Mark(static_cast<int64_t>(At), Bytes + At,
                            std::min(static_cast<std::size_t>(JournalPageSize), Size - At));
        };
        TPageMarks* const Own = Marks.data() + Member.MarksAt;
        for (std::size_t Page = 0; Page < Pages; ++Page)
            Own[Page].Original = Mark(Before, Page);
        std::memcpy(After, Before, Size);
        TwofishResetChain(Cipher.Context);
        CipherChunk(Cipher.Context, Run_.Direction, After, Size);
        for (std::size_t Page = 0; Page < Pages; ++Page)
            Own[Page].Transformed = Mark(After, Page);
        Member.State = TMemberState::Prepared;
    }

    // The file's own pipeline, its lines kept for its turn.
    void TakeAlone(TTaskMember& Member)
    {
        try {
            TFileContext Alone(*Context, Member.Lines);
            Member.State = Transform(Run_, Alone, Member.Found, *Member.Alone) ? TMemberState::Taken : TMemberState::Failed;
        } catch (...) {
            Member.Error = std::current_exception();
            Member.State = TMemberState::Failed;
        }
    }

    // The group journal of the prepared files, their headers and marks.
    std::vector<TGroupFile> GroupFiles(const std::vector<std::size_t>& Prepared, const TJournalKey& Key) const
    {
        std::vector<TGroupFile> Files;
        for (const std::size_t Index : Prepared) {
            TGroupFile& File = Files.emplace_back();
            const TTaskMember& Member = Members[Index];
            File.Header.Direction = Run_.Direction;
            File.Header.File = Member.Found.Id;
            File.Header.Size = Member.Size;
            File.Header.Path = Folder + Member.Found.Name;
            File.Header.Iterations = Key.Iterations();
            std::memcpy(File.Header.Salt, Key.Salt(), JournalSaltSize);
            Key.Check(File.Header.Check);
            File.Marks.assign(Marks.begin() + static_cast<long>(Member.MarksAt),
                              Marks.begin() + static_cast<long>(Member.MarksAt + JournalRegionPages(Member.Size, 0)));
        }
        return Files;
    }

    // The prepared files under one new group journal, durable before any of
    // them is written (J6), then written in order. False when one failed:
    // it is the last worked on, put back as it was, and none after it is
    // touched.
    bool Commit(std::vector<std::size_t>& Pending)
    {
        if (Pending.empty())
            return true;
        TFileContext& State = *Context;
        const std::vector<std::size_t> Prepared = std::exchange(Pending, {});
        const TRunSettings& Settings = State.Settings;
        TTaskMember& First = Members[Prepared.front()];
        const auto FailFirst = [&](const std::string& Line) {
            First.Lines.FailureLine(Line);
            First.State = TMemberState::Failed;
            Last = Prepared.front() + 1;
            return false;
        };
        if (State.Control.PutBackRequested)
            return FailFirst("morvek: interrupted: " + First.Found.Name + " was put back as it was");
        const TJournalKey& Key = Run_.Key.For(State.Password, Settings.JournalKeyIterations);
        try {
            Journals.push_back(TGroupJournal::Create(*Settings.FileSystem, Settings.JournalFolder,
                                                     GroupFiles(Prepared, Key), Run_.Own));
        } catch (const TIoError&) {
            return FailFirst("morvek: can't keep a journal for " + First.Found.Name + " in " + Settings.JournalFolder);
        }
        Completed.push_back(false);
        // Progress a group at a time: a report per small file would cost it
        // more than its transform.
        int64_t Bytes = 0;
        for (const std::size_t Index : Prepared)
            Bytes += Members[Index].Size;
        State.StartFileWork(First.Found.Name, Bytes);
        for (const std::size_t Index : Prepared) {
            TTaskMember& Member = Members[Index];
            Member.Group = Journals.size() - 1;
            Member.State = TMemberState::Written;
            try {
                platform::TFile& File = *Member.File;
                File.Seek(0);
                File.Write(Transformed.data() + Member.At, static_cast<std::size_t>(Member.Size));
                // A file renamed away meanwhile was transformed where it went,
                // and whatever holds its name now was not.
                if (File.Size() != Member.Size || Settings.FileSystem->IdOf(Member.Found.Name) != Member.Found.Id)
                    throw TIoError(platform::ioSharingViolation);
            } catch (const TIoError&) {
                const bool Back = Restore(Member);
                Fail(Member);
                if (!Back)
                    Member.State = TMemberState::FailedWritten;
                Last = Index + 1;
                return false;
            }
        }
        State.AdvanceFileWork(static_cast<std::size_t>(Bytes));
        return true;
    }

    // A file's bytes as they were before the run, durably.
    bool Restore(TTaskMember& Member)
    {
        return platform::BestEffort([&] {
            Member.File->Seek(0);
            Member.File->Write(Originals.data() + Member.At, static_cast<std::size_t>(Member.Size));
            Member.File->Flush();
        });
    }

    // At the turn of its first file: the group journal is marked finished,
    // its files close, and it waits to be settled (J4). One a put-back left
    // a file of half done in stays as it is, unfinished, for the next run.
    void CompleteGroup(std::size_t Group)
    {
        if (Completed[Group])
            return;
        Completed[Group] = true;
        std::vector<TTaskMember*> Held;
        for (TTaskMember& Member : Members) {
            if (Member.Group != Group || !Member.File)
                continue;
            if (Member.State == TMemberState::FailedWritten)
                return;
            Held.push_back(&Member);
        }
        std::vector<TFinishedFiles::TDoneFile> Files;
        for (TTaskMember* Member : Held)
            Files.push_back({std::move(Member->File), Member->Found.Id});
        try {
            Run_.Finished.Add(std::move(Files), *Journals[Group], TJournalHeader::TEnd::Transformed);
        } catch (const TIoError&) {
            // Nothing was marked: the files after the one in hand go back.
            for (std::size_t Index = 0; Index < Held.size(); ++Index)
                Held[Index]->File = std::move(Files[Index].File);
            throw;
        }
    }

    TFileOutcome StopAfter(TFileContext& File, std::size_t Index)
    {
        PutBackFrom(File, Index + 1);
        return TFileOutcome::StopsTheRun;
    }

    // The files from First on back as they were, latest first, and each
    // group journal none of whose files is left transformed removed.
    void PutBackFrom(TFileContext& File, std::size_t First)
    {
        for (std::size_t Index = Last; Index-- > First;) {
            TTaskMember& Member = Members[Index];
            if (Member.Alone)
                PutBack(Run_, File, *Member.Alone);
            else if (Member.MayBeWritten() && Member.File && Restore(Member))
                Member.State =
                    Member.State == TMemberState::Written ? TMemberState::Restored : TMemberState::Failed;
        }
        for (std::size_t Group = 0; Group < Journals.size(); ++Group) {
            if (Completed[Group])
                continue;
            Completed[Group] = true;
            const bool Left = std::any_of(Members.begin(), Members.end(), [&](const TTaskMember& Member) {
                return Member.Group == Group && Member.MayBeWritten();
            });
            if (!Left)
                platform::BestEffort([&] {
                    Journals[Group]->Remove();
                    Run_.Own.Remove(Journals[Group]->Name());
                });
        }
        for (std::size_t Index = First; Index < Members.size(); ++Index)
            Members[Index].File.reset();
    }

    TRun& Run_;
    std::vector<TTaskMember> Members;
    // The current directory's full path, as the group's files are named in it.
    std::string Folder;
    int64_t Bytes_ = 0;
    // Keyed once for every file of the group, each starting its own chain.
    TFileCipher Cipher;
    std::vector<uint8_t> Originals;
    std::vector<uint8_t> Transformed;
    std::vector<TPageMarks> Marks;
    std::vector<std::unique_ptr<TGroupJournal>> Journals;
    std::vector<bool> Completed;
    // How many files were worked on: the last may be one that failed.
    std::size_t Last = 0;
    std::optional<TProgress> Stopped;
    TFileContext* Context = nullptr;
};

// The run's thread gathers small files found one after another into a
// group task, handed over whole: when it is full, when a file comes that is
// not small or that it holds already, and before any line is logged or the
// files in hand are delivered, so that everything keeps its place.
class TGathering {
public:
    using THand = std::function<bool(std::unique_ptr<TCryptTask>)>;

    TGathering(TRunState& State, TRun& Run, THand Hand)
        : State(State), Run(Run), MostFiles(GroupFilesOf(State)), Hand(std::move(Hand))
    {
    }

    bool Small(const platform::TFoundFile& Found) const
    {
        return MostFiles > 1 && Found.Size > 0 && Found.Size <= GroupFileBytes;
    }
    bool Holds(const platform::TFileId& Id) const { return Task && Task->Holds(Id); }

    bool Add(const platform::TFoundFile& Found)
    {
        if (Task && (Task->Files() >= MostFiles || Task->Bytes() + Found.Size > GroupBytes) && !HandOver())
            return false;
        if (!Task)
            Task = std::make_unique<TCryptTask>(Run);
        Task->Add(Found, State.Progress);
        return true;
    }

    // False when the group stopped the run.
    bool HandOver()
    {
        if (!Task)
            return true;
        return Hand(std::move(Task));
    }

    // A stop request ended the list: the files gathered were not started,
    // and the first of them is the first not done.
    void Drop()
    {
        if (!Task)
            return;
        State.Progress = Task->FirstReached();
        Task.reset();
    }

private:
    TRunState& State;
    TRun& Run;
    const std::size_t MostFiles;
    THand Hand;
    std::unique_ptr<TCryptTask> Task;
};

// The lines of the run's own while it gathers: the files gathered are
// handed over first, so that the line keeps its place after them; once they
// stopped the run, no other line is written.
class THandOverFirst final : public TLineSink {
public:
    THandOverFirst(TGathering& Gathering, TLineSink& Lines) : Gathering(Gathering), Lines(Lines) {}

    void Write(const std::string& Text, bool Failure) override
    {
        if (Gathering.HandOver())
            Lines.Write(Text, Failure);
    }

private:
    TGathering& Gathering;
    TLineSink& Lines;
};

// What the list expansion does with each file of a run that gathers: Alone
// takes a file that is not small.
template <class TAlone>
bool GatherOrTake(TRun& Run, TGathering& Gathering, TLineSink& Lines, const platform::TFoundFile& Found, TAlone&& Alone)
{
    if (Gathering.Holds(Found.Id) && !Gathering.HandOver())
        return false;
    if (Gathering.Small(Found))
        return SettleIfFinished(Run, Lines, Found) && Gathering.Add(Found);
    return Gathering.HandOver() && SettleIfFinished(Run, Lines, Found) && Alone();
}

// Every entry's files, small ones gathered into groups, each file or group
// a task of the runner.
void TransformList(TRunState& State, TRun& Run)
{
    // The files of every group in hand are open at once.
    platform::ReserveOpenFiles(GroupFilesOf(State) * (2 * std::size_t{WorkersOf(State)} + 1) + 64);
    TSideBySide Runner(State, WorkersOf(State), std::max<std::size_t>(1, GroupFilesOf(State)));
    TGathering Gathering(State, Run, [&](std::unique_ptr<TCryptTask> Task) { return Runner.Add(std::move(Task)); });
    THandOverFirst Lines(Gathering, Runner);
    // The gathered files are reached by name: handed over before the current
    // directory changes.
    const bool Whole = ExpandFileList(
        State, Lines, platform::TSearchKind::Files,
        [&](const platform::TFoundFile& Found) {
            return Runner.MeetFile(Found.Id) && GatherOrTake(Run, Gathering, Lines, Found, [&] {
                       return Runner.Add(TCryptTask::Alone(Run, Found, State.Progress));
                   });
        },
        [&](std::size_t Position) {
            return Gathering.HandOver() && Runner.StartEntry(State.FileList[Position]) ? TEntryStep::Expand
                                                                                        : TEntryStep::StopRun;
        },
        TMissingEntry::StopsTheRun,
        [&](platform::TDirectory& Folder) { return Gathering.HandOver() && Runner.EnterFolder(Folder); });
    if (!Whole && State.StopRequested)
        Gathering.Drop();
    Gathering.HandOver();
    Runner.Drain();
}

// The whole list, then the finished files' journals settled (J4).
void TransformListedFiles(TRunState& State, TDirection Direction)
{
    if (!State.JournalFolder.empty()) {
        const std::string Unsafe = UnsafeJournalFolder(*State.FileSystem, State.JournalFolder);
        if (!Unsafe.empty()) {
            State.FailureLine("morvek: the journal folder " + State.JournalFolder + " " + Unsafe +
                              "; make it a folder of your own that only you can write (or remove it), then run again; "
                              "nothing changed");
            return;
        }
    }
    // The journals that earlier runs of this boot left to this start (J4).
    if (!State.JournalFolder.empty())
        SettleFinishedJournals(*State.FileSystem, State.JournalFolder, State.JournalKeyIterations);
    TRun Run(State, Direction);
    try {
        TransformList(State, Run);
    } catch (const TIoError&) {
        Run.Finished.SettleAll();
        throw;
    } catch (const std::runtime_error&) {
        Run.Finished.SettleAll();
        throw;
    }
    if (!Run.Finished.SettleAll())
        State.FailureLine("morvek: the journals of the files done stay in " + State.JournalFolder +
                          " (a flush or a removal failed); the same command finishes each of those files again");
}

} // namespace

void EncryptListedFiles(TRunState& State) { TransformListedFiles(State, TDirection::Encrypt); }

void DecryptListedFiles(TRunState& State) { TransformListedFiles(State, TDirection::Decrypt); }

} // namespace umorvek
