#pragma once
// What one run of an operation reads and writes, by role. The caller owns
// it: the main window binds it to its list, log pane and Passes field, tests
// to plain values and callbacks. Nothing in the operations knows about
// widgets.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "memory/SecretText.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace umorvek {

enum TOperationKind : int {
    opEncrypt = 0,
    opDecrypt = 1,
    opHash = 2,
    opWipe = 3,
};

// How far a run has come, for a window or a terminal to show.
struct TProgress {
    // After a stop, Entry and Match name the first file not finished; Match
    // is Matches once every match of the entry was. Entry is Entries once
    // the list expansion went past the last entry.
    std::size_t Entry = 0;   // position of the list entry being expanded, from 0
    std::size_t Entries = 0; // number of list entries
    std::size_t Match = 0;   // position of the file among the entry's matches, from 0
    std::size_t Matches = 0; // number of files the entry matched
    std::string File;        // the file being worked on, by its bare name
    // File is inside the listed folder the entry names (a wipe's), not in
    // the entry's folder part.
    bool InListedFolder = false;
    // In a recursive run, the file's folder from the entry's folder part on,
    // with a separator at its end ("d/", "d/sub/"); empty otherwise.
    std::string Below;
    int32_t Pass = 0;        // wipe pass, from 1; 0 outside a wipe
    int32_t Passes = 0;
    int64_t Done = 0;        // bytes of this file's work done so far (of this pass in a wipe)
    int64_t Total = 0;
};

// Where lines go, in order. A failure line is recorded as a failure, so
// that callers never judge an outcome by the wording of a line.
class TLineSink {
public:
    // Appends exactly one line.
    virtual void Write(const std::string& Text, bool Failure) = 0;
    void Line(const std::string& Text) { Write(Text, false); }
    void FailureLine(const std::string& Text) { Write(Text, true); }

protected:
    ~TLineSink() = default;
};

// Lines kept, in order, to be written later.
class TLineList final : public TLineSink {
public:
    void Write(const std::string& Text, bool Failure) override { Lines.emplace_back(Text, Failure); }
    void WriteTo(TLineSink& Sink) const
    {
        for (const auto& [Text, Failure] : Lines)
            Sink.Write(Text, Failure);
    }

private:
    std::vector<std::pair<std::string, bool>> Lines;
};

// What to do: the list and what the operations take from the user.
struct TRunRequest {
    // Full paths as the shell or the file dialog give them, byte for byte.
    std::vector<std::string> FileList;
    // How the lines that name an entry show it, position by position: as the
    // user wrote it, where FileList holds it made absolute. Empty: as listed.
    std::vector<std::string> ShownEntries;
    TSecretText ActivePassword;
    int32_t PassCount = 3;
    // A listed folder stands for its files and those of every folder below
    // it, never through a link, nor onto another file system unless
    // CrossFileSystems; the window never asks for it.
    bool Recursive = false;
    bool CrossFileSystems = false;

    const std::string& ShownEntry(std::size_t Position) const
    {
        return Position < ShownEntries.size() ? ShownEntries[Position] : FileList[Position];
    }
};

// How and where: the same for every file of a run, read by its workers.
struct TRunSettings {
    platform::TFileSystem* FileSystem = &platform::SystemFileSystem();
    // The local clock, replaceable so that tests can stop it at midnight.
    std::function<std::tm()> Clock = platform::LocalNow;
    // Where encryption and decryption keep the journals that let a stopped
    // run be finished or undone. Empty only to measure the work without them.
    std::string JournalFolder = platform::UserStateFolder();
    // Iterations of the slow derivation of a new journal's key from the
    // password; only tests make it fast.
    uint32_t JournalKeyIterations = 100000;
    // How many files of a list an encryption, a decryption, a hash or a
    // check works on side by side: the processors the program may run on
    // unless the caller says otherwise; 1 works on them one after the other.
    unsigned Jobs = platform::UsableProcessors();
};

