#include "cli/Arguments.h"

#include <algorithm>
#include <getopt.h>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace umorvek::cli {

const char* const ShortUsage =
    "Usage: umorvek-cli [OPTION]... COMMAND PATH...\n"
    "  or:  umorvek-cli recover\n"
    "COMMAND: encrypt | decrypt | hash | wipe | verify\n";

const std::vector<std::string> CommandNames = {"encrypt", "decrypt", "hash", "wipe", "verify", "recover"};
const std::vector<std::string> OptionNames = {"--passes",        "--jobs",          "--yes",         "--quiet",
                                              "--json",          "--password-stdin", "--password-file", "--password-fd",
                                              "--key-file",      "--key-fd",        "--help",        "--version",
                                              "-y",              "-q",              "-h",            "-V",
                                              "--dry-run",       "-n",              "--status",      "--ignore-missing",
                                              "--strict",        "--reports",       "--stdout",      "--force",
                                              "--recursive",     "--one-file-system", "--cross-file-systems", "-c",
                                              "-f",              "-r"};

namespace {

const char* const HelpDetails =
    "\n"
    "Runs one operation over the PATHs in the order given and prints the log\n"
    "lines of the run.\n"
    "\n"
    "  encrypt               encrypt each file in place with Twofish-CBC\n"
    "  decrypt               decrypt each file in place with the same password\n"
    "                        (both keep the file's modification time)\n"
    "  hash                  write the SHA-1 digest of each file to NAME.hsh beside it\n"
    "  wipe                  overwrite each file in passes, then delete it; a folder\n"
    "                        has the files directly inside it wiped and is removed\n"
    "  verify                check each file against its NAME.hsh report: it matches,\n"
    "                        it differs, or its report is missing or not a report;\n"
    "                        every PATH is checked, and a count ends on stderr\n"
    "  recover               list the encryptions, decryptions and wipes that were\n"
    "                        stopped in the middle and tell how to finish or undo\n"
    "                        each\n"
    "\n"
    "      --passes=N        wipe passes, 0 to 2147483647 (default 3)\n"
    "      --jobs=N          encrypt, decrypt, hash or verify N files side by\n"
    "                        side, 1 to 1024 (default: the number of\n"
    "                        processors; 1 works on one file after another)\n"
    "  -y, --yes             wipe without asking for confirmation\n"
    "  -q, --quiet           print failure lines only\n"
    "      --json            print each line as a JSON object, for scripts: the\n"
    "                        file it is about, why, and a summary at the end\n"
    "  -n, --dry-run         list the files the command would work on, and\n"
    "                        change nothing\n"
    "      --status          verify: print nothing; the exit status tells\n"
    "      --ignore-missing  verify: a PATH that names no file is no failure\n"
    "      --strict          verify: a report must be exactly as hash writes it\n"
    "                        for its file; any other fails as malformed\n"
    "      --reports=DIR     verify: take each file's report from DIR, by the\n"
    "                        file's own name (NAME.hsh), not from beside it\n"
    "      --password-stdin  take the password from the first line of standard\n"
    "                        input\n"
    "      --password-file=FILE\n"
    "                        take the password from FILE, one line of text\n"
    "      --password-fd=N   take the password from the first line read from\n"
    "                        file descriptor N\n"
    "      --key-file=FILE   take the key from FILE: all its bytes as they are,\n"
    "                        1 to 32 of them (a key made by head -c 32\n"
    "                        /dev/urandom, say)\n"
    "      --key-fd=N        take the key from file descriptor N: every byte up\n"
    "                        to its end as it is, 1 to 32 of them\n"
    "  -c, --stdout          encrypt or decrypt to standard output and leave the\n"
    "                        files as they are; without a PATH, standard input\n"
    "  -f, --force           with --stdout, write to a terminal too\n"
    "  -r, --recursive       a PATH that names a folder stands for its files and\n"
    "                        those of every folder below it, never through a\n"
    "                        link; a recursive wipe removes the emptied folders\n"
    "      --one-file-system with -r, stay on the file system of the folder\n"
    "                        given (the default)\n"
    "      --cross-file-systems\n"
    "                        with -r, go into folders of other file systems too\n"
    "  -h, --help            show this help\n"
    "  -V, --version         show the version\n"
    "      --                end of the options\n"
    "\n"
    "Options stand before the COMMAND. After it every argument is a PATH, so\n"
    "that a file named like an option (a shell's * may list one named --yes or\n"
    "--passes=0) is a file to work on, never an option. An argument there that\n"
    "starts with '-' must name an existing file or folder unless \"--\" stands\n"
    "before it: an option out of place is refused before anything is touched.\n"
    "A pattern that starts with '-' needs \"--\" before it, or \"./\".\n"
    "A PATH is taken as it is given, relative to the current folder unless it\n"
    "starts from the root. A PATH whose last component is the exact name of an\n"
    "existing file is that file, whatever characters it holds; otherwise a name\n"
    "without * or ? matches the one file whose name equals it ignoring case (none\n"
    "if several do), and only a last component with * or ? that names no file is\n"
    "a pattern, matched ignoring case. Quote wildcards to keep the shell from\n"
    "expanding them.\n"
    "\n"
    "The password is 1 to 32 bytes. On a terminal, encrypt and decrypt ask for\n"
    "it twice, without echo, and stop before touching any file when the two\n"
    "differ, whichever option leads to the terminal (--password-fd 0 typed at\n"
    "one, --password-file /dev/tty). A password file holds one line: a file with\n"
    "more after it than a final LF or CR LF is refused, on standard input or a\n"
    "descriptor too, while from a pipe the first line is taken. A key that is\n"
    "not a line of text is given whole with --key-file or --key-fd. Nothing\n"
    "detects a wrong password: a file decrypted with one comes back when it is\n"
    "encrypted again with that same password.\n"
    "\n"
    "With --stdout the plain text reaches only the pipe or file that standard\n"
    "output leads to: it is refused on a terminal unless --force is given, the\n"
    "lines of the run go to standard error, no journal is kept since nothing is\n"
    "rewritten, and a file left half done by a stopped run is refused. The\n"
    "bytes are those the same command in place would leave in the file, so\n"
    "umorvek-cli --stdout decrypt FILE | less reads an encrypted FILE, and\n"
    "... | umorvek-cli --password-file F --stdout encrypt > FILE makes one.\n"
    "\n"
    "With -r each folder's files come in the order a PATH of the folder's own\n"
    "would give them, then each folder below it by name; a line names each\n"
    "folder before its files. Hidden folders are left alone, as hidden files\n"
    "are. The wipe's question says how many files it will wipe; each emptied\n"
    "folder is removed, the deepest first, and one that cannot be is named.\n"
    "Without -r a folder is searched for files only and a wipe ends after it.\n"
    "\n"
    "Names are shown on a terminal, in the lines and in the messages on\n"
    "standard error, with control characters and the characters that hide or\n"
    "reorder text (U+200B, U+202E ...) escaped as ls -b does (\\n, \\t, \\033,\n"
    "\\342\\200\\256, a backslash as \\\\); output that is not a terminal gets\n"
    "the exact bytes.\n"
    "\n"
    "An encryption or decryption stopped in the middle (killed, crashed, power\n"
    "lost) leaves a journal in the user's state folder: the same command on the\n"
    "file with the same password finishes it, the opposite command undoes it.\n"
    "Ctrl-C puts the file in hand back and ends the run; a second one ends the\n"
    "program at once and leaves the journal for recover.\n"
    "\n"
    "Exit status: 0 done, 1 the run logged a failure (an unconfirmed wipe\n"
    "included, a wipe that did not reach every PATH, and for verify any file\n"
    "that does not match its report) or recover found an interrupted run,\n"
    "2 an error stopped the run, the two passwords differed, the password\n"
    "could not be read or the output could not be written, 64 usage error, a\n"
    "password or key that is not 1 to 32 bytes or a password file of more than\n"
    "one line, 128+N ended by signal N.\n";

// Decimal digits only, 0 to the largest 32-bit signed value.
std::optional<int32_t> ParseCount(const std::string& Text)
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

// More workers than this only add threads that wait.
constexpr int32_t MostJobs = 1024;

enum TLongOnly : int {
    optPasses = 256,
    optJobs,
    optJson,
    optPasswordStdin,
    optPasswordFile,
    optPasswordFd,
    optKeyFile,
    optKeyFd,
    optStatus,
    optIgnoreMissing,
    optStrict,
    optReports,
    optOneFileSystem,
    optCrossFileSystems,
};

constexpr option LongOptions[] = {
    {"passes", required_argument, nullptr, optPasses},
    {"jobs", required_argument, nullptr, optJobs},
    {"yes", no_argument, nullptr, 'y'},
    {"quiet", no_argument, nullptr, 'q'},
    {"json", no_argument, nullptr, optJson},
    {"password-stdin", no_argument, nullptr, optPasswordStdin},
    {"password-file", required_argument, nullptr, optPasswordFile},
    {"password-fd", required_argument, nullptr, optPasswordFd},
    {"key-file", required_argument, nullptr, optKeyFile},
    {"key-fd", required_argument, nullptr, optKeyFd},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"status", no_argument, nullptr, optStatus},
    {"ignore-missing", no_argument, nullptr, optIgnoreMissing},
    {"strict", no_argument, nullptr, optStrict},
    {"reports", required_argument, nullptr, optReports},
    {"stdout", no_argument, nullptr, 'c'},
    {"force", no_argument, nullptr, 'f'},
    {"recursive", no_argument, nullptr, 'r'},
    {"one-file-system", no_argument, nullptr, optOneFileSystem},
    {"cross-file-systems", no_argument, nullptr, optCrossFileSystems},
    {nullptr, 0, nullptr, 0},
};

