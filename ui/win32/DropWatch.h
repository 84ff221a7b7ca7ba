#pragma once
// Makes one control a target for files dropped from the shell and reports
// each drop: the drop point and the full names, as UTF-8, in the shell's
// order. It stands in front of the control's own window procedure, lets the
// control handle every message first, then takes WM_DROPFILES and, on
// WM_DESTROY, steps aside.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace umorvek::win32 {

class TDropWatch;
using TFilesDroppedEvent =
    std::function<void(TDropWatch* Sender, int X, int Y, const std::vector<std::string>& Files)>;

class TDropWatch {
public:
    TDropWatch() = default;
    ~TDropWatch();
    TDropWatch(const TDropWatch&) = delete;
    TDropWatch& operator=(const TDropWatch&) = delete;

    bool Enabled() const { return Enabled_; }
    void SetEnabled(bool Value);
    HWND WatchControl() const { return WatchControl_; }
    void SetWatchControl(HWND Control);
    bool Attached() const { return Attached_; }
    TFilesDroppedEvent OnFilesDropped;

private:
    static LRESULT CALLBACK WatchWindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
    void AttachToControl();
    void DetachFromControl();
    void FilesDropped(HDROP Drop);

    bool Enabled_ = false;
    bool Attached_ = false;
    HWND WatchControl_ = nullptr;
    WNDPROC PreviousWindowProc = nullptr;
};

} // namespace umorvek::win32
