#pragma once
// Turns list entries into the files they name: the entry's folder becomes the
// current directory (and stays so), then its last component is searched there.

#include <functional>
#include <string>

#include "operations/RunState.h"

namespace umorvek {

// The per-file work on a bare name in the current directory; false stops the run.
using TPerFileWork = std::function<bool(const std::string& Name)>;

// One entry. Logs the two stop-the-run failures itself; false when the run stops.
bool ExpandListEntry(TRunState& State, const std::string& Entry, platform::TSearchKind Kind, const TPerFileWork& Work);

// Every entry of the file list in order, until one stops the run.
void ExpandFileList(TRunState& State, const TPerFileWork& Work);

} // namespace umorvek
