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

// How the file manager opens a report: the file it was written for is listed.
TEST(StartArguments, ReportsListTheFilesTheyWereWrittenFor)
{
    const struct {
        V Arguments;
        TAsked Asked;
        V Files;
        std::string Problem;
    } Cases[] = {
        {{"--reports", "--", "/home/me/a.txt.hsh", "b.HSH", "-c.hsh"}, TAsked::Window, {"/home/me/a.txt", "b", "-c"}, ""},
        {{"a.hsh", "--rep"}, TAsked::Window, {"a"}, ""},
        {{"--reports"}, TAsked::Window, {}, ""},
        // The report itself is not listed without the option.
        {{"a.hsh"}, TAsked::Window, {"a.hsh"}, ""},
        {{"--reports", "a.hsh", "b.txt"}, TAsked::UsageError, {}, "'b.txt' is not a hash report (NAME.hsh)"},
        {{"--reports", ".hsh"}, TAsked::UsageError, {}, "'.hsh' is not a hash report (NAME.hsh)"},
        {{"--reports", "dir/.hsh"}, TAsked::UsageError, {}, "'dir/.hsh' is not a hash report (NAME.hsh)"},
        {{"--reports", "a.hs"}, TAsked::UsageError, {}, "'a.hs' is not a hash report (NAME.hsh)"},
        {{"--reports", "a.hsh.txt"}, TAsked::UsageError, {}, "'a.hsh.txt' is not a hash report (NAME.hsh)"},
        {{"--reports=a.hsh"}, TAsked::UsageError, {}, "option '--reports' doesn't allow an argument"},
        {{"--reports", "b.txt", "--bogus"}, TAsked::UsageError, {}, "unrecognized option '--bogus'"},
        {{"--reports", "b.txt", "--help"}, TAsked::Help, {}, ""},
#ifdef _WIN32
        {{"--reports", "C:\\data\\a.txt.hsh", "D:b.hsh"}, TAsked::Window, {"C:\\data\\a.txt", "D:b"}, ""},
        {{"--reports", "C:\\data\\.hsh"}, TAsked::UsageError, {}, "'C:\\data\\.hsh' is not a hash report (NAME.hsh)"},
        {{"--reports", "C:.hsh"}, TAsked::UsageError, {}, "'C:.hsh' is not a hash report (NAME.hsh)"},
#else
        {{"--reports", "a\\.hsh"}, TAsked::Window, {"a\\"}, ""},
#endif
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(::testing::PrintToString(Case.Arguments));
        const TStartArguments Start = ReadStartArguments(Case.Arguments);
        EXPECT_EQ(Start.Asked, Case.Asked);
        EXPECT_EQ(Start.Files, Case.Files);
        EXPECT_EQ(Start.Problem, Case.Problem);
    }
}
