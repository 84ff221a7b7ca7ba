#include "platform/Clock.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>

namespace umorvek::platform {

namespace {

// The C and POSIX locales are a program's default, not a choice of the user.
bool LocaleSuppliesNoSetting()
{
    const char* Name = std::setlocale(LC_TIME, nullptr);
    return Name == nullptr || std::strcmp(Name, "C") == 0 || std::strcmp(Name, "POSIX") == 0 ||
           std::strncmp(Name, "C.", 2) == 0;
}

std::string Format(const char* Pattern, const std::tm& Time)
{
    char Text[128];
    const std::size_t Length = std::strftime(Text, sizeof Text, Pattern, &Time);
    return std::string(Text, Length);
}

} // namespace

std::tm LocalNow()
{
    const std::time_t Now = std::time(nullptr);
    std::tm Local{};
    localtime_r(&Now, &Local);
    return Local;
}

std::string ShortDateText(const std::tm& Time)
{
    if (!LocaleSuppliesNoSetting())
        return Format(nl_langinfo(D_FMT), Time);
    char Text[32];
    const int Length = std::snprintf(Text, sizeof Text, "%d/%d/%02d", Time.tm_mon + 1, Time.tm_mday, Time.tm_year % 100);
    return std::string(Text, static_cast<std::size_t>(Length));
}

std::string LongTimeText(const std::tm& Time)
{
    if (!LocaleSuppliesNoSetting())
        return Format(nl_langinfo(T_FMT), Time);
    const int Hour12 = Time.tm_hour % 12 == 0 ? 12 : Time.tm_hour % 12;
    char Text[32];
    const int Length = std::snprintf(Text, sizeof Text, "%d:%02d:%02d %s", Hour12, Time.tm_min, Time.tm_sec,
                                     Time.tm_hour < 12 ? "am" : "pm");
    return std::string(Text, static_cast<std::size_t>(Length));
}

} // namespace umorvek::platform
