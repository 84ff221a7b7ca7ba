/*
 * Converts whole strings between UTF-8 and UTF-16, and single UTF-16 units as they arrive.
 * Utf16FromUtf8 takes one sequence after another off its input through DecodeUtf8, which does the
 * validation; the other way, Utf8FromUtf16 and TUtf16Decoder::Put join surrogate pairs into one
 * code point for EncodeUtf8. Only the decoder keeps state between calls, a high surrogate in
 * Pending, so its units must come in text order.
 */
#include "platform/Unicode.h"

namespace umorvek::platform {

namespace {

constexpr bool IsHighSurrogate(char32_t Unit) { return Unit >= 0xD800 && Unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t Unit) { return Unit >= 0xDC00 && Unit <= 0xDFFF; }

// The UTF-8 bytes of Code into Out (a surrogate's too, for KeepUnpaired).
int EncodeUtf8(char32_t Code, char Out[4])
{
    const auto Put = [&](int I, char32_t Bits) { Out[I] = static_cast<char>(Bits); };
    if (Code < 0x80) {
        Put(0, Code);
        return 1;
    }
    if (Code < 0x800) {
        Put(0, 0xC0 | (Code >> 6));
        Put(1, 0x80 | (Code & 0x3F));
        return 2;
    }
    if (Code < 0x10000) {
        // U+20AC becomes E2 82 AC; a kept surrogate takes this branch too, U+D800 becoming ED A0
        // 80.
        Put(0, 0xE0 | (Code >> 12));
        Put(1, 0x80 | ((Code >> 6) & 0x3F));
        Put(2, 0x80 | (Code & 0x3F));
        return 3;
    }
    Put(0, 0xF0 | (Code >> 18));
    Put(1, 0x80 | ((Code >> 12) & 0x3F));
    Put(2, 0x80 | ((Code >> 6) & 0x3F));
    Put(3, 0x80 | (Code & 0x3F));
    return 4;
}

} // namespace

TUtf8Sequence DecodeUtf8(std::string_view Text)
{
    if (Text.empty())
        return {};
    const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
    const unsigned char Lead = Byte(0);
    if (Lead < 0x80)
        return {1, Lead};
    std::size_t Length = 0;
    char32_t Code = 0;
    // The second byte's range rules out overlong forms, surrogates and code
    // points past U+10FFFF.
    unsigned char Low = 0x80, High = 0xBF;
    // C0 and C1 are left out, as they could only spell codes below 0x80 in two bytes.
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
        Code = Lead & 0x1F;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        Code = Lead & 0x0F;
        // E0 80 would start a code below 0x800, and ED A0 a surrogate.
        Low = Lead == 0xE0 ? 0xA0 : 0x80;
        High = Lead == 0xED ? 0x9F : 0xBF;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        Code = Lead & 0x07;
        Low = Lead == 0xF0 ? 0x90 : 0x80;
        High = Lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {};
    }
    // The size is tested first, which keeps this read and the loop's within Text.
    if (Text.size() < Length || Byte(1) < Low || Byte(1) > High)
        return {};
    for (std::size_t K = 1; K < Length; ++K) {
        if ((Byte(K) & 0xC0) != 0x80)
            return {};
        Code = (Code << 6) | (Byte(K) & 0x3F);
    }
    return {Length, Code};
}

std::optional<std::u16string> Utf16FromUtf8(std::string_view Text)
{
    std::u16string Wide;
    Wide.reserve(Text.size());
    while (!Text.empty()) {
        const auto [Length, Code] = DecodeUtf8(Text);
        // Leaving here also prevents an endless loop, since a zero length would remove nothing.
        if (Length == 0)
            return std::nullopt;
        if (Code >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: the upper ten bits give D83D, the lower ten DE00.
            Wide.push_back(static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10)));
            Wide.push_back(static_cast<char16_t>(0xDC00 + ((Code - 0x10000) & 0x3FF)));
        } else {
            Wide.push_back(static_cast<char16_t>(Code));
        }
        Text.remove_prefix(Length);
    }
    return Wide;
}

std::optional<std::string> Utf8FromUtf16(std::u16string_view Text, bool KeepUnpaired)
{
    std::string Bytes;
    Bytes.reserve(Text.size());
    char Out[4];
    for (std::size_t I = 0; I < Text.size(); ++I) {
        char32_t Code = Text[I];
        if (IsHighSurrogate(Code) && I + 1 < Text.size() && IsLowSurrogate(Text[I + 1])) {
            Code = 0x10000 + ((Code - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
            // The low half is used up; without this step the next round would take it for
            // unpaired.
            ++I;
        } else if ((IsHighSurrogate(Code) || IsLowSurrogate(Code)) && !KeepUnpaired) {
            return std::nullopt;
        }
        Bytes.append(Out, static_cast<std::size_t>(EncodeUtf8(Code, Out)));
    }
    return Bytes;
}

int TUtf16Decoder::Put(char16_t Unit, char Out[4])
{
    if (Pending != 0) {
        const char32_t High = Pending;
        // Cleared before the check, so that after a refusal the next unit starts afresh.
        Pending = 0;
        if (!IsLowSurrogate(Unit))
            return -1;
        return EncodeUtf8(0x10000 + ((High - 0xD800) << 10) + (Unit - 0xDC00), Out);
    }
    if (IsHighSurrogate(Unit)) {
        Pending = Unit;
        return 0;
    }
    if (IsLowSurrogate(Unit))
        return -1;
    return EncodeUtf8(Unit, Out);
}

} // namespace umorvek::platform
