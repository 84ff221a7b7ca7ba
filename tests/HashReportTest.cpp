// The hash report's writer and reader together: what one writes, the other
// reads back, whatever the name and the date hold; and nothing else passes
// for a report.

#include "tests/TestSupport.h"

#include "format/HashReport.h"

using namespace umorvek;
using namespace umorvek::test;

TEST(HashReport, WhatIsWrittenReadsBackWhateverTheNameAndDateHold)
{
    std::mt19937 Random(7);
    const std::string Names[] = {
        "a", "data.bin", std::string(251, 'n'), "x\r\n\r\n- End block\r\n", "0x" + std::string(40, 'F'),
        "caf\xC3\xA9 \xE2\x82\xAC.txt", std::string("nul\0inside", 10),
    };
    const std::string Dates[] = {"12/15/26 5:04:44 pm", "15.12.2026", "", "\r\n- Begin block\r\n\r\n0x00"};
    for (const std::string& Name : Names)
        for (const std::string& Date : Dates) {
            TSha1Digest Digest;
            const auto Bytes = RandomBytes(Random, Digest.size());
            std::copy(Bytes.begin(), Bytes.end(), Digest.begin());
            const std::string Text = HashReportText(Name, Digest, Date);
            EXPECT_EQ(Text.size(), 164 + Name.size() + Date.size());
            EXPECT_EQ(ReportedDigest(Text), Digest) << Hex(Name) << " " << Hex(Date);
        }
}

TEST(HashReport, NothingElsePassesForOne)
{
    TSha1Digest Digest{};
    Digest[0] = 0xAB;
    const std::string Good = HashReportText("f", Digest, "d");
    std::string Lower = Good;
    Lower[Lower.find("0xAB") + 2] = 'a';
    std::string NoHead = Good;
    NoHead[4] = 'U';
    const std::string Cases[] = {
        "", Good.substr(0, Good.size() - 1), Good.substr(1), Good + "\r\n", Lower, NoHead,
        Good.substr(0, Good.find("0x")) + "0x" + std::string(38, '0') + "\r\n\r\n- End block\r\n",
    };
    for (const std::string& Text : Cases)
        EXPECT_FALSE(ReportedDigest(Text).has_value()) << Hex(Text);
}

// A report as written for its file passes the strict reading, whatever its
// name holds; one for another name, with a date of two lines, or with a
// byte added anywhere does not, though its digest still reads.
TEST(HashReport, AsWrittenForItsFileOnly)
{
    TSha1Digest Digest;
    Digest.fill(0xA5);
    for (const std::string& Name : {std::string("a.txt"), std::string("x\r\n--- date/time: y"), std::string()}) {
        SCOPED_TRACE(Name);
        const std::string Text = HashReportText(Name, Digest, "1/2/03 4:05:06 am");
        EXPECT_TRUE(IsReportAsWritten(Text, Name));
        EXPECT_TRUE(IsReportAsWritten(HashReportText(Name, Digest, ""), Name));
        EXPECT_FALSE(IsReportAsWritten(Text, Name + "x"));
        EXPECT_FALSE(IsReportAsWritten(HashReportText(Name, Digest, "1/2/03\r\n4:05:06 am"), Name));
        // Anywhere but in the date, which may hold anything on one line.
        const std::size_t Date = Text.rfind("1/2/03 4:05:06 am");
        for (std::size_t At = 0; At <= Text.size(); ++At) {
            if (At < Date || At > Date + 17) {
                EXPECT_FALSE(IsReportAsWritten(Text.substr(0, At) + "z" + Text.substr(At), Name)) << At;
            }
        }
        EXPECT_FALSE(IsReportAsWritten(Text.substr(1), Name));
    }
}
