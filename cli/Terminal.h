#pragma once
// The terminal side of umorvek-cli: raw writes, names made safe to show,
// the password without echo, and the wipe question.

#include <string>
#include <string_view>

namespace umorvek::cli {

// Every byte, retrying short writes; false, with errno set, when the
// descriptor fails (a full disk, a closed pipe).
bool WriteAll(int Fd, std::string_view Bytes);

// The length of the valid UTF-8 sequence that Text starts with, or 0 when
// its first byte does not start one (overlong forms, surrogates and code
// points past U+10FFFF included).
std::size_t Utf8SequenceLength(std::string_view Text);

// Text as a terminal may show it, escaped as `ls -b` does: a backslash as
// \\ (where it can stand in a name), the common control characters as \a \b \t \n \v \f \r, and any other
// control byte, C1 control or byte that is not part of a valid UTF-8
// sequence as three octal digits (\033). Printable UTF-8 stays as it is. So
// a crafted name can neither start a line of its own nor send an escape
// sequence, and two different names never look alike.
std::string ShownOnTerminal(std::string_view Text);

// One line from Fd into Line, without its "\n" or "\r\n"; the end of the
// input ends it too. Grows without leaving copies of what was read behind, as
// the line may be a password, and keeps room for the window's filler. A read
// that fails leaves Line empty and returns false, with errno set: part of a
// password must never pass for the whole.
bool ReadLineInto(int Fd, std::string& Line);

enum class TAnswer { Given, NoTerminal, ReadFailed };

// Shows Prompt on the controlling terminal and reads the password with echo
// off; echo comes back however the reading ends, an interrupt included.
TAnswer AskPasswordOnTerminal(const char* Prompt, std::string& Password);

// Shows Text (lines separated by '\r') on the controlling terminal and reads
// the answer; true only for y or yes. No terminal answers No.
bool AskYesOnTerminal(const std::string& Text);

} // namespace umorvek::cli
