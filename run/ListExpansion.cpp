#include "run/ListExpansion.h"

#include <algorithm>
#include <system_error>

namespace umorvek {

namespace {

using platform::TDirectory;
using platform::TIoError;

// What the last component of an entry names in the folder searched;
// nothing when the folder cannot be searched.
std::vector<platform::TFoundFile> FindMatches(TDirectory& Searched, const std::string& Entry, const std::string& Folder,
                                              platform::TSearchKind Kind)
{
    try {
        return Searched.Find(Entry.substr(Folder.size()), Kind);
    } catch (const TIoError&) {
        // A folder that cannot be searched holds nothing to find.
        return {};
    }
}

// The outcome of one entry: each of its files worked on, nothing found, or
// the run stopped by the work.
enum class TEntryOutcome { Done, NothingFound, Stopped };

// Names in the order a search yields files: ignoring ASCII case, then byte
// for byte.
bool NameOrder(const std::string& A, const std::string& B)
{
    const auto Lower = [](const std::string& Name) {
        std::string Folded = Name;
        for (char& C : Folded)
            C = platform::AsciiLower(C);
        return Folded;
    };
    const std::string FoldedA = Lower(A), FoldedB = Lower(B);
    return FoldedA != FoldedB ? FoldedA < FoldedB : A < B;
}

class TFolderWalk {
public:
    TFolderWalk(TRunState& State, TLineSink& Lines, const std::string& Shown, const TEnterHook& BeforeEnter,
                TMissingEntry Missing, const TFolderVisit& Visit, const TFolderLeave& Leave)
        : State(State), Lines(Lines), Shown(Shown), BeforeEnter(BeforeEnter), Missing(Missing), Visit(Visit), Leave(Leave)
    {
    }

    bool Walk(TDirectory& Top, const std::string& Below)
    {
        try {
            Device = Top.Id().Device;
        } catch (const TIoError&) {
            return NotEntered(Below);
        }
        return WalkFrom(Top, Below);
    }

private:
    // The folder as the lines show it, ending in its separator.
    std::string ShownFolder(const std::string& Below) const { return Shown + Below; }

    bool NotEntered(const std::string& Below)
    {
        Lines.FailureLine("morvek: can't find directory: " + ShownFolder(Below));
        return Missing == TMissingEntry::GoOn;
    }

    bool Enter(TDirectory& Folder, const std::string& Below)
    {
        if (BeforeEnter && !BeforeEnter(Folder))
            return false;
        try {
            Folder.Enter();
        } catch (const TIoError&) {
            return NotEntered(Below);
        }
        State.Progress.Below = Below;
        return true;
    }

    // The folders directly inside, as a listing tells them.
    std::vector<std::string> FoldersIn(TDirectory& Folder)
    {
        std::vector<std::string> Names;
        for (const platform::TListedName& Listed : Folder.List())
            if ((Listed.Attributes & platform::faDirectory) != 0 && (Listed.Attributes & platform::faHidden) == 0)
                Names.push_back(Listed.Name);
        std::sort(Names.begin(), Names.end(), NameOrder);
        return Names;
    }

    // The folder of that exact name in the current directory, opened as
    // itself (a link is refused) and checked against what the listing's
    // folder holds under the name; none when it holds none now.
    std::unique_ptr<TDirectory> OpenInside(TDirectory& Parent, const std::string& Name, bool& Refused)
    {
        Refused = false;
        try {
            const std::optional<platform::TEntry> Examined = Parent.Examine(Name);
            if (!Examined || (Examined->Attributes & platform::faDirectory) == 0)
                return nullptr;
            std::unique_ptr<TDirectory> Child = State.FileSystem->OpenDirectory(Name);
            if (Child->Id() == Examined->Id)
                return Child;
        } catch (const TIoError&) {
        }
        Refused = true;
        return nullptr;
    }

