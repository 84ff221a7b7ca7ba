#pragma once
// The exit statuses of umorvek-cli, as its manual page lists them.

namespace umorvek::cli {

enum TExitStatus : int {
    exitDone = 0,
    exitFailureLogged = 1,
    exitInterruptedFound = 1,
    exitRunStopped = 2,
    exitUsage = 64,
};

} // namespace umorvek::cli
