// umorvek-cli: the four operations of the desktop program for scripts,
// servers without a display and whole-file measurements. It binds the same
// run state as the window, so the files it writes and the lines it prints
// are the window's own; `recover` prints the window's list of interrupted
// encryptions and decryptions.

#include <clocale>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/StatusLine.h"
#include "cli/Terminal.h"
#include "operations/Recovery.h"
#include "operations/ShownText.h"
#include "operations/RunOperation.h"
#include "operations/Verify.h"
#include "platform/Process.h"

using namespace umorvek;

namespace {

enum TExitStatus : int {
    exitDone = 0,
    exitFailureLogged = 1,
    exitInterruptedFound = 1,
    exitRunStopped = 2,
    exitUsage = 64,
};

// A name is shown safely to a person, and given as it is to a program.
void PrintLine(const std::string& Line, bool OutputIsTerminal)
{
    cli::WriteAll(cli::StandardOutput, (OutputIsTerminal ? ShownSafely(Line) : Line) + "\n");
}

int UsageFailure(const std::string& Reason)
{
    cli::WriteAll(cli::StandardError, "umorvek-cli: " + Reason + "\n" + cli::ShortUsage +
                                     "Try 'umorvek-cli --help' for more information.\n");
    return exitUsage;
}

// Scrubs a password however the function that holds it ends.
class TScrubOnExit {
public:
    explicit TScrubOnExit(std::string& Password) : Password(Password) {}
    ~TScrubOnExit() { ScrubPassword(Password); }
    TScrubOnExit(const TScrubOnExit&) = delete;
    TScrubOnExit& operator=(const TScrubOnExit&) = delete;

private:
    std::string& Password;
};

// Takes the password from standard input or the terminal; the exit status
// when the run must not start.
std::optional<int> TakePassword(const cli::TCliOptions& Options, std::string& Password)
{
    const char* const NoTerminal = "no terminal to ask for the password on; give it with --password-stdin";
    if (Options.PasswordFromStdin)
        cli::ReadLineInto(cli::StandardInput, Password);
    else if (!cli::AskPasswordOnTerminal("Enter Password: ", Password))
        return UsageFailure(NoTerminal);
    if (Password.empty())
        return UsageFailure("the password is empty");

    // A mistyped password would only show when the file no longer decrypts.
    if (Options.Kind == opEncrypt && !Options.PasswordFromStdin) {
        std::string Repeated;
        const TScrubOnExit ScrubRepeated(Repeated);
        if (!cli::AskPasswordOnTerminal("Repeat password: ", Repeated))
            return UsageFailure(NoTerminal);
        if (Repeated != Password) {
            cli::WriteAll(cli::StandardError, "umorvek-cli: the two passwords differ; no file was touched\n");
            return exitRunStopped;
        }
    }
    return std::nullopt;
}

int Run(cli::TCliOptions& Options, cli::TRequest Request)
{
    TRunState State;
    const TScrubOnExit ScrubActivePassword(State.ActivePassword);
    const bool Verifying = Request == cli::TRequest::Verify;
    if (!Verifying && (Options.Kind == opEncrypt || Options.Kind == opDecrypt))
        if (const auto Stop = TakePassword(Options, State.ActivePassword))
            return *Stop;

    cli::TStatusLine Status(cli::StandardError);
    const bool OutputIsTerminal = cli::IsTerminal(cli::StandardOutput);
    State.FileList = std::move(Options.Paths);
    State.PassCount = Options.Passes;
    State.Log = [&](const std::string& Line) {
        Status.Clear();
        PrintLine(Line, OutputIsTerminal);
    };
    State.ConfirmWipe = [&](const std::string&, const std::string& Text) {
        return Options.Yes || cli::AskYesOnTerminal(Text);
    };
    State.AlertBeep = [&] { Status.Beep(); };
    State.OnProgress = [&](const TProgress& Progress) { Status.Show(Progress); };

    State.Log("");
    std::optional<std::string> StopMessage;
    try {
        if (Verifying)
            VerifyListedFiles(State);
        else
            RunOperation(State, Options.Kind);
    } catch (const std::exception& Error) {
        StopMessage = Error.what();
    }
    Status.Clear();

    if (StopMessage) {
        cli::WriteAll(cli::StandardError, WithFullStop(*StopMessage) + "\n");
        return exitRunStopped;
    }
    return State.FailureLogged ? exitFailureLogged : exitDone;
}

// Every interrupted encryption and decryption of this user, with what to do.
int Recover()
{
    platform::TFileSystem& FileSystem = platform::SystemFileSystem();
    const std::string Folder = platform::UserStateFolder();
    std::vector<TInterruptedTransform> Found;
    try {
        Found = ListInterruptedTransforms(FileSystem, Folder);
    } catch (const platform::TIoError& Error) {
        cli::WriteAll(cli::StandardError, "umorvek-cli: can't read the journals in " + Folder + ": " +
                                         WithFullStop(Error.what()) + "\n");
        return exitRunStopped;
    }
    if (Found.empty()) {
        cli::WriteAll(cli::StandardOutput, "Nothing to recover: no encryption or decryption was interrupted.\n");
        return exitDone;
    }
    const bool OutputIsTerminal = cli::IsTerminal(cli::StandardOutput);
    for (const std::string& Line : InterruptedTransformLines(FileSystem, Found))
        PrintLine(Line, OutputIsTerminal);
    return exitInterruptedFound;
}

} // namespace

int main(int argc, char** argv)
{
    platform::KeepSecretsInProcess();
    // Reports carry the date in the user's LC_TIME, as the window's do.
    // Nothing else here depends on the locale, so the rest stays C.
    std::setlocale(LC_TIME, "");

    cli::TCliOptions Options;
    cli::TRequest Request = cli::TRequest::Run;
    try {
        Request = cli::ParseArguments(std::vector<std::string>(argv + 1, argv + argc), Options);
        switch (Request) {
        case cli::TRequest::Help:
            cli::WriteAll(cli::StandardOutput, cli::HelpText());
            return exitDone;
        case cli::TRequest::Version:
            cli::WriteAll(cli::StandardOutput, "umorvek-cli " UMORVEK_VERSION "\n");
            return exitDone;
        case cli::TRequest::Recover:
            return Recover();
        case cli::TRequest::Run:
        case cli::TRequest::Verify:
            break;
        }
    } catch (const cli::TUsageError& Error) {
        return UsageFailure(Error.what());
    }
    return Run(Options, Request);
}
