#include "ui/win32/Controls.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "ui/win32/Look.h"

namespace umorvek::win32 {

namespace {

constexpr COLORREF Silver = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF SilverHot = RGB(0xD4, 0xD4, 0xD4);
constexpr COLORREF SilverDown = RGB(0xA8, 0xA8, 0xA8);
constexpr COLORREF EdgeLight = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF EdgeDark = RGB(0x80, 0x80, 0x80);
constexpr UINT_PTR HotSubclass = 1;
constexpr UINT_PTR DigitsSubclass = 2;
constexpr UINT_PTR LogSubclass = 3;
constexpr UINT_PTR NoteSubclass = 4;
// Between a header's note and its ends, at 96 DPI.
constexpr int NoteMargin = 4;
constexpr wchar_t HotProperty[] = L"UMorvekHot";

void Fill(HDC Dc, const RECT& Box, COLORREF Colour)
{
    ::SetBkColor(Dc, Colour);
    ::ExtTextOutW(Dc, 0, 0, ETO_OPAQUE, &Box, nullptr, 0, nullptr);
}

LRESULT CALLBACK LabelEffectProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    switch (Message) {
    case WM_NCHITTEST:
        // The band under it takes the mouse: the label moves the window too.
        return HTTRANSPARENT;
    case WM_SETFONT:
        ::SetWindowLongPtrW(Window, GWLP_USERDATA, static_cast<LONG_PTR>(WParam));
        return 0;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        return Paint(Window, Message, WParam, [Window](HDC Dc, const RECT& Box) {
            Fill(Dc, Box, ::GetSysColor(COLOR_BTNFACE));
            const HGDIOBJ Old = ::SelectObject(Dc, reinterpret_cast<HFONT>(::GetWindowLongPtrW(Window, GWLP_USERDATA)));
            ::SetBkMode(Dc, TRANSPARENT);
            const std::wstring Text = WindowText(Window);
            const UINT Flags = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
            // Sunken: the shadow above and left, the highlight below and right.
            const struct {
                int Offset;
                int Colour;
            } Layers[] = {{-1, COLOR_BTNSHADOW}, {1, COLOR_BTNHIGHLIGHT}, {0, COLOR_BTNTEXT}};
            for (const auto& Layer : Layers) {
                RECT At = Box;
                ::OffsetRect(&At, Layer.Offset, Layer.Offset);
                ::SetTextColor(Dc, ::GetSysColor(Layer.Colour));
                ::DrawTextW(Dc, Text.c_str(), static_cast<int>(Text.size()), &At, Flags);
            }
            ::SelectObject(Dc, Old);
        });
    default:
        return ::DefWindowProcW(Window, Message, WParam, LParam);
    }
}

LRESULT CALLBACK SplitterProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    switch (Message) {
    case WM_LBUTTONDOWN:
        ::SetWindowLongPtrW(Window, GWLP_USERDATA, static_cast<short>(HIWORD(LParam)));
        ::SetCapture(Window);
        return 0;
    case WM_MOUSEMOVE:
        if (::GetCapture() == Window) {
            // Where the top edge goes, so that the point pressed stays under the mouse.
            POINT Top{0, static_cast<short>(HIWORD(LParam)) - static_cast<LONG>(::GetWindowLongPtrW(Window, GWLP_USERDATA))};
            ::MapWindowPoints(Window, ::GetParent(Window), &Top, 1);
            ::SendMessageW(::GetParent(Window), SplitterMoved, static_cast<WPARAM>(Top.y), 0);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (::GetCapture() == Window)
            ::ReleaseCapture();
        return 0;
    default:
        return ::DefWindowProcW(Window, Message, WParam, LParam);
    }
}

LRESULT CALLBACK ProgressProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    switch (Message) {
    case WM_SETFONT:
        ::SetWindowLongPtrW(Window, GWLP_USERDATA, static_cast<LONG_PTR>(WParam));
        return 0;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        return Paint(Window, Message, WParam, [Window](HDC Dc, const RECT& Box) {
            const int Permille = static_cast<int>(reinterpret_cast<INT_PTR>(::GetPropW(Window, L"UMorvekPermille")));
            RECT Done = Box;
            Done.right = Box.left + ::MulDiv(Box.right - Box.left, Permille, 1000);
            RECT Left = Box;
            Left.left = Done.right;
            Fill(Dc, Done, ::GetSysColor(COLOR_HIGHLIGHT));
            Fill(Dc, Left, ::GetSysColor(COLOR_BTNFACE));
            DrawEdges(Dc, Box, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
            const HGDIOBJ Old = ::SelectObject(Dc, reinterpret_cast<HFONT>(::GetWindowLongPtrW(Window, GWLP_USERDATA)));
            ::SetBkMode(Dc, TRANSPARENT);
            ::SetTextColor(Dc, ::GetSysColor(COLOR_BTNTEXT));
            const std::wstring Text = WindowText(Window);
            RECT Label = Box;
            ::DrawTextW(Dc, Text.c_str(), static_cast<int>(Text.size()), &Label,
                        DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            ::SelectObject(Dc, Old);
        });
    case WM_NCDESTROY:
        ::RemovePropW(Window, L"UMorvekPermille");
        return 0;
    default:
        return ::DefWindowProcW(Window, Message, WParam, LParam);
    }
}

LRESULT CALLBACK BevelProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    switch (Message) {
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        return Paint(Window, Message, WParam, [Window](HDC Dc, const RECT& Box) {
            const int Row = Scaled(1, DpiOf(Window));
            Fill(Dc, Box, ::GetSysColor(COLOR_BTNFACE));
            Fill(Dc, {Box.left, Box.top, Box.right, Box.top + Row}, ::GetSysColor(COLOR_BTNSHADOW));
            Fill(Dc, {Box.left, Box.top + Row, Box.right, Box.top + 2 * Row}, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        });
    default:
        return ::DefWindowProcW(Window, Message, WParam, LParam);
    }
}

LRESULT CALLBACK LogProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam, UINT_PTR, DWORD_PTR)
{
    switch (Message) {
    case WM_SETCURSOR:
        if (LOWORD(LParam) == HTCLIENT) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
            return TRUE;
        }
        break;
    case WM_GETDLGCODE:
        return ::DefSubclassProc(Window, Message, WParam, LParam) & ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
    case WM_CONTEXTMENU:
        // The window's menu for the log, in place of the edit field's own.
        return ::SendMessageW(::GetParent(Window), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Window), LParam);
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(Window, LogProc, LogSubclass);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(Window, Message, WParam, LParam);
}

