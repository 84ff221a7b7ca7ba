#include "run/ListExpansion.h"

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
        Matches = FindMatches(*Searched, Entry, Folder, Kind);
    } catch (const TIoError&) {
        // A folder that cannot be opened holds nothing to find.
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
    return Whole;
}

} // namespace umorvek
