#include "cli/Arguments.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

namespace umorvek::cli {

const char* const ShortUsage =
    "Usage: umorvek-cli [--passes N] [--yes] [--password-stdin] COMMAND PATH...\n"
    "  or:  umorvek-cli recover\n"
    "COMMAND: encrypt | decrypt | hash | wipe | verify\n";

namespace {

const char* const HelpDetails =
    "\n"
    "Runs one operation over the PATHs in the order given and prints the log\n"
    "lines of the run.\n"
    "\n"
    "  encrypt           encrypt each file in place with Twofish-CBC\n"
    "  decrypt           decrypt each file in place with the same password\n"
    "  hash              write the SHA-1 digest of each file to NAME.hsh beside it\n"
    "  wipe              overwrite each file in passes, then delete it; a folder\n"
    "                    has the files directly inside it wiped and is removed\n"
    "  verify            check each file against its NAME.hsh report: it matches,\n"
    "                    it differs, or its report is missing or not a report\n"
    "  recover           list the encryptions and decryptions that were stopped in\n"
    "                    the middle and tell how to finish or undo each; no PATH\n"
    "\n"
    "  --passes N        wipe passes, 0 to 2147483647 (default 3)\n"
    "  --yes             wipe without asking for confirmation\n"
    "  --password-stdin  take the password from the first line of standard input\n"
    "                    instead of asking on the terminal\n"
    "  --                end of the options: the next argument is the COMMAND\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "Every argument after the COMMAND is a PATH, whatever it starts with.\n"
    "A PATH whose last component is the exact name of an existing file is that\n"
    "file, whatever characters it holds; otherwise a name without * or ? matches\n"
    "the one file whose name equals it ignoring case (none if several do), and\n"
    "only a last component with * or ? that names no file is a pattern, matched\n"
    "ignoring case. Quote wildcards to keep the shell from expanding them.\n"
    "\n"
    "On the terminal, encrypt asks for the password twice and stops before\n"
    "touching any file when the two differ; decrypt asks once.\n"
    "\n"
    "Names are shown on a terminal with control characters escaped as ls -b\n"
    "does (\\n, \\t, \\033, a backslash as \\\\); output that is not a terminal\n"
    "gets the exact bytes.\n"
    "\n"
    "An encryption or decryption stopped in the middle (killed, crashed, power\n"
    "lost) leaves a journal in the user's state folder: the same command on the\n"
    "file with the same password finishes it, the opposite command undoes it.\n"
    "\n"
    "Exit status: 0 done, 1 the run logged a failure (an unconfirmed wipe\n"
    "included, and for verify any file that does not match its report) or\n"
    "recover found an interrupted run, 2 an error stopped the run\n"
    "or the two passwords differed, 64 usage error.\n";

// Decimal digits only, 0 to the largest 32-bit signed value.
std::optional<int32_t> ParsePassCount(const std::string& Text)
{
    if (Text.empty())
        return std::nullopt;
    int64_t Value = 0;
    for (const char C : Text) {
        if (C < '0' || C > '9')
            return std::nullopt;
        Value = Value * 10 + (C - '0');
        if (Value > std::numeric_limits<int32_t>::max())
            return std::nullopt;
    }
    return static_cast<int32_t>(Value);
}

} // namespace

std::string HelpText()
{
    return std::string(ShortUsage) + HelpDetails;
}

TRequest ParseArguments(const std::vector<std::string>& Arguments, TCliOptions& Options)
{
    std::size_t Next = 0;
    for (; Next < Arguments.size() && Arguments[Next].starts_with('-'); ++Next) {
        const std::string& Option = Arguments[Next];
        if (Option == "--") {
            ++Next;
            break;
        }
        if (Option == "--help")
            return TRequest::Help;
        if (Option == "--version")
            return TRequest::Version;
        if (Option == "--yes") {
            Options.Yes = true;
        } else if (Option == "--password-stdin") {
            Options.PasswordFromStdin = true;
        } else if (Option == "--passes") {
            if (++Next == Arguments.size())
                throw TUsageError("--passes needs a number");
            const auto Passes = ParsePassCount(Arguments[Next]);
            if (!Passes)
                throw TUsageError("the pass count must be a whole number from 0 to 2147483647, not '" +
                                  Arguments[Next] + "'");
            Options.Passes = *Passes;
        } else {
            throw TUsageError("unknown option '" + Option + "'");
        }
    }
    if (Next == Arguments.size())
        throw TUsageError("no command given");

    static const std::pair<const char*, TOperationKind> Commands[] = {
        {"encrypt", opEncrypt},
        {"decrypt", opDecrypt},
        {"hash", opHash},
        {"wipe", opWipe},
    };
    const std::string& Command = Arguments[Next];
    if (Command == "recover") {
        if (Next + 1 != Arguments.size())
            throw TUsageError("recover takes no PATH");
        return TRequest::Recover;
    }
    const auto Found = std::find_if(std::begin(Commands), std::end(Commands),
                                    [&](const auto& Entry) { return Command == Entry.first; });
    if (Found == std::end(Commands) && Command != "verify")
        throw TUsageError("unknown command '" + Command + "'");
    if (Found != std::end(Commands))
        Options.Kind = Found->second;

    Options.Paths.assign(Arguments.begin() + static_cast<std::ptrdiff_t>(Next) + 1, Arguments.end());
    if (Options.Paths.empty())
        throw TUsageError("no files given");
    return Found != std::end(Commands) ? TRequest::Run : TRequest::Verify;
}

} // namespace umorvek::cli
