#include "ui/win32/DropWatch.h"

#include <shellapi.h>

#include "ui/win32/Look.h"

namespace umorvek::win32 {

namespace {

// The watcher of a window, found from the window's own messages.
constexpr wchar_t WatcherProperty[] = L"UMorvekDropWatch";

} // namespace

TDropWatch::~TDropWatch() { DetachFromControl(); }

void TDropWatch::SetEnabled(bool Value)
{
    if (Value == Enabled_)
        return;
    Enabled_ = Value;
    if (Attached_)
        ::DragAcceptFiles(WatchControl_, Value);
}

void TDropWatch::SetWatchControl(HWND Control)
{
    if (Control == WatchControl_)
        return;
    DetachFromControl();
    WatchControl_ = Control;
    AttachToControl();
}

void TDropWatch::AttachToControl()
{
    Attached_ = false;
    if (WatchControl_ == nullptr || !::IsWindow(WatchControl_))
        return;
    ::SetPropW(WatchControl_, WatcherProperty, this);
    PreviousWindowProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(WatchControl_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TDropWatch::WatchWindowProc)));
    ::DragAcceptFiles(WatchControl_, Enabled_);
    Attached_ = true;
}

void TDropWatch::DetachFromControl()
{
    if (Attached_) {
        ::DragAcceptFiles(WatchControl_, FALSE);
        if (PreviousWindowProc != nullptr)
            ::SetWindowLongPtrW(WatchControl_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PreviousWindowProc));
        ::RemovePropW(WatchControl_, WatcherProperty);
        PreviousWindowProc = nullptr;
    }
    Attached_ = false;
}

LRESULT CALLBACK TDropWatch::WatchWindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    auto* Watch = static_cast<TDropWatch*>(::GetPropW(Window, WatcherProperty));
    if (Watch == nullptr || Watch->PreviousWindowProc == nullptr)
        return ::DefWindowProcW(Window, Message, WParam, LParam);
    // The control sees every message first, unchanged.
    const LRESULT Result = ::CallWindowProcW(Watch->PreviousWindowProc, Window, Message, WParam, LParam);
    if (Message == WM_DESTROY)
        Watch->DetachFromControl();
    else if (Message == WM_DROPFILES)
        Watch->FilesDropped(reinterpret_cast<HDROP>(WParam));
    return Result;
}

void TDropWatch::FilesDropped(HDROP Drop)
{
    POINT At{};
    ::DragQueryPoint(Drop, &At);
    const UINT Count = ::DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<std::string> Files;
    for (UINT I = 0; I < Count; ++I) {
        // Each name whole, however long: a name cut short could name another file.
        std::wstring Name(static_cast<std::size_t>(::DragQueryFileW(Drop, I, nullptr, 0)) + 1, L'\0');
        Name.resize(::DragQueryFileW(Drop, I, Name.data(), static_cast<UINT>(Name.size())));
        Files.push_back(Narrow(Name));
    }
    if (OnFilesDropped)
        OnFilesDropped(this, At.x, At.y, Files);
    ::DragFinish(Drop);
}

} // namespace umorvek::win32
