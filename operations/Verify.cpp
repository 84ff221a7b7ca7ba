#include "operations/Verify.h"

#include <optional>

#include "operations/Hash.h"
#include "operations/ListExpansion.h"

namespace umorvek {

namespace {

using platform::TIoError;

constexpr char ReportSuffix[] = ".hsh";
// A report is some 200 bytes; anything much larger is not one, and is not
// read whole into memory.
constexpr std::size_t LargestReport = 8192;

// The digest a report holds, read from its fixed beginning and its fixed
// end, so that whatever its name and date lines hold cannot mislead it.
std::optional<TSha1Digest> ReportedDigest(const std::string& Text)
{
    static const std::string Head = HashReportHead;
    static const std::string Before = "- Begin block\r\n\r\n0x";
    static const std::string After = "\r\n\r\n- End block\r\n";
    constexpr std::size_t HexDigits = 40;
    if (Text.size() < Head.size() + Before.size() + HexDigits + After.size() || Text.compare(0, Head.size(), Head) != 0 ||
        !Text.ends_with(After))
        return std::nullopt;
    const std::size_t Hex = Text.size() - After.size() - HexDigits;
    if (Text.compare(Hex - Before.size(), Before.size(), Before) != 0)
        return std::nullopt;
    TSha1Digest Digest;
    for (std::size_t Byte = 0; Byte < Digest.size(); ++Byte) {
        uint8_t Value = 0;
        for (const char Digit : Text.substr(Hex + 2 * Byte, 2)) {
            Value <<= 4;
            if (Digit >= '0' && Digit <= '9')
                Value |= static_cast<uint8_t>(Digit - '0');
            else if (Digit >= 'A' && Digit <= 'F')
                Value |= static_cast<uint8_t>(Digit - 'A' + 10);
            else
                return std::nullopt;
        }
        Digest[Byte] = Value;
    }
    return Digest;
}

// The report's text, or nothing when it is too large to be one.
std::optional<std::string> ReadReport(TRunState& State, const std::string& Name, const platform::TFileId& Id)
{
    const auto File = State.FileSystem->OpenForReading(Name, Id);
    std::string Text(LargestReport + 1, '\0');
    Text.resize(File->Read(Text.data(), Text.size()));
    if (Text.size() > LargestReport)
        return std::nullopt;
    return Text;
}

// The digest of the found file, read only: a file marked read-only is checked too.
void DigestOf(TRunState& State, const platform::TFoundFile& Found, TSha1Digest& Digest)
{
    const auto File = State.FileSystem->OpenForReading(Found.Name, Found.Id);
    DigestOfFile(State, *File, Found.Name, Digest);
}

void VerifyFile(TRunState& State, const platform::TFoundFile& Found)
{
    const std::string& Name = Found.Name;
    const std::string ReportName = Name + ReportSuffix;
    const std::optional<platform::TFileId> Report = State.FileSystem->IdOf(ReportName);
    if (!Report) {
        if (Name.ends_with(ReportSuffix))
            State.Log("Passed over, a hash report: " + Name);
        else
            State.LogFailure("morvek: no hash report for: " + Name);
        return;
    }
    std::optional<TSha1Digest> Reported;
    try {
        if (const auto Text = ReadReport(State, ReportName, *Report))
            Reported = ReportedDigest(*Text);
    } catch (const TIoError&) {
        State.LogFailure("morvek: can't read the hash report: " + ReportName);
        return;
    }
    if (!Reported) {
        State.LogFailure("morvek: not a hash report: " + ReportName);
        return;
    }
    TSha1Digest Digest;
    try {
        DigestOf(State, Found, Digest);
    } catch (const TIoError&) {
        State.LogFailure("morvek: can't read: " + Name);
        return;
    }
    if (Digest == *Reported)
        State.Log("Matches its hash report: " + Name);
    else
        State.LogFailure("morvek: differs from its hash report: " + Name);
}

} // namespace

void VerifyListedFiles(TRunState& State)
{
    State.FailureLogged = false;
    ExpandFileList(State, platform::TSearchKind::Files, [&](const platform::TFoundFile& File) {
        VerifyFile(State, File);
        return true;
    });
}

} // namespace umorvek
