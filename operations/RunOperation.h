#pragma once

#include <exception>
#include <string>

#include "operations/Wipe.h"
#include "run/RunState.h"

namespace umorvek {

// One complete run of an operation over the file list. Resets the two wipe
// flags first; a kind outside the four runs nothing. Failures that the
// operation does not turn into log lines pass through to the caller.
void RunOperation(TRunState& State, TOperationKind Kind);

// What a run of Kind, or with Verifying a check of the list, would work on:
// the same expansion, with no password, no question and nothing changed.
// Touch is called for each file (ListWipedFiles tells the wipe's way); the
// lines the run would log where an entry names nothing go to State. False
// where the run would stop before the end of the list; a check goes on past
// an entry that names nothing, as it does.
bool ListTouchedFiles(TRunState& State, TOperationKind Kind, bool Verifying, const TTouch& Touch);

// The message of a failure that escaped a run, as the user is shown it: a
// full stop is added when its last character sorts after the full stop.
std::string WithFullStop(const std::string& Message);

// The words of a failure that escaped a run: its own message, or, where the
// library's is a type name (memory ran out), what happened.
std::string MessageOf(const std::exception& Error);

} // namespace umorvek
