#pragma once
// The command line of umorvek-cli, in the GNU manner: options anywhere
// before "--", and the COMMAND and its PATHs in their order. A PATH is taken
// byte for byte; one that starts with '-' needs "--" before it, or "./".

#include <cstdint>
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

enum class TPasswordSource { Terminal, Stdin, File, Descriptor };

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
    TPasswordSource PasswordSource = TPasswordSource::Terminal;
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

// Fills Options for a run; throws TUsageError on anything it cannot take.
TRequest ParseArguments(const std::vector<std::string>& Arguments, TCliOptions& Options);

} // namespace umorvek::cli
