#pragma once
// What the fuzz targets share: a plain reference matcher, temporary folders
// and the way a target reports a broken property (an abort libFuzzer keeps).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "run/RunState.h"

namespace umorvek::fuzz {

inline void Require(bool Holds, const std::string& What)
{
    if (Holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", What.c_str());
    std::abort();
}

// A run over one file, its journals in their own folder, its lines kept.
struct TOneFileRun {
    TOneFileRun(const std::filesystem::path& File, const std::filesystem::path& Journals, const std::string& Password,
                uint32_t Iterations)
    {
        State.FileList = {File.string()};
        State.Log = [this](const std::string& Line) { Lines.push_back(Line); };
        State.ActivePassword = Password;
        State.JournalFolder = Journals.string();
        State.JournalKeyIterations = Iterations;
    }
    TOneFileRun(const TOneFileRun&) = delete;
    TOneFileRun& operator=(const TOneFileRun&) = delete;

    TRunState State;
    std::vector<std::string> Lines;
};

inline char FoldAscii(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + ('a' - 'A')) : C; }

// Whether Name matches Pattern, by the textbook table: Row[j] tells whether
// the name's bytes so far match the pattern's first j bytes.
inline bool ReferenceWildcard(std::string_view Name, std::string_view Pattern)
{
    const std::size_t M = Pattern.size();
    std::vector<char> Row(M + 1), Next(M + 1);
    Row[0] = 1;
    for (std::size_t J = 1; J <= M; ++J)
        Row[J] = Row[J - 1] && Pattern[J - 1] == '*';
    for (const char C : Name) {
        Next[0] = 0;
        for (std::size_t J = 1; J <= M; ++J) {
            const char P = Pattern[J - 1];
            Next[J] = P == '*' ? (Next[J - 1] || Row[J]) : (Row[J - 1] && (P == '?' || FoldAscii(P) == FoldAscii(C)));
        }
        Row.swap(Next);
    }
    return Row[M];
}

// The search's rule: a pattern ending in ".*" also matches without it, so
// that "*.*" takes names with no dot too.
inline bool ReferenceMatch(std::string_view Name, std::string_view Pattern)
{
    if (ReferenceWildcard(Name, Pattern))
        return true;
    return Pattern.size() >= 2 && Pattern.substr(Pattern.size() - 2) == ".*" &&
           ReferenceWildcard(Name, Pattern.substr(0, Pattern.size() - 2));
}

// A new empty folder under the system's temporary folder, by its real path.
inline std::filesystem::path NewTempFolder(const char* Prefix)
{
    std::string Template = (std::filesystem::temp_directory_path() / (std::string(Prefix) + "-XXXXXX")).string();
    Require(::mkdtemp(Template.data()) != nullptr, "a temporary folder can be made");
    return std::filesystem::canonical(Template);
}

} // namespace umorvek::fuzz