void ChoosePasswordSource(TCliOptions& Options, TPasswordSource Source)
{
    if (Options.PasswordSource != TPasswordSource::Terminal && Options.PasswordSource != Source)
        throw TUsageError("give the password or the key one way only");
    Options.PasswordSource = Source;
}

// An option that only verify takes; VerifyOnly keeps the first one given.
void TakeVerifyOption(TCliOptions& Options, int Option, const std::string& Argument, std::string& VerifyOnly)
{
    if (VerifyOnly.empty())
        VerifyOnly = Argument;
    switch (Option) {
    case optStatus:
        Options.StatusOnly = true;
        break;
    case optIgnoreMissing:
        Options.IgnoreMissing = true;
        break;
    case optStrict:
        Options.Strict = true;
        break;
    default:
        if (*optarg == '\0')
            throw TUsageError("--reports needs a folder, not ''");
        Options.ReportFolder = optarg;
        break;
    }
}

// What getopt_long refused in Argument (Letter: the letter of a cluster it
// stopped at), in glibc's words, with the argument as it was given.
std::string OptionProblem(const std::string& Argument, int Letter)
{
    if (!Argument.starts_with("--")) {
        const std::string Problem = std::string("invalid option -- '") + static_cast<char>(Letter) + "'";
        return Argument.size() == 2 ? Problem : Problem + " in '" + Argument + "'";
    }
    const std::size_t Equals = Argument.find('=');
    const std::string_view Name = std::string_view(Argument).substr(2, Equals == std::string::npos ? Equals : Equals - 2);
    // The option named in full, or else every option it starts.
    std::vector<const option*> Named;
    for (const option* Option = LongOptions; Option->name != nullptr && !Name.empty(); ++Option)
        if (std::string_view(Option->name).starts_with(Name))
            Named.push_back(Option);
    const auto Exact = std::find_if(Named.begin(), Named.end(), [&](const option* Option) { return Name == Option->name; });
    if (Exact != Named.end())
        Named = {*Exact};
    if (Named.empty())
        return "unrecognized option '" + Argument + "'";
    if (Named.size() > 1) {
        std::string Problem = "option '" + Argument + "' is ambiguous; possibilities:";
        for (const option* Option : Named)
            Problem += std::string(" '--") + Option->name + "'";
        return Problem;
    }
    const std::string Option = std::string("--") + Named.front()->name;
    if (Named.front()->has_arg == no_argument && Equals != std::string::npos)
        return "option '" + Option + "' doesn't allow an argument";
    return "option '" + Option + "' requires an argument";
}

} // namespace

