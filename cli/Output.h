#pragma once
// Where the lines of a run go on standard output (on standard error when
// that carries the bytes of --stdout): as the window's log shows them,
// failure lines only (--quiet), or one JSON object a line (--json), each
// naming the file its line is about and why, and a summary object at the
// end.

#include <map>
#include <optional>
#include <string>

#include "cli/Arguments.h"
#include "run/RunState.h"

namespace umorvek::cli {

// The file the line the run logs now is about, as the user named it: the
// folder part of its entry as given and the file's own name, the entry
// itself, or the entry and the name of a file inside it, which the run
// tells through its progress; nothing for a line about the run as a whole.
std::optional<std::string> PathOfLine(const TRunState& State);

// Why a line of the run says what it says, in a word for scripts: "done",
// "not-found", "differs" ... (the manual page lists them). Previous is the
// reason of the line before, which a line that only goes on about the same
// file takes over; IsFileName tells a line that only names the file a wipe
// starts on.
std::string ReasonOfLine(const std::string& Text, bool Failure, bool IsFileName, const std::string& Previous);

class TRunOutput {
public:
    // Operation names the run in JSON; State tells which entry and file a
    // line is about.
    TRunOutput(const TCliOptions& Options, std::string Operation, const TRunState& State);

    // A line of the run; false, with errno set, when it could not be written.
    bool Line(const std::string& Text, bool Failure);
    // A line of the command's own, with its reason, about Path.
    bool OwnLine(const std::string& Text, bool Failure, const std::string& Reason, const std::optional<std::string>& Path);
    // In JSON, the object that ends the run: how many files each reason
    // was given for (a file's lines that go on with the same reason count
    // once; a file a wipe started on counts as done unless a failure about
    // it follows), and the exit status; nothing otherwise.
    bool Summary(int Status);

    // The file of the last line written or lost, and that line.
    const std::optional<std::string>& LastPath() const { return Last.Path; }
    // Whether a failure line was shown (or, with --status, would have been).
    bool FailureKept() const { return FailureWasKept; }

private:
    struct TLastLine {
        std::optional<std::string> Path;
        std::string Reason;
    };

    bool Write(const std::string& Text, bool Failure, const std::string& Reason, const std::optional<std::string>& Path);

    const int Fd;
    const bool Quiet;
    const bool Json;
    const bool Silent;
    const bool DryRun;
    const bool IgnoreMissing;
    const bool ToTerminal;
    const std::string Operation;
    const TRunState& State;
    TLastLine Last;
    std::map<std::string, std::size_t> Counts;
    // The file a wipe started on, counted once the next line tells how it
    // went.
    std::optional<std::string> PendingWipe;
    bool FailureWasKept = false;
};

// Text as a JSON string, quotes included: valid UTF-8 as it is, with the
// escapes JSON requires, and each byte that is not part of valid UTF-8 as
// \udcXX, as Python's surrogateescape reads it back.
std::string JsonString(const std::string& Text);

// A path that may be none, as JSON: a string or null.
std::string JsonPath(const std::optional<std::string>& Path);

} // namespace umorvek::cli