// What the run calls on its own thread only: a window's widgets behind them.
struct TRunPorts {
    // Appends exactly one line.
    std::function<void(const std::string&)> Log = [](const std::string&) {};
    // Where failure lines go instead, when set: lets a caller show them apart.
    std::function<void(const std::string&)> LogFailureLine;
    // The wipe's question; true only for Yes.
    std::function<bool(const std::string& Title, const std::string& Text)> ConfirmWipe =
        [](const std::string&, const std::string&) { return false; };
    std::function<void()> AlertBeep = [] {};
    // Called as work advances, chunk by chunk; may be left empty.
    std::function<void(const TProgress&)> OnProgress;
    // A file hashed, its report in place, at the file's turn: its digest in
    // hex digits, as the report holds it; the run's progress names the file.
    // May be left empty.
    std::function<void(const std::string& Digest)> OnDigest;
};

// What crosses threads: set by the caller, even from a signal handler, and
// read by the run and its workers.
struct TRunControl {
    // Ends the run before its next file; the file in hand is finished first.
    std::atomic<bool> StopRequested = false;
    // Set with StopRequested to end the run at once: an encryption or
    // decryption in the middle of a file puts it back as it was, through its
    // journal, and logs that it did.
    std::atomic<bool> PutBackRequested = false;
    // Set while the caller asks whether to stop: no file moves further (each
    // waits at its next group of pages) until it is cleared, after the
    // answer is in the two flags above.
    std::atomic<bool> PauseRequested = false;
    // Set when a line of the run may not have reached the user (the output
    // failed, the terminal hung up): from then on the journals of the files
    // done stay, for the list of interrupted runs to name them.
    std::atomic<bool> LinesLost = false;
};

// What a run leaves for its caller.
struct TRunResults {
    // Whether this run has logged a failure line; reset by every run.
    bool FailureLogged = false;
    bool WipeSucceeded = false;
    bool RemoveWipedDirectory = true;
    TProgress Progress;
    // The work done by every file of the run together, in the units of
    // TProgress::Done, added to on whichever thread does it; the caller
    // resets it before a run. The whole run's share of its work done.
    std::atomic<int64_t> WorkDone = 0;
};

// One run of an operation, every role in one object that the caller owns
// and binds; each part of the program takes the roles it needs.
struct TRunState final : TRunRequest, TRunSettings, TRunPorts, TRunControl, TRunResults, TLineSink {
    TRunState() = default;
    // It holds the password: a copy would outlive the scrub of the original.
    TRunState(const TRunState&) = delete;
    TRunState& operator=(const TRunState&) = delete;

    // To the log, a failure to LogFailureLine where it is set.
    void Write(const std::string& Text, bool Failure) override
    {
        if (!Failure) {
            Log(Text);
            return;
        }
        FailureLogged = true;
        (LogFailureLine ? LogFailureLine : Log)(Text);
    }

    void StartEntry(std::size_t Entry, std::size_t Entries)
    {
        Progress.Entry = Entry;
        Progress.Entries = Entries;
        Progress.Match = 0;
        Progress.Matches = 0;
        Progress.File.clear();
        Progress.InListedFolder = false;
        Progress.Below.clear();
    }
    void StartMatch(std::size_t Match, std::size_t Matches, const std::string& File)
    {
        Progress.Match = Match;
        Progress.Matches = Matches;
        Progress.File = File;
    }
    void StartFileWork(const std::string& File, int64_t Total, int32_t Pass = 0, int32_t Passes = 0)
    {
        StartWork(Progress, File, Total, Pass, Passes);
        Report();
    }
    void AdvanceFileWork(std::size_t Bytes)
    {
        Progress.Done += static_cast<int64_t>(Bytes);
        WorkDone.fetch_add(static_cast<int64_t>(Bytes), std::memory_order_relaxed);
        Report();
    }

    static void StartWork(TProgress& Progress, const std::string& File, int64_t Total, int32_t Pass, int32_t Passes)
    {
        Progress.File = File;
        Progress.Total = Total;
        Progress.Done = 0;
        Progress.Pass = Pass;
        Progress.Passes = Passes;
    }

private:
    void Report()
    {
        if (OnProgress)
            OnProgress(Progress);
    }
};

} // namespace umorvek
