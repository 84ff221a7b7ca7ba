#pragma once
// The terminal side of umorvek-cli: raw writes, the password without echo,
// and the wipe question. Names are made safe to show by ShownSafely
// (operations/ShownText.h).

#include <cstddef>
#include <string>
#include <string_view>

#include "memory/SecretText.h"

namespace umorvek::cli {

class TTerminal;

// Every byte, retrying short writes; false, with errno set, when the
// descriptor fails (a full disk, a closed pipe).
bool WriteAll(int Fd, std::string_view Bytes);

// One line from Fd into Line, without its "\n" or "\r\n"; the end of the
// input ends it too. Line is locked secret text, as it may be a password. A
// read that fails leaves Line empty and returns false, with errno set: part
// of a password must never pass for the whole.
bool ReadLineInto(int Fd, TSecretText& Line);

// Every byte of Fd up to its end into Bytes, but no more than Most + 1, so
// that a caller can tell that there were more than Most without reading on.
// Keeps no copies and fails as ReadLineInto does.
bool ReadAllInto(int Fd, TSecretText& Bytes, std::size_t Most);

enum class TAnswer { Given, NoTerminal, ReadFailed };

// Shows Prompt on Terminal and reads the password with echo off; echo comes
// back however the reading ends, an interrupt included.
TAnswer AskPasswordOnTerminal(const TTerminal& Terminal, const char* Prompt, TSecretText& Password);

// Shows Text (lines separated by '\r') on the controlling terminal and reads
// the answer; true only for y or yes. No terminal answers No.
bool AskYesOnTerminal(const std::string& Text);

} // namespace umorvek::cli
