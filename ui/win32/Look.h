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

// Enter on a focused push button presses it, as Space does; true when it did.
bool PressFocusedButton(HWND Root, const MSG& Message);

// Shows Dialog, gives Focus the keyboard and runs the messages, the owner
// disabled, until Done is set.
void RunModal(HWND Dialog, HWND Owner, HWND Focus, const bool& Done);

} // namespace umorvek::win32
