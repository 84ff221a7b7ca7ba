#pragma once

#include "operations/RunState.h"

namespace umorvek {

// One complete run of an operation over the file list. Resets the two wipe
// flags first; a kind outside the four runs nothing. Failures that the
// operation does not turn into log lines pass through to the caller.
void RunOperation(TRunState& State, TOperationKind Kind);

} // namespace umorvek
