// Checking files against their hash reports: every answer a report can give,
// and reports of any bytes.

#include "tests/TestSupport.h"

#include "operations/RunOperation.h"
#include "operations/Verify.h"

using namespace umorvek;
using namespace umorvek::test;
namespace fs = std::filesystem;

namespace {

using V = std::vector<std::string>;

class VerifyTest : public TempDirTest {
protected:
    void Hash(const V& Names)
    {
        for (const std::string& Name : Names)
            State.FileList.push_back(PathOf(Name));
        RunOperation(State, opHash);
        State.FileList.clear();
        LogLines.clear();
    }
    // The entries as a user would type them in Dir, and the lines of the check.
    V Verify(const V& Entries)
    {
        State.FileList.clear();
        for (const std::string& Entry : Entries)
            State.FileList.push_back(PathOf(Entry));
        State.ShownEntries = Entries;
        LogLines.clear();
        Counts = VerifyEveryListedFile(State);
        return LogLines;
    }
    TVerifyCounts Counts;
};

} // namespace

TEST_F(VerifyTest, EachFileAgainstItsReport)
{
    const std::string Odd = ByteName("na\xEFve r\xC3\xA9sum\xC3\xA9 2.txt");
    for (const std::string& Name : {std::string("same"), std::string("changed"), Odd, std::string("locked"),
                                    std::string("older")})
        Write(Name, RandomBytes(9000, 1));
    Hash({"same", "changed", Odd, "locked", "older"});
    // Another day's report of the same bytes still matches.
    const std::string Report = Read("older.hsh");
    Write("older.hsh", Report.substr(0, Report.find("date/time: ") + 11) + "1/2/03 4:05:06 am" +
                           Report.substr(Report.find("\r\n", Report.find("date/time: "))));
    std::string Changed = Read("changed");
    Changed[8999] = static_cast<char>(Changed[8999] ^ 0x40);
    Write("changed", Changed);
    MakeReadOnly(Dir / "locked");
    Write("missing", "no report");

    EXPECT_EQ(Verify({"same", "changed", Odd, "locked", "older", "missing"}),
              (V{"Matches its hash report: same", "morvek: differs from its hash report: changed",
                 "Matches its hash report: " + Odd, "Matches its hash report: locked", "Matches its hash report: older",
                 "morvek: no hash report for: missing"}));
    EXPECT_TRUE(State.FailureLogged);
    EXPECT_EQ(Verify({"same"}), V{"Matches its hash report: same"});
    EXPECT_FALSE(State.FailureLogged);
}

TEST_F(VerifyTest, ReportsOfAnyBytesGetAClearLine)
{
    Write("f", "abc");
    Hash({"f"});
    const std::string Good = Read("f.hsh");
    std::string BadDigit = Good;
    BadDigit[BadDigit.find("0x") + 5] = 'g';
    const std::string Cases[] = {
        "",
        RandomBytes(300, 2),
        Good.substr(0, Good.size() - 1),
        Good.substr(1),
        BadDigit,
        Good + std::string(9000, 'x'),
        std::string(20000, '\0'),
    };
    for (const std::string& Bytes : Cases) {
        Write("f.hsh", Bytes);
        EXPECT_EQ(Verify({"f"}), V{"morvek: not a hash report: f.hsh"}) << Hex(Bytes.substr(0, 40));
    }
    // A wildcard that meets such a file beside its own says the same of it:
    // not a report passed over, but a file with no report of its own.
    Write("f.hsh", "garbage");
    EXPECT_EQ(Verify({"f*"}), (V{"morvek: not a hash report: f.hsh", "morvek: no hash report for: f.hsh"}));
    fs::remove(Dir / "f.hsh");
    fs::create_directory(Dir / "f.hsh");
    EXPECT_EQ(Verify({"f"}), V{"morvek: can't read the hash report: f.hsh"});
}

