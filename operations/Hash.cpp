#include "operations/Hash.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "crypto/ChunkBuffer.h"
#include "crypto/Tools.h"
#include "run/DateTimeText.h"
#include "run/ListExpansion.h"
#include "run/SideBySide.h"

namespace umorvek {

void HashString(const std::string& Text, TSha1Digest& Digest)
{
    TSha1Work Sha1;
    Sha1Feed(Sha1.State, Text.data(), static_cast<uint32_t>(Text.size()));
    Sha1Finish(Sha1.State, Digest);
}

bool HashFile(TFileContext& Context, const platform::TFoundFile& Found, TSha1Digest& Digest)
{
    std::unique_ptr<platform::TFile> File;
    try {
        File = Context.Settings.FileSystem->OpenExisting(Found.Name, Found.Id);
    } catch (const platform::TIoError&) {
        Context.FailureLine("morvek: can't open source file... " + Found.Name);
        return false;
    }
    DigestOfFile(Context, *File, Found.Name, Digest);
    File->Close();
    return true;
}

void DigestOfFile(TFileContext& State, platform::TFile& File, const std::string& Name, TSha1Digest& Digest)
{
    TChunkBuffer Buffer{StreamChunkSize};
    TSha1Work Sha1;
    const int64_t Size = File.Size();
    State.StartFileWork(Name, Size);
    int64_t Done = 0;
    std::size_t Got;
    do {
        Got = File.Read(Buffer.Bytes(), Buffer.Size());
        Sha1Feed(Sha1.State, Buffer.Bytes(), static_cast<uint32_t>(Got));
        Done += static_cast<int64_t>(Got);
        State.AdvanceFileWork(Got);
    } while (Got == Buffer.Size());
    // Cut short or lengthened by another program while it was read: the
    // digest is of no state the file was ever in as a whole.
    if (Done < Size)
        throw platform::TIoError(platform::ioReadBeyondEnd);
    if (Done != Size || File.Size() != Size)
        throw platform::TIoError(platform::ioSharingViolation);
    Sha1Finish(Sha1.State, Digest);
}

namespace {

// Reports replaced in this run, as (old file, new file). A report is
// replaced by a new file, so a wildcard that found the old one hashes the
// new one in its place, as if the report had been rewritten.
using TReplacedReports = std::vector<std::pair<platform::TFileId, platform::TFileId>>;

void FollowReplaced(const TReplacedReports& Replaced, platform::TFoundFile& File)
{
    for (const auto& [Old, New] : Replaced)
        if (File.Id == Old)
            File.Id = New;
}

// A file's new report, written whole under a temporary name: it takes the
// report's name when closed, and leaves nothing behind when dropped.
struct TNewReport {
    std::unique_ptr<platform::TFile> File;
    std::optional<platform::TFileId> Old;
    platform::TFileId New;
};

// Writes the report of the file and logs so; throws platform::TIoError.
TNewReport WriteReport(TFileContext& File, const std::string& Name, const TSha1Digest& Digest)
{
    const TRunSettings& State = File.Settings;
    const std::string ReportName = Name + HashReportSuffix;
    TNewReport Report;
    Report.Old = State.FileSystem->IdOf(ReportName);
    Report.File = State.FileSystem->CreateAlways(ReportName);
    const std::string Text = HashReportText(Name, Digest, DateTimeText(State.Clock()));
    Report.File->Write(Text.data(), Text.size());
    Report.New = Report.File->Id();
    File.Line("File hashed in: " + ReportName);
    return Report;
}

void LogReportFailure(TLineSink& Lines, const std::string& Name)
{
    Lines.FailureLine("morvek: error writing hash file for " + Name);
}

// Puts the report in place; false, logged, when it cannot be.
bool PlaceReport(TLineSink& State, const std::string& Name, TNewReport& Report, TReplacedReports& Replaced)
{
    try {
        Report.File->Close();
    } catch (const platform::TIoError&) {
        LogReportFailure(State, Name);
        return false;
    }
    // The new report may have taken the number of a file replaced before:
    // from now on that number stands for the new report.
    std::erase_if(Replaced, [&](const auto& Pair) { return Pair.first == Report.New; });
    if (Report.Old)
        Replaced.emplace_back(*Report.Old, Report.New);
    return true;
}

// One file hashed on a worker; its report takes its name at the file's
// turn, so that a file before it that stops the run leaves none, and its
// digest is handed on then.
class THashTask final : public TFileTask {
public:
    THashTask(platform::TFoundFile File, TReplacedReports& Replaced, const TRunPorts& Ports)
        : File(std::move(File)), Replaced(Replaced), Ports(Ports)
    {
    }

    TFileOutcome Work(TFileContext& State) override
    {
        TSha1Digest Digest;
        if (!HashFile(State, File, Digest))
            return TFileOutcome::Done;
        try {
            Report = WriteReport(State, File.Name, Digest);
            Digits = DigestHex(Digest);
        } catch (const platform::TIoError&) {
            LogReportFailure(State, File.Name);
            return TFileOutcome::StopsTheRun;
        }
        return TFileOutcome::Done;
    }
    TFileOutcome Finish(TFileContext& State) override
    {
        if (!Report.File)
            return TFileOutcome::Done;
        if (!PlaceReport(State, File.Name, Report, Replaced))
            return TFileOutcome::StopsTheRun;
        if (Ports.OnDigest)
            Ports.OnDigest(Digits);
        return TFileOutcome::Done;
    }
    void Undo() override { Report.File.reset(); }

private:
    const platform::TFoundFile File;
    TReplacedReports& Replaced;
    const TRunPorts& Ports;
    TNewReport Report;
    std::string Digits;
};

bool EndsWithReportSuffix(const std::string& Name)
{
    const std::string_view Suffix = HashReportSuffix;
    if (Name.size() < Suffix.size())
        return false;
    for (std::size_t I = 0; I < Suffix.size(); ++I)
        if (platform::AsciiLower(Name[Name.size() - Suffix.size() + I]) != platform::AsciiLower(Suffix[I]))
            return false;
    return true;
}

// What a search may find among the reports written in this run: a pattern,
// or a report's own name (ASCII case ignored, as the search may).
bool MayFindReports(const std::string& Entry)
{
    const std::string Last = Entry.substr(platform::FolderPart(Entry).size());
    return Last.find_first_of("*?") != std::string::npos || EndsWithReportSuffix(Last);
}

} // namespace

void HashListedFiles(TRunState& State)
{
    TReplacedReports Replaced;
    TSideBySide Runner(State, WorkersOf(State));
    // Reports of files in hand are not in place yet: whatever a search or a
    // file could see of them waits until they are, as it would one file
    // after another. A file met twice waits for its first turn too.
    ExpandFileList(
        State, Runner, platform::TSearchKind::Files,
        [&](platform::TFoundFile File) {
            if (EndsWithReportSuffix(File.Name) && !Runner.Drain())
                return false;
            FollowReplaced(Replaced, File);
            return Runner.MeetFile(File.Id) && Runner.Add(std::make_unique<THashTask>(std::move(File), Replaced, State));
        },
        [&](std::size_t Position) {
            const std::string& Entry = State.FileList[Position];
            if ((MayFindReports(Entry) && !Runner.Drain()) || !Runner.StartEntry(Entry))
                return TEntryStep::StopRun;
            return TEntryStep::Expand;
        },
        TMissingEntry::StopsTheRun, [&](platform::TDirectory& Folder) { return Runner.EnterFolder(Folder); });
    Runner.Drain();
}

} // namespace umorvek
