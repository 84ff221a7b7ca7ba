#pragma once
// The command line of umorvek-cli: options, up to an optional "--", then
// the command, then the paths, which are taken byte for byte whatever they
// look like.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "operations/RunState.h"

namespace umorvek::cli {

// The lines of usage that a usage error shows.
extern const char* const ShortUsage;
// The usage with what each command and option does.
std::string HelpText();

struct TCliOptions {
    TOperationKind Kind = opHash;
    std::vector<std::string> Paths;
    int32_t Passes = 3;
    bool Yes = false;
    bool PasswordFromStdin = false;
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
