#pragma once
// The local clock and the user's date and time settings, as the hash report
// and the wipe key show them.

#include <ctime>
#include <string>

namespace umorvek::platform {

// The local wall clock now, to the second.
std::tm LocalNow();

// The date in the user's short date form; "m/d/yy" where the system
// supplies no setting.
std::string ShortDateText(const std::tm& Time);
// The time to the second in the user's long time form; the hour without a
// leading zero on a 12-hour clock with "am" or "pm" after it where the
// system supplies no setting.
std::string LongTimeText(const std::tm& Time);

} // namespace umorvek::platform
