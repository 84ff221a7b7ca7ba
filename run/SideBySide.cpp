#include "run/SideBySide.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace umorvek {

// A file in hand, or a line the run's thread logged between files. Work
// writes Lines, Outcome, Error and Working on a worker before Finished is
// set under the mutex; the run's thread reads them only after seeing
// Finished.
struct TSideBySide::TSlot final : TFileHost {
    TSlot(TSideBySide& Runner, const TProgress& Reached)
        : Runner(Runner), Working(Reached), Context(Runner.State, Runner.State, Runner.State.ActivePassword, *this, Working),
          Reached(Reached)
    {
    }

    void FileLine(const std::string& Text, bool Failure, const TProgress& At) override
    {
        if (!Here) {
            Lines.push_back({Text, Failure, At});
            return;
        }
        Runner.State.Progress = At;
        Runner.State.Write(Text, Failure);
    }
    void FileProgress(const TProgress& Now) override
    {
        // Its progress is no longer the run's once it is being put back.
        if (PuttingBack)
            return;
        if (Here) {
            Runner.State.Progress = Now;
            if (Runner.State.OnProgress)
                Runner.State.OnProgress(Now);
            return;
        }
        std::lock_guard Guard(Runner.Mutex);
        Progress = Now;
        Reported = true;
        Runner.ProgressChanged = true;
        Runner.Changed.notify_all();
    }
    void FileWorked(std::size_t Bytes) override
    {
        if (!PuttingBack)
            Runner.State.WorkDone.fetch_add(static_cast<int64_t>(Bytes), std::memory_order_relaxed);
    }
    // Worked on where the run is, it is its turn.
    bool AwaitTurn() override { return Here || Runner.AwaitTurn(*this); }
    unsigned Threads() override { return Runner.ThreadsPerFile(); }

    TSideBySide& Runner;
    std::unique_ptr<TFileTask> Task;
    // Where the file stands, as its work moves it.
    TProgress Working;
    TFileContext Context;
    // Each line with where its file stood when it was logged: a line of a
    // task of several files names its own.
    struct TLine {
        std::string Text;
        bool Failure = false;
        TProgress Progress;
    };
    std::vector<TLine> Lines;
    TFileOutcome Outcome = TFileOutcome::Done;
    std::exception_ptr Error;
    // Worked on where the run is, its lines and progress are the run's at once.
    bool Here = false;
    bool PuttingBack = false;
    // Under the mutex from here on.
    bool Finished = false;
    bool Started = false;
    bool Reported = false;
    // The file's, as its worker last reported it; a line's, where the run
    // stood when it was logged.
    TProgress Progress;
    // Where the run stood when the file was handed out or the line logged.
    TProgress Reached;
};

TSideBySide::TSideBySide(TRunState& State, unsigned Workers, std::size_t FilesPerTask)
    : State(State), Workers(Workers == 0 ? 1 : Workers), Window(std::size_t{2} * this->Workers),
      FilesInHand(Window * std::max<std::size_t>(1, FilesPerTask))
{
    Threads.reserve(this->Workers);
}

TSideBySide::~TSideBySide()
{
    {
        std::unique_lock Lock(Mutex);
        if (!Pending.empty()) {
            Stop = true;
            PutBackTheRest(Lock);
        }
        Quit = true;
    }
    WorkReady.notify_all();
    for (std::thread& Thread : Threads)
        Thread.join();
}

bool TSideBySide::Add(std::unique_ptr<TFileTask> Task)
{
    if (Workers == 1)
        return WorkHere(std::move(Task));
    std::unique_lock Lock(Mutex);
    WaitUntil(Lock, [this] { return Stop || InHand < Window; });
    if (Stop)
        return false;
    // A worker is started only when no other is free for the file, so that
    // a short list costs no more threads than it has files.
    if (Idle == 0 && Threads.size() < Workers) {
        try {
            Threads.emplace_back([this] { WorkerLoop(); });
        } catch (const std::system_error&) {
            // The workers there are do the work; with none, the run fails.
            if (Threads.empty())
                throw;
        }
    }
    auto Slot = std::make_unique<TSlot>(*this, Task->FoundAt().value_or(State.Progress));
    Slot->Task = std::move(Task);
    Waiting.push_back(Slot.get());
    Pending.push_back(std::move(Slot));
    ++InHand;
    WorkReady.notify_one();
    return true;
}

