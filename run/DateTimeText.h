#pragma once

#include <ctime>
#include <string>

namespace umorvek {

// The date in the user's short date form, then, unless the clock reads
// exactly 00:00:00, a blank and the time to the second in the long time form.
std::string DateTimeText(const std::tm& Time);

} // namespace umorvek
