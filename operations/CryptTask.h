#pragma once
// The files of a list encrypted or decrypted as tasks of the side-by-side
// runner: small files gathered into groups under group journals (J6), each
// other file a task of its own.

#include "operations/CryptFile.h"
#include "run/RunState.h"

namespace umorvek {

// Every entry's files, small ones gathered into groups, each file or group
// a task of the runner.
void TransformList(TRunState& State, TCryptRun& Crypt);

} // namespace umorvek