    bool WalkFrom(TDirectory& Folder, const std::string& Below)
    {
        if (!Enter(Folder, Below))
            return false;
        if (!Visit(Folder, Below))
            return false;
        std::vector<std::string> Names;
        try {
            Names = FoldersIn(Folder);
        } catch (const TIoError&) {
            return NotEntered(Below);
        }
        for (const std::string& Name : Names) {
            if (State.StopRequested)
                return false;
            const std::string ChildBelow = FolderBelow(Below, Name);
            // Back in this folder, where the name is looked up.
            if (!Enter(Folder, Below))
                return false;
            bool Refused = false;
            const std::unique_ptr<TDirectory> Child = OpenInside(Folder, Name, Refused);
            if (!Child) {
                if (Refused && !NotEntered(ChildBelow))
                    return false;
                continue;
            }
            if (!State.CrossFileSystems && Child->Id().Device != Device) {
                Lines.Line("Left alone, on another file system: " + ShownFolder(ChildBelow));
                continue;
            }
            if (!WalkFrom(*Child, ChildBelow))
                return false;
            if (Leave && (!Enter(Folder, Below) || !Leave(*Child, Name, ChildBelow)))
                return false;
        }
        return true;
    }

    TRunState& State;
    TLineSink& Lines;
    const std::string Shown;
    const TEnterHook& BeforeEnter;
    const TMissingEntry Missing;
    const TFolderVisit& Visit;
    const TFolderLeave& Leave;
    uint64_t Device = 0;
};

// The folder the entry's last component names, as a recursive run takes
// it: Searched itself for an entry that ends in a separator, else the
// folder of that exact name, opened as itself; none when it names none.
std::unique_ptr<TDirectory> ListedFolder(TRunState& State, std::unique_ptr<TDirectory>& Searched,
                                         const std::string& Path, const std::string& Last)
{
    if (Last.empty())
        return std::move(Searched);
    const std::optional<platform::TEntry> Examined = Searched->Examine(Last);
    if (!Examined || (Examined->Attributes & platform::faDirectory) == 0)
        return nullptr;
    std::unique_ptr<TDirectory> Folder = State.FileSystem->OpenDirectory(Path);
    if (Folder->Id() != Examined->Id)
        throw TIoError(platform::ioFileNotFound);
    return Folder;
}

// A listed folder's files and those of every folder below it.
TEntryOutcome ExpandTree(TRunState& State, TLineSink& Lines, const std::string& Shown, TDirectory& Top,
                         const std::string& Below, platform::TSearchKind Kind, const TPerFileWork& Work,
                         const TEnterHook& BeforeEnter, TMissingEntry Missing)
{
    bool WorkStopped = false;
    std::size_t Reached = 0;
    const std::string ShownFolder = platform::FolderPart(Shown);
    const TFolderVisit Visit = [&](TDirectory& Folder, const std::string& In) {
        std::vector<platform::TFoundFile> Matches;
        try {
            Matches = Folder.FindAll(Kind);
        } catch (const TIoError&) {
            // A folder that cannot be searched holds nothing to find.
        }
        if (Matches.empty())
            return true;
        State.StartMatch(0, Matches.size(), "");
        Lines.Line("Files in " + ShownFolder + In + ":");
        Reached += Matches.size();
        for (std::size_t Match = 0; Match < Matches.size(); ++Match) {
            const platform::TFoundFile& File = Matches[Match];
            State.StartMatch(Match, Matches.size(), File.Name);
            if (State.StopRequested || LogUnexamined(Lines, File) || !Work(File)) {
                WorkStopped = true;
                return false;
            }
        }
        State.Progress.Match = Matches.size();
        return true;
    };
    const bool Whole = TFolderWalk(State, Lines, ShownFolder, BeforeEnter, Missing, Visit, nullptr).Walk(Top, Below);
    if (WorkStopped || State.StopRequested)
        return TEntryOutcome::Stopped;
    if (!Whole)
        return TEntryOutcome::NothingFound;
    if (Reached == 0) {
        Lines.FailureLine("morvek: file not found: " + Shown);
        return TEntryOutcome::NothingFound;
    }
    return TEntryOutcome::Done;
}

TEntryOutcome ExpandListEntry(TRunState& State, TLineSink& Lines, std::size_t Position, platform::TSearchKind Kind, const TPerFileWork& Work,
                              const TEnterHook& BeforeEnter, TMissingEntry Missing)
{
    const std::string& Entry = State.FileList[Position];
    const std::string& Shown = State.ShownEntry(Position);
    const std::string Folder = platform::FolderPart(Entry);
    const auto NoFolder = [&] {
        Lines.FailureLine("morvek: can't find directory: " + platform::FolderPart(Shown));
        return TEntryOutcome::NothingFound;
    };
    std::unique_ptr<TDirectory> Searched;
    if (!Folder.empty()) {
        std::unique_ptr<TDirectory> Entered;
        try {
            Entered = State.FileSystem->OpenDirectory(Folder);
        } catch (const TIoError&) {
            return NoFolder();
        }
        if (BeforeEnter && !BeforeEnter(*Entered))
            return TEntryOutcome::Stopped;
        try {
            Entered->Enter();
            // The folder entered is the folder searched, whatever its path
            // names by now. A relative folder part names, in turn, a folder
            // inside the one just entered.
            if (platform::IsAbsolutePath(Folder))
                Searched = std::move(Entered);
        } catch (const TIoError&) {
            return NoFolder();
        }
    }
    std::vector<platform::TFoundFile> Matches;
    std::unique_ptr<TDirectory> Tree;
    const std::string Last = Entry.substr(Folder.size());
    try {
        // Searched is the current directory unless a relative folder part
        // names a folder inside it.
        const bool InsideCurrent = !Searched && !Folder.empty();
        if (!Searched)
            Searched = State.FileSystem->OpenDirectory(Folder.empty() ? "." : Folder);
        if (State.Recursive)
            Tree = ListedFolder(State, Searched, InsideCurrent ? Folder + Last : Last, Last);
        if (!Tree)
            Matches = FindMatches(*Searched, Entry, Folder, Kind);
    } catch (const TIoError&) {
        // A folder that cannot be opened holds nothing to find.
    }
    if (Tree) {
        // The folder as the entry shows it, below the entry's folder part.
        const std::string ShownLast = Shown.substr(platform::FolderPart(Shown).size());
        return ExpandTree(State, Lines, Shown, *Tree, ShownLast.empty() ? "" : FolderBelow("", ShownLast), Kind, Work,
                          BeforeEnter, Missing);
    }
    if (Matches.empty()) {
        Lines.FailureLine("morvek: file not found: " + Shown);
        return TEntryOutcome::NothingFound;
    }
    for (std::size_t Match = 0; Match < Matches.size(); ++Match) {
        const platform::TFoundFile& File = Matches[Match];
        State.StartMatch(Match, Matches.size(), File.Name);
        if (State.StopRequested || LogUnexamined(Lines, File) || !Work(File))
            return TEntryOutcome::Stopped;
    }
    // Past its last match: the entry is done.
    State.Progress.Match = Matches.size();
    return TEntryOutcome::Done;
}

// Whether a relative folder part may be joined to the folder before it as
// text: on Windows, one that names a drive is relative to that drive's own
// current directory, which only entering would tell.
bool JoinsAsText(const std::string& Folder)
{
#ifdef _WIN32
    return Folder.find(':') == std::string::npos;
#else
    (void)Folder;
    return true;
#endif
}

} // namespace

std::string FolderBelow(const std::string& Below, const std::string& Name)
{
    return platform::PathInFolder(Below + Name, "");
}

bool WalkFolders(TRunState& State, TLineSink& Lines, platform::TDirectory& Top, const std::string& Below,
                 const TEnterHook& BeforeEnter, TMissingEntry Missing, const TFolderVisit& Visit,
                 const TFolderLeave& Leave)
{
    return TFolderWalk(State, Lines, "", BeforeEnter, Missing, Visit, Leave).Walk(Top, Below);
}

TListMeasure::TListMeasure(platform::TFileSystem& FileSystem, const std::vector<std::string>& FileList,
                           platform::TSearchKind Kind)
{
    // The folder the expansion will be in, as text: empty for the current
    // directory it starts in. Entering a relative folder part moves into
    // it, and the entry's name is then searched for in that part again,
    // inside it.
    std::string Base;
    // Made full here, while the current directory is still the run's first;
    // empty when that cannot be done.
    const auto Full = [&](const std::string& Path) {
        if (platform::IsAbsolutePath(Path))
            return Path;
        const std::string Made = FileSystem.FullPath(Path.empty() ? "." : Path);
        return platform::IsAbsolutePath(Made) ? Made : std::string();
    };
    Searches.reserve(FileList.size());
    for (const std::string& Entry : FileList) {
        const std::string Folder = platform::FolderPart(Entry);
        TSearch Search;
        Search.Name = Entry.substr(Folder.size());
        Search.Whole = Full(platform::IsAbsolutePath(Entry) ? Entry : Base + Entry);
        if (Folder.empty()) {
            Search.Folder = Full(Base);
        } else if (platform::IsAbsolutePath(Folder)) {
            Base = Folder;
            Search.Folder = Folder;
        } else if (JoinsAsText(Folder)) {
            Base += Folder;
            Search.Folder = Full(Base + Folder);
        }
        if (Search.Folder.empty() || Search.Whole.empty()) {
            Searches.clear();
            return;
        }
        Searches.push_back(std::move(Search));
    }
    try {
        Thread = std::thread([this, &FileSystem, Kind] { Measure(FileSystem, Kind); });
    } catch (const std::system_error&) {
        // No thread to spare: the size stays unknown, the run goes on.
    }
}

TListMeasure::~TListMeasure()
{
    Quit = true;
    if (Thread.joinable())
        Thread.join();
}

std::optional<int64_t> TListMeasure::Total() const
{
    const int64_t Known = Bytes.load();
    if (Known < 0)
        return std::nullopt;
    return Known;
}

void TListMeasure::Measure(platform::TFileSystem& FileSystem, platform::TSearchKind Kind)
{
    const auto SizeOf = [](const std::vector<platform::TFoundFile>& Files) {
        int64_t Sum = 0;
        // A link is removed, never overwritten.
        for (const platform::TFoundFile& File : Files)
            if (!File.IsLink)
                Sum += File.Size;
        return Sum;
    };
    int64_t Sum = 0;
    // Entries of one folder follow one another: it is opened once for them.
    std::string OpenFolder;
    std::unique_ptr<TDirectory> Folder;
    for (const TSearch& Search : Searches) {
        if (Quit)
            return;
        if (Kind == platform::TSearchKind::WipeFiles) {
            try {
                const std::unique_ptr<TDirectory> Named = FileSystem.OpenDirectory(Search.Whole);
                Bytes = Sum + SizeOf(Named->FindAll(Kind));
                return;
            } catch (const TIoError&) {
                // Not a folder, or none to read: searched for as files.
            }
        }
        if (!Folder || Search.Folder != OpenFolder) {
            OpenFolder = Search.Folder;
            try {
                Folder = FileSystem.OpenDirectory(Search.Folder);
            } catch (const TIoError&) {
                // The run finds nothing there either.
                Folder.reset();
                continue;
            }
        }
        Sum += SizeOf(FindMatches(*Folder, Search.Name, {}, Kind));
    }
    Bytes = Sum;
}

bool LogUnexamined(TLineSink& Lines, const platform::TFoundFile& File)
{
    if (File.Error == 0)
        return false;
    Lines.FailureLine("morvek: can't examine " + File.Name + ": " + TIoError(File.Error).what());
    return true;
}

bool ExpandFileList(TRunState& State, TLineSink& Lines, platform::TSearchKind Kind, const TPerFileWork& Work,
                    const TEntryHook& BeforeEntry, TMissingEntry Missing, const TEnterHook& BeforeEnter)
{
    bool Whole = true;
    const std::size_t Count = State.FileList.size();
    for (std::size_t Position = 0; Position < Count; ++Position) {
        // A stopped run's progress names the first entry it did not finish.
        State.StartEntry(Position, Count);
        if (State.StopRequested)
            return false;
        const TEntryStep Step = BeforeEntry ? BeforeEntry(Position) : TEntryStep::Expand;
        if (Step == TEntryStep::StopRun)
            return false;
        if (Step == TEntryStep::Done)
            continue;
        switch (ExpandListEntry(State, Lines, Position, Kind, Work, BeforeEnter, Missing)) {
        case TEntryOutcome::Done:
            break;
        case TEntryOutcome::NothingFound:
            if (Missing == TMissingEntry::StopsTheRun)
                return false;
            Whole = false;
            break;
        case TEntryOutcome::Stopped:
            return false;
        }
    }
    // Past the last entry: what is logged now is about the run as a whole.
    State.StartEntry(Count, Count);
    return Whole;
}

} // namespace umorvek
