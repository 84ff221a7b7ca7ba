#pragma once
// A list's files worked on side by side by a few threads, while everything
// the user sees stays as a file-after-file run gives it: each file's log
// lines are written once it and every file before it are done, a file that
// stops the run has the files after it that were already started put back,
// and a stop request ends the run after the file in hand.
//
// The run's own thread expands the list and hands each file over; it alone
// calls the run state's ports (log, progress), so a window's callbacks never
// run on a worker, which is given only its file's context. The current
// directory must not change while files are in hand (Drain first): workers
// reach files by name.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run/FileContext.h"
#include "run/RunState.h"

namespace umorvek {

enum class TFileOutcome { Done, StopsTheRun };

// One file's work. Work is called on a worker; Finish and Undo on the run's
// thread, with the current directory the file's, never at once with Work.
class TFileTask {
public:
    virtual ~TFileTask() = default;
    // The file's work, logging into and reporting progress through File,
    // whose lines wait for the file's turn. An exception waits too, and is
    // thrown from the run's thread at the file's turn.
    virtual TFileOutcome Work(TFileContext& File) = 0;
    // At the file's turn in list order, after a Work that returned Done:
    // makes the work final (a report renamed into place). Its lines follow
    // those of Work.
    virtual TFileOutcome Finish(TFileContext& /*File*/) { return TFileOutcome::Done; }
    // Puts back what Work did, however far it came: an earlier file stopped
    // the run. It does not throw, and its progress is no longer the run's.
    virtual void Undo() {}
    // A task of several files that stopped the run: where the run stood
    // when the first of them not done was handed over.
    virtual std::optional<TProgress> FirstNotDone() const { return std::nullopt; }
    // A task of files gathered before it was handed over: where the run
    // stood when its first file was found, which names the first not done
    // should it be put back. Otherwise where the run stands at the handover.
    virtual std::optional<TProgress> FoundAt() const { return std::nullopt; }
};

// The runner is the sink of the run's own lines while it works (the list
// expansion's): logged while files are in hand, they keep their place among
// the files' lines.
class TSideBySide final : public TLineSink {
public:
    // Up to Workers threads, started as files come, each task of up to
    // FilesPerTask files. With one worker (or none asked for) there is no
    // thread: each file is worked on and delivered as it is added, one after
    // another, where the run is.
    TSideBySide(TRunState& State, unsigned Workers, std::size_t FilesPerTask = 1);
    TSideBySide(const TSideBySide&) = delete;
    TSideBySide& operator=(const TSideBySide&) = delete;
    // Puts back every file not yet delivered (an exception left the run).
    ~TSideBySide();

    // Hands the task to a worker once there is room: at most a few files
    // per worker are in hand. The run's view of the file (its entry, match
    // and name) goes with it. False when the run has stopped: the task is
    // not run.
    bool Add(std::unique_ptr<TFileTask> Task);
    // Delivers every file handed over, in order; false when one stopped the
    // run or a stop was requested. Throws the exception of the file whose
    // turn it was.
    bool Drain();
    // Before File is handed over: when a file under the same inode number
    // may be in hand (the same file met twice, or another disk's file under
    // that number, whose journals would share its journals' names), the
    // files in hand are delivered first. False when one stopped the run.
    bool MeetFile(const platform::TFileId& File);
    // Before a list entry is taken: one whose folder part may name another
    // folder than the last entry's (another text, or a relative one) has
    // the files in hand delivered before its folder is even opened, so that
    // it meets the folder as one file after another would. False when one
    // stopped the run.
    bool StartEntry(const std::string& Entry);
    // Before Folder becomes the current directory: the files in hand reach
    // theirs by name, so they are delivered first unless it already is the
    // current one. False when one stopped the run.
    bool EnterFolder(platform::TDirectory& Folder);

    // A line of the run's own: written now when no file is in hand, else
    // when every file before it is delivered, and never when one of them
    // stops the run.
    void Write(const std::string& Text, bool Failure) override;

private:
    struct TSlot;

    void WorkerLoop();
    // Works on the task and delivers it, here and now: the run of one file
    // after another.
    bool WorkHere(std::unique_ptr<TFileTask> Task);
    // A worker's wait until Slot is the first file in hand and every file
    // before it is delivered; false when the run stops first.
    bool AwaitTurn(const TSlot& Slot);
    // Waits until Ready holds or a worker reported progress, delivering what
    // is due on the way; throws as Drain does.
    template <typename TReady> void WaitUntil(std::unique_lock<std::mutex>& Lock, TReady Ready);
    void DeliverDue(std::unique_lock<std::mutex>& Lock);
    // The file's Finish and lines; the exception it leaves, if any, and
    // whether it stops the run.
    bool Deliver(TSlot& Slot, std::exception_ptr& Error);
    // Every file after the one just delivered goes back: none is run any
    // more, those in a worker's hands are waited for.
    void PutBackTheRest(std::unique_lock<std::mutex>& Lock);
    // The share of the workers' threads a file in hand may use.
    unsigned ThreadsPerFile();

    TRunState& State;
    const unsigned Workers;
    const std::size_t Window;
    // How many files can be in hand at once.
    const std::size_t FilesInHand;

    std::mutex Mutex;
    std::condition_variable WorkReady;
    std::condition_variable Changed;
    // Every file handed over and every line queued, not yet delivered, in
    // list order; the files waiting for a worker.
    std::deque<std::unique_ptr<TSlot>> Pending;
    std::deque<TSlot*> Waiting;
    std::size_t InHand = 0;
    std::size_t Running = 0;
    // Workers started and waiting for a file.
    std::size_t Idle = 0;
    bool ProgressChanged = false;
    // The run's thread is delivering the file it took out of Pending.
    bool Delivering = false;
    bool Quit = false;
    bool Stop = false;
    // The folder last entered, once files have been handed over in it, and
    // the folder part of the last entry that had one.
    std::optional<platform::TFileId> Current;
    std::string LastFolder;
    // The inodes of the files handed over lately, on the run's thread: every
    // file in hand is among them.
    std::deque<uint64_t> Latest;
    std::vector<std::thread> Threads;
};

// How many workers a run of State uses.
inline unsigned WorkersOf(const TRunSettings& State) { return State.Jobs == 0 ? 1 : State.Jobs; }

} // namespace umorvek
