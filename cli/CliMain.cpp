// umorvek-cli: the four operations of the desktop program for scripts,
// servers without a display and whole-file measurements. It binds the same
// run state as the window, so the files it writes and the lines it prints
// are the window's own; `recover` prints the window's list of interrupted
// encryptions, decryptions and wipes.

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "cli/Password.h"
#include "cli/StatusLine.h"
#include "cli/Terminal.h"
#include "journal/Journal.h"
#include "operations/CryptStream.h"
#include "operations/Recovery.h"
#include "operations/RunOperation.h"
#include "operations/ShownText.h"
#include "operations/Verify.h"
#include "operations/Wipe.h"
#include "operations/WipeNote.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

using namespace umorvek;
using namespace umorvek::cli;

namespace {

// What standard error tells a person is Line and then, as they are, the
// lines of After: the names in Line (an argument, a PATH, a password file)
// escaped on a terminal as on standard output, so that none can start a
// line of its own there.
void WriteDiagnostic(const std::string& Line, const std::string& After = "")
{
    WriteAll(StandardError, (IsTerminal(StandardError) ? ShownSafely(Line) : Line) + "\n" + After);
}

void Complain(const std::string& Message) { WriteDiagnostic("umorvek-cli: " + Message); }

int UsageFailure(const std::string& Reason)
{
    WriteDiagnostic("umorvek-cli: " + Reason, std::string(ShortUsage) + "Try 'umorvek-cli --help' for more information.\n");
    return exitUsage;
}

const char* const VersionText = "umorvek-cli " UMORVEK_VERSION "\n" UMORVEK_COPYRIGHT "\n"
                                "MIT License: free to use, change and share; there is NO WARRANTY.\n";

// Output that cannot be written (a full disk, a closed pipe) is a failure:
// a script must never take a missing line for nothing to say.
int OutputFailure(int Error, const char* Consequence = "")
{
    Complain(std::string("can't write the results: ") + std::strerror(Error) + Consequence);
    return exitRunStopped;
}

const char* OperationName(TOperationKind Kind, TRequest Request)
{
    static const char* const Names[] = {"encrypt", "decrypt", "hash", "wipe"};
    return Request == TRequest::Verify ? "verify" : Names[Kind];
}

// On Windows a path in the system's literal (\\?\) or device (\\.\) form is
// made into the Win32 form when it names a file on a drive or a share; one
// that the file system cannot take (a volume, a device) it gives back as it
// was, which no other path is.
bool IsRefusedSystemForm(const std::string& Given, const std::string& Full)
{
    return (Given.starts_with("\\\\?\\") || Given.starts_with("\\\\.\\")) && Full == Given;
}

// What a run that stopped before the end of its list did not reach, by the
// progress it left, which names the first file not finished. A failure that
// stops the run is about that file, or that entry, and its line names it:
// what comes after it was not reached. A stop on request (a line that could
// not be written) comes before that file was begun: it was not reached
// either. A wipe ends at a listed folder, as the window's does. Each as
// (path, what to say).
std::vector<std::pair<std::string, std::string>> NotReached(const TRunState& State, bool OnRequest = false)
{
    std::vector<std::pair<std::string, std::string>> Left;
    const TProgress& Progress = State.Progress;
    if (Progress.Entries == 0 || Progress.Entry >= State.FileList.size())
        return Left;
    const std::string& Entry = State.ShownEntry(Progress.Entry);
    if (OnRequest && Progress.Match == 0)
        Left.emplace_back(Entry, Entry);
    else if (OnRequest && Progress.Match < Progress.Matches)
        Left.emplace_back(Entry, Entry + ", its files from " + Progress.File + " on");
    else if (Progress.Match + 1 < Progress.Matches && !Progress.File.empty())
        Left.emplace_back(Entry, Entry + ", its files after " + Progress.File);
    for (std::size_t Position = Progress.Entry + 1; Position < State.FileList.size(); ++Position)
        Left.emplace_back(State.ShownEntry(Position), State.ShownEntry(Position));
    return Left;
}

// Says what the run did not reach, on stderr for a person and, in JSON, on
// stdout for a script; true when there was any.
bool ReportNotReached(const TRunState& State, TRunOutput& Output, const TCliOptions& Options)
{
    const char* const Said = Options.DryRun ? "would not be reached: " : "not reached, left as it is: ";
    const auto Left = NotReached(State);
    for (const auto& [Path, What] : Left) {
        if (!Options.StatusOnly)
            Complain(Said + What);
        if (Options.Json)
            Output.OwnLine(Said + What, true, "not-reached", Path);
    }
    return !Left.empty();
}

void ReportVerifyCounts(const TVerifyCounts& Counts, bool IgnoreMissing)
{
    Complain("verify: " + std::to_string(Counts.Matched) + " matched, " + std::to_string(Counts.Differed) +
             " differed, " + std::to_string(Counts.MissingFiles) + " missing file" +
             (Counts.MissingFiles == 1 ? "" : "s") + (IgnoreMissing ? " ignored, " : ", ") +
             std::to_string(Counts.MissingReports) + " missing report" + (Counts.MissingReports == 1 ? "" : "s") +
             ", " + std::to_string(Counts.Unreadable) + " unreadable, " + std::to_string(Counts.Malformed) +
             " malformed");
}

// The verbs of the dry run's lines, by operation, and verify's.
const char* DryRunVerb(TOperationKind Kind, TRequest Request)
{
    static const char* const Verbs[] = {"encrypt", "decrypt", "hash", "wipe"};
    return Request == TRequest::Verify ? "check" : Verbs[Kind];
}

// What the wipe would work on, entry by entry, before it asks: the entries
// and how many files each names, as a dry run finds them.
std::string WipeQuestion(const TRunState& Run, const std::string& Question)
{
    TRunState Listing;
    Listing.FileList = Run.FileList;
    Listing.ShownEntries = Run.ShownEntries;
    const std::size_t Count = Run.FileList.size();
    std::vector<std::size_t> Files(Count);
    std::vector<bool> Folder(Count);
    std::vector<bool> NamesNothing(Count);
    Listing.LogFailureLine = [&](const std::string&) { NamesNothing[Listing.Progress.Entry] = true; };
    ListTouchedFiles(Listing, opWipe, false, [&](bool ListedFolderItself) {
        const std::size_t Entry = Listing.Progress.Entry;
        if (ListedFolderItself)
            Folder[Entry] = true;
        else
            ++Files[Entry];
    });
    const std::size_t Reached = std::min(Listing.Progress.Entry + 1, Count);
    std::size_t Total = 0;
    for (const std::size_t Number : Files)
        Total += Number;
    const auto FilesText = [](std::size_t Number) { return std::to_string(Number) + (Number == 1 ? " file" : " files"); };
    std::string Text = "To wipe with " + std::to_string(Run.PassCount) + " passes: " + FilesText(Total) + " of " +
                       std::to_string(Count) + (Count == 1 ? " entry" : " entries") + "\n";
    // A long list shows its first entries, and counts the rest.
    constexpr std::size_t Shown = 10;
    for (std::size_t Entry = 0; Entry < Count && Entry < Shown; ++Entry) {
        Text += "  " + ShownSafely(Run.ShownEntry(Entry)) + ": ";
        if (Entry >= Reached)
            Text += "not reached, left as it is";
        else if (NamesNothing[Entry])
            Text += FilesText(Files[Entry]) + ", then the wipe stops there";
        else
            Text += FilesText(Files[Entry]) + (Folder[Entry] ? ", then the folder itself" : "");
        Text += "\n";
    }
    if (Count > Shown)
        Text += "  and " + std::to_string(Count - Shown) + " entries more\n";
    return Text + Question;
}

// The run a signal asks to end, and the signal that asked first.
TRunState* Interrupted = nullptr;
volatile std::sig_atomic_t FirstSignal = 0;
constexpr int EndingSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};

