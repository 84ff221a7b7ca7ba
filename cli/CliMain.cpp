// umorvek-cli: the four operations of the desktop program for scripts,
// servers without a display and whole-file measurements. It binds the same
// run state as the window, so the files it writes and the lines it prints
// are the window's own; `recover` prints the window's list of interrupted
// encryptions, decryptions and wipes.

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "cli/Password.h"
#include "cli/StatusLine.h"
#include "cli/Terminal.h"
#include "journal/Journal.h"
#include "operations/Recovery.h"
#include "operations/RunOperation.h"
#include "operations/ShownText.h"
#include "operations/Verify.h"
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

// The wipe ends at a listed folder and leaves the entries after it alone, as
// the window does; a script must learn that those were not wiped.
bool ReportEntriesNotReached(const TRunState& State)
{
    const TProgress& Progress = State.Progress;
    if (Progress.Entries == 0 || Progress.Entry + 1 >= State.FileList.size())
        return false;
    for (std::size_t Position = Progress.Entry + 1; Position < State.FileList.size(); ++Position)
        Complain("not reached, left as it is: " + State.ShownEntry(Position));
    return true;
}

void ReportVerifyCounts(const TVerifyCounts& Counts)
{
    Complain("verify: " + std::to_string(Counts.Matched) + " matched, " + std::to_string(Counts.Differed) +
             " differed, " + std::to_string(Counts.Missing) + " missing, " + std::to_string(Counts.Unreadable) +
             " unreadable");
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

    const bool Verifying = Request == TRequest::Verify;
    if (!Verifying && (Options.Kind == opEncrypt || Options.Kind == opDecrypt))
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
    const auto Print = [&](const std::string& Line, bool Failure) {
        Status.Clear();
        if (OutputError == 0 && !Output.Line(Line, Failure)) {
            OutputError = errno;
            State.StopRequested = true;
        }
    };
    State.Log = [&](const std::string& Line) { Print(Line, false); };
    State.LogFailureLine = [&](const std::string& Line) { Print(Line, true); };
    State.ConfirmWipe = [&](const std::string&, const std::string& Text) { return Options.Yes || AskYesOnTerminal(Text); };
    State.AlertBeep = [&] { Status.Beep(); };
    State.OnProgress = [&](const TProgress& Progress) { Status.Show(Progress); };

    Interrupted = &State;
    for (const int Signal : EndingSignals)
        std::signal(Signal, EndRun);

    State.Log("");
    std::optional<std::string> StopMessage;
    TVerifyCounts Counts;
    try {
        if (Verifying)
            Counts = VerifyEveryListedFile(State);
        else
            RunOperation(State, Options.Kind);
    } catch (const std::exception& Error) {
        StopMessage = MessageOf(Error);
    }
    // The files done are on the disk when the command returns: the journals
    // the run left are settled by one flush of each file system.
    std::size_t JournalsStaying = 0;
    if (!Verifying && (Options.Kind == opEncrypt || Options.Kind == opDecrypt) && !State.JournalFolder.empty())
        JournalsStaying = SettleFinishedJournals(FileSystem, State.JournalFolder, State.JournalKeyIterations);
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
    if (StopMessage)
        return exitRunStopped;
    // The run stopped before the file after the one whose line was lost.
    if (OutputError != 0)
        return OutputFailure(OutputError, "; stopped before the next file");
    if (Verifying)
        ReportVerifyCounts(Counts);
    const bool NotReached = !Verifying && Options.Kind == opWipe && ReportEntriesNotReached(State);
    if (JournalsStaying != 0)
        Complain(JournalsLeft(State.JournalFolder, JournalsStaying));
    return State.FailureLogged || NotReached || JournalsStaying != 0 ? exitFailureLogged : exitDone;
}

// Every interrupted encryption, decryption and wipe of this user, with what to do.
int Recover()
{
    platform::TFileSystem& FileSystem = platform::SystemFileSystem();
    const std::string Folder = platform::UserStateFolder();
    if (const std::string Untrusted = UntrustedJournalFolder(FileSystem, Folder); !Untrusted.empty()) {
        Complain(Untrusted);
        return exitRunStopped;
    }
    std::vector<std::string> Lines;
    try {
        Lines = InterruptedTransformLines(FileSystem, ListInterruptedTransforms(FileSystem, Folder));
        for (std::string& Line : InterruptedWipeLines(ListInterruptedWipes(FileSystem, Folder)))
            Lines.push_back(std::move(Line));
    } catch (const platform::TIoError& Error) {
        Complain("can't read the journals in " + Folder + ": " + WithFullStop(Error.what()));
        return exitRunStopped;
    }
    if (Lines.empty()) {
        if (!WriteAll(StandardOutput, "Nothing to recover: no encryption, decryption or wipe was interrupted.\n"))
            return OutputFailure(errno);
        return exitDone;
    }
    const bool OutputIsTerminal = IsTerminal(StandardOutput);
    for (const std::string& Line : Lines)
        if (!WriteAll(StandardOutput, (OutputIsTerminal ? ShownSafely(Line) : Line) + "\n"))
            return OutputFailure(errno);
    return exitInterruptedFound;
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
            return Recover();
        case TRequest::Run:
        case TRequest::Verify:
            break;
        }
    } catch (const TUsageError& Error) {
        return UsageFailure(Error.what());
    }
    return Run(Options, Request);
}
