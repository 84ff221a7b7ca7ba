#include "run/SideBySide.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace umorvek {

// A file in hand, or a line the run's thread logged between files. Run
// writes Lines, Outcome and Error on a worker before Finished is set under
// the mutex; the run's thread reads them only after seeing Finished.
struct TSideBySide::TSlot {
    std::unique_ptr<TFileTask> Task;
    std::unique_ptr<TRunState> FileState;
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
    : Run(State), Workers(Workers == 0 ? 1 : Workers), Window(std::size_t{2} * this->Workers),
      FilesInHand(Window * std::max<std::size_t>(1, FilesPerTask)), Log(State.Log),
      LogFailureLine(State.LogFailureLine), FailureWritten(State.FailureLogged)
{
    Threads.reserve(this->Workers);
    Run.Log = [this](const std::string& Line) { QueueLine(Line, false); };
    Run.LogFailureLine = [this](const std::string& Line) { QueueLine(Line, true); };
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
    Run.Log = Log;
    Run.LogFailureLine = LogFailureLine;
}

bool TSideBySide::Add(std::unique_ptr<TFileTask> Task)
{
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
    auto Slot = std::make_unique<TSlot>();
    TSlot* const Own = Slot.get();
    auto FileState = std::make_unique<TRunState>();
    FileState->FileSystem = Run.FileSystem;
    FileState->Clock = Run.Clock;
    FileState->PassCount = Run.PassCount;
    FileState->JournalFolder = Run.JournalFolder;
    FileState->JournalKeyIterations = Run.JournalKeyIterations;
    FileState->Jobs = 1;
    FileState->Progress = Run.Progress;
    FileState->Log = [Own](const std::string& Line) { Own->Lines.push_back({Line, false, Own->FileState->Progress}); };
    FileState->LogFailureLine = [Own](const std::string& Line) {
        Own->Lines.push_back({Line, true, Own->FileState->Progress});
    };
    FileState->AwaitTurn = [this, Own] { return AwaitTurn(*Own); };
    FileState->FileThreads = [this] {
        std::lock_guard Guard(Mutex);
        return std::max(1u, Workers / std::max(1u, static_cast<unsigned>(Running)));
    };
    FileState->OnProgress = [this, Own](const TProgress& Progress) {
        std::lock_guard Guard(Mutex);
        Own->Progress = Progress;
        Own->Reported = true;
        ProgressChanged = true;
        Changed.notify_all();
    };
    Slot->Task = std::move(Task);
    Slot->FileState = std::move(FileState);
    Slot->Reached = Run.Progress;
    Pending.push_back(std::move(Slot));
    Waiting.push_back(Own);
    ++InHand;
    WorkReady.notify_one();
    return true;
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
        if (Stop || Run.StopRequested)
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
            Outcome = Slot.Task->Run(*Slot.FileState);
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
            if (Slot->Reported && Run.OnProgress) {
                const TProgress Progress = Slot->Progress;
                Lock.unlock();
                Run.OnProgress(Progress);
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
            Run.Progress = *Failed;
        if (Error)
            std::rethrow_exception(Error);
    }
}

bool TSideBySide::Deliver(TSlot& Slot, std::exception_ptr& Error)
{
    // The log's callbacks see where the run stood when the line was made,
    // as they would one file after another.
    const TProgress Now = Run.Progress;
    struct TRestore {
        TRunState& Run;
        const TProgress& Now;
        ~TRestore() { Run.Progress = Now; }
    } Restore{Run, Now};
    if (!Slot.Task) {
        Run.Progress = Slot.Progress;
        WriteLine(Slot.Lines.front().Text, Slot.Lines.front().Failure);
        return false;
    }
    Run.Progress = Slot.FileState->Progress;
    Error = Slot.Error;
    if (!Error && Slot.Outcome == TFileOutcome::Done) {
        try {
            Slot.Outcome = Slot.Task->Finish(*Slot.FileState);
        } catch (...) {
            Error = std::current_exception();
        }
    }
    for (const TSlot::TLine& Line : Slot.Lines) {
        Run.Progress = Line.Progress;
        WriteLine(Line.Text, Line.Failure);
    }
    Run.Progress = Slot.FileState->Progress;
    if (Slot.Reported && Run.OnProgress)
        Run.OnProgress(Slot.FileState->Progress);
    return Error || Slot.Outcome == TFileOutcome::StopsTheRun || Run.StopRequested;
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
        if ((*Slot)->Task && (*Slot)->Started)
            (*Slot)->Task->Undo();
    // A file-after-file run would have stopped before the first of them: the
    // run's progress names it as the first not done.
    if (!Rest.empty())
        Run.Progress = Rest.front()->Reached;
    Rest.clear();
    Lock.lock();
}

void TSideBySide::WriteLine(const std::string& Line, bool Failure)
{
    if (!Failure) {
        Log(Line);
        return;
    }
    FailureWritten = true;
    Run.FailureLogged = true;
    (LogFailureLine ? LogFailureLine : Log)(Line);
}

void TSideBySide::QueueLine(const std::string& Line, bool Failure)
{
    // Only the run's thread changes Pending.
    if (Pending.empty()) {
        WriteLine(Line, Failure);
        return;
    }
    // Not written yet, and perhaps never: a file before it may stop the run.
    Run.FailureLogged = FailureWritten;
    auto Slot = std::make_unique<TSlot>();
    Slot->Lines.push_back({Line, Failure, Run.Progress});
    Slot->Progress = Run.Progress;
    Slot->Reached = Run.Progress;
    Slot->Finished = true;
    std::lock_guard Lock(Mutex);
    Pending.push_back(std::move(Slot));
}

} // namespace umorvek
