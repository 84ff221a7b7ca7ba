#include "format/HashReport.h"

namespace umorvek {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr std::string_view BeforeDigest = "- Begin block\r\n\r\n0x";
constexpr std::string_view AfterDigest = "\r\n\r\n- End block\r\n";
constexpr std::size_t DigestDigits = 2 * TSha1Digest{}.size();

std::optional<uint8_t> HexValue(char Digit)
{
    if (Digit >= '0' && Digit <= '9')
        return static_cast<uint8_t>(Digit - '0');
    if (Digit >= 'A' && Digit <= 'F')
        return static_cast<uint8_t>(Digit - 'A' + 10);
    return std::nullopt;
}

} // namespace

std::string DigestHex(const TSha1Digest& Digest)
{
    std::string Hex;
    for (const uint8_t Byte : Digest) {
        Hex += HexDigits[Byte >> 4];
        Hex += HexDigits[Byte & 15];
    }
    return Hex;
}

std::string HashReportText(const std::string& Name, const TSha1Digest& Digest, const std::string& DateTime)
{
    const std::string Hex = DigestHex(Digest);
    std::string Text = HashReportHead;
    Text += "--- " + Name + "\r\n";
    Text += "--- date/time: " + DateTime + "\r\n\r\n";
    Text += BeforeDigest;
    Text += Hex;
    Text += AfterDigest;
    return Text;
}

std::optional<TSha1Digest> ReportedDigest(std::string_view Text)
{
    const std::string_view Head = HashReportHead;
    if (Text.size() < Head.size() + BeforeDigest.size() + DigestDigits + AfterDigest.size() ||
        !Text.starts_with(Head) || !Text.ends_with(AfterDigest))
        return std::nullopt;
    const std::size_t Hex = Text.size() - AfterDigest.size() - DigestDigits;
    if (Text.substr(Hex - BeforeDigest.size(), BeforeDigest.size()) != BeforeDigest)
        return std::nullopt;
    TSha1Digest Digest;
    for (std::size_t Byte = 0; Byte < Digest.size(); ++Byte) {
        const auto High = HexValue(Text[Hex + 2 * Byte]);
        const auto Low = HexValue(Text[Hex + 2 * Byte + 1]);
        if (!High || !Low)
            return std::nullopt;
        Digest[Byte] = static_cast<uint8_t>(*High << 4 | *Low);
    }
    return Digest;
}

bool IsReportAsWritten(std::string_view Text, const std::string& Name)
{
    const std::optional<TSha1Digest> Digest = ReportedDigest(Text);
    const std::string Before = std::string(HashReportHead) + "--- " + Name + "\r\n--- date/time: ";
    // What follows the date: an empty line, then the digest's block.
    const std::size_t After = 4 + BeforeDigest.size() + DigestDigits + AfterDigest.size();
    if (!Digest || !Text.starts_with(Before) || Text.size() < Before.size() + After)
        return false;
    const std::string DateTime(Text.substr(Before.size(), Text.size() - Before.size() - After));
    return DateTime.find_first_of("\r\n") == std::string::npos && HashReportText(Name, *Digest, DateTime) == Text;
}

} // namespace umorvek
