#include "platform/FileSystem.h"

#include <algorithm>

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

std::string FoldedName(std::string Name)
{
    for (char& C : Name)
        C = AsciiLower(C);
    return Name;
}

bool HasWildcards(const std::string& Name) { return Name.find_first_of("*?") != std::string::npos; }

// Whether an entry with these attributes (the listing's and the examined
// ones together) and type is a file a search of Kind yields.
bool IsYielded(uint32_t Attributes, TEntryType Type, TSearchKind Kind)
{
    if ((Attributes & (faDirectory | faHidden | faVolumeLabel)) != 0)
        return false;
    return Type == TEntryType::RegularFile || (Type == TEntryType::Link && Kind == TSearchKind::WipeFiles);
}

// Sorted by the case-folded name, then by the bytes, for an order that is
// the same on every system and every run.
std::vector<TFoundFile> Sorted(std::vector<TFoundFile> Files)
{
    std::vector<std::pair<std::string, std::size_t>> Keys;
    for (std::size_t I = 0; I < Files.size(); ++I)
        Keys.emplace_back(FoldedName(Files[I].Name), I);
    std::sort(Keys.begin(), Keys.end(), [&](const auto& A, const auto& B) {
        return A.first != B.first ? A.first < B.first : Files[A.second].Name < Files[B.second].Name;
    });
    std::vector<TFoundFile> Ordered;
    Ordered.reserve(Files.size());
    for (const auto& Key : Keys)
        Ordered.push_back(std::move(Files[Key.second]));
    return Ordered;
}

// The files of Kind among listed names, each examined as itself. A name
// gone since the listing is no longer there to find; one that cannot be
// examined is a match all the same, carrying its error.
std::vector<TFoundFile> Examined(TDirectory& Folder, const std::vector<TListedName>& Listed, TSearchKind Kind)
{
    std::vector<TFoundFile> Files;
    for (const TListedName& Entry : Listed) {
        if (!IsYielded(Entry.Attributes, TEntryType::RegularFile, Kind))
            continue;
        try {
            const std::optional<TEntry> Now = Folder.Examine(Entry.Name);
            if (Now && IsYielded(Entry.Attributes | Now->Attributes, Now->Type, Kind))
                Files.push_back({Entry.Name, Now->Id, Now->Type == TEntryType::Link, 0, Now->Size});
        } catch (const TIoError& Error) {
            Files.push_back({Entry.Name, {}, false, Error.Code()});
        }
    }
    return Sorted(std::move(Files));
}

} // namespace

std::vector<TFoundFile> TDirectory::Find(const std::string& Name, TSearchKind Kind)
{
    // The exact name first, found without a listing: a folder that may be
    // entered but not read still yields the files named in it.
    if (!Name.empty()) {
        try {
            if (const std::optional<TEntry> Exact = Examine(Name)) {
                if (!IsYielded(Exact->Attributes, Exact->Type, Kind))
                    return {};
                return {{Name, Exact->Id, Exact->Type == TEntryType::Link, 0, Exact->Size}};
            }
        } catch (const TIoError& Error) {
            return {{Name, {}, false, Error.Code()}};
        }
    }
    std::vector<TListedName> Taken;
    if (HasWildcards(Name)) {
        for (TListedName& Entry : List())
            if (MatchesPattern(Entry.Name, Name))
                Taken.push_back(std::move(Entry));
        return Examined(*this, Taken, Kind);
    }
    const std::string Folded = FoldedName(Name);
    for (TListedName& Entry : List())
        if (FoldedName(Entry.Name) == Folded)
            Taken.push_back(std::move(Entry));
    // Names that differ only in case are different files where case
    // matters: none is guessed.
    if (Taken.size() != 1)
        return {};
    return Examined(*this, Taken, Kind);
}

std::vector<TFoundFile> TDirectory::FindAll(TSearchKind Kind) { return Examined(*this, List(), Kind); }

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
