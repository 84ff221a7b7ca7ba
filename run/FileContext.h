#pragma once
// What the work on one file may use, on whichever thread it runs: the run's
// settings, control and password, read only; a sink for its lines; its
// progress; its turn and its share of the threads. A worker is given
// nothing else of the run.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "run/RunState.h"

namespace umorvek {

// Where a file's lines and progress go, and what its turn is: the runner's
// place for the file, or the run itself.
class TFileHost {
public:
    // A line, with where the file stood when it was made.
    virtual void FileLine(const std::string& Text, bool Failure, const TProgress& At) = 0;
    virtual void FileProgress(const TProgress& Progress) = 0;
    // Bytes of the file's work just done, for the whole run's share.
    virtual void FileWorked(std::size_t Bytes) = 0;
    // Waits until every file before it is done, for work that could not be
    // put back; false when the run stopped meanwhile.
    virtual bool AwaitTurn() = 0;
    // How many threads the file may use now for work that splits.
    virtual unsigned Threads() = 0;

protected:
    ~TFileHost() = default;
};

class TFileContext final : public TLineSink {
public:
    TFileContext(const TRunSettings& Settings, const TRunControl& Control, const TSecretText& Password, TFileHost& Host,
                 TProgress& Progress)
        : Settings(Settings), Control(Control), Password(Password), Progress(Progress), Host(Host), Lines(nullptr)
    {
    }
    // The same file's context, its lines going to Lines instead.
    TFileContext(const TFileContext& Of, TLineSink& Lines)
        : Settings(Of.Settings), Control(Of.Control), Password(Of.Password), Progress(Of.Progress), Host(Of.Host),
          Lines(&Lines)
    {
    }

    const TRunSettings& Settings;
    const TRunControl& Control;
    const TSecretText& Password;
    // Where the file stands, as the host keeps it.
    TProgress& Progress;

    void Write(const std::string& Text, bool Failure) override
    {
        if (Lines != nullptr)
            Lines->Write(Text, Failure);
        else
            Host.FileLine(Text, Failure, Progress);
    }
    void StartFileWork(const std::string& File, int64_t Total, int32_t Pass = 0, int32_t Passes = 0)
    {
        TRunState::StartWork(Progress, File, Total, Pass, Passes);
        Host.FileProgress(Progress);
    }
    void AdvanceFileWork(std::size_t Bytes)
    {
        Progress.Done += static_cast<int64_t>(Bytes);
        Host.FileWorked(Bytes);
        Host.FileProgress(Progress);
    }
    bool AwaitTurn() { return Host.AwaitTurn(); }
    // Returns once the run is not paused.
    void WaitWhilePaused() const
    {
        while (Control.PauseRequested)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    unsigned Threads() { return Host.Threads(); }

private:
    TFileHost& Host;
    TLineSink* const Lines;
};

} // namespace umorvek
