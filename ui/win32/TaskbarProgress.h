#pragma once
// A run's share on the window's task bar button (ITaskbarList3), and the
// button's flash when a run ends while the window is in the background.
// Where the shell has no such list, the window shows its progress alone.

#include <windows.h>

#include <shobjidl.h>

namespace umorvek::win32 {

class TTaskbarProgress {
public:
    TTaskbarProgress();
    TTaskbarProgress(const TTaskbarProgress&) = delete;
    TTaskbarProgress& operator=(const TTaskbarProgress&) = delete;
    ~TTaskbarProgress();

    // From 0 to 1000; -1 while the share is not known.
    void Show(HWND Window, int Permille);
    void Clear(HWND Window);
    // Flashes the button until the window comes to the front, unless it is there.
    static void FlashUnlessActive(HWND Window);

private:
    bool ComStarted = false;
    ITaskbarList3* List = nullptr;
    // The share last shown, so that an unchanged one is not sent again.
    int Shown = -2;
};

} // namespace umorvek::win32
