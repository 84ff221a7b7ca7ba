#pragma once
// Checking files against the hash reports beside them: has a file changed
// since its report was written?

#include <cstddef>

#include "run/RunState.h"

namespace umorvek {

// What a check of every entry found, as sha1sum -c counts it.
struct TVerifyCounts {
    std::size_t Matched = 0;
    std::size_t Differed = 0;
    // Entries that name no file, and files without a report.
    std::size_t Missing = 0;
    // Files or reports that cannot be read, and reports that are none.
    std::size_t Unreadable = 0;
};

// Every listed file against NAME.hsh beside it, one line each, naming the
// file by the folder of its entry as shown and its own name: it matches, it
// differs, its report is missing or not a report. A match that is itself a
// report (NAME.hsh without a report of its own) is passed over with a line of
// its own. An entry that names nothing gets its line and the check goes on.
// Resets State.FailureLogged, which then tells whether any file failed.
TVerifyCounts VerifyEveryListedFile(TRunState& State);
// The same, for callers that have only the lines to show.
inline void VerifyListedFiles(TRunState& State) { VerifyEveryListedFile(State); }

} // namespace umorvek
