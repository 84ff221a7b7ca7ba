#include "platform/Clock.h"

#include <windows.h>

namespace umorvek::platform {

namespace {

SYSTEMTIME SystemTimeOf(const std::tm& Time)
{
    SYSTEMTIME System = {};
    System.wYear = static_cast<WORD>(Time.tm_year + 1900);
    System.wMonth = static_cast<WORD>(Time.tm_mon + 1);
    System.wDayOfWeek = static_cast<WORD>(Time.tm_wday);
    System.wDay = static_cast<WORD>(Time.tm_mday);
    System.wHour = static_cast<WORD>(Time.tm_hour);
    System.wMinute = static_cast<WORD>(Time.tm_min);
    System.wSecond = static_cast<WORD>(Time.tm_sec);
    return System;
}

} // namespace

std::tm LocalNow()
{
    SYSTEMTIME Now;
    ::GetLocalTime(&Now);
    std::tm Local{};
    Local.tm_year = Now.wYear - 1900;
    Local.tm_mon = Now.wMonth - 1;
    Local.tm_mday = Now.wDay;
    Local.tm_wday = Now.wDayOfWeek;
    Local.tm_hour = Now.wHour;
    Local.tm_min = Now.wMinute;
    Local.tm_sec = Now.wSecond;
    Local.tm_isdst = -1;
    return Local;
}

// Windows always has the user's regional settings, read anew at every call,
// so that a change the user makes meanwhile shows in the next report: the
// short date picture with its separator, and the long time picture with the
// hour's leading zero, the 12- or 24-hour clock and the markers' texts and
// place.
std::string ShortDateText(const std::tm& Time)
{
    const SYSTEMTIME System = SystemTimeOf(Time);
    char Text[128];
    const int Length = ::GetDateFormatA(::GetThreadLocale(), DATE_SHORTDATE, &System, nullptr, Text, sizeof Text);
    return Length > 0 ? std::string(Text, static_cast<std::size_t>(Length - 1)) : std::string();
}

std::string LongTimeText(const std::tm& Time)
{
    const SYSTEMTIME System = SystemTimeOf(Time);
    char Text[128];
    const int Length = ::GetTimeFormatA(::GetThreadLocale(), 0, &System, nullptr, Text, sizeof Text);
    return Length > 0 ? std::string(Text, static_cast<std::size_t>(Length - 1)) : std::string();
}

} // namespace umorvek::platform
