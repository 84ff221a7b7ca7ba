// Hash and Wipe through RunOperation over a small random tree and random list
// entries. Before the run, a reference of the search rules tells which files
// the entries can name; after it, every other file must be as it was, the
// only new files are reports beside named files (each the report of a
// version of its file), and every log line is one of the operation's forms.

#include <fuzzer/FuzzedDataProvider.h>
#include <nettle/sha1.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "fuzz/FuzzSupport.h"
#include "operations/Hash.h"
#include "operations/RunOperation.h"
#include "run/DateTimeText.h"

namespace {

namespace fs = std::filesystem;
using umorvek::fuzz::FoldAscii;
using umorvek::fuzz::Require;

// Pieces of names: case twins, wildcard characters, a blank, dots (hidden
// names), bytes outside ASCII and the report extension.
const char* const Pieces[] = {"a", "A", "b", "B", "x.txt", "X.TXT", "*", "?", " ", ".", "\xc3\xa9", "\xff", "hsh", ".hsh"};

std::string PieceName(FuzzedDataProvider& In)
{
    std::string Name;
    for (int Count = In.ConsumeIntegralInRange(1, 3); Count > 0; --Count)
        Name += Pieces[In.ConsumeIntegralInRange<std::size_t>(0, std::size(Pieces) - 1)];
    return Name;
}

// Name with the case of some of its letters changed.
std::string CaseVariant(FuzzedDataProvider& In, std::string Name)
{
    for (char& C : Name)
        if (std::isalpha(static_cast<unsigned char>(C)) && In.ConsumeBool())
            C ^= 0x20;
    return Name;
}

template <class T> const T& Pick(FuzzedDataProvider& In, const std::vector<T>& Items)
{
    return Items[In.ConsumeIntegralInRange<std::size_t>(0, Items.size() - 1)];
}

bool IsHidden(const std::string& Name) { return !Name.empty() && Name[0] == '.' && Name != "." && Name != ".."; }

std::string Fold(std::string Name)
{
    std::transform(Name.begin(), Name.end(), Name.begin(), FoldAscii);
    return Name;
}

std::string WithoutTrailingSlashes(std::string Path)
{
    while (Path.size() > 1 && Path.back() == '/')
        Path.pop_back();
    return Path;
}

struct TTree {
    std::vector<fs::path> Folders;
    std::vector<fs::path> Files;
    // Folder parts for the entries: real folders, links to folders (which
    // the search refuses to enter), paths through such a link, and a folder
    // that does not exist.
    std::vector<std::string> FolderPaths;
};

// The names in a folder, sorted; none when it cannot be read.
std::vector<std::string> NamesIn(const std::string& Folder)
{
    std::vector<std::string> Names;
    std::error_code Failed;
    for (const auto& Entry : fs::directory_iterator(Folder, Failed))
        Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
}

enum TNodeKind { nkFile, nkReadOnlyFile, nkHiddenFile, nkFolder, nkReadOnlyFolder, nkFileLink, nkFolderLink, nkDanglingLink, nkPipe, nkKinds };

TTree BuildTree(FuzzedDataProvider& In, const fs::path& Root)
{
    TTree Tree;
    Tree.Folders = {Root};
    std::vector<fs::path> ReadOnlyFolders;
    std::vector<std::pair<fs::path, fs::path>> FolderLinks;
    for (int Node = In.ConsumeIntegralInRange(1, 10); Node > 0; --Node) {
        const fs::path Parent = Pick(In, Tree.Folders);
        const auto Kind = static_cast<TNodeKind>(In.ConsumeIntegralInRange<int>(0, nkKinds - 1));
        // Often a case twin of a name already there.
        const std::vector<std::string> Names = NamesIn(Parent);
        const std::string Name = (Kind == nkHiddenFile ? "." : "") +
                                 (!Names.empty() && In.ConsumeBool() ? CaseVariant(In, Pick(In, Names)) : PieceName(In));
        const fs::path Path = Parent / Name;
        if (Name == "." || Name == ".." || fs::symlink_status(Path).type() != fs::file_type::not_found)
            continue;
        switch (Kind) {
        case nkFile:
        case nkReadOnlyFile:
        case nkHiddenFile: {
            const std::string Content = In.ConsumeRandomLengthString(16);
            std::ofstream(Path, std::ios::binary).write(Content.data(), static_cast<std::streamsize>(Content.size()));
            if (Kind == nkReadOnlyFile)
                ::chmod(Path.c_str(), 0444);
            Tree.Files.push_back(Path);
            break;
        }
        case nkFolder:
        case nkReadOnlyFolder:
            fs::create_directory(Path);
            Tree.Folders.push_back(Path);
            if (Kind == nkReadOnlyFolder)
                ReadOnlyFolders.push_back(Path);
            break;
        case nkFileLink:
            if (!Tree.Files.empty())
                fs::create_symlink(Pick(In, Tree.Files), Path);
            break;
        case nkFolderLink: {
            const fs::path Target = Pick(In, Tree.Folders);
            fs::create_symlink(Target, Path);
            FolderLinks.emplace_back(Path, Target);
            break;
        }
        case nkDanglingLink:
            fs::create_symlink(Parent / "gone", Path);
            break;
        case nkPipe:
            ::mkfifo(Path.c_str(), 0644);
            break;
        case nkKinds:
            break;
        }
    }
    // Made read-only last, so that the tree could be filled as any user.
    for (const fs::path& Folder : ReadOnlyFolders)
        ::chmod(Folder.c_str(), 0555);
    for (const fs::path& Folder : Tree.Folders)
        Tree.FolderPaths.push_back(Folder.string());
    for (const auto& [Link, Target] : FolderLinks) {
        Tree.FolderPaths.push_back(Link.string());
        for (const fs::path& Folder : Tree.Folders)
            if (Folder.parent_path() == Target)
                Tree.FolderPaths.push_back((Link / Folder.filename()).string());
    }
    Tree.FolderPaths.push_back((Root / "none").string());
    return Tree;
}

// A last component: an existing name as it is, with its letters' case
// changed, with a wildcard in it, or with a NUL and more after it; pieces; a
// common pattern; or nothing.
std::string Component(FuzzedDataProvider& In, const std::string& Folder)
{
    const std::vector<std::string> Names = NamesIn(Folder);
    const int Choice = In.ConsumeIntegralInRange(0, 5);
    if (Choice < 3 && !Names.empty()) {
        std::string Name = Pick(In, Names);
        const std::size_t At = In.ConsumeIntegralInRange<std::size_t>(0, Name.size() - 1);
        if (Choice == 1)
            Name = CaseVariant(In, Name);
        if (Choice == 2)
            Name = In.ConsumeBool() ? Name.replace(At, 1, "?") : Name.substr(0, At) + "*";
        // A NUL and more after an existing name: the system would read only
        // the name before it, which the entry does not name.
        if (Choice == 0 && In.ConsumeBool())
            Name += std::string(1, '\0') + PieceName(In);
        return Name;
    }
    if (Choice == 4) {
        static const std::vector<std::string> Patterns = {"*.*", "*", "*.TXT", "?", "*.hsh"};
        return Pick(In, Patterns);
    }
    return Choice == 5 ? std::string() : PieceName(In);
}

// A list entry: a folder part and a last component, or a folder alone.
std::string Entry(FuzzedDataProvider& In, const TTree& Tree)
{
    const std::string Folder = Pick(In, Tree.FolderPaths);
    if (In.ConsumeIntegralInRange(0, 5) == 0)
        return Folder;
    return Folder + "/" + Component(In, Folder);
}

// --- The reference of the search -------------------------------------------

// What the run may have made of a name in a folder: there for sure or only
// perhaps, and whether a search could yield it.
struct TNameState {
    bool Sure = true;
    bool Yielded = false;
    bool IsFolder = false;
};
using TFolderState = std::map<std::string, TNameState>;

// The folder a folder part stands for, by its real path: never through a
// link in its last component, as the search opens it.
std::optional<std::string> FolderOf(const std::string& Part)
{
    const std::string Path = WithoutTrailingSlashes(Part);
    struct stat St;
    if (::lstat(Path.c_str(), &St) != 0 || !S_ISDIR(St.st_mode))
        return std::nullopt;
    return fs::canonical(Path).string();
}

TFolderState ReadFolderState(const std::string& Folder, bool Wipe)
{
    TFolderState State{{".", {true, false, true}}, {"..", {true, false, true}}};
    for (const std::string& Name : NamesIn(Folder)) {
        const std::string Path = Folder + "/" + Name;
        struct stat St, Target;
        ::lstat(Path.c_str(), &St);
        const bool Link = S_ISLNK(St.st_mode) && (::stat(Path.c_str(), &Target) != 0 || !S_ISDIR(Target.st_mode));
        State[Name] = {true, !IsHidden(Name) && (S_ISREG(St.st_mode) || (Wipe && Link)), S_ISDIR(St.st_mode)};
    }
    return State;
}

// Every name the search can yield for Name in a folder in this state.
std::vector<std::string> ReferenceFind(const TFolderState& Folder, const std::string& Name)
{
    std::vector<std::string> Found;
    if (const auto Exact = Folder.find(Name); !Name.empty() && Exact != Folder.end()) {
        if (Exact->second.Yielded)
            Found.push_back(Name);
        if (Exact->second.Sure)
            return Found;
    }
    if (Name.find_first_of("*?") != std::string::npos) {
        for (const auto& [Candidate, State] : Folder)
            if (State.Yielded && umorvek::fuzz::ReferenceMatch(Candidate, Name))
                Found.push_back(Candidate);
        return Found;
    }
    // One twin there for sure is the match; with none, any perhaps there is.
    std::vector<std::string> Sure, Perhaps;
    for (const auto& [Candidate, State] : Folder)
        if (Fold(Candidate) == Fold(Name))
            (State.Sure ? Sure : Perhaps).push_back(Candidate);
    for (const std::string& Twin : Sure.empty() ? Perhaps : Sure.size() == 1 ? Sure : std::vector<std::string>())
        if (Folder.at(Twin).Yielded)
            Found.push_back(Twin);
    return Found;
}

// What the run may do, worked out before it starts.
struct TExpectation {
    std::set<std::string> MayChange;        // full paths that may change or vanish
    std::map<std::string, std::string> ReportOf;  // report path -> its file's path
    std::set<std::string> LogLines;
};

TExpectation Expect(const std::vector<std::string>& Entries, umorvek::TOperationKind Kind, int32_t Passes)
{
    const bool Wipe = Kind == umorvek::opWipe;
    TExpectation Expected;
    auto& Lines = Expected.LogLines;
    if (Wipe)
        Lines.insert({"Wiping with " + std::to_string(Passes) + " passes", "File(s) wiped", "Wipe stopped.", "File might be corrupted."});
    std::map<std::string, TFolderState> Folders;
    const auto StateOf = [&](const std::string& Folder) -> TFolderState& {
        if (!Folders.count(Folder))
            Folders[Folder] = ReadFolderState(Folder, Wipe);
        return Folders[Folder];
    };
    const auto Named = [&](const std::string& Folder, const std::string& Name) {
        if (Wipe) {
            Expected.MayChange.insert(Folder + "/" + Name);
            StateOf(Folder)[Name].Sure = false;
            for (const char* Form : {"", "morvek: can't get file to wipe: ", "Errors where reported while wiping: ",
                                     "Errors where reported while wiping :: "})
                Lines.insert(Form + Name);
            Lines.insert("morvek: can't wipe " + Name + ", file might be in use.");
            return;
        }
        const std::string Report = Name + ".hsh";
        TFolderState& State = StateOf(Folder);
        if (!State.count(Report))
            State[Report] = {false, false, false};
        if (!State[Report].IsFolder)
            State[Report].Yielded = true;
        Expected.MayChange.insert(Folder + "/" + Report);
        Expected.ReportOf[Folder + "/" + Report] = Folder + "/" + Name;
        Lines.insert({"File hashed in: " + Report, "morvek: can't open source file... " + Name,
                      "morvek: error writing hash file for " + Name});
    };
    for (const std::string& Entry : Entries) {
        const std::string Part = umorvek::platform::FolderPart(Entry);
        Lines.insert({"morvek: file not found: " + Entry, "morvek: can't find directory: " + Part});
        if (Wipe) {
            // A listed folder, writable and not hidden, is wiped and ends the run.
            const std::string Path = WithoutTrailingSlashes(Entry);
            const std::optional<std::string> Folder = FolderOf(Entry);
            struct stat St;
            if (Folder && ::stat(Folder->c_str(), &St) == 0 && (St.st_mode & S_IWUSR) != 0 &&
                !IsHidden(Path.substr(Path.rfind('/') + 1))) {
                Lines.insert({"morvek: can't find directory: " + Entry, "morvek: file not found: " + Entry + "\\*.*",
                              "Directory wiped: " + Entry});
                Expected.MayChange.insert(*Folder);
                for (const auto& [Name, State] : StateOf(*Folder))
                    if (State.Yielded)
                        Named(*Folder, Name);
                break;
            }
        }
        const std::optional<std::string> Folder = FolderOf(Part);
        if (!Folder)
            continue;
        for (const std::string& Name : ReferenceFind(StateOf(*Folder), Entry.substr(Part.size())))
            Named(*Folder, Name);
    }
    return Expected;
}

// --- Snapshots -----------------------------------------------------------------

// A file, folder, link or pipe as it stands: its type and mode, and its
// bytes or its link's target.
struct TItem {
    mode_t Mode;
    std::string Content;
    bool operator==(const TItem&) const = default;
};
using TSnapshot = std::map<std::string, TItem>;

void Take(const std::string& Path, TSnapshot& Shot)
{
    struct stat St;
    if (::lstat(Path.c_str(), &St) != 0)
        return;
    TItem Item{St.st_mode, {}};
    if (S_ISREG(St.st_mode)) {
        std::ifstream In(Path, std::ios::binary);
        Item.Content.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    } else if (S_ISLNK(St.st_mode)) {
        Item.Content = fs::read_symlink(Path).string();
    } else if (S_ISDIR(St.st_mode)) {
        for (const std::string& Name : NamesIn(Path))
            Take(Path + "/" + Name, Shot);
    }
    Shot[Path] = Item;
}

TSnapshot Snapshot(const fs::path& Root)
{
    TSnapshot Shot;
    Take(Root.string(), Shot);
    return Shot;
}

std::tm FixedClock()
{
    std::tm Time{};
    Time.tm_year = 126;
    Time.tm_mon = 11;
    Time.tm_mday = 15;
    Time.tm_hour = 17;
    Time.tm_min = 4;
    Time.tm_sec = 44;
    return Time;
}

std::string ReportFor(const std::string& Path, const std::string& Content)
{
    sha1_ctx Context;
    sha1_init(&Context);
    sha1_update(&Context, Content.size(), reinterpret_cast<const uint8_t*>(Content.data()));
    umorvek::TSha1Digest Digest;
    sha1_digest(&Context, Digest.size(), Digest.data());
    return umorvek::HashReportText(fs::path(Path).filename().string(), Digest, umorvek::DateTimeText(FixedClock()));
}

// What the tree became, judged against what it was and what was expected.
class TTreeCheck {
public:
    TTreeCheck(const TSnapshot& Before, const TSnapshot& After, const TExpectation& Expected)
        : Before(Before), After(After), Expected(Expected)
    {
    }

