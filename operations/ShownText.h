#pragma once
// Names made safe to show, the same in the command line's output on a
// terminal and in the window's list and log.

#include <string>
#include <string_view>

namespace umorvek {

// Text as a terminal may show it, escaped as `ls -b` does: a backslash as
// \\ (where it can be part of a name; on Windows it separates folders and
// stays as it is), the common control characters as \a \b \t \n \v \f \r,
// and any other control byte, C1 control or byte that is not part of a valid
// UTF-8 sequence as three octal digits (\033). A character that shows
// nothing or moves the text around it (the bidirectional controls such as
// U+202E, the zero-width ones such as U+200B, the line and paragraph
// separators and the other invisible format characters) has each of its
// bytes so escaped. Printable UTF-8 stays as it is. So a crafted name can
// neither start a line of its own, send an escape sequence nor show its
// letters in another order, and two different names never look alike.
std::string ShownSafely(std::string_view Text);

} // namespace umorvek
