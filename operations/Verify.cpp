#include "operations/Verify.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "format/HashReport.h"
#include "operations/Hash.h"
#include "run/ListExpansion.h"
#include "run/SideBySide.h"

namespace umorvek {

namespace {

using platform::TIoError;

// The text of a report, or of as much of a file named like one as a report
// can be (one byte more tells it is too large). Read failures throw.
std::string ReportText(const TRunSettings& State, const std::string& Name, const platform::TFileId& Id)
{
    const auto File = State.FileSystem->OpenForReading(Name, Id);
    std::string Text(LargestHashReport + 1, '\0');
    Text.resize(File->Read(Text.data(), Text.size()));
    return Text;
}

// The digest a report holds; nothing when the file is not a report (too
// large to be one included). Read failures throw.
std::optional<TSha1Digest> DigestInReport(const TRunSettings& State, const std::string& Name, const platform::TFileId& Id)
{
    const std::string Text = ReportText(State, Name, Id);
    if (Text.size() > LargestHashReport)
        return std::nullopt;
    return ReportedDigest(Text);
}

// Whether a found file named like a report reads as one.
bool IsHashReport(const TRunSettings& State, const platform::TFoundFile& Found)
{
    try {
        return DigestInReport(State, Found.Name, Found.Id).has_value();
    } catch (const TIoError&) {
        return false;
    }
}

// The digest of the found file, read only: a file marked read-only is checked too.
void DigestOf(TFileContext& State, const platform::TFoundFile& Found, TSha1Digest& Digest)
{
    const auto File = State.Settings.FileSystem->OpenForReading(Found.Name, Found.Id);
    DigestOfFile(State, *File, Found.Name, Digest);
}

// The file as its lines name it: by the folder of its entry as shown.
std::string ShownName(const TRunState& State, const platform::TFoundFile& Found)
{
    return platform::FolderPart(State.ShownEntry(State.Progress.Entry)) + State.Progress.Below + Found.Name;
}

void VerifyFile(TFileContext& State, const platform::TFoundFile& Found, const std::string& Shown,
                const TVerifyOptions& Options, TVerifyCounts& Counts)
{
    const TRunSettings& Settings = State.Settings;
    const std::string& Name = Found.Name;
    const bool Apart = !Options.ReportFolder.empty();
    const std::string ReportName = Options.ReportFolder + Name + HashReportSuffix;
    const std::string ShownReport = (Apart ? Options.ShownReportFolder + Name : Shown) + HashReportSuffix;
    const std::optional<platform::TFileId> Report = Settings.FileSystem->IdOf(ReportName);
    if (!Report) {
        // A report met by a wildcard beside its file is no file to check; a
        // file merely named like one is, and has no report of its own.
        if (Name.ends_with(HashReportSuffix) && IsHashReport(Settings, Found)) {
            State.Line("Passed over, a hash report: " + Shown);
        } else {
            State.FailureLine("morvek: no hash report for: " + Shown + (Apart ? " in " + Options.ShownReportFolder : ""));
            ++Counts.MissingReports;
        }
        return;
    }
    std::string Text;
    try {
        Text = ReportText(Settings, ReportName, *Report);
    } catch (const TIoError&) {
        State.FailureLine("morvek: can't read the hash report: " + ShownReport);
        ++Counts.Unreadable;
        return;
    }
    const std::optional<TSha1Digest> Reported =
        Text.size() > LargestHashReport ? std::nullopt : ReportedDigest(Text);
    if (!Reported) {
        State.FailureLine("morvek: not a hash report: " + ShownReport);
        ++Counts.Malformed;
        return;
    }
    if (Options.Strict && !IsReportAsWritten(Text, Name)) {
        State.FailureLine("morvek: malformed hash report: " + ShownReport);
        ++Counts.Malformed;
        return;
    }
    TSha1Digest Digest;
    try {
        DigestOf(State, Found, Digest);
    } catch (const TIoError&) {
        State.FailureLine("morvek: can't read: " + Shown);
        ++Counts.Unreadable;
        return;
    }
    if (Digest == *Reported) {
        State.Line("Matches its hash report: " + Shown);
        ++Counts.Matched;
    } else {
        State.FailureLine("morvek: differs from its hash report: " + Shown);
        ++Counts.Differed;
    }
}

void AddCounts(TVerifyCounts& Total, const TVerifyCounts& Counts)
{
    Total.Matched += Counts.Matched;
    Total.Differed += Counts.Differed;
    Total.MissingFiles += Counts.MissingFiles;
    Total.MissingReports += Counts.MissingReports;
    Total.Unreadable += Counts.Unreadable;
    Total.Malformed += Counts.Malformed;
}

// One file checked on a worker; it counts at its turn.
class TVerifyTask final : public TFileTask {
public:
    TVerifyTask(platform::TFoundFile Found, std::string Shown, const TVerifyOptions& Options, TVerifyCounts& Total)
        : Found(std::move(Found)), Shown(std::move(Shown)), Options(Options), Total(Total)
    {
    }
    TFileOutcome Work(TFileContext& File) override
    {
        VerifyFile(File, Found, Shown, Options, Counts);
        return TFileOutcome::Done;
    }
    TFileOutcome Finish(TFileContext&) override
    {
        AddCounts(Total, Counts);
        return TFileOutcome::Done;
    }

private:
    const platform::TFoundFile Found;
    const std::string Shown;
    const TVerifyOptions& Options;
    TVerifyCounts& Total;
    TVerifyCounts Counts;
};

} // namespace

TVerifyCounts VerifyEveryListedFile(TRunState& State, const TVerifyOptions& Options)
{
    State.FailureLogged = false;
    TVerifyCounts Counts;
    std::vector<bool> Reached(State.FileList.size());
    // Nothing here writes: the files in hand wait only for a change of
    // folder.
    TSideBySide Runner(State, WorkersOf(State));
    ExpandFileList(
        State, Runner, platform::TSearchKind::Files,
        [&](const platform::TFoundFile& File) {
            Reached[State.Progress.Entry] = true;
            return Runner.Add(std::make_unique<TVerifyTask>(File, ShownName(State, File), Options, Counts));
        },
        [&](std::size_t Position) {
            return Runner.StartEntry(State.FileList[Position]) ? TEntryStep::Expand : TEntryStep::StopRun;
        },
        TMissingEntry::GoOn, [&](platform::TDirectory& Folder) { return Runner.EnterFolder(Folder); });
    Runner.Drain();
    // Unless the run was stopped, every entry was taken, and those that
    // reached no file named nothing.
    if (!State.StopRequested)
        Counts.MissingFiles += static_cast<std::size_t>(std::count(Reached.begin(), Reached.end(), false));
    return Counts;
}

} // namespace umorvek
