#pragma once
// Wiping: each file is renamed to a meaningless name, overwritten pass by
// pass (zeros, ones, a throw-away cipher stream) and deleted; a listed
// directory has its files wiped and is removed.

#include <functional>
#include <string>

#include "run/RunState.h"

namespace umorvek {

inline constexpr char WipeTemporaryName[] = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.aaaaaaa";
inline constexpr char WipeConfirmTitle[] = "Confirm";
inline constexpr char WipeConfirmText[] =
    "Are you sure you want to wipe all these files?\rNote: Once a file is deleted there is no way\rto recover it.";

// The wipe run over the file list, after the question has been answered.
void WipeListedFiles(TRunState& State);

// One found file; the outcome goes to State.WipeSucceeded and the log.
// Unexpected I/O failures throw platform::TIoError.
void WipeFile(TRunState& State, int32_t PassCount, const platform::TFoundFile& File);

// Every file directly inside the listed folder Directory, opened as Checked,
// then the folder itself; the lines name it as Shown.
void WipeDirectory(TRunState& State, const std::string& Directory, const std::string& Shown, platform::TDirectory& Checked);

// Called for each file a run would work on, State.Progress naming it; with
// true, once more after a listed folder's files, for the folder itself,
// which the run would remove.
using TTouch = std::function<void(bool ListedFolderItself)>;

// What the wipe run would work on, by the same expansion and the same rule
// for a listed folder, with nothing asked and nothing changed. The lines the
// run would log where an entry names nothing go to State. False where the
// run would stop before the end of the list, as it does at a listed folder.
bool ListWipedFiles(TRunState& State, const TTouch& Touch);

} // namespace umorvek