    void Run() const
    {
        for (const auto& [Path, Item] : Before) {
            const auto Now = After.find(Path);
            Require(Expected.MayChange.count(Path) || (Now != After.end() && Now->second == Item), "left as it was: " + Path);
        }
        for (const auto& [Path, Item] : After) {
            const auto Was = Before.find(Path);
            if (Was != Before.end() && Was->second == Item)
                continue;
            Require(Expected.MayChange.count(Path), "nothing new but what the entries name: " + Path);
            if (Expected.ReportOf.count(Path))
                Require(S_ISREG(Item.Mode) && Reports(Path).count(Item.Content), "a new report is the whole report of its file: " + Path);
        }
    }

private:
    // The reports the run may have written at Path: one for each content
    // its file may have had; none when Path is no report.
    std::set<std::string> Reports(const std::string& Path) const
    {
        std::set<std::string> Found;
        if (const auto Source = Expected.ReportOf.find(Path); Source != Expected.ReportOf.end())
            for (const std::string& Content : Versions(Source->second))
                Found.insert(ReportFor(Source->second, Content));
        return Found;
    }

    // Every content a file may have had during the run: before, after, and
    // for a report any report the run may have written there.
    std::set<std::string> Versions(const std::string& Path) const
    {
        std::set<std::string> Found = Reports(Path);
        for (const TSnapshot* Shot : {&Before, &After})
            if (const auto It = Shot->find(Path); It != Shot->end() && S_ISREG(It->second.Mode))
                Found.insert(It->second.Content);
        return Found;
    }

