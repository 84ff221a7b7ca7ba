// The date and time text of hash reports and wipe keys.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "run/DateTimeText.h"
#include "tests/TestSupport.h"

using umorvek::DateTimeText;
using umorvek::test::LocalTime;

namespace {

// Restores the time locale however the test ends.
struct TTimeLocale {
    explicit TTimeLocale(const char* Name) : Saved(std::setlocale(LC_TIME, nullptr)), Ok(std::setlocale(LC_TIME, Name) != nullptr) {}
    ~TTimeLocale() { std::setlocale(LC_TIME, Saved.c_str()); }
    std::string Saved;
    bool Ok;
};

} // namespace

// The default form: where the system supplies no setting (the C and POSIX
// locales), and on Windows under the settings that the test run gives its
// user (scripts/test.sh), which are the same.
TEST(DateTimeText, DefaultFormWithoutLocaleSettings)
{
    for (const char* Locale : {"C", "POSIX", "C.UTF-8"}) {
        TTimeLocale Guard(Locale);
        if (!Guard.Ok)
            continue;
        SCOPED_TRACE(Locale);
        const std::pair<std::tm, const char*> Cases[] = {
            {LocalTime(2026, 12, 15, 17, 4, 44), "12/15/26 5:04:44 pm"},
            {LocalTime(2003, 1, 2, 0, 0, 0), "1/2/03"},
            {LocalTime(2003, 1, 2, 0, 0, 1), "1/2/03 12:00:01 am"},
            {LocalTime(2000, 7, 4, 12, 0, 0), "7/4/00 12:00:00 pm"},
            {LocalTime(1999, 10, 31, 9, 5, 7), "10/31/99 9:05:07 am"},
            {LocalTime(2010, 3, 9, 23, 59, 59), "3/9/10 11:59:59 pm"},
        };
        for (const auto& [Time, Expected] : Cases)
            EXPECT_EQ(DateTimeText(Time), Expected);
    }
}

TEST(DateTimeText, UserFormsKeepTheStructure)
{
    const umorvek::test::TGermanDateTime German;
    if (!German.Chosen())
        GTEST_SKIP() << "no German date and time settings to read formats from";
    EXPECT_EQ(DateTimeText(LocalTime(2026, 12, 15, 17, 4, 44)), "15.12.2026 17:04:44");
    EXPECT_EQ(DateTimeText(LocalTime(2026, 12, 15, 0, 0, 0)), "15.12.2026");
}
