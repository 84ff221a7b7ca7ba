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
    // Entries that name no file.
    std::size_t MissingFiles = 0;
    // Files without a report.
    std::size_t MissingReports = 0;
    // Files or reports that cannot be read.
    std::size_t Unreadable = 0;
    // Reports that are none, and, checked strictly, reports not as written.
    std::size_t Malformed = 0;
};

// Where the reports are and how they are read.
struct TVerifyOptions {
    // The folder that holds the reports, its separator at its end, as
    // FolderPart gives one; empty: beside their files. The report of a file
    // is its own name and ".hsh" there; the lines show the folder as
    // ShownReportFolder.
    std::string ReportFolder;
    std::string ShownReportFolder;
    // A report must be byte for byte what hash writes for the file (its own
    // name, one date line, nothing added): any other fails as malformed.
    bool Strict = false;
};

// Every listed file against its report, NAME.hsh beside it unless Options
// say where, one line each, naming the file by the folder of its entry as
// shown and its own name: it matches, it differs, its report is missing,
// malformed or not a report. A match that is itself a report (NAME.hsh
// without a report of its own) is passed over with a line of its own. An
// entry that names nothing gets its line and the check goes on. Resets
// State.FailureLogged, which then tells whether any file failed.
TVerifyCounts VerifyEveryListedFile(TRunState& State, const TVerifyOptions& Options = {});
// The same, for callers that have only the lines to show.
inline void VerifyListedFiles(TRunState& State) { VerifyEveryListedFile(State); }

} // namespace umorvek
