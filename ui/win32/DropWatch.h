#pragma once
// Makes one control a target for files dropped from the shell and reports
// each drop: the drop point and the full names, as UTF-8, in the shell's
// order. Two ways bring a drop: OLE drag and drop (a registered IDropTarget
// taking CF_HDROP, as Explorer, browsers and archive tools offer it) and
// WM_DROPFILES for the sources that post that alone. For the second it
// stands in front of the control's own window procedure, lets the control
// handle every message first, then takes WM_DROPFILES and, on WM_DESTROY,
// steps aside.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace umorvek::win32 {

class TDropWatch;
using TFilesDroppedEvent =
    std::function<void(TDropWatch* Sender, int X, int Y, const std::vector<std::string>& Files)>;

class TDropTarget;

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
    // Whether OLE drags reach the control too (OLE could be set up on this thread).
    bool TakesOleDrops() const { return Target != nullptr; }
    TFilesDroppedEvent OnFilesDropped;

private:
    friend class TDropTarget;
    static LRESULT CALLBACK WatchWindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
    void AttachToControl();
    void DetachFromControl();
    // Both ways end here: At in the control's client coordinates.
    void FilesDropped(HDROP Drop, POINT At);

    bool Enabled_ = false;
    bool Attached_ = false;
    HWND WatchControl_ = nullptr;
    WNDPROC PreviousWindowProc = nullptr;
    // Counted by OLE, which may hold it a moment after the control is gone.
    TDropTarget* Target = nullptr;
};

} // namespace umorvek::win32