    const TSnapshot& Before;
    const TSnapshot& After;
    const TExpectation& Expected;
};

void RemoveTree(const fs::path& Root)
{
    std::error_code Ignored;
    for (const auto& Item : fs::recursive_directory_iterator(Root, Ignored))
        if (Item.is_directory() && !Item.is_symlink())
            ::chmod(Item.path().c_str(), 0755);
    fs::remove_all(Root, Ignored);
}

struct TWorkspace {
    fs::path Home = fs::current_path();
    fs::path Folder = umorvek::fuzz::NewTempFolder("umorvek-fuzz-tree");
    fs::path Journals = Folder / "journals";
    TWorkspace() { fs::create_directory(Journals); }
    ~TWorkspace()
    {
        std::error_code Ignored;
        fs::remove_all(Folder, Ignored);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
    static const TWorkspace Work;
    FuzzedDataProvider In(Data, Size);
    const umorvek::TOperationKind Kind = In.ConsumeBool() ? umorvek::opWipe : umorvek::opHash;
    const int32_t Passes = In.ConsumeIntegralInRange(0, 1);
    const bool Confirmed = In.ConsumeIntegralInRange(0, 7) != 0;
    const fs::path Root = Work.Folder / "tree";
    fs::create_directory(Root);
    const TTree Tree = BuildTree(In, Root);
    std::vector<std::string> Entries;
    for (int Count = In.ConsumeIntegralInRange(1, 3); Count > 0; --Count)
        Entries.push_back(Entry(In, Tree));

    const TExpectation Expected = Kind == umorvek::opWipe && !Confirmed ? TExpectation{{}, {}, {"Wipe aborted..."}}
                                                                        : Expect(Entries, Kind, Passes);
    const TSnapshot Before = Snapshot(Root);

    umorvek::TRunState State;
    std::vector<std::string> Lines;
    State.FileList = Entries;
    State.Log = [&](const std::string& Line) { Lines.push_back(Line); };
    State.PassCount = Passes;
    State.ConfirmWipe = [&](const std::string&, const std::string&) { return Confirmed; };
    State.Clock = FixedClock;
    State.JournalFolder = Work.Journals.string();
    try {
        umorvek::RunOperation(State, Kind);
    } catch (const umorvek::platform::TIoError&) {
        // What escapes a run reaches the caller, who shows it; the tree must
        // still hold nothing the entries did not name.
    }
    fs::current_path(Work.Home);

    TTreeCheck(Before, Snapshot(Root), Expected).Run();
    for (const std::string& Line : Lines)
        Require(Expected.LogLines.count(Line), "a known log line: " + Line);
    Require(std::find(Lines.begin(), Lines.end(), "File(s) wiped") == Lines.end() || !State.FailureLogged,
            "no success claimed after a failure");
    RemoveTree(Root);
    return 0;
}
