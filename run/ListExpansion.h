#pragma once
// Turns list entries into the files they name: the entry's folder becomes the
// current directory (and stays so), then its last component is searched there.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run/RunState.h"

namespace umorvek {

// The per-file work on a found file, by its bare name in the current
// directory; false stops the run.
using TPerFileWork = std::function<bool(const platform::TFoundFile& File)>;

// What becomes of an entry before its folder is entered: expanded into files
// as usual, or handled by the hook alone, which then stops the run or (Done)
// lets it go on with the next entry.
enum class TEntryStep { Expand, StopRun, Done };
using TEntryHook = std::function<TEntryStep(std::size_t Position)>;

// Called with the very folder an entry names before it becomes the current
// directory; false stops the run there, the folder not entered.
using TEnterHook = std::function<bool(platform::TDirectory& Folder)>;

// Whether an entry that names no file (or whose folder cannot be entered)
// stops the run, as in every operation of the window, or is one failure
// among others, as a check of every entry wants.
enum class TMissingEntry { StopsTheRun, GoOn };

// A match whose name could not be examined (File.Error): a failure of its
// entry, logged with its error, that stops the run, as nothing may be done
// to a file whose identity is unknown. False for any other match.
bool LogUnexamined(TLineSink& Lines, const platform::TFoundFile& File);

// One folder of a recursive walk, entered as the current directory, with
// its place below the entry's folder part (TProgress::Below). False stops
// the walk.
using TFolderVisit = std::function<bool(platform::TDirectory& Folder, const std::string& Below)>;
// Once every folder below Child was visited, with its parent the current
// directory again and Child by its bare Name there. False stops the walk.
using TFolderLeave = std::function<bool(platform::TDirectory& Child, const std::string& Name, const std::string& Below)>;

// Top and every folder below it, Top first, each folder's own folders by
// name ignoring case after its files: never through a link, never into a
// hidden folder (as hidden files are never found), and, unless
// State.CrossFileSystems, never onto another file system than Top's (a line
// says which folder was left alone). Each is entered after BeforeEnter. A
// folder that cannot be entered gets the line of a folder part that cannot
// be, and stops the walk unless Missing says to go on. Lines gets the lines
// of the walk's own. False when the walk stopped.
bool WalkFolders(TRunState& State, TLineSink& Lines, platform::TDirectory& Top, const std::string& Below,
                 const TEnterHook& BeforeEnter, TMissingEntry Missing, const TFolderVisit& Visit,
                 const TFolderLeave& Leave = nullptr);

// The Below of a folder named Name inside the folder at Below.
std::string FolderBelow(const std::string& Below, const std::string& Name);

// Every entry of the file list in order, until one stops the run. Logs to
// Lines the two failures of an entry that names nothing itself, with the
// entry as State shows it. True when every entry was expanded. Once past
// the last entry, State.Progress.Entry is the number of entries. With
// State.Recursive, an entry whose last component names a folder (or that
// ends in a separator) stands for the files of that folder and of every
// folder below it (WalkFolders), each folder's as a search gives them, after
// a line that names the folder; one whose whole tree holds no file names
// nothing.
bool ExpandFileList(TRunState& State, TLineSink& Lines, platform::TSearchKind Kind, const TPerFileWork& Work,
                    const TEntryHook& BeforeEntry = nullptr, TMissingEntry Missing = TMissingEntry::StopsTheRun,
                    const TEnterHook& BeforeEnter = nullptr);

// The bytes of the files a list's entries match, found as ExpandFileList
// finds them, on a thread of its own, so that a long list's first file does
// not wait for its last entry to be searched. It enters no folder: each
// entry's folder is opened by its full path, worked out at the start from
// the current directory the run starts in, while the run moves on. In a
// search for files to wipe, an entry that names a folder stands for every
// file in it and ends the list, as the wipe takes it.
class TListMeasure {
public:
    TListMeasure(platform::TFileSystem& FileSystem, const std::vector<std::string>& FileList,
                 platform::TSearchKind Kind);
    TListMeasure(const TListMeasure&) = delete;
    TListMeasure& operator=(const TListMeasure&) = delete;
    // Stops the search where it is.
    ~TListMeasure();

    // The bytes of every file the list matches once every entry was
    // searched; nothing before, nor ever when an entry's folder could not be
    // told without the run's current directory.
    std::optional<int64_t> Total() const;

private:
    void Measure(platform::TFileSystem& FileSystem, platform::TSearchKind Kind);

    struct TSearch {
        // The entry's folder by its full path, and what is searched there.
        std::string Folder;
        std::string Name;
        // The entry itself by its full path.
        std::string Whole;
    };
    // Empty when one of the entries could not be placed.
    std::vector<TSearch> Searches;
    std::atomic<bool> Quit = false;
    // Negative until known.
    std::atomic<int64_t> Bytes = -1;
    std::thread Thread;
};

} // namespace umorvek
