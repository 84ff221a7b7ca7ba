#pragma once
// What the programs ask of their own process, apart from files.

namespace umorvek::platform {

// No core dump or crash dump, and no other process of the user reading this
// one's memory (ptrace and /proc/PID/mem on POSIX, OpenProcess on Windows):
// a run holds the password and plain text. Called first thing by both
// programs.
void KeepSecretsInProcess();

} // namespace umorvek::platform
