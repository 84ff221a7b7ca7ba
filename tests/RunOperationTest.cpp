// What a failure that escaped a run says to the user.

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "operations/RunOperation.h"
#include "platform/FileSystem.h"

using namespace umorvek;

TEST(RunOperationTest, AnEscapedFailureIsShownInWords)
{
    const struct {
        std::string Shown;
        std::string Expected;
    } Cases[] = {
        {WithFullStop(MessageOf(std::bad_alloc())), "Out of memory."},
        {WithFullStop(MessageOf(platform::TIoError(platform::ioAccessDenied))), "File access denied."},
        {WithFullStop(MessageOf(platform::TIoError(1117))), "I/O error 1117."},
        {WithFullStop(MessageOf(std::runtime_error("Ends with a full stop."))), "Ends with a full stop."},
        {WithFullStop(MessageOf(std::runtime_error("Ends with a blank "))), "Ends with a blank "},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Case.Shown, Case.Expected);
}
