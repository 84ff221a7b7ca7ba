#pragma once

#include <ctime>
#include <string>

namespace umorvek {

// The local wall clock now.
std::tm LocalNow();

// The date in the short date form, then, unless the clock reads exactly
// 00:00:00, a blank and the time to the second. Under the C or POSIX locale
// the form is "m/d/yy h:mm:ss am"; otherwise the LC_TIME locale's formats.
std::string DateTimeText(const std::tm& Time);

} // namespace umorvek