std::string HelpText()
{
    return std::string(ShortUsage) + HelpDetails;
}

TRequest ParseArguments(const std::vector<std::string>& Arguments, TCliOptions& Options,
                        const TNamesAnEntry& NamesAnEntry)
{
    // getopt_long works on a mutable argv.
    std::vector<std::string> Copies{"umorvek-cli"};
    Copies.insert(Copies.end(), Arguments.begin(), Arguments.end());
    std::vector<char*> Argv;
    for (std::string& Argument : Copies)
        Argv.push_back(Argument.data());
    Argv.push_back(nullptr);
    const int Argc = static_cast<int>(Copies.size());

    std::optional<TRequest> Shown;
    // The first option given that only verify takes, as it was given.
    std::string VerifyOnly;
    // Where the last option taken ends: "--" there ended the options.
    int OptionsEnd = 1;
    optind = 0;
    opterr = 0;
    for (;;) {
        // The argument read next, or the cluster of letters read on; 0 asks
        // getopt_long to start again at the first.
        const int Reading = std::max(optind, 1);
        // '+': the first argument that is not an option, the COMMAND, ends them.
        const int Result = getopt_long(Argc, Argv.data(), "+:yqhVncfr", LongOptions, nullptr);
        if (Result == -1)
            break;
        switch (Result) {
        case 'y':
            Options.Yes = true;
            break;
        case 'q':
            Options.Quiet = true;
            break;
        case optJson:
            Options.Json = true;
            break;
        case 'h':
            Shown = Shown.value_or(TRequest::Help);
            break;
        case 'V':
            Shown = Shown.value_or(TRequest::Version);
            break;
        case 'n':
            Options.DryRun = true;
            break;
        case optStatus:
        case optIgnoreMissing:
        case optStrict:
        case optReports:
            TakeVerifyOption(Options, Result, Copies[static_cast<std::size_t>(Reading)], VerifyOnly);
            break;
        case optPasses: {
            const auto Passes = ParseCount(optarg);
            if (!Passes)
                throw TUsageError(std::string("the pass count must be a whole number from 0 to 2147483647, not '") +
                                  optarg + "'");
            Options.Passes = *Passes;
            break;
        }
        case optJobs: {
            const auto Jobs = ParseCount(optarg);
            if (!Jobs || *Jobs < 1 || *Jobs > MostJobs)
                throw TUsageError(std::string("the number of jobs must be a whole number from 1 to 1024, not '") + optarg + "'");
            Options.Jobs = static_cast<unsigned>(*Jobs);
            break;
        }
        case 'c':
            Options.ToStdout = true;
            break;
        case 'f':
            Options.Force = true;
            break;
        case 'r':
            Options.Recursive = true;
            break;
        case optOneFileSystem:
        case optCrossFileSystems:
            Options.CrossFileSystems = Result == optCrossFileSystems;
            break;
        case optPasswordStdin:
            ChoosePasswordSource(Options, TPasswordSource::Stdin);
            break;
        case optPasswordFile:
            ChoosePasswordSource(Options, TPasswordSource::File);
            Options.PasswordFile = optarg;
            break;
        case optKeyFile:
            ChoosePasswordSource(Options, TPasswordSource::KeyFile);
            Options.PasswordFile = optarg;
            break;
        case optPasswordFd:
        case optKeyFd: {
            const bool Key = Result == optKeyFd;
            ChoosePasswordSource(Options, Key ? TPasswordSource::KeyDescriptor : TPasswordSource::Descriptor);
            const auto Fd = ParseCount(optarg);
            if (!Fd)
                throw TUsageError(std::string(Key ? "--key-fd" : "--password-fd") + " needs a descriptor number, not '" +
                                  optarg + "'");
            Options.PasswordFd = *Fd;
            break;
        }
        default:
            throw TUsageError(OptionProblem(Copies[static_cast<std::size_t>(Reading)], optopt));
        }
        OptionsEnd = optind;
    }
    if (Shown)
        return *Shown;
    const bool OptionsEndedByDoubleDash = optind == OptionsEnd + 1 && std::string_view(Argv[OptionsEnd]) == "--";
    const std::vector<std::string> Rest(Argv.begin() + optind, Argv.begin() + Argc);
    if (Rest.empty())
        throw TUsageError("no command given");

    static const std::pair<const char*, TOperationKind> Commands[] = {
        {"encrypt", opEncrypt},
        {"decrypt", opDecrypt},
        {"hash", opHash},
        {"wipe", opWipe},
    };
    const std::string& Command = Rest.front();
    const auto Found = std::find_if(std::begin(Commands), std::end(Commands),
                                    [&](const auto& Entry) { return Command == Entry.first; });
    if (Found == std::end(Commands) && Command != "verify" && Command != "recover")
        throw TUsageError("unknown command '" + Command + "'");
    if (Found != std::end(Commands))
        Options.Kind = Found->second;

    // An argument after the COMMAND that starts with '-' and names nothing
    // is an option out of place, refused rather than taken for a file that
    // is not there; the first "--" ends that check.
    bool Checked = !OptionsEndedByDoubleDash;
    for (auto Argument = Rest.begin() + 1; Argument != Rest.end(); ++Argument) {
        if (Checked && *Argument == "--") {
            Checked = false;
            continue;
        }
        if (Checked && Argument->starts_with('-') && !NamesAnEntry(*Argument))
            throw TUsageError("'" + *Argument + "' after the command names no file; options go before the command");
        Options.Paths.push_back(*Argument);
    }
    if (!VerifyOnly.empty() && Command != "verify")
        throw TUsageError("'" + VerifyOnly + "' is an option of verify only");
    if (Command == "recover") {
        if (!Options.Paths.empty())
            throw TUsageError("recover takes no PATH");
        return TRequest::Recover;
    }
    const bool Transforms = Found != std::end(Commands) && (Options.Kind == opEncrypt || Options.Kind == opDecrypt);
    if (Options.ToStdout && !Transforms)
        throw TUsageError("--stdout goes with encrypt or decrypt only");
    if (Options.Force && !Options.ToStdout)
        throw TUsageError("--force goes with --stdout only");
    if (Options.ToStdout && Options.Paths.empty()) {
        const bool PasswordOnStdin = Options.PasswordSource == TPasswordSource::Stdin ||
                                     ((Options.PasswordSource == TPasswordSource::Descriptor ||
                                       Options.PasswordSource == TPasswordSource::KeyDescriptor) &&
                                      Options.PasswordFd == 0);
        if (PasswordOnStdin)
            throw TUsageError("standard input brings the bytes to " + Command +
                              " without a PATH; give the password another way");
        return TRequest::Run;
    }
    if (Options.Paths.empty())
        throw TUsageError("no files given");
    return Found != std::end(Commands) ? TRequest::Run : TRequest::Verify;
}

} // namespace umorvek::cli
