#pragma once
// Turns list entries into the files they name: the entry's folder becomes the
// current directory (and stays so), then its last component is searched there.

#include <functional>
#include <string>

#include "run/RunState.h"

namespace umorvek {

// The per-file work on a found file, by its bare name in the current
// directory; false stops the run.
using TPerFileWork = std::function<bool(const platform::TFoundFile& File)>;

// What becomes of an entry before its folder is entered: expanded into files
// as usual, or handled by the hook alone, which then stops the run.
enum class TEntryStep { Expand, StopRun };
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

// Every entry of the file list in order, until one stops the run. Logs to
// Lines the two failures of an entry that names nothing itself, with the
// entry as State shows it. True when every entry was expanded. Once past
// the last entry, State.Progress.Entry is the number of entries.
bool ExpandFileList(TRunState& State, TLineSink& Lines, platform::TSearchKind Kind, const TPerFileWork& Work,
                    const TEntryHook& BeforeEntry = nullptr, TMissingEntry Missing = TMissingEntry::StopsTheRun,
                    const TEnterHook& BeforeEnter = nullptr);

} // namespace umorvek
