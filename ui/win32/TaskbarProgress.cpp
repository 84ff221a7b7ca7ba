#include "ui/win32/TaskbarProgress.h"

namespace umorvek::win32 {

TTaskbarProgress::TTaskbarProgress()
{
    // The window's thread is a single-threaded apartment already, or
    // becomes one here; either way it is left as it was found.
    const HRESULT Started = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComStarted = SUCCEEDED(Started);
    void* Made = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &Made))) {
        List = static_cast<ITaskbarList3*>(Made);
        if (FAILED(List->HrInit())) {
            List->Release();
            List = nullptr;
        }
    }
}

TTaskbarProgress::~TTaskbarProgress()
{
    if (List != nullptr)
        List->Release();
    if (ComStarted)
        ::CoUninitialize();
}

void TTaskbarProgress::Show(HWND Window, int Permille)
{
    if (List == nullptr || Permille == Shown)
        return;
    if (Permille < 0) {
        List->SetProgressState(Window, TBPF_INDETERMINATE);
    } else {
        if (Shown < 0)
            List->SetProgressState(Window, TBPF_NORMAL);
        List->SetProgressValue(Window, static_cast<ULONGLONG>(Permille), 1000);
    }
    Shown = Permille;
}

void TTaskbarProgress::Clear(HWND Window)
{
    if (List != nullptr && Shown != -2)
        List->SetProgressState(Window, TBPF_NOPROGRESS);
    Shown = -2;
}

void TTaskbarProgress::FlashUnlessActive(HWND Window)
{
    if (::GetForegroundWindow() == Window)
        return;
    FLASHWINFO Flash{};
    Flash.cbSize = sizeof Flash;
    Flash.hwnd = Window;
    Flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    ::FlashWindowEx(&Flash);
}

} // namespace umorvek::win32
