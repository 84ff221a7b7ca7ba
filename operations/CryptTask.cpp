#include "operations/CryptTask.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "crypto/Tools.h"
#include "memory/LockedMemory.h"
#include "run/ListExpansion.h"
#include "run/SideBySide.h"

namespace umorvek {

using platform::TIoError;

namespace {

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
    explicit TCryptTask(TCryptRun& Crypt) : Crypt(Crypt) {}
    // A task of one file, taken alone.
    static std::unique_ptr<TCryptTask> Alone(TCryptRun& Crypt, const platform::TFoundFile& Found, const TProgress& Reached)
    {
        auto Task = std::make_unique<TCryptTask>(Crypt);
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
        // A read again that failed half way may have left bytes in it.
        SecureZero(Check.data(), Check.size());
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
        TLockedBytes().swap(Transformed);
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
                    if (!Complete(Crypt, File, Member.Found, *Member.Alone))
                        return StopAfter(File, Index);
                    continue;
                }
                CompleteGroup(*Member.Group);
            } catch (const TIoError&) {
                if (const std::exception_ptr Error = FailureOfFile(Crypt, File)) {
                    PutBackFrom(File, Index + 1);
                    std::rethrow_exception(Error);
                }
                return StopAfter(File, Index);
            }
            File.Line(DoneLine(Crypt, Member.Found.Name));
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
    std::optional<TProgress> FoundAt() const override { return Members.front().Reached; }

private:
    // The failure of a file in hand, by the failure rule.
    void Fail(TTaskMember& Member)
    {
        Member.Error = FailureOfFile(Crypt, Member.Lines);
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
        const TSecretText& Password = Context->Password;
        bool Keyed = false;
        for (std::size_t Index = 0; Index < Last; ++Index) {
            TTaskMember& Member = Members[Index];
            if (Member.State == TMemberState::Alone)
                continue;
            if (!std::exchange(Keyed, true) && !KeyCipher(Crypt, Cipher, Password, Member.Lines, Member.Error)) {
                Member.State = TMemberState::Failed;
                Last = Index + 1;
                return;
            }
            Member.File = OpenFound(Crypt, State, Member.Lines, Member.Found);
            if (!Member.File) {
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
            // Too long a path for a journal: refused alone, before any change.
            if (Member.Size <= 0 || Member.Size > GroupFileBytes || !JournalHoldsPath(Folder + Member.Found.Name))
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
                                                                    State.JournalKeyIterations, Crypt.Own);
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
            throw TIoError(platform::ioReadBeyondEnd);
        const TJournalKey& Key = Crypt.Key.For(Context->Password, Context->Settings.JournalKeyIterations);
        const std::size_t Pages = JournalRegionPages(Member.Size, 0);
        const auto Mark = [&](const uint8_t* Bytes, std::size_t Page) {
            const std::size_t At = Page * static_cast<std::size_t>(JournalPageSize);
            return Key.Mark(static_cast<int64_t>(At), Bytes + At,
                            std::min(static_cast<std::size_t>(JournalPageSize), Size - At));
        };
        TPageMarks* const FileMarks = Marks.data() + Member.MarksAt;
        for (std::size_t Page = 0; Page < Pages; ++Page)
            FileMarks[Page].Original = Mark(Before, Page);
        std::memcpy(After, Before, Size);
        TwofishResetChain(Cipher.Context);
        CipherChunk(Cipher.Context, Crypt.Direction, After, Size);
        for (std::size_t Page = 0; Page < Pages; ++Page)
            FileMarks[Page].Transformed = Mark(After, Page);
        Member.State = TMemberState::Prepared;
    }

    // The file's own pipeline, its lines kept for its turn.
    void TakeAlone(TTaskMember& Member)
    {
        try {
            TFileContext Alone(*Context, Member.Lines);
            Member.State = Transform(Crypt, Alone, Member.Found, *Member.Alone) ? TMemberState::Taken : TMemberState::Failed;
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
            File.Header.Direction = Crypt.Direction;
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
        State.WaitWhilePaused();
        if (State.Control.PutBackRequested)
            return FailFirst(PutBackLine(First.Found.Name));
        const TJournalKey& Key = Crypt.Key.For(State.Password, Settings.JournalKeyIterations);
        try {
            Journals.push_back(TGroupJournal::Create(*Settings.FileSystem, Settings.JournalFolder,
                                                     GroupFiles(Prepared, Key), Crypt.Own, Key));
        } catch (const TIoError&) {
            return FailFirst(CantKeepJournalLine(First.Found.Name, Settings.JournalFolder));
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
            try {
                // Changed by another program since it was read (which a lock
                // does not stop one that ignores locks from doing): its bytes
                // are that program's now, and are left to it.
                if (!StillAsRead(Member))
                    throw TIoError(platform::ioSharingViolation);
                Member.Group = Journals.size() - 1;
                Member.State = TMemberState::Written;
                platform::TFile& File = *Member.File;
                File.Seek(0);
                File.Write(Transformed.data() + Member.At, static_cast<std::size_t>(Member.Size));
                if (!StillTheOneFound(Settings, File, Member.Size, Member.Found))
                    throw TIoError(platform::ioSharingViolation);
            } catch (const TIoError&) {
                const bool Back = Member.State != TMemberState::Written || Restore(Member);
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

    // Whether the file still holds exactly the bytes Prepare read, no more
    // and no fewer.
    bool StillAsRead(TTaskMember& Member)
    {
        const auto Size = static_cast<std::size_t>(Member.Size);
        Check.resize(std::max(Check.size(), Size + 1));
        Member.File->Seek(0);
        const std::size_t Got = Member.File->Read(Check.data(), Size + 1);
        const bool Same = Got == Size && std::memcmp(Check.data(), Originals.data() + Member.At, Size) == 0;
        SecureZero(Check.data(), Got);
        return Same;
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
        for (TTaskMember* Member : Held) {
            // Every byte is written: the file keeps the time it had before the run.
            Member->File->RestoreModificationTime();
            Files.push_back({std::move(Member->File), Member->Found.Id, Member->Found.Name});
        }
        try {
            Crypt.Finished.Add(std::move(Files), *Journals[Group], TJournalHeader::TEnd::Transformed);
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
                PutBack(Crypt, File, *Member.Alone);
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
                    Crypt.Own.Remove(Journals[Group]->Name());
                });
        }
        for (std::size_t Index = First; Index < Members.size(); ++Index)
            Members[Index].File.reset();
    }

    TCryptRun& Crypt;
    std::vector<TTaskMember> Members;
    // The current directory's full path, as the group's files are named in it.
    std::string Folder;
    int64_t Bytes_ = 0;
    // Keyed once for every file of the group, each starting its own chain.
    TFileCipher Cipher;
    // The group's bytes, before and after, in locked memory.
    TLockedBytes Originals;
    TLockedBytes Transformed;
    // A file's bytes read again just before they are written over.
    TLockedBytes Check;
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

    TGathering(TRunState& State, TCryptRun& Crypt, THand Hand)
        : State(State), Crypt(Crypt), MostFiles(GroupFilesOf(State)), Hand(std::move(Hand))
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
            Task = std::make_unique<TCryptTask>(Crypt);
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
    TCryptRun& Crypt;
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
bool GatherOrTake(TCryptRun& Crypt, TGathering& Gathering, TLineSink& Lines, const platform::TFoundFile& Found, TAlone&& Alone)
{
    if (Gathering.Holds(Found.Id) && !Gathering.HandOver())
        return false;
    if (Gathering.Small(Found))
        return ReleaseIfFinished(Crypt, Lines, Found) && Gathering.Add(Found);
    return Gathering.HandOver() && ReleaseIfFinished(Crypt, Lines, Found) && Alone();
}

} // namespace

void TransformList(TRunState& State, TCryptRun& Crypt)
{
    // The files of every group in hand are open at once.
    platform::ReserveOpenFiles(GroupFilesOf(State) * (2 * std::size_t{WorkersOf(State)} + 1) + 64);
    TSideBySide Runner(State, WorkersOf(State), std::max<std::size_t>(1, GroupFilesOf(State)));
    TGathering Gathering(State, Crypt, [&](std::unique_ptr<TCryptTask> Task) { return Runner.Add(std::move(Task)); });
    THandOverFirst Lines(Gathering, Runner);
    // The gathered files are reached by name: handed over before the current
    // directory changes.
    const bool Whole = ExpandFileList(
        State, Lines, platform::TSearchKind::Files,
        [&](const platform::TFoundFile& Found) {
            return Runner.MeetFile(Found.Id) && GatherOrTake(Crypt, Gathering, Lines, Found, [&] {
                       return Runner.Add(TCryptTask::Alone(Crypt, Found, State.Progress));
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

} // namespace umorvek
