// umorvek-cli: the four operations of the desktop program for scripts,
// servers without a display and whole-file measurements. It binds the same
// run state as the window, so the files it writes and the lines it prints
// are the window's own.

#include <exception>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/Arguments.h"
#include "cli/StatusLine.h"
#include "cli/Terminal.h"
#include "operations/RunOperation.h"

using namespace umorvek;

namespace {

enum TExitStatus : int {
    exitDone = 0,
    exitFailureLogged = 1,
    exitRunStopped = 2,
    exitUsage = 64,
};

int UsageFailure(const std::string& Reason)
{
    cli::WriteAll(STDERR_FILENO, "umorvek-cli: " + Reason + "\n" + cli::ShortUsage +
                                     "Try 'umorvek-cli --help' for more information.\n");
    return exitUsage;
}

bool IsFailureLine(const std::string& Line)
{
    return Line.starts_with("morvek: ") || Line.starts_with("Fatal Error") || Line == "Wipe aborted..." ||
           Line.starts_with("Errors where reported ");
}

int Run(cli::TCliOptions& Options)
{
    TRunState State;
    if (Options.Kind == opEncrypt || Options.Kind == opDecrypt) {
        if (Options.PasswordFromStdin)
            cli::ReadLineInto(STDIN_FILENO, State.ActivePassword);
        else if (!cli::AskPasswordOnTerminal(State.ActivePassword))
            return UsageFailure("no terminal to ask for the password on; give it with --password-stdin");
        if (State.ActivePassword.empty())
            return UsageFailure("the password is empty");
    }

    cli::TStatusLine Status(STDERR_FILENO);
    bool FailureLogged = false;
    State.FileList = std::move(Options.Paths);
    State.PassCount = Options.Passes;
    State.Log = [&](const std::string& Line) {
        Status.Clear();
        FailureLogged = FailureLogged || IsFailureLine(Line);
        cli::WriteAll(STDOUT_FILENO, Line + "\n");
    };
    State.ConfirmWipe = [&](const std::string&, const std::string& Text) {
        return Options.Yes || cli::AskYesOnTerminal(Text);
    };
    State.AlertBeep = [&] { Status.Beep(); };
    State.OnProgress = [&](const TProgress& Progress) { Status.Show(Progress); };

    State.Log("");
    std::optional<std::string> Escaped;
    try {
        RunOperation(State, Options.Kind);
    } catch (const std::exception& Error) {
        Escaped = Error.what();
    }
    Status.Clear();
    ScrubPassword(State.ActivePassword);

    if (Escaped) {
        cli::WriteAll(STDERR_FILENO, WithFullStop(*Escaped) + "\n");
        return exitRunStopped;
    }
    return FailureLogged ? exitFailureLogged : exitDone;
}

} // namespace

int main(int argc, char** argv)
{
    cli::TCliOptions Options;
    try {
        switch (cli::ParseArguments(std::vector<std::string>(argv + 1, argv + argc), Options)) {
        case cli::TRequest::Help:
            cli::WriteAll(STDOUT_FILENO, cli::HelpText());
            return exitDone;
        case cli::TRequest::Version:
            cli::WriteAll(STDOUT_FILENO, "umorvek-cli " UMORVEK_VERSION "\n");
            return exitDone;
        case cli::TRequest::Run:
            break;
        }
    } catch (const cli::TUsageError& Error) {
        return UsageFailure(Error.what());
    }
    return Run(Options);
}