bool TSideBySide::WorkHere(std::unique_ptr<TFileTask> Task)
{
    if (Stop)
        return false;
    TSlot Slot(*this, Task->FoundAt().value_or(State.Progress));
    Slot.Task = std::move(Task);
    Slot.Here = true;
    Slot.Started = true;
    try {
        Slot.Outcome = Slot.Task->Work(Slot.Context);
    } catch (...) {
        Slot.Error = std::current_exception();
    }
    Slot.Finished = true;
    std::exception_ptr Error;
    // A stop request after a file done is the list expansion's to meet,
    // before the next file, which it then names as the first not done.
    if (!Deliver(Slot, Error) || !(Error || Slot.Outcome == TFileOutcome::StopsTheRun))
        return true;
    Stop = true;
    State.Progress = Slot.Task->FirstNotDone().value_or(Slot.Reached);
    if (Error)
        std::rethrow_exception(Error);
    return false;
}

unsigned TSideBySide::ThreadsPerFile()
{
    std::lock_guard Guard(Mutex);
    return std::max(1u, Workers / std::max(1u, static_cast<unsigned>(Running)));
}

bool TSideBySide::Drain()
{
    Latest.clear();
    std::unique_lock Lock(Mutex);
    WaitUntil(Lock, [this] { return Stop || Pending.empty(); });
    return !Stop;
}

bool TSideBySide::MeetFile(const platform::TFileId& File)
{
    if (std::find(Latest.begin(), Latest.end(), File.Inode) != Latest.end() && !Drain())
        return false;
    Latest.push_back(File.Inode);
    if (Latest.size() > FilesInHand)
        Latest.pop_front();
    return true;
}

bool TSideBySide::StartEntry(const std::string& Entry)
{
    const std::string Folder = platform::FolderPart(Entry);
    if (Folder.empty() || (Folder == LastFolder && platform::IsAbsolutePath(Folder)))
        return true;
    LastFolder = Folder;
    return Drain();
}

bool TSideBySide::EnterFolder(platform::TDirectory& Folder)
{
    std::optional<platform::TFileId> Id;
    try {
        Id = Folder.Id();
    } catch (const platform::TIoError&) {
        // Unknown: taken for another folder.
    }
    if (Id && Current && *Id == *Current)
        return true;
    Current = Id;
    return Drain();
}

bool TSideBySide::AwaitTurn(const TSlot& Slot)
{
    std::unique_lock Lock(Mutex);
    for (;;) {
        if (Stop || State.StopRequested)
            return false;
        if (!Delivering && !Pending.empty() && Pending.front().get() == &Slot)
            return true;
        // A stop request may come from a signal handler, which wakes no one.
        Changed.wait_for(Lock, std::chrono::milliseconds(50));
    }
}

void TSideBySide::WorkerLoop()
{
    std::unique_lock Lock(Mutex);
    for (;;) {
        ++Idle;
        WorkReady.wait(Lock, [this] { return Quit || !Waiting.empty(); });
        --Idle;
        if (Quit)
            return;
        TSlot& Slot = *Waiting.front();
        Waiting.pop_front();
        Slot.Started = true;
        ++Running;
        Lock.unlock();
        TFileOutcome Outcome = TFileOutcome::Done;
        std::exception_ptr Error;
        try {
            Outcome = Slot.Task->Work(Slot.Context);
        } catch (...) {
            Error = std::current_exception();
        }
        Lock.lock();
        Slot.Outcome = Outcome;
        Slot.Error = Error;
        Slot.Finished = true;
        --Running;
        Changed.notify_all();
    }
}

template <typename TReady> void TSideBySide::WaitUntil(std::unique_lock<std::mutex>& Lock, TReady Ready)
{
    for (;;) {
        DeliverDue(Lock);
        if (Ready())
            return;
        Changed.wait(Lock, [this] { return ProgressChanged || (!Pending.empty() && Pending.front()->Finished); });
        if (!ProgressChanged)
            continue;
        ProgressChanged = false;
        // The first file in hand is the one a file-after-file run would be
        // working on.
        for (const auto& Slot : Pending) {
            if (!Slot->Task)
                continue;
            if (Slot->Reported && State.OnProgress) {
                const TProgress Progress = Slot->Progress;
                Lock.unlock();
                State.OnProgress(Progress);
                Lock.lock();
            }
            break;
        }
    }
}

