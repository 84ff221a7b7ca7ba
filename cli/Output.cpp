#include "cli/Output.h"

#include <cstdio>
#include <string_view>

#include "cli/Console.h"
#include "cli/Terminal.h"
#include "operations/ShownText.h"
#include "platform/FileSystem.h"
#include "platform/Unicode.h"

namespace umorvek::cli {

namespace {

#ifdef _WIN32
constexpr char Separator = '\\';
#else
constexpr char Separator = '/';
#endif

// The lines of the operations by their fixed beginning, the first that
// fits deciding; what fits none is "done", or "failed" for a failure line.
struct TReasonOfText {
    std::string_view Start;
    const char* Reason;
};
constexpr TReasonOfText ReasonsOfText[] = {
    {"File encrypted... ", "done"},
    {"File Decrypted... ", "done"},
    {"File hashed in: ", "done"},
    {"Matches its hash report: ", "done"},
    {"Directory wiped: ", "done"},
    {"File(s) wiped", "done"},
    {"Nothing to undo in ", "done"},
    {"Wiping with ", "started"},
    {"Passed over, a hash report: ", "skipped"},
    {"morvek: file not found: ", "not-found"},
    {"morvek: can't find directory: ", "not-found"},
    {"morvek: no hash report for: ", "no-report"},
    {"morvek: differs from its hash report: ", "differs"},
    {"morvek: not a hash report: ", "not-a-report"},
    {"morvek: malformed hash report: ", "malformed"},
    {"morvek: can't read the hash report: ", "unreadable"},
    {"morvek: can't read: ", "unreadable"},
    {"morvek: can't examine ", "unreadable"},
    {"morvek: can't open file: ", "cannot-open"},
    {"morvek: can't open source file... ", "cannot-open"},
    {"morvek: can't get file to wipe: ", "cannot-open"},
    {"morvek: can't wipe ", "in-use"},
    {"morvek: error writing hash file for ", "write-failed"},
    {"morvek: interrupted: ", "interrupted"},
    {"morvek: can't keep a journal for ", "refused"},
    {"Wipe aborted...", "not-confirmed"},
};

// Lines that only go on about the file of the line before them.
constexpr std::string_view Continuations[] = {"Wipe stopped.", "File might be corrupted."};

} // namespace

std::optional<std::string> PathOfLine(const TRunState& State)
{
    const TProgress& Progress = State.Progress;
    if (Progress.Entries == 0 || Progress.Entry >= Progress.Entries)
        return std::nullopt;
    const std::string& Entry = State.ShownEntry(Progress.Entry);
    if (Progress.File.empty())
        return Entry;
    if (!Progress.InListedFolder)
        return platform::FolderPart(Entry) + Progress.Below + Progress.File;
    const bool Ends = !Entry.empty() && (Entry.back() == '/' || Entry.back() == Separator);
    return Ends ? Entry + Progress.File : Entry + Separator + Progress.File;
}

std::string ReasonOfLine(const std::string& Text, bool Failure, bool IsFileName, const std::string& Previous)
{
    for (const std::string_view Continuation : Continuations)
        if (Text == Continuation && !Previous.empty())
            return Previous;
    for (const TReasonOfText& Known : ReasonsOfText)
        if (Text.starts_with(Known.Start))
            return Known.Reason;
    // A file stopped in the middle, a journal or a password that does not
    // fit it: nothing of the file was changed.
    if (Failure && Text.ends_with("; nothing changed"))
        return "refused";
    if (IsFileName && !Failure)
        return "wiping";
    return Failure ? "failed" : "done";
}

TRunOutput::TRunOutput(const TCliOptions& Options, std::string Operation, const TRunState& State)
    : Fd(Options.ToStdout ? StandardError : StandardOutput), Quiet(Options.Quiet), Json(Options.Json),
      Silent(Options.StatusOnly), DryRun(Options.DryRun), IgnoreMissing(Options.IgnoreMissing), ToTerminal(IsTerminal(Fd)),
      Operation(std::move(Operation)), State(State)
{
}

bool TRunOutput::Line(const std::string& Text, bool Failure)
{
    const TProgress& Progress = State.Progress;
    const bool IsFileName = Operation == "wipe" && !Progress.File.empty() && Text == Progress.File;
    const std::string Reason = ReasonOfLine(Text, Failure, IsFileName, Last.Reason);
    return Write(Text, Failure, Reason, PathOfLine(State));
}

bool TRunOutput::OwnLine(const std::string& Text, bool Failure, const std::string& Reason,
                         const std::optional<std::string>& Path)
{
    return Write(Text, Failure, Reason, Path);
}

bool TRunOutput::Write(const std::string& Text, bool Failure, const std::string& Reason,
                       const std::optional<std::string>& Path)
{
    // A file a wipe started on is done unless a failure about it follows.
    if (PendingWipe && !Text.empty()) {
        if (!(Failure && Path == PendingWipe))
            ++Counts["done"];
        PendingWipe.reset();
    }
    // A file's lines that go on with the same reason count once.
    if (Reason == "wiping")
        PendingWipe = Path;
    else if (Path && !Text.empty() && (Path != Last.Path || Reason != Last.Reason))
        ++Counts[Reason];
    if (!Text.empty())
        Last = {Path, Reason};
    // A check told to ignore files that are not there shows nothing of them.
    if (IgnoreMissing && Reason == "not-found")
        return true;
    FailureWasKept = FailureWasKept || Failure;
    // The empty line that starts a command's output separates runs in the
    // window's log; it says nothing to a script.
    if (Silent || (Quiet && !Failure) || ((Quiet || Json) && Text.empty()))
        return true;
    if (Json)
        return WriteAll(Fd, "{\"operation\":" + JsonString(Operation) + ",\"path\":" + JsonPath(Path) +
                                            ",\"outcome\":\"" + (Failure ? "failure" : "done") +
                                            "\",\"reason\":" + JsonString(Reason) + ",\"message\":" + JsonString(Text) +
                                            "}\n");
    // A name is shown safely to a person, and given as it is to a program.
    return WriteAll(Fd, (ToTerminal ? ShownSafely(Text) : Text) + "\n");
}

bool TRunOutput::Summary(int Status)
{
    if (!Json || Silent)
        return true;
    // Where an error stopped the run, the file in hand may not be done.
    if (PendingWipe)
        ++Counts[Status == 2 ? "failed" : "done"];
    PendingWipe.reset();
    std::string Object = "{\"operation\":" + JsonString(Operation) + ",\"summary\":{";
    for (const auto& [Reason, Count] : Counts) {
        if (Object.back() != '{')
            Object += ',';
        Object += JsonString(Reason) + ":" + std::to_string(Count);
    }
    Object += "}";
    if (DryRun)
        Object += ",\"dry-run\":true";
    return WriteAll(Fd, Object + ",\"status\":" + std::to_string(Status) + "}\n");
}

std::string JsonString(const std::string& Text)
{
    std::string Json = "\"";
    std::string_view Rest = Text;
    char Escape[8];
    while (!Rest.empty()) {
        const auto Byte = static_cast<unsigned char>(Rest.front());
        const std::size_t Length = platform::DecodeUtf8(Rest).Length;
        if (Length == 0) {
            std::snprintf(Escape, sizeof Escape, "\\udc%02x", Byte);
            Json += Escape;
        } else if (Byte == '"' || Byte == '\\') {
            Json += '\\';
            Json += static_cast<char>(Byte);
        } else if (Byte < 0x20) {
            std::snprintf(Escape, sizeof Escape, "\\u%04x", Byte);
            Json += Escape;
        } else {
            Json.append(Rest.substr(0, Length));
        }
        Rest.remove_prefix(Length == 0 ? 1 : Length);
    }
    return Json + "\"";
}

std::string JsonPath(const std::optional<std::string>& Path) { return Path ? JsonString(*Path) : "null"; }

} // namespace umorvek::cli
