#include "run/ListExpansion.h"

#include <algorithm>

namespace umorvek {

namespace {

using platform::TDirectory;
using platform::TIoError;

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
            Matches = Searched->Find(Last, Kind);
    } catch (const TIoError&) {
        // A folder that cannot be searched holds nothing to find.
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
