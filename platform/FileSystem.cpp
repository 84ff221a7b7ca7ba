#include "platform/FileSystem.h"

namespace umorvek::platform {

namespace {

std::string MessageText(int Code)
{
    switch (Code) {
    case ioFileNotFound: return "File not found";
    case ioInvalidFilename: return "Invalid filename";
    case ioTooManyOpenFiles: return "Too many open files";
    case ioAccessDenied: return "File access denied";
    case ioReadBeyondEnd: return "Read beyond end of file";
    case ioDiskFull: return "Disk full";
    default: return "I/O error " + std::to_string(Code);
    }
}

// Plain * and ? matching, iterative with one backtrack point: linear enough
// for file names and without recursion depth on hostile patterns.
bool WildcardMatch(std::string_view Name, std::string_view Pattern)
{
    std::size_t N = 0, P = 0;
    std::size_t StarP = std::string_view::npos, StarN = 0;
    while (N < Name.size()) {
        // A * in the pattern is always the wildcard, even facing a * in the name.
        if (P < Pattern.size() && Pattern[P] == '*') {
            StarP = P++;
            StarN = N;
        } else if (P < Pattern.size() && (Pattern[P] == '?' || AsciiLower(Pattern[P]) == AsciiLower(Name[N]))) {
            ++N;
            ++P;
        } else if (StarP != std::string_view::npos) {
            P = StarP + 1;
            N = ++StarN;
        } else {
            return false;
        }
    }
    while (P < Pattern.size() && Pattern[P] == '*')
        ++P;
    return P == Pattern.size();
}

} // namespace

TIoError::TIoError(int Code) : std::runtime_error(MessageText(Code)), Code_(Code) {}

bool MatchesPattern(const std::string& Name, const std::string& Pattern)
{
    if (WildcardMatch(Name, Pattern))
        return true;
    // A trailing ".*" also matches names without an extension, so "*.*"
    // takes every name, dotted or not.
    const std::string_view P(Pattern);
    return P.size() >= 2 && P.substr(P.size() - 2) == ".*" && WildcardMatch(Name, P.substr(0, P.size() - 2));
}

} // namespace umorvek::platform
