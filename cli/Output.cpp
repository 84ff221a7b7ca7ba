#include "cli/Output.h"

#include <cstdio>

#include "cli/Console.h"
#include "cli/Terminal.h"
#include "operations/ShownText.h"
#include "platform/FileSystem.h"
#include "platform/Unicode.h"

namespace umorvek::cli {

TRunOutput::TRunOutput(const TCliOptions& Options, std::string Operation, const TRunState& State)
    : Fd(Options.ToStdout ? StandardError : StandardOutput), Quiet(Options.Quiet), Json(Options.Json),
      ToTerminal(IsTerminal(Fd)), Operation(std::move(Operation)), State(State)
{
}

bool TRunOutput::Line(const std::string& Text, bool Failure)
{
    // The empty line that starts a command's output separates runs in the
    // window's log; it says nothing to a script.
    if ((Quiet && !Failure) || ((Quiet || Json) && Text.empty()))
        return true;
    if (Json)
        return WriteAll(Fd, JsonLine(Text, Failure) + "\n");
    // A name is shown safely to a person, and given as it is to a program.
    return WriteAll(Fd, (ToTerminal ? ShownSafely(Text) : Text) + "\n");
}

std::string TRunOutput::JsonLine(const std::string& Text, bool Failure) const
{
    const TProgress& Progress = State.Progress;
    std::string Path = "null";
    if (Progress.Entries > 0) {
        const std::string& Entry = State.ShownEntry(Progress.Entry);
        Path = JsonString(Progress.File.empty() ? Entry : platform::FolderPart(Entry) + Progress.Below + Progress.File);
    }
    return "{\"operation\":" + JsonString(Operation) + ",\"path\":" + Path + ",\"outcome\":\"" +
           (Failure ? "failure" : "done") + "\",\"message\":" + JsonString(Text) + "}";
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

} // namespace umorvek::cli
