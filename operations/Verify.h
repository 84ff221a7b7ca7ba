#pragma once
// Checking files against the hash reports beside them: has a file changed
// since its report was written?

#include "operations/RunState.h"

namespace umorvek {

// Every listed file against NAME.hsh beside it, one line each: it matches,
// it differs, its report is missing or not a report. A match that is itself
// a report (NAME.hsh without a report of its own) is passed over with a
// line of its own. Resets State.FailureLogged, which then tells whether any
// file failed to match.
void VerifyListedFiles(TRunState& State);

} // namespace umorvek
