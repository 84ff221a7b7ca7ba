#pragma once
// The command line of umorvek-cli: GNU options before the COMMAND, then its
// PATHs in their order. After the COMMAND every argument is a PATH, taken
// byte for byte, so that a file a shell's * lists (named --yes, say) is
// never taken for an option; one there that starts with '-' must name an
// existing entry, unless "--" stands before it.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/RunState.h"

namespace umorvek::cli {

// The lines of usage that a usage error shows.
extern const char* const ShortUsage;
// The usage with what each command and option does.
std::string HelpText();

// Every command and option, for the help, the manual page and the
// completions to be checked against.
extern const std::vector<std::string> CommandNames;
extern const std::vector<std::string> OptionNames;

// A password is a line of text; a key is every byte of its file or
// descriptor, used whole.
enum class TPasswordSource { Terminal, Stdin, File, Descriptor, KeyFile, KeyDescriptor };

struct TCliOptions {
    TOperationKind Kind = opHash;
    std::vector<std::string> Paths;
    int32_t Passes = 3;
    // Files hashed or verified side by side; 0: as many as the machine has
    // processors.
    unsigned Jobs = 0;
    bool Yes = false;
    // Failure lines only.
    bool Quiet = false;
    // One JSON object per line, for scripts.
    bool Json = false;
    // Lists the files the run would work on, and changes nothing.
    bool DryRun = false;
    // verify: nothing printed, the exit status alone tells; a PATH that
    // names no file is no failure; a report must be as hash writes it; the
    // folder of the reports, as given (empty: beside their files).
    bool StatusOnly = false;
    bool IgnoreMissing = false;
    bool Strict = false;
    std::string ReportFolder;
    // Encrypt or decrypt to standard output, the files left as they are;
    // without a PATH, standard input.
    bool ToStdout = false;
    // Standard output may be a terminal.
    bool Force = false;
    // A listed folder stands for every folder below it too; CrossFileSystems
    // lets that reach the folders of other file systems.
    bool Recursive = false;
    bool CrossFileSystems = false;
    TPasswordSource PasswordSource = TPasswordSource::Terminal;
    // The file or descriptor of a password or key.
    std::string PasswordFile;
    int PasswordFd = -1;
};

// Recover lists the interrupted encryptions and decryptions instead of a
// run; Verify checks the PATHs against their hash reports.
enum class TRequest { Run, Verify, Recover, Help, Version };

class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether a name given after the COMMAND names an entry of the file system
// (never looking through a link).
using TNamesAnEntry = std::function<bool(const std::string& Name)>;

// Fills Options for a run; throws TUsageError on anything it cannot take.
TRequest ParseArguments(const std::vector<std::string>& Arguments, TCliOptions& Options,
                        const TNamesAnEntry& NamesAnEntry);

} // namespace umorvek::cli
