#include "operations/ListExpansion.h"

namespace umorvek {

namespace {

using platform::TDirectory;
using platform::TIoError;

bool ExpandListEntry(TRunState& State, const std::string& Entry, platform::TSearchKind Kind, const TPerFileWork& Work)
{
    const std::string Folder = platform::FolderPart(Entry);
    std::unique_ptr<TDirectory> Searched;
    if (!Folder.empty()) {
        try {
            auto Entered = State.FileSystem->OpenDirectory(Folder);
            Entered->Enter();
            // The folder entered is the folder searched, whatever its path
            // names by now. A relative folder part names, in turn, a folder
            // inside the one just entered.
            if (platform::IsAbsolutePath(Folder))
                Searched = std::move(Entered);
        } catch (const TIoError&) {
            State.LogFailure("morvek: can't find directory: " + Folder);
            return false;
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
        State.LogFailure("morvek: file not found: " + Entry);
        return false;
    }
    for (const platform::TFoundFile& File : Matches)
        if (LogUnexamined(State, File) || !Work(File))
            return false;
    return true;
}

} // namespace

bool LogUnexamined(TRunState& State, const platform::TFoundFile& File)
{
    if (File.Error == 0)
        return false;
    State.LogFailure("morvek: can't examine " + File.Name + ": " + TIoError(File.Error).what());
    return true;
}

bool ExpandFileList(TRunState& State, platform::TSearchKind Kind, const TPerFileWork& Work, const TEntryHook& BeforeEntry)
{
    const std::size_t Count = State.FileList.size();
    for (std::size_t Position = 0; Position < Count; ++Position) {
        State.StartEntry(Position, Count);
        const std::string& Entry = State.FileList[Position];
        if (BeforeEntry && BeforeEntry(Entry) == TEntryStep::StopRun)
            return false;
        if (!ExpandListEntry(State, Entry, Kind, Work))
            return false;
    }
    return true;
}

} // namespace umorvek
