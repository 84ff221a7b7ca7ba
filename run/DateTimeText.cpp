#include "run/DateTimeText.h"

#include "platform/Clock.h"

namespace umorvek {

std::string DateTimeText(const std::tm& Time)
{
    std::string Text = platform::ShortDateText(Time);
    if (Time.tm_hour != 0 || Time.tm_min != 0 || Time.tm_sec != 0)
        Text += ' ' + platform::LongTimeText(Time);
    return Text;
}

} // namespace umorvek