TEST_F(VerifyTest, AWildcardPassesOverTheReportsItself)
{
    Write("a", "1");
    Write("b", "2");
    Hash({"a", "b"});
    EXPECT_EQ(Verify({"*"}), (V{"Matches its hash report: a", "Passed over, a hash report: a.hsh",
                                         "Matches its hash report: b", "Passed over, a hash report: b.hsh"}));
    EXPECT_FALSE(State.FailureLogged);
    EXPECT_EQ(Listing(), (V{"a", "a.hsh", "b", "b.hsh"}));
}

TEST_F(VerifyTest, EveryEntryIsCheckedAndNamedAsGiven)
{
    // Two files of one name in two folders are told apart, and an entry
    // that names nothing, or a folder that is not there, is one failure
    // among others: the check goes on and counts.
    for (const char* Folder : {"one", "two"}) {
        fs::create_directory(Dir / Folder);
        Write(std::string(Folder) + "/y.txt", Folder);
    }
    Hash({"one/y.txt", "two/y.txt"});
    Write("two/y.txt", "changed");
    EXPECT_EQ(Verify({"one/y.txt", "missing", "nowhere/y.txt", "two/y*"}),
              (V{"Matches its hash report: one/y.txt", "morvek: file not found: missing",
                 "morvek: can't find directory: nowhere/", "morvek: differs from its hash report: two/y.txt",
                 "Passed over, a hash report: two/y.txt.hsh"}));
    EXPECT_TRUE(State.FailureLogged);
    EXPECT_EQ(Counts.Matched, 1u);
    EXPECT_EQ(Counts.Differed, 1u);
    EXPECT_EQ(Counts.MissingFiles, 2u);
    EXPECT_EQ(Counts.MissingReports, 0u);
    EXPECT_EQ(Counts.Unreadable, 0u);
    EXPECT_EQ(Counts.Malformed, 0u);
}

// Reports kept in a folder of their own are found there by the file's own
// name, and named so in the lines; a strict check fails a report that is
// not as written for its file, however right its digest.
TEST_F(VerifyTest, ReportsApartAndReadStrictly)
{
    fs::create_directories(Dir / "files");
    fs::create_directories(Dir / "apart");
    Write("files/a", "1");
    Write("files/b", "2");
    Hash({"files/a", "files/b"});
    fs::rename(Dir / "files" / "a.hsh", Dir / "apart" / "a.hsh");
    Write("apart/b.hsh", Read("files/b.hsh"));
    std::string Moved = Read("files/b.hsh");
    Moved.replace(Moved.find("--- b\r\n"), 7, "--- c\r\n");
    Write("files/b.hsh", Moved);
    TVerifyOptions Apart;
    Apart.ReportFolder = PathOf("apart") + "/";
    Apart.ShownReportFolder = "apart/";
    Write("files/c", "3");
    State.FileList = {PathOf("files/a"), PathOf("files/b"), PathOf("files/c")};
    State.ShownEntries = {"files/a", "files/b", "files/c"};
    Counts = VerifyEveryListedFile(State, Apart);
    EXPECT_EQ(LogLines, (V{"Matches its hash report: files/a", "Matches its hash report: files/b",
                           "morvek: no hash report for: files/c in apart/"}));
    EXPECT_EQ(Counts.MissingReports, 1u);

    const auto Strictly = [&](bool Strict) {
        TVerifyOptions Options;
        Options.Strict = Strict;
        LogLines.clear();
        State.FileList = {PathOf("files/b")};
        State.ShownEntries = {"files/b"};
        Counts = VerifyEveryListedFile(State, Options);
        return LogLines;
    };
    EXPECT_EQ(Strictly(false), V{"Matches its hash report: files/b"});
    EXPECT_EQ(Strictly(true), V{"morvek: malformed hash report: files/b.hsh"});
    EXPECT_EQ(Counts.Malformed, 1u);
    EXPECT_TRUE(State.FailureLogged);
}
