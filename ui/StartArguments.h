#pragma once
// The window program's command line, the same on Linux and on Windows:
//
//   umorvek [OPTION]... [FILE]...
//
// GNU options anywhere before "--": -h/--help, -V/--version and --reports,
// a long one shortened to any start of its name. Every other argument is a
// FILE, byte for byte, and so is every argument after the first "--". One
// that starts with '-' and is none of them ("-" alone is a FILE) is
// refused, so that a mistyped option never becomes a list entry. With
// --reports (how the file manager opens a hash report) each FILE is a
// report, NAME.hsh, and NAME is the entry listed: the file that Verify
// checks against it.

#include <string>
#include <string_view>
#include <vector>

namespace umorvek {

// The usage and the options; each program adds what its system needs said.
inline constexpr const char* StartUsage =
    "Usage: umorvek [OPTION]... [FILE]...\n"
    "Opens the UMorvek window with the FILEs (files or folders) in its list,\n"
    "in the order given.\n"
    "\n"
    "  -h, --help     show this help\n"
    "  -V, --version  show the version\n"
    "      --reports  each FILE is a hash report, NAME.hsh: NAME is listed\n"
    "      --         end of the options: every argument after it is a FILE\n"
    "\n"
    "A FILE that starts with '-' needs \"--\" before it, or \"./\".\n";

struct TStartArguments {
    enum class TAsked { Window, Help, Version, UsageError };
    TAsked Asked = TAsked::Window;
    std::vector<std::string> Files;
    // With UsageError: what is wrong, naming the argument as it was given.
    std::string Problem;
};

// The file a hash report was written for: REPORT without its ".hsh" (in
// any case, as Windows matches names), or nothing when REPORT's own name is
// not NAME.hsh.
inline std::string ReportedFile(const std::string& Report)
{
    constexpr std::string_view Extension = ".hsh";
    if (Report.size() <= Extension.size())
        return {};
    const std::size_t Start = Report.size() - Extension.size();
    for (std::size_t Index = 0; Index < Extension.size(); ++Index) {
        const char Letter = Report[Start + Index];
        if ((Letter >= 'A' && Letter <= 'Z' ? Letter - 'A' + 'a' : Letter) != Extension[Index])
            return {};
    }
    const char Before = Report[Start - 1];
#ifdef _WIN32
    if (Before == '\\' || Before == ':')
        return {};
#endif
    if (Before == '/')
        return {};
    return Report.substr(0, Start);
}

// Arguments without the program's name. The first problem is the one told;
// the first of --help and --version is the one shown.
inline TStartArguments ReadStartArguments(const std::vector<std::string>& Arguments)
{
    using TAsked = TStartArguments::TAsked;
    TStartArguments Start;
    const auto Ask = [&](TAsked Asked) {
        if (Start.Asked == TAsked::Window)
            Start.Asked = Asked;
    };
    const auto Refuse = [&](std::string Problem) {
        if (Start.Asked != TAsked::UsageError)
            Start = {TAsked::UsageError, {}, std::move(Problem)};
    };
    bool OptionsEnded = false;
    bool Reports = false;
    for (const std::string& Argument : Arguments) {
        if (OptionsEnded || Argument == "-" || !Argument.starts_with('-')) {
            Start.Files.push_back(Argument);
        } else if (Argument == "--") {
            OptionsEnded = true;
        } else if (Argument.starts_with("--")) {
            const std::size_t Equals = Argument.find('=');
            const std::string_view Name =
                std::string_view(Argument).substr(2, Equals == std::string::npos ? Equals : Equals - 2);
            // No two options start alike, so any start names one at most.
            const auto Names = [&](std::string_view Option) { return !Name.empty() && Option.starts_with(Name); };
            const char* const Option = Names("help") ? "--help" : Names("version") ? "--version"
                                     : Names("reports")                          ? "--reports"
                                                                                 : nullptr;
            if (!Option)
                Refuse("unrecognized option '" + Argument + "'");
            else if (Equals != std::string::npos)
                Refuse(std::string("option '") + Option + "' doesn't allow an argument");
            else if (Names("reports"))
                Reports = true;
            else
                Ask(Names("help") ? TAsked::Help : TAsked::Version);
        } else {
            for (const char Letter : std::string_view(Argument).substr(1)) {
                if (Letter == 'h' || Letter == 'V') {
                    Ask(Letter == 'h' ? TAsked::Help : TAsked::Version);
                    continue;
                }
                const std::string Problem = std::string("invalid option -- '") + Letter + "'";
                Refuse(Argument.size() == 2 ? Problem : Problem + " in '" + Argument + "'");
                break;
            }
        }
    }
    if (Reports && Start.Asked == TAsked::Window) {
        for (std::string& File : Start.Files) {
            std::string Reported = ReportedFile(File);
            if (Reported.empty()) {
                Refuse("'" + File + "' is not a hash report (NAME.hsh)");
                break;
            }
            File = std::move(Reported);
        }
    }
    if (Start.Asked != TAsked::Window)
        Start.Files.clear();
    return Start;
}

} // namespace umorvek
