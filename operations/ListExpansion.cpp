#include "operations/ListExpansion.h"

namespace umorvek {

bool ExpandListEntry(TRunState& State, const std::string& Entry, platform::TSearchKind Kind, const TPerFileWork& Work)
{
    const std::string Folder = platform::FolderPart(Entry);
    if (!Folder.empty()) {
        try {
            State.FileSystem->SetCurrentDirectory(Folder);
        } catch (const platform::TIoError&) {
            State.LogFailure("morvek: can't find directory: " + Folder);
            return false;
        }
    }
    const std::vector<std::string> Matches = State.FileSystem->FindFiles(Entry, Kind);
    if (Matches.empty()) {
        State.LogFailure("morvek: file not found: " + Entry);
        return false;
    }
    for (const std::string& Name : Matches)
        if (!Work(Name))
            return false;
    return true;
}

void ExpandFileList(TRunState& State, const TPerFileWork& Work)
{
    const std::size_t Count = State.FileList.size();
    for (std::size_t Position = 0; Position < Count; ++Position) {
        State.StartEntry(Position, Count);
        if (!ExpandListEntry(State, State.FileList[Position], platform::TSearchKind::Files, Work))
            return;
    }
}

} // namespace umorvek
