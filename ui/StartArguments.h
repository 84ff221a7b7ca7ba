#pragma once
// The window program's command line, the same on Linux and on Windows:
//
//   umorvek [OPTION]... [FILE]...
//
// GNU options anywhere before "--": -h/--help and -V/--version, a long one
// shortened to any start of its name. Every other argument is a FILE, byte
// for byte, and so is every argument after the first "--". One that starts
// with '-' and is neither ("-" alone is a FILE) is refused, so that a
// mistyped option never becomes a list entry.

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
    for (const std::string& Argument : Arguments) {
        if (OptionsEnded || Argument == "-" || !Argument.starts_with('-')) {
            Start.Files.push_back(Argument);
        } else if (Argument == "--") {
            OptionsEnded = true;
        } else if (Argument.starts_with("--")) {
            const std::size_t Equals = Argument.find('=');
            const std::string_view Name =
                std::string_view(Argument).substr(2, Equals == std::string::npos ? Equals : Equals - 2);
            const bool Help = !Name.empty() && std::string_view("help").starts_with(Name);
            const bool Version = !Name.empty() && std::string_view("version").starts_with(Name);
            if (!Help && !Version)
                Refuse("unrecognized option '" + Argument + "'");
            else if (Equals != std::string::npos)
                Refuse(std::string("option '") + (Help ? "--help" : "--version") + "' doesn't allow an argument");
            else
                Ask(Help ? TAsked::Help : TAsked::Version);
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
    if (Start.Asked != TAsked::Window)
        Start.Files.clear();
    return Start;
}

} // namespace umorvek
