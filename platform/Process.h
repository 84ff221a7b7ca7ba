#pragma once
// What the programs ask of their own process, apart from files.

namespace umorvek::platform {

// No core dump, and no other process of the user reading this one's memory
// (ptrace, /proc/PID/mem): a run holds the password and plain text. Called
// first thing by both programs.
void KeepSecretsInProcess();

} // namespace umorvek::platform
