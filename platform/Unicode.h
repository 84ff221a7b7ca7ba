#pragma once
// Exact conversions between the UTF-8 byte strings the core uses on every
// system and the UTF-16 of the Windows calls. Nothing is replaced, guessed
// or dropped: what has no exact counterpart is refused.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace umorvek::platform {

// The valid UTF-8 sequence that Text starts with: its length in bytes (1 to
// 4) and its code point. Length 0 when Text is empty or its first byte does
// not start one (a stray byte, an overlong form, an encoded surrogate, a code
// point past U+10FFFF, a sequence cut short).
struct TUtf8Sequence {
    std::size_t Length = 0;
    char32_t Code = 0;
};
TUtf8Sequence DecodeUtf8(std::string_view Text);

// Nothing when Text is not valid UTF-8 (a stray byte, an overlong form, an
// encoded surrogate, a code point past U+10FFFF).
std::optional<std::u16string> Utf16FromUtf8(std::string_view Text);

// Nothing when Text holds an unpaired surrogate, which has no UTF-8 form;
// with KeepUnpaired, such a surrogate becomes the three bytes its code would
// take, which no valid UTF-8 holds, so that the text can be shown and
// compared but never converted back into a name of the system.
std::optional<std::string> Utf8FromUtf16(std::u16string_view Text, bool KeepUnpaired = false);

// UTF-16 code units in, UTF-8 bytes out, one unit at a time as a console
// gives them: a high surrogate waits for its low one. Holds at most that
// one unit, zero-filled when done.
class TUtf16Decoder {
public:
    TUtf16Decoder() = default;
    ~TUtf16Decoder() { Pending = 0; }
    TUtf16Decoder(const TUtf16Decoder&) = delete;
    TUtf16Decoder& operator=(const TUtf16Decoder&) = delete;
    // The bytes of Unit (0 to 4) into Out; -1 for a surrogate out of pair.
    int Put(char16_t Unit, char Out[4]);

private:
    char16_t Pending = 0;
};

} // namespace umorvek::platform
