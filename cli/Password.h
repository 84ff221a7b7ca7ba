#pragma once
// The password of an encryption or decryption, from wherever the command
// line says: the terminal, standard input, a file or a descriptor, as a
// line of text or as a key of raw bytes.

#include <optional>
#include <string>

#include "cli/Arguments.h"
#include "memory/SecretText.h"

namespace umorvek::cli {

// Why no run may start, and the exit status that says so.
struct TPasswordStop {
    int Status;
    std::string Message;
};

// Fills Password (1 to 32 bytes) or tells why the run must not start. A
// terminal, whichever option leads to it, is asked twice, without echo; a
// key is every byte of its file or descriptor; a password from elsewhere is
// the first line, without its LF or CR LF, and a file holds nothing more.
std::optional<TPasswordStop> TakePassword(const TCliOptions& Options, TSecretText& Password);

} // namespace umorvek::cli
