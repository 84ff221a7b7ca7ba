#include "ui/win32/Look.h"

#include "platform/Unicode.h"

namespace umorvek::win32 {

std::wstring Wide(std::string_view Text)
{
    if (const auto Units = platform::Utf16FromUtf8(Text))
        return std::wstring(Units->begin(), Units->end());
    // Not UTF-8: each byte that is not ASCII shows as the replacement mark.
    std::wstring Shown;
    for (const char Byte : Text)
        Shown += static_cast<unsigned char>(Byte) < 0x80 ? static_cast<wchar_t>(Byte) : L'\xFFFD';
    return Shown;
}

std::string Narrow(std::wstring_view Text)
{
    const std::u16string Units(Text.begin(), Text.end());
    return *platform::Utf8FromUtf16(Units, true);
}

UINT DpiOf(HWND Window)
{
    const UINT Dpi = Window != nullptr ? ::GetDpiForWindow(Window) : 0;
    return Dpi != 0 ? Dpi : 96;
}

HFONT MakeFont(const wchar_t* Face, int PixelSize, UINT Dpi, bool Bold)
{
    // Where the named font is missing, the stand-in keeps its kind: fixed
    // width for the log's columns, a sans-serif face for the rest.
    const bool Fixed = std::wstring_view(Face) == L"Courier New";
    return ::CreateFontW(-Scaled(PixelSize, Dpi), 0, 0, 0, Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                         DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                         Fixed ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS, Face);
}

int TextWidth(HFONT Font, std::wstring_view Text)
{
    HDC Dc = ::GetDC(nullptr);
    const HGDIOBJ Old = ::SelectObject(Dc, Font);
    SIZE Size{};
    ::GetTextExtentPoint32W(Dc, Text.data(), static_cast<int>(Text.size()), &Size);
    ::SelectObject(Dc, Old);
    ::ReleaseDC(nullptr, Dc);
    return Size.cx;
}

std::wstring WindowText(HWND Window)
{
    std::wstring Text(static_cast<std::size_t>(::GetWindowTextLengthW(Window)) + 1, L'\0');
    Text.resize(static_cast<std::size_t>(::GetWindowTextW(Window, Text.data(), static_cast<int>(Text.size()))));
    return Text;
}

void DrawEdges(HDC Dc, const RECT& Box, COLORREF TopLeft, COLORREF BottomRight)
{
    const auto Fill = [Dc](LONG Left, LONG Top, LONG Right, LONG Bottom, COLORREF Colour) {
        const RECT Part{Left, Top, Right, Bottom};
        ::SetBkColor(Dc, Colour);
        ::ExtTextOutW(Dc, 0, 0, ETO_OPAQUE, &Part, nullptr, 0, nullptr);
    };
    Fill(Box.left, Box.top, Box.right, Box.top + 1, TopLeft);
    Fill(Box.left, Box.top, Box.left + 1, Box.bottom, TopLeft);
    Fill(Box.left, Box.bottom - 1, Box.right, Box.bottom, BottomRight);
    Fill(Box.right - 1, Box.top, Box.right, Box.bottom, BottomRight);
}

void CentreOnScreen(HWND Window, HWND Near)
{
    MONITORINFO Monitor{};
    Monitor.cbSize = sizeof Monitor;
    if (!::GetMonitorInfoW(::MonitorFromWindow(Near != nullptr ? Near : Window, MONITOR_DEFAULTTOPRIMARY), &Monitor))
        return;
    RECT Frame{};
    ::GetWindowRect(Window, &Frame);
    const RECT& Area = Monitor.rcWork;
    const int Width = Frame.right - Frame.left, Height = Frame.bottom - Frame.top;
    ::SetWindowPos(Window, nullptr, Area.left + (Area.right - Area.left - Width) / 2,
                   Area.top + (Area.bottom - Area.top - Height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void RegisterWindowClass(const wchar_t* Name, WNDPROC Procedure, LPCWSTR Cursor, HICON Icon)
{
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof Class;
    if (::GetClassInfoExW(::GetModuleHandleW(nullptr), Name, &Class))
        return;
    Class.cbSize = sizeof Class;
    Class.lpfnWndProc = Procedure;
    Class.hInstance = ::GetModuleHandleW(nullptr);
    Class.hIcon = Icon;
    Class.hCursor = ::LoadCursorW(nullptr, Cursor);
    Class.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    Class.lpszClassName = Name;
    ::RegisterClassExW(&Class);
}

bool PressFocusedButton(HWND Root, const MSG& Message)
{
    if (Message.message != WM_KEYDOWN || Message.wParam != VK_RETURN)
        return false;
    HWND Focus = ::GetFocus();
    if (Focus == nullptr || ::GetAncestor(Focus, GA_ROOT) != Root)
        return false;
    wchar_t Class[16] = {};
    ::GetClassNameW(Focus, Class, 16);
    const LONG_PTR Kind = ::GetWindowLongPtrW(Focus, GWL_STYLE) & BS_TYPEMASK;
    if (::lstrcmpiW(Class, L"Button") != 0 || (Kind != BS_PUSHBUTTON && Kind != BS_DEFPUSHBUTTON && Kind != BS_OWNERDRAW))
        return false;
    ::SendMessageW(Focus, BM_CLICK, 0, 0);
    return true;
}

void RunModal(HWND Dialog, HWND Owner, HWND Focus, const bool& Done)
{
    const bool OwnerEnabled = Owner != nullptr && ::IsWindowEnabled(Owner);
    if (OwnerEnabled)
        ::EnableWindow(Owner, FALSE);
    ::ShowWindow(Dialog, SW_SHOW);
    ::SetForegroundWindow(Dialog);
    ::SetFocus(Focus);
    MSG Message{};
    while (!Done) {
        const BOOL Got = ::GetMessageW(&Message, nullptr, 0, 0);
        if (Got == 0) {
            // The program is ending: the loop below this one sees it too.
            ::PostQuitMessage(static_cast<int>(Message.wParam));
            break;
        }
        if (Got < 0)
            break;
        if (PressFocusedButton(Dialog, Message) || ::IsDialogMessageW(Dialog, &Message))
            continue;
        ::TranslateMessage(&Message);
        ::DispatchMessageW(&Message);
    }
    // The owner first, so that it becomes the active window again.
    if (OwnerEnabled)
        ::EnableWindow(Owner, TRUE);
    ::ShowWindow(Dialog, SW_HIDE);
}

} // namespace umorvek::win32
