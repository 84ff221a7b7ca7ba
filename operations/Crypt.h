#pragma once
// Encryption and decryption of every listed file in place, keyed by the
// run's password. An encrypted file has exactly the plain file's length.

#include "run/RunState.h"

namespace umorvek {

void EncryptListedFiles(TRunState& State);
void DecryptListedFiles(TRunState& State);

} // namespace umorvek
