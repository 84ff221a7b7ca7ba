#pragma once
// What the programs ask of their own process, apart from files.

#include <cstddef>
#include <string>
#include <vector>

namespace umorvek::platform {

// The program's arguments after its name, as the UTF-8 byte strings the core
// takes on every system: on Windows from the wide command line, so that no
// code page changes a name on its way in.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Count bytes from the system's own random source (getrandom on Linux,
// BCryptGenRandom on Windows), for salts and unguessable names; throws
// TIoError in the rare case the system gives none.
void FillRandom(void* Bytes, std::size_t Count);

// No core dump or crash dump, and no other process of the user reading this
// one's memory (ptrace and /proc/PID/mem on POSIX, OpenProcess on Windows):
// a run holds the password and plain text. Called first thing by both
// programs.
void KeepSecretsInProcess();

// How many processors this process may run on (its affinity at the first
// call, as a container or taskset limits it), at least 1.
unsigned UsableProcessors();

// How many files this process may hold open at once (its soft limit on
// POSIX; on Windows, handles have no such small limit).
std::size_t OpenFilesLimit();

// Makes room for Count files open at once now, before threads share the
// table of open files: on Linux, growing it while they do waits each time
// for every processor to pass a quiescent point, milliseconds apiece.
void ReserveOpenFiles(std::size_t Count);

} // namespace umorvek::platform