void TSideBySide::DeliverDue(std::unique_lock<std::mutex>& Lock)
{
    while (!Stop && !Pending.empty() && Pending.front()->Finished) {
        std::unique_ptr<TSlot> Slot = std::move(Pending.front());
        Pending.pop_front();
        if (Slot->Task)
            --InHand;
        Delivering = true;
        Lock.unlock();
        std::exception_ptr Error;
        const bool Stops = Deliver(*Slot, Error);
        Lock.lock();
        Delivering = false;
        // A worker may await the next file's turn.
        Changed.notify_all();
        if (!Stops)
            continue;
        Stop = true;
        // The file's own work stays as it left it: a serial run would have
        // stopped after it too. One that failed is the first not done.
        std::optional<TProgress> Failed;
        if (Slot->Task && (Error || Slot->Outcome == TFileOutcome::StopsTheRun))
            Failed = Slot->Task->FirstNotDone().value_or(Slot->Reached);
        Slot.reset();
        PutBackTheRest(Lock);
        if (Failed)
            State.Progress = *Failed;
        if (Error)
            std::rethrow_exception(Error);
    }
}

bool TSideBySide::Deliver(TSlot& Slot, std::exception_ptr& Error)
{
    // The log's callbacks see where the run stood when the line was made,
    // as they would one file after another.
    const TProgress Now = State.Progress;
    struct TRestore {
        TRunState& State;
        const TProgress& Now;
        ~TRestore() { State.Progress = Now; }
    } Restore{State, Now};
    if (!Slot.Task) {
        State.Progress = Slot.Progress;
        State.Write(Slot.Lines.front().Text, Slot.Lines.front().Failure);
        return false;
    }
    State.Progress = Slot.Working;
    Error = Slot.Error;
    if (!Error && Slot.Outcome == TFileOutcome::Done) {
        try {
            Slot.Outcome = Slot.Task->Finish(Slot.Context);
        } catch (...) {
            Error = std::current_exception();
        }
    }
    for (const TSlot::TLine& Line : Slot.Lines) {
        State.Progress = Line.Progress;
        State.Write(Line.Text, Line.Failure);
    }
    State.Progress = Slot.Working;
    if (Slot.Reported && State.OnProgress)
        State.OnProgress(Slot.Working);
    return Error || Slot.Outcome == TFileOutcome::StopsTheRun || State.StopRequested;
}

void TSideBySide::PutBackTheRest(std::unique_lock<std::mutex>& Lock)
{
    Waiting.clear();
    // Workers awaiting their turn learn that it will not come.
    Changed.notify_all();
    Changed.wait(Lock, [this] { return Running == 0; });
    std::deque<std::unique_ptr<TSlot>> Rest = std::move(Pending);
    Pending.clear();
    InHand = 0;
    Lock.unlock();
    // Latest first, as a file-after-file run would unwind them.
    for (auto Slot = Rest.rbegin(); Slot != Rest.rend(); ++Slot)
        if ((*Slot)->Task && (*Slot)->Started) {
            (*Slot)->PuttingBack = true;
            (*Slot)->Task->Undo();
        }
    // A file-after-file run would have stopped before the first of them: the
    // run's progress names it as the first not done.
    if (!Rest.empty())
        State.Progress = Rest.front()->Reached;
    Rest.clear();
    Lock.lock();
}

void TSideBySide::Write(const std::string& Text, bool Failure)
{
    // Only the run's thread changes Pending.
    if (Pending.empty()) {
        State.Write(Text, Failure);
        return;
    }
    auto Slot = std::make_unique<TSlot>(*this, State.Progress);
    Slot->Lines.push_back({Text, Failure, State.Progress});
    Slot->Progress = State.Progress;
    Slot->Finished = true;
    std::lock_guard Lock(Mutex);
    Pending.push_back(std::move(Slot));
}

} // namespace umorvek
