#pragma once
// What the native windows share: text between the core's UTF-8 and the
// system's UTF-16, pixels scaled to a window's DPI, fonts, the 3-D edges,
// centring on the screen and the modal loop of the dialogs.

#include <windows.h>

#include <string>
#include <string_view>

namespace umorvek::win32 {

// UTF-8 shown in a control; a byte that is not UTF-8 shows as U+FFFD.
std::wstring Wide(std::string_view Text);
// A name the system gave, as the core's UTF-8; an unpaired surrogate is kept
// in a form that names no file.
std::string Narrow(std::wstring_view Text);

// A length of the layout (pixels at 96 DPI) at Dpi.
inline int Scaled(int Pixels, UINT Dpi) { return ::MulDiv(Pixels, static_cast<int>(Dpi), 96); }
UINT DpiOf(HWND Window);

// The named font with characters PixelSize high at 96 DPI, or a stand-in of its kind.
HFONT MakeFont(const wchar_t* Face, int PixelSize, UINT Dpi, bool Bold = false);
// The width Text takes in Font, in pixels.
int TextWidth(HFONT Font, std::wstring_view Text);
std::wstring WindowText(HWND Window);

// One-pixel edges on the outermost pixels of Box: TopLeft along the top and
// left, BottomRight along the bottom and right.
void DrawEdges(HDC Dc, const RECT& Box, COLORREF TopLeft, COLORREF BottomRight);

// Moves a top-level window to the middle of the work area of its monitor
// (or of Near's, when given).
void CentreOnScreen(HWND Window, HWND Near = nullptr);

// Registers a window class of this program, once per process.
void RegisterWindowClass(const wchar_t* Name, WNDPROC Procedure, LPCWSTR Cursor, HICON Icon = nullptr);

// The object a window was made for (the last argument of CreateWindowExW),
// kept with the window from its first message on; null before.
template <class T>
T* WindowObject(HWND Window, UINT Message, LPARAM LParam)
{
    if (Message == WM_NCCREATE)
        ::SetWindowLongPtrW(Window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(LParam)->lpCreateParams));
    return reinterpret_cast<T*>(::GetWindowLongPtrW(Window, GWLP_USERDATA));
}

// WM_PAINT and WM_PRINTCLIENT alike: Draw(Dc, ClientArea) into the screen
// or into the DC a picture of the window is taken with.
template <class TDraw>
LRESULT Paint(HWND Window, UINT Message, WPARAM WParam, TDraw Draw)
{
    PAINTSTRUCT Painting{};
    HDC Dc = Message == WM_PAINT ? ::BeginPaint(Window, &Painting) : reinterpret_cast<HDC>(WParam);
    RECT Box;
    ::GetClientRect(Window, &Box);
    Draw(Dc, Box);
    if (Message == WM_PAINT)
        ::EndPaint(Window, &Painting);
    return 0;
}

// Enter on a focused push button presses it, as Space does; true when it did.
bool PressFocusedButton(HWND Root, const MSG& Message);

// Shows Dialog, gives Focus the keyboard and runs the messages, the owner
// disabled, until Done is set.
void RunModal(HWND Dialog, HWND Owner, HWND Focus, const bool& Done);

} // namespace umorvek::win32
