#pragma once
// The password of an encryption or decryption, from wherever the command
// line says: the terminal, standard input, a file or a descriptor.

#include <optional>
#include <string>

#include "cli/Arguments.h"

namespace umorvek::cli {

// Why no run may start, and the exit status that says so.
struct TPasswordStop {
    int Status;
    std::string Message;
};

// Fills Password (1 to 32 bytes) or tells why the run must not start. On a
// terminal it is asked for twice, without echo; from elsewhere it is the
// first line, without its LF or CR LF.
std::optional<TPasswordStop> TakePassword(const TCliOptions& Options, std::string& Password);

} // namespace umorvek::cli
