#include "run/ListExpansion.h"

namespace umorvek {

namespace {

using platform::TDirectory;
using platform::TIoError;

// The outcome of one entry: each of its files worked on, nothing found, or
// the run stopped by the work.
enum class TEntryOutcome { Done, NothingFound, Stopped };

TEntryOutcome ExpandListEntry(TRunState& State, TLineSink& Lines, std::size_t Position, platform::TSearchKind Kind, const TPerFileWork& Work,
                              const TEnterHook& BeforeEnter)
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
    try {
        if (!Searched)
            Searched = State.FileSystem->OpenDirectory(Folder.empty() ? "." : Folder);
        Matches = Searched->Find(Entry.substr(Folder.size()), Kind);
    } catch (const TIoError&) {
        // A folder that cannot be searched holds nothing to find.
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
        if (BeforeEntry && BeforeEntry(Position) == TEntryStep::StopRun)
            return false;
        switch (ExpandListEntry(State, Lines, Position, Kind, Work, BeforeEnter)) {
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
