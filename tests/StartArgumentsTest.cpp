// The window program's command line, the same on Linux and on Windows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/StartArguments.h"

using namespace umorvek;
using TAsked = TStartArguments::TAsked;
using V = std::vector<std::string>;

TEST(StartArguments, OptionsAnywhereBeforeTheDoubleDashAndFilesAsTheyAre)
{
    const struct {
        V Arguments;
        TAsked Asked;
        V Files;
        std::string Problem;
    } Cases[] = {
        {{}, TAsked::Window, {}, ""},
        {{"a.txt", "/home/me/b c", "-", "C:\\x\\y"}, TAsked::Window, {"a.txt", "/home/me/b c", "-", "C:\\x\\y"}, ""},
        {{"a.txt", "--", "-y", "--help", "--"}, TAsked::Window, {"a.txt", "-y", "--help", "--"}, ""},
        {{"--", "--"}, TAsked::Window, {"--"}, ""},
        {{"a.txt", "--help"}, TAsked::Help, {}, ""},
        {{"-h"}, TAsked::Help, {}, ""},
        {{"--he"}, TAsked::Help, {}, ""},
        {{"-V", "--help"}, TAsked::Version, {}, ""},
        {{"--v"}, TAsked::Version, {}, ""},
        {{"-hV"}, TAsked::Help, {}, ""},
        {{"--bogus", "-x", "a.txt", "--", "-y"}, TAsked::UsageError, {}, "unrecognized option '--bogus'"},
        {{"a.txt", "-x"}, TAsked::UsageError, {}, "invalid option -- 'x'"},
        {{"-hx"}, TAsked::UsageError, {}, "invalid option -- 'x' in '-hx'"},
        {{"--help=1"}, TAsked::UsageError, {}, "option '--help' doesn't allow an argument"},
        {{"--ver=x"}, TAsked::UsageError, {}, "option '--version' doesn't allow an argument"},
        {{"--="}, TAsked::UsageError, {}, "unrecognized option '--='"},
        {{"--helps"}, TAsked::UsageError, {}, "unrecognized option '--helps'"},
        {{"--help", "--bogus"}, TAsked::UsageError, {}, "unrecognized option '--bogus'"},
        // Qt's own options are not taken: a file could bear their names.
        {{"-platform", "offscreen"}, TAsked::UsageError, {}, "invalid option -- 'p' in '-platform'"},
        {{"--", "-platform", "offscreen"}, TAsked::Window, {"-platform", "offscreen"}, ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(::testing::PrintToString(Case.Arguments));
        const TStartArguments Start = ReadStartArguments(Case.Arguments);
        EXPECT_EQ(Start.Asked, Case.Asked);
        EXPECT_EQ(Start.Files, Case.Files);
        EXPECT_EQ(Start.Problem, Case.Problem);
    }
}
