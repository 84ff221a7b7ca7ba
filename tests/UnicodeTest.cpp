// The exact conversions between the core's UTF-8 names and passwords and the
// UTF-16 of the Windows calls, tested on both systems alike.

#include <gtest/gtest.h>

#include "platform/Unicode.h"

using namespace umorvek::platform;

TEST(Unicode, NamesConvertBothWaysUnchanged)
{
    const struct {
        const char* Utf8;
        std::u16string Utf16;
    } Cases[] = {
        {"file.txt", u"file.txt"},
        {"\xEF\xBD\x86\xEF\xBD\x89\xEF\xBD\x8C\xEF\xBD\x85.txt", u"\uFF46\uFF49\uFF4C\uFF45.txt"}, // full-width
        {"\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt", u"\u0444\u0430\u0439\u043B.txt"},                 // Cyrillic
        {"zdj\xC4\x99" "cie.jpg", u"zdj\u0119cie.jpg"},                                             // Polish
        {"\xF0\x9F\x98\x80.txt", u"\U0001F600.txt"},                                                // emoji, a surrogate pair
        {"e\xCC\x81t\xC3\xA9", u"e\u0301t\u00E9"},                                                  // combining and precomposed
        {"\xE2\x80\x8B", u"\u200B"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"", u""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Utf8);
        EXPECT_EQ(Utf16FromUtf8(C.Utf8), C.Utf16);
        EXPECT_EQ(Utf8FromUtf16(C.Utf16), C.Utf8);
    }
}

TEST(Unicode, WhatHasNoExactFormIsRefused)
{
    // Stray bytes, an ANSI code page's é, cut sequences, overlong forms,
    // encoded surrogates, past U+10FFFF.
    for (const char* Invalid : {"\x80", "caf\xE9", "\xC3", "\xE2\x82", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                                "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xFF"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(Invalid)));
        EXPECT_EQ(Utf16FromUtf8(Invalid), std::nullopt);
    }
    for (const std::u16string Unpaired : {u"a\xD800", u"\xDC00" "b", u"\xD83D\xD83D\xDE00"}) {
        EXPECT_EQ(Utf8FromUtf16(Unpaired), std::nullopt);
        // Kept for showing, in bytes that never convert back into a name.
        const std::optional<std::string> Kept = Utf8FromUtf16(Unpaired, true);
        ASSERT_TRUE(Kept.has_value());
        EXPECT_EQ(Utf16FromUtf8(*Kept), std::nullopt);
    }
    EXPECT_EQ(Utf8FromUtf16(u"a\xD800", true), "a\xED\xA0\x80");
}

// A password typed on the Windows console arrives one UTF-16 unit at a time;
// its bytes must be those Linux and the window give the same letters.
TEST(Unicode, ConsoleUnitsGiveThePasswordsUtf8Bytes)
{
    const struct {
        std::u16string Typed;
        std::string Bytes;
    } Cases[] = {
        {u"\u00E4", "\xC3\xA4"},                                  // ä, 0x84 in the OEM code page
        {u"Zu\u00DF\u0119", "Zu\xC3\x9F\xC4\x99"},
        {u"\u043F\u0430\u0440\u043E\u043B\u044C", "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C"},
        {u"\U0001F511x", "\xF0\x9F\x94\x91x"},
        {u"\uFF50\uFF57", "\xEF\xBD\x90\xEF\xBD\x97"},
    };
    for (const auto& C : Cases) {
        TUtf16Decoder Decoder;
        std::string Bytes;
        for (const char16_t Unit : C.Typed) {
            char Out[4];
            const int Length = Decoder.Put(Unit, Out);
            ASSERT_GE(Length, 0);
            Bytes.append(Out, static_cast<std::size_t>(Length));
        }
        EXPECT_EQ(Bytes, C.Bytes);
        EXPECT_EQ(Bytes, Utf8FromUtf16(C.Typed));
    }
    for (const std::u16string Unpaired : {u"\xDE00", u"\xD83D" "a"}) {
        TUtf16Decoder Decoder;
        int Last = 0;
        char Out[4];
        for (const char16_t Unit : Unpaired)
            Last = Decoder.Put(Unit, Out);
        EXPECT_EQ(Last, -1);
    }
}
