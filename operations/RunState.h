#pragma once
// What one run of an operation reads and writes. The caller owns it: the main
// window binds it to its list, log pane and Passes field, tests to plain
// values and callbacks. Nothing in the operations knows about widgets.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "operations/DateTimeText.h"
#include "platform/FileSystem.h"

namespace umorvek {

// The unit in which every operation reads and writes files.
inline constexpr std::size_t ChunkSize = 8192;

enum TOperationKind : int {
    opEncrypt = 0,
    opDecrypt = 1,
    opHash = 2,
    opWipe = 3,
};

struct TRunState {
    // Full paths as the shell or the file dialog give them, byte for byte.
    std::vector<std::string> FileList;
    // Appends exactly one line.
    std::function<void(const std::string&)> Log = [](const std::string&) {};
    std::string ActivePassword;
    int32_t PassCount = 3;
    bool WipeSucceeded = false;
    bool RemoveWipedDirectory = true;
    // The wipe's question; true only for Yes.
    std::function<bool(const std::string& Title, const std::string& Text)> ConfirmWipe =
        [](const std::string&, const std::string&) { return false; };
    std::function<void()> AlertBeep = [] {};
    // The local clock, replaceable so that tests can stop it at midnight.
    std::function<std::tm()> Clock = LocalNow;
    platform::TFileSystem* FileSystem = &platform::SystemFileSystem();
};

} // namespace umorvek
