#include "operations/Verify.h"

#include <optional>

#include "format/HashReport.h"
#include "operations/Hash.h"
#include "operations/ListExpansion.h"

namespace umorvek {

namespace {

using platform::TIoError;

// The digest a report holds; nothing when the file is not a report (too
// large to be one included). Read failures throw.
std::optional<TSha1Digest> DigestInReport(TRunState& State, const std::string& Name, const platform::TFileId& Id)
{
    const auto File = State.FileSystem->OpenForReading(Name, Id);
    std::string Text(LargestHashReport + 1, '\0');
    Text.resize(File->Read(Text.data(), Text.size()));
    if (Text.size() > LargestHashReport)
        return std::nullopt;
    return ReportedDigest(Text);
}

// Whether a found file named like a report reads as one.
bool IsHashReport(TRunState& State, const platform::TFoundFile& Found)
{
    try {
        return DigestInReport(State, Found.Name, Found.Id).has_value();
    } catch (const TIoError&) {
        return false;
    }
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
    const std::string ReportName = Name + HashReportSuffix;
    const std::optional<platform::TFileId> Report = State.FileSystem->IdOf(ReportName);
    if (!Report) {
        // A report met by a wildcard beside its file is no file to check; a
        // file merely named like one is, and has no report of its own.
        if (Name.ends_with(HashReportSuffix) && IsHashReport(State, Found))
            State.Log("Passed over, a hash report: " + Name);
        else
            State.LogFailure("morvek: no hash report for: " + Name);
        return;
    }
    std::optional<TSha1Digest> Reported;
    try {
        Reported = DigestInReport(State, ReportName, *Report);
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