// A first interrupt, termination or hang-up puts the file in hand back and
// ends the run; a second ends the program at once, leaving the journal.
extern "C" void EndRun(int Signal)
{
    if (FirstSignal == 0) {
        FirstSignal = Signal;
#ifdef SIGHUP
        // No terminal takes the lines of the files done from here on.
        if (Signal == SIGHUP)
            Interrupted->LinesLost = true;
#endif
        Interrupted->PutBackRequested = true;
        Interrupted->StopRequested = true;
        return;
    }
    static const char Message[] =
        "\numorvek-cli: stopped at once; umorvek-cli recover tells how to finish or undo the file in hand\n";
    WriteSome(StandardError, Message, sizeof Message - 1);
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
}

int Run(TCliOptions& Options, TRequest Request)
{
    // Its password is zero-filled with it, however the run ends.
    TRunState State;
    // Paths as given, made absolute against the current folder, so that an
    // entry's folder part names the same folder however the run moves.
    platform::TFileSystem& FileSystem = platform::SystemFileSystem();
    try {
        for (const std::string& Path : Options.Paths) {
            State.FileList.push_back(FileSystem.FullPath(Path));
            if (IsRefusedSystemForm(Path, State.FileList.back())) {
                Complain("'" + Path + "' names no file on a drive or a share (\\\\?\\C:\\..., " +
                         "\\\\?\\UNC\\server\\share\\..., \\\\.\\C:\\...; after \\\\?\\, which the system takes " +
                         "as it stands, no '/', '.' or '..'); no file was touched");
                return exitUsage;
            }
        }
    } catch (const platform::TIoError& Error) {
        Complain(std::string("can't tell the current folder: ") + WithFullStop(Error.what()));
        return exitRunStopped;
    }
    State.ShownEntries = std::move(Options.Paths);

    // Plain text is never shown on a terminal by mistake, and the question
    // comes before the password is asked for.
    if (Options.ToStdout && !Options.Force && IsTerminal(StandardOutput)) {
        Complain(std::string("standard output is a terminal, which the ") +
                 (Options.Kind == opDecrypt ? "plain text" : "encrypted bytes") +
                 " would reach; send it to a pipe or a file, or give --force; no file was read");
        return exitUsage;
    }
    State.Recursive = Options.Recursive;
    State.CrossFileSystems = Options.CrossFileSystems;

    const bool Verifying = Request == TRequest::Verify;
    TVerifyOptions Check;
    Check.Strict = Options.Strict;
    if (!Options.ReportFolder.empty()) {
        const std::string& Given = Options.ReportFolder;
        const bool Ends = Given.back() == '/' || Given.back() == '\\';
        Check.ShownReportFolder = Ends ? Given : Given + "/";
        try {
            // With the separator the system gives its paths, for a name to follow.
            Check.ReportFolder = platform::FolderPart(FileSystem.FullPath(Check.ShownReportFolder + "x"));
        } catch (const platform::TIoError& Error) {
            Complain(std::string("can't tell the current folder: ") + WithFullStop(Error.what()));
            return exitRunStopped;
        }
    }
    if (!Options.DryRun && !Verifying && (Options.Kind == opEncrypt || Options.Kind == opDecrypt))
        if (const auto Stop = TakePassword(Options, State.ActivePassword)) {
            Complain(Stop->Message);
            return Stop->Status;
        }

    TStatusLine Status(StandardError);
    TRunOutput Output(Options, OperationName(Options.Kind, Request), State);
    State.PassCount = Options.Passes;
    if (Options.Jobs != 0)
        State.Jobs = Options.Jobs;
    int OutputError = 0;
    // The first line that could not be written, and the file it was about.
    std::string LostLine;
    std::optional<std::string> LostPath;
    const auto Printed = [&](bool Written) {
        if (OutputError == 0 && !Written) {
            OutputError = errno;
            LostPath = Output.LastPath();
            State.LinesLost = true;
            State.StopRequested = true;
        }
    };
    const auto Print = [&](const std::string& Line, bool Failure) {
        Status.Clear();
        if (OutputError == 0) {
            LostLine = Line;
            Printed(Output.Line(Line, Failure));
        }
    };
    State.Log = [&](const std::string& Line) { Print(Line, false); };
    State.LogFailureLine = [&](const std::string& Line) { Print(Line, true); };
    State.ConfirmWipe = [&](const std::string&, const std::string& Text) {
        return Options.Yes || AskYesOnTerminal(WipeQuestion(State, Text));
    };
    State.AlertBeep = [&] { Status.Beep(); };
    State.OnProgress = [&](const TProgress& Progress) { Status.Show(Progress); };

    Interrupted = &State;
    for (const int Signal : EndingSignals)
        std::signal(Signal, EndRun);

    // Standard output carries the bytes of --stdout and nothing else; its
    // lines go to standard error, where an empty one would separate nothing.
    const TStreamPorts Stream{[](uint8_t* Buffer, std::size_t Size) {
                                  const long Got = ReadSome(StandardInput, Buffer, Size);
                                  return Got < 0 ? -static_cast<long>(errno) : Got;
                              },
                              [&](const uint8_t* Bytes, std::size_t Size) {
                                  if (OutputError == 0 && WriteAll(StandardOutput, {reinterpret_cast<const char*>(Bytes), Size}))
                                      return true;
                                  if (OutputError == 0)
                                      OutputError = errno;
                                  return false;
                              }};
    if (Options.ToStdout) {
        ReadAsBytes(StandardInput);
        WriteAsBytes(StandardOutput);
    } else {
        State.Log("");
    }
    std::optional<std::string> StopMessage;
    TVerifyCounts Counts;
    const TDirection Direction = Options.Kind == opEncrypt ? TDirection::Encrypt : TDirection::Decrypt;
    try {
        if (Options.DryRun) {
            const std::string Verb = DryRunVerb(Options.Kind, Request);
            ListTouchedFiles(State, Options.Kind, Verifying, [&](bool ListedFolderItself) {
                if (OutputError != 0)
                    return;
                const std::optional<std::string> Path = PathOfLine(State);
                const std::string Line = (ListedFolderItself ? "Would remove the folder: " : "Would " + Verb + ": ") +
                                         Path.value_or("");
                LostLine = Line;
                Printed(Output.OwnLine(Line, false, "dry-run", Path));
            });
        } else if (Verifying) {
            Counts = VerifyEveryListedFile(State, Check);
        } else if (Options.ToStdout && State.FileList.empty()) {
            TransformStream(State, Direction, Stream);
        } else if (Options.ToStdout) {
            TransformListedFilesToStream(State, Direction, Stream);
        } else {
            RunOperation(State, Options.Kind);
        }
    } catch (const std::exception& Error) {
        StopMessage = MessageOf(Error);
    }
    Status.Clear();
    for (const int Signal : EndingSignals)
        std::signal(Signal, SIG_DFL);

    if (StopMessage)
        WriteDiagnostic(WithFullStop(*StopMessage));
    // As a shell reports a program the signal ended.
    if (FirstSignal != 0) {
        Complain("interrupted; the files after the last line are as they were");
        return 128 + FirstSignal;
    }
    // The run stopped before the file after the one whose line was lost.
    if (OutputError != 0) {
        const int Stopped = OutputFailure(OutputError, "; stopped before the next file");
        if (LostPath)
            Complain("the line not written was about " + *LostPath + ": " + LostLine);
        // Unless the line lost was about it, the file the run stopped at was
        // not begun.
        for (const auto& Left : NotReached(State, LostPath != PathOfLine(State)))
            Complain("not reached, left as it is: " + Left.second);
        return Stopped;
    }
    const bool SomeNotReached = ReportNotReached(State, Output, Options);
    if (StopMessage) {
        Output.Summary(exitRunStopped);
        return exitRunStopped;
    }
    // With files that are not there ignored, a check must still have
    // checked some file, as sha1sum's does.
    const bool NothingChecked = Verifying && Options.IgnoreMissing && !Options.DryRun &&
                                Counts.Matched + Counts.Differed + Counts.MissingReports + Counts.Unreadable +
                                        Counts.Malformed == 0;
    if (Verifying && !Options.DryRun && !Options.StatusOnly) {
        ReportVerifyCounts(Counts, Options.IgnoreMissing);
        if (NothingChecked)
            Complain("verify: no file was checked");
    }
    const bool Failed = Verifying ? Output.FailureKept() || NothingChecked : State.FailureLogged;
    const int Outcome = Failed || SomeNotReached ? exitFailureLogged : exitDone;
    if (!Output.Summary(Outcome))
        return OutputFailure(errno);
    return Outcome;
}

