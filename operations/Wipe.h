#pragma once
// Wiping: each file is renamed to a meaningless name, overwritten pass by
// pass (zeros, ones, a throw-away cipher stream) and deleted; a listed
// directory has its files wiped and is removed.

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

} // namespace umorvek