void DrawNote(HWND Header, HDC Dc)
{
    const std::wstring Note = WindowText(Header);
    if (Note.empty())
        return;
    RECT Room;
    ::GetClientRect(Header, &Room);
    // Right of the last item, however the items were ordered or sized.
    const int Items = static_cast<int>(::SendMessageW(Header, HDM_GETITEMCOUNT, 0, 0));
    RECT Last{};
    if (Items > 0)
        ::SendMessageW(Header, HDM_GETITEMRECT, ::SendMessageW(Header, HDM_ORDERTOINDEX, Items - 1, 0),
                       reinterpret_cast<LPARAM>(&Last));
    const int Margin = Scaled(NoteMargin, DpiOf(Header));
    Room.left = Last.right + Margin;
    Room.right -= Margin;
    const HGDIOBJ Old = ::SelectObject(Dc, reinterpret_cast<HFONT>(::SendMessageW(Header, WM_GETFONT, 0, 0)));
    SIZE Size{};
    ::GetTextExtentPoint32W(Dc, Note.c_str(), static_cast<int>(Note.size()), &Size);
    // A column made wider hides it rather than being written over.
    if (Size.cx <= Room.right - Room.left) {
        ::SetBkMode(Dc, TRANSPARENT);
        ::SetTextColor(Dc, ::GetSysColor(COLOR_BTNTEXT));
        ::DrawTextW(Dc, Note.c_str(), static_cast<int>(Note.size()), &Room,
                    DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    ::SelectObject(Dc, Old);
}

// A visual style draws a light header whatever the system colours, and its
// text in the system's button text colour where the style names none: in a
// dark scheme, light on light. The header keeps the style in light schemes
// only and is drawn in the system colours otherwise, as in high contrast
// (a class list that names no class: an empty one is not taken everywhere).
void FitHeaderToColours(HWND Header)
{
    if (LightScheme(::GetSysColor(COLOR_BTNTEXT), ::GetSysColor(COLOR_BTNFACE)))
        ::SetWindowTheme(Header, nullptr, nullptr);
    else
        ::SetWindowTheme(Header, L" ", L" ");
}

// The header draws itself first; the note goes over what it drew.
LRESULT CALLBACK NoteProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam, UINT_PTR, DWORD_PTR)
{
    switch (Message) {
    case WM_SYSCOLORCHANGE:
        FitHeaderToColours(Window);
        break;
    case WM_PAINT: {
        // Only where the header painted anew: text drawn twice over itself
        // would thicken.
        HRGN Update = ::CreateRectRgn(0, 0, 0, 0);
        const bool Painted = ::GetUpdateRgn(Window, Update, FALSE) > NULLREGION;
        const LRESULT Result = ::DefSubclassProc(Window, Message, WParam, LParam);
        if (Painted) {
            HDC Dc = ::GetDC(Window);
            ::SelectClipRgn(Dc, Update);
            DrawNote(Window, Dc);
            ::ReleaseDC(Window, Dc);
        }
        ::DeleteObject(Update);
        return Result;
    }
    case WM_PRINTCLIENT: {
        const LRESULT Result = ::DefSubclassProc(Window, Message, WParam, LParam);
        DrawNote(Window, reinterpret_cast<HDC>(WParam));
        return Result;
    }
    case WM_SETTEXT: {
        const LRESULT Result = ::DefSubclassProc(Window, Message, WParam, LParam);
        ::InvalidateRect(Window, nullptr, TRUE);
        return Result;
    }
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(Window, NoteProc, NoteSubclass);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(Window, Message, WParam, LParam);
}

LRESULT CALLBACK HotProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam, UINT_PTR, DWORD_PTR)
{
    switch (Message) {
    case WM_MOUSEMOVE:
        if (::GetPropW(Window, HotProperty) == nullptr) {
            ::SetPropW(Window, HotProperty, reinterpret_cast<HANDLE>(1));
            TRACKMOUSEEVENT Track{sizeof Track, TME_LEAVE, Window, 0};
            ::TrackMouseEvent(&Track);
            ::InvalidateRect(Window, nullptr, FALSE);
        }
        break;
    case WM_MOUSELEAVE:
        ::RemovePropW(Window, HotProperty);
        ::InvalidateRect(Window, nullptr, FALSE);
        break;
    case WM_NCDESTROY:
        ::RemovePropW(Window, HotProperty);
        ::RemoveWindowSubclass(Window, HotProc, HotSubclass);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(Window, Message, WParam, LParam);
}

// Text as it would read with Inserted in place of the selection.
std::wstring WithInserted(HWND Edit, const std::wstring& Inserted)
{
    std::wstring Text = WindowText(Edit);
    DWORD Start = 0, End = 0;
    ::SendMessageW(Edit, EM_GETSEL, reinterpret_cast<WPARAM>(&Start), reinterpret_cast<LPARAM>(&End));
    Start = std::min<DWORD>(Start, static_cast<DWORD>(Text.size()));
    End = std::max(Start, std::min<DWORD>(End, static_cast<DWORD>(Text.size())));
    return Text.replace(Start, End - Start, Inserted);
}

bool IsAcceptable(const std::wstring& Text)
{
    long long Value = 0;
    for (const wchar_t C : Text) {
        if (C < L'0' || C > L'9')
            return false;
        Value = Value * 10 + (C - L'0');
        if (Value > std::numeric_limits<int32_t>::max())
            return false;
    }
    return true;
}

std::wstring ClipboardText(HWND Owner)
{
    std::wstring Text;
    if (!::IsClipboardFormatAvailable(CF_UNICODETEXT) || !::OpenClipboard(Owner))
        return Text;
    if (HANDLE Data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* Units = static_cast<const wchar_t*>(::GlobalLock(Data))) {
            Text = Units;
            ::GlobalUnlock(Data);
        }
    }
    ::CloseClipboard();
    return Text;
}

// The height of a line of the field's text.
int LineHeight(HWND Edit)
{
    HDC Dc = ::GetDC(Edit);
    const HGDIOBJ Old = ::SelectObject(Dc, reinterpret_cast<HFONT>(::SendMessageW(Edit, WM_GETFONT, 0, 0)));
    TEXTMETRICW Metrics{};
    ::GetTextMetricsW(Dc, &Metrics);
    ::SelectObject(Dc, Old);
    ::ReleaseDC(Edit, Dc);
    return Metrics.tmHeight;
}

// A one-line edit field writes its text at the top of its client area: the
// room the line leaves is split above and below it, outside the client area.
void CentreLine(HWND Edit, RECT& Client)
{
    const int Spare = (Client.bottom - Client.top) - LineHeight(Edit);
    if (Spare < 2)
        return;
    Client.top += Spare / 2;
    Client.bottom -= Spare - Spare / 2;
}

// That room in the field's own background, inside its border.
void PaintLineRoom(HWND Edit)
{
    RECT Frame, Client;
    ::GetWindowRect(Edit, &Frame);
    ::GetClientRect(Edit, &Client);
    ::MapWindowPoints(Edit, nullptr, reinterpret_cast<POINT*>(&Client), 2);
    ::OffsetRect(&Client, -Frame.left, -Frame.top);
    RECT Inside{Client.left, 0, Client.right, Frame.bottom - Frame.top};
    const int Edge = ::GetSystemMetrics(SM_CYEDGE);
    Inside.top += Edge;
    Inside.bottom -= Edge;
    HDC Dc = ::GetWindowDC(Edit);
    ::ExcludeClipRect(Dc, Client.left, Client.top, Client.right, Client.bottom);
    // The colour the field asks its parent for: a disabled or read-only one
    // is painted as a static control.
    const bool Still = !::IsWindowEnabled(Edit) || (::GetWindowLongPtrW(Edit, GWL_STYLE) & ES_READONLY) != 0;
    auto Brush = reinterpret_cast<HBRUSH>(::SendMessageW(::GetParent(Edit), Still ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                         reinterpret_cast<WPARAM>(Dc), reinterpret_cast<LPARAM>(Edit)));
    ::FillRect(Dc, &Inside, Brush != nullptr ? Brush : ::GetSysColorBrush(Still ? COLOR_BTNFACE : COLOR_WINDOW));
    ::ReleaseDC(Edit, Dc);
}

LRESULT CALLBACK DigitsProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam, UINT_PTR, DWORD_PTR)
{
    switch (Message) {
    case WM_NCCALCSIZE: {
        const LRESULT Result = ::DefSubclassProc(Window, Message, WParam, LParam);
        CentreLine(Window, WParam != FALSE ? reinterpret_cast<NCCALCSIZE_PARAMS*>(LParam)->rgrc[0]
                                           : *reinterpret_cast<RECT*>(LParam));
        return Result;
    }
    case WM_NCPAINT: {
        const LRESULT Result = ::DefSubclassProc(Window, Message, WParam, LParam);
        PaintLineRoom(Window);
        return Result;
    }
    case WM_ENABLE: {
        // The room's colour follows the field's.
        const LRESULT Result = ::DefSubclassProc(Window, Message, WParam, LParam);
        ::RedrawWindow(Window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return Result;
    }
    case WM_SETFONT: {
        // Another font, another line: the room is split anew.
        const LRESULT Result = ::DefSubclassProc(Window, Message, WParam, LParam);
        ::SetWindowPos(Window, nullptr, 0, 0, 0, 0,
                       SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return Result;
    }
    case WM_CHAR:
        // Control characters (Backspace, Ctrl+C ...) edit as usual.
        if (WParam >= L' ' && !IsAcceptable(WithInserted(Window, std::wstring(1, static_cast<wchar_t>(WParam)))))
            return 0;
        break;
    case WM_PASTE:
        if (!IsAcceptable(WithInserted(Window, ClipboardText(Window))))
            return 0;
        break;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(Window, DigitsProc, DigitsSubclass);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(Window, Message, WParam, LParam);
}

} // namespace

void RegisterControlClasses()
{
    const struct {
        const wchar_t* Name;
        WNDPROC Procedure;
        LPCWSTR Cursor;
    } Classes[] = {
        {LabelEffectClass, LabelEffectProc, IDC_SIZEALL},
        {SplitterClass, SplitterProc, IDC_SIZENS},
        {ProgressClass, ProgressProc, IDC_ARROW},
        {BevelClass, BevelProc, IDC_SIZEALL},
    };
    for (const auto& Class : Classes)
        RegisterWindowClass(Class.Name, Class.Procedure, Class.Cursor);
}

void MakeFlatButton(HWND Button) { ::SetWindowSubclass(Button, HotProc, HotSubclass, 0); }

void DrawFlatButton(const DRAWITEMSTRUCT& Item, UINT Dpi)
{
    HDC Dc = Item.hDC;
    const RECT& Box = Item.rcItem;
    const bool Down = (Item.itemState & ODS_SELECTED) != 0;
    const bool Hot = ::GetPropW(Item.hwndItem, HotProperty) != nullptr;
    Fill(Dc, Box, Down ? SilverDown : Hot ? SilverHot : Silver);
    DrawEdges(Dc, Box, Down ? EdgeDark : EdgeLight, Down ? EdgeLight : EdgeDark);
    const std::wstring Text = WindowText(Item.hwndItem);
    RECT At = Box;
    if (Down)
        ::OffsetRect(&At, 1, 1);
    ::SetBkMode(Dc, TRANSPARENT);
    ::SetTextColor(Dc, (Item.itemState & ODS_DISABLED) != 0 ? EdgeDark : RGB(0, 0, 0));
    ::DrawTextW(Dc, Text.c_str(), static_cast<int>(Text.size()), &At, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if ((Item.itemState & ODS_FOCUS) != 0) {
        const int Inset = Scaled(2, Dpi);
        RECT Ring{Box.left + Inset, Box.top + Inset, Box.right - Inset, Box.bottom - Inset};
        ::SetTextColor(Dc, RGB(0, 0, 0));
        ::SetBkColor(Dc, Silver);
        ::DrawFocusRect(Dc, &Ring);
    }
}

void DrawCaptionButton(const DRAWITEMSTRUCT& Item, TCaptionGlyph Glyph, UINT Dpi)
{
    HDC Dc = Item.hDC;
    const RECT& Box = Item.rcItem;
    const bool Down = (Item.itemState & ODS_SELECTED) != 0;
    Fill(Dc, Box, ::GetSysColor(COLOR_BTNFACE));
    DrawEdges(Dc, Box, ::GetSysColor(Down ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT),
              ::GetSysColor(Down ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW));
    HPEN Pen = ::CreatePen(PS_SOLID, Scaled(2, Dpi), ::GetSysColor(COLOR_BTNTEXT));
    const HGDIOBJ Old = ::SelectObject(Dc, Pen);
    const RECT Mark{Box.left + Scaled(4, Dpi), Box.top + Scaled(3, Dpi), Box.right - Scaled(5, Dpi),
                    Box.bottom - Scaled(4, Dpi)};
    if (Glyph == TCaptionGlyph::Close) {
        ::MoveToEx(Dc, Mark.left, Mark.top, nullptr);
        ::LineTo(Dc, Mark.right, Mark.bottom);
        ::MoveToEx(Dc, Mark.right, Mark.top, nullptr);
        ::LineTo(Dc, Mark.left, Mark.bottom);
    } else {
        ::MoveToEx(Dc, Mark.left, Mark.bottom, nullptr);
        ::LineTo(Dc, Mark.right, Mark.bottom);
    }
    ::SelectObject(Dc, Old);
    ::DeleteObject(Pen);
    if ((Item.itemState & ODS_FOCUS) != 0) {
        // Dotted just inside the edges, clear of the glyph.
        const int Inset = Scaled(1, Dpi);
        RECT Ring{Box.left + Inset, Box.top + Inset, Box.right - Inset, Box.bottom - Inset};
        ::SetTextColor(Dc, ::GetSysColor(COLOR_BTNTEXT));
        ::SetBkColor(Dc, ::GetSysColor(COLOR_BTNFACE));
        ::DrawFocusRect(Dc, &Ring);
    }
}

void SetProgress(HWND Strip, int Permille)
{
    ::SetPropW(Strip, L"UMorvekPermille", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(Permille)));
    ::InvalidateRect(Strip, nullptr, FALSE);
}

void MakeLogField(HWND Edit) { ::SetWindowSubclass(Edit, LogProc, LogSubclass, 0); }

bool LightScheme(COLORREF Text, COLORREF Face)
{
    const auto Luminance = [](COLORREF Colour) {
        return 299 * GetRValue(Colour) + 587 * GetGValue(Colour) + 114 * GetBValue(Colour);
    };
    return Luminance(Text) < Luminance(Face);
}

void MakeHeaderNote(HWND Header)
{
    FitHeaderToColours(Header);
    ::SetWindowSubclass(Header, NoteProc, NoteSubclass, 0);
}

void MakeDigitsOnly(HWND Edit) { ::SetWindowSubclass(Edit, DigitsProc, DigitsSubclass, 0); }

int32_t DigitsValue(HWND Edit)
{
    const std::wstring Text = WindowText(Edit);
    return IsAcceptable(Text) && !Text.empty() ? static_cast<int32_t>(std::stoll(Text)) : 0;
}

} // namespace umorvek::win32