// Every interrupted encryption, decryption and wipe of this user, with what
// to do: as lines, or in JSON one object a line, each naming its file.
int Recover(const TCliOptions& Options)
{
    platform::TFileSystem& FileSystem = platform::SystemFileSystem();
    const std::string Folder = platform::UserStateFolder();
    if (const std::string Untrusted = UntrustedJournalFolder(FileSystem, Folder); !Untrusted.empty()) {
        Complain(Untrusted);
        return exitRunStopped;
    }
    // Each interrupted run: its file (none for a journal too damaged to
    // tell), why it is listed, and its lines.
    struct TFound {
        std::optional<std::string> Path;
        const char* Reason;
        std::vector<std::string> Lines;
    };
    std::vector<TFound> Found;
    try {
        for (const TInterruptedTransform& Stopped : ListInterruptedTransforms(FileSystem, Folder))
            Found.push_back({Stopped.Header.Path.empty() ? std::nullopt : std::optional(Stopped.Header.Path),
                             Stopped.Damaged.empty() ? "interrupted" : "damaged",
                             InterruptedTransformLines(FileSystem, {Stopped})});
        for (const TInterruptedWipe& Stopped : ListInterruptedWipes(FileSystem, Folder))
            Found.push_back({Stopped.Original, "interrupted", InterruptedWipeLines({Stopped})});
    } catch (const platform::TIoError& Error) {
        Complain("can't read the journals in " + Folder + ": " + WithFullStop(Error.what()));
        return exitRunStopped;
    }
    const int Status = Found.empty() ? exitDone : exitInterruptedFound;
    const bool OutputIsTerminal = IsTerminal(StandardOutput);
    std::string Text;
    std::map<std::string, std::size_t> Counts;
    for (const TFound& Each : Found) {
        ++Counts[Each.Reason];
        for (const std::string& Line : Each.Lines) {
            if (!Options.Json)
                Text += (OutputIsTerminal ? ShownSafely(Line) : Line) + "\n";
            else if (!Line.empty())
                Text += "{\"operation\":\"recover\",\"path\":" + JsonPath(Each.Path) +
                        ",\"outcome\":\"failure\",\"reason\":" + JsonString(Each.Reason) +
                        ",\"message\":" + JsonString(Line) + "}\n";
        }
    }
    // Quiet, only what needs doing is said.
    const std::string Nothing = "Nothing to recover: no encryption, decryption or wipe was interrupted.";
    if (Found.empty() && !Options.Quiet)
        Text += Options.Json ? "{\"operation\":\"recover\",\"path\":null,\"outcome\":\"done\",\"reason\":\"done\","
                               "\"message\":" + JsonString(Nothing) + "}\n"
                             : Nothing + "\n";
    if (Options.Json) {
        Text += "{\"operation\":\"recover\",\"summary\":{";
        for (const auto& [Reason, Count] : Counts)
            Text += (Text.back() == '{' ? "" : ",") + JsonString(Reason) + ":" + std::to_string(Count);
        Text += "},\"status\":" + std::to_string(Status) + "}\n";
    }
    if (!WriteAll(StandardOutput, Text))
        return OutputFailure(errno);
    return Status;
}

} // namespace

int main(int argc, char** argv)
{
    platform::KeepSecretsInProcess();
#ifdef SIGPIPE
    // A closed pipe is a failed write to report and stop on, not a death
    // between a file's change and its line.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Reports carry the date in the user's LC_TIME, as the window's do.
    // Nothing else here depends on the locale, so the rest stays C.
    std::setlocale(LC_TIME, "");

    TCliOptions Options;
    TRequest Request = TRequest::Run;
    try {
        const auto NamesAnEntry = [](const std::string& Name) { return platform::SystemFileSystem().IdOf(Name).has_value(); };
        Request = ParseArguments(platform::ProgramArguments(argc, argv), Options, NamesAnEntry);
        switch (Request) {
        case TRequest::Help:
            return WriteAll(StandardOutput, HelpText()) ? exitDone : OutputFailure(errno);
        case TRequest::Version:
            return WriteAll(StandardOutput, VersionText) ? exitDone : OutputFailure(errno);
        case TRequest::Recover:
            return Recover(Options);
        case TRequest::Run:
        case TRequest::Verify:
            break;
        }
    } catch (const TUsageError& Error) {
        return UsageFailure(Error.what());
    }
    return Run(Options, Request);
}
