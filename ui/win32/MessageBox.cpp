#include "ui/win32/MessageBox.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ui/win32/Look.h"

namespace umorvek::win32 {

namespace {

// The layout at 96 DPI.
constexpr int Margin = 12, IconSize = 32, ButtonWidth = 75, ButtonHeight = 23, ButtonGap = 7, ButtonPadding = 16;
// Lines wrap at this width, or at three quarters of the screen's work area.
constexpr int WidestText = 480;
constexpr int MessageId = 0xFFFF;

struct TBox {
    const std::wstring* Title;
    const std::wstring* Text;
    TMessageKind Kind;
    HFONT Font = nullptr;
    HICON Icon = nullptr;
    POINT IconAt{};
    int IconSide = 0;
    int TextWidth = 0;
};

// The message is measured and drawn by the same rules, here: a static
// control's own wrapping can differ from the measure by a pixel, enough to
// push a last letter out of the box.
constexpr UINT TextRules = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;

// The room Text takes, wrapped at Widest, and how far a letter's ink can
// reach past it: the measure counts advances only (a final full stop
// overhangs by two pixels at 100 %), taken here as half an average letter.
struct TMeasure {
    SIZE Room;
    int Overhang;
};

TMeasure MeasureText(HWND Box, HFONT Font, const std::wstring& Text, int Widest)
{
    HDC Dc = ::GetDC(Box);
    const HGDIOBJ Old = ::SelectObject(Dc, Font);
    RECT Room{0, 0, Widest, 0};
    ::DrawTextW(Dc, Text.c_str(), static_cast<int>(Text.size()), &Room, TextRules | DT_CALCRECT);
    TEXTMETRICW Metrics{};
    ::GetTextMetricsW(Dc, &Metrics);
    ::SelectObject(Dc, Old);
    ::ReleaseDC(Box, Dc);
    return {{Room.right - Room.left, Room.bottom - Room.top}, Metrics.tmAveCharWidth / 2 + 1};
}

void Lay(HWND Box, TBox& State)
{
    const UINT Dpi = DpiOf(Box);
    const auto S = [Dpi](int Pixels) { return Scaled(Pixels, Dpi); };
    NONCLIENTMETRICSW Metrics{};
    Metrics.cbSize = sizeof Metrics;
    ::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof Metrics, &Metrics, 0, Dpi);
    State.Font = ::CreateFontIndirectW(&Metrics.lfMessageFont);

    State.IconSide = S(IconSize);
    const LPCWSTR Stock = State.Kind == TMessageKind::Question  ? IDI_QUESTION
                          : State.Kind == TMessageKind::Error   ? IDI_ERROR
                          : State.Kind == TMessageKind::Warning ? IDI_WARNING
                                                                : IDI_INFORMATION;
    // The system's icon drawn at this size, not a smaller one stretched.
    State.Icon = static_cast<HICON>(::LoadImageW(nullptr, Stock, IMAGE_ICON, State.IconSide, State.IconSide, 0));

    MONITORINFO Monitor{};
    Monitor.cbSize = sizeof Monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(Box, MONITOR_DEFAULTTOPRIMARY), &Monitor);
    const int Widest = std::min<int>(S(WidestText), (Monitor.rcWork.right - Monitor.rcWork.left) * 3 / 4);
    // The message is drawn wrapped at the width measured, so that its lines
    // break where they were measured; the control is wider by the overhang,
    // which is drawn unclipped.
    const TMeasure Measured = MeasureText(Box, State.Font, *State.Text, Widest);
    State.TextWidth = Measured.Room.cx;
    const SIZE Text{Measured.Room.cx + Measured.Overhang, Measured.Room.cy};

    // The buttons, each wide enough for its label.
    struct TButton {
        int Id;
        const wchar_t* Label;
    };
    std::vector<TButton> Buttons;
    if (State.Kind == TMessageKind::Question)
        Buttons = {{IDYES, L"&Yes"}, {IDNO, L"&No"}};
    else
        Buttons = {{IDOK, L"OK"}};
    int Button = S(ButtonWidth);
    for (const TButton& Each : Buttons)
        Button = std::max<int>(Button, MeasureText(Box, State.Font, Each.Label, Widest).Room.cx + S(ButtonPadding));
    const int Row = static_cast<int>(Buttons.size()) * Button + (static_cast<int>(Buttons.size()) - 1) * S(ButtonGap);

    const int TextLeft = S(Margin) + State.IconSide + S(Margin);
    const int Top = S(Margin);
    const int Body = std::max<int>(State.IconSide, Text.cy);
    const int Width = std::max<int>(TextLeft + Text.cx + S(Margin), Row + 2 * S(Margin));
    const int ButtonTop = Top + Body + S(Margin);
    const int Height = ButtonTop + S(ButtonHeight) + S(Margin);
    State.IconAt = {S(Margin), Top};

    HINSTANCE Instance = ::GetModuleHandleW(nullptr);
    // Its text stays the control's, for whoever reads the box.
    HWND Message = ::CreateWindowExW(0, L"Static", State.Text->c_str(), WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, TextLeft,
                                     Top + (Body - Text.cy) / 2, Text.cx, Text.cy, Box,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(MessageId)), Instance, nullptr);
    ::SendMessageW(Message, WM_SETFONT, reinterpret_cast<WPARAM>(State.Font), FALSE);
    int Left = Width - S(Margin) - Row;
    for (const TButton& Each : Buttons) {
        const bool Default = Each.Id != IDYES;
        HWND Control = ::CreateWindowExW(
            0, L"Button", Each.Label, WS_CHILD | WS_VISIBLE | WS_TABSTOP | (Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
            Left, ButtonTop, Button, S(ButtonHeight), Box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Each.Id)),
            Instance, nullptr);
        ::SendMessageW(Control, WM_SETFONT, reinterpret_cast<WPARAM>(State.Font), FALSE);
        Left += Button + S(ButtonGap);
    }
    const int DefaultId = State.Kind == TMessageKind::Question ? IDNO : IDOK;
    ::SendMessageW(Box, DM_SETDEFID, static_cast<WPARAM>(DefaultId), 0);

    // The client area this size, by the frame the box has (the dialog
    // manager adds styles of its own to the template's).
    RECT Frame, Client;
    ::GetWindowRect(Box, &Frame);
    ::GetClientRect(Box, &Client);
    ::SetWindowPos(Box, nullptr, 0, 0, Frame.right - Frame.left - Client.right + Width,
                   Frame.bottom - Frame.top - Client.bottom + Height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A question is answered, never closed.
    if (State.Kind == TMessageKind::Question)
        ::EnableMenuItem(::GetSystemMenu(Box, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    ::SetFocus(::GetDlgItem(Box, DefaultId));
}

INT_PTR CALLBACK BoxProc(HWND Box, UINT Message, WPARAM WParam, LPARAM LParam)
{
    auto* State = reinterpret_cast<TBox*>(::GetWindowLongPtrW(Box, DWLP_USER));
    switch (Message) {
    case WM_INITDIALOG:
        State = reinterpret_cast<TBox*>(LParam);
        ::SetWindowLongPtrW(Box, DWLP_USER, LParam);
        ::SetWindowTextW(Box, State->Title->c_str());
        Lay(Box, *State);
        CentreOnScreen(Box, ::GetWindow(Box, GW_OWNER));
        return FALSE;
    case WM_PAINT: {
        PAINTSTRUCT Painting;
        HDC Dc = ::BeginPaint(Box, &Painting);
        if (State != nullptr && State->Icon != nullptr)
            ::DrawIconEx(Dc, State->IconAt.x, State->IconAt.y, State->Icon, State->IconSide, State->IconSide, 0,
                         nullptr, DI_NORMAL);
        ::EndPaint(Box, &Painting);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const auto& Item = *reinterpret_cast<const DRAWITEMSTRUCT*>(LParam);
        if (Item.CtlID != MessageId || State == nullptr)
            return FALSE;
        ::FillRect(Item.hDC, &Item.rcItem, ::GetSysColorBrush(COLOR_BTNFACE));
        RECT Room = Item.rcItem;
        Room.right = Room.left + State->TextWidth;
        const HGDIOBJ Old = ::SelectObject(Item.hDC, State->Font);
        ::SetBkMode(Item.hDC, TRANSPARENT);
        ::SetTextColor(Item.hDC, ::GetSysColor(COLOR_BTNTEXT));
        ::DrawTextW(Item.hDC, State->Text->c_str(), static_cast<int>(State->Text->size()), &Room,
                    TextRules | DT_NOCLIP);
        ::SelectObject(Item.hDC, Old);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(WParam)) {
        case IDYES:
        case IDNO:
        case IDOK:
            ::EndDialog(Box, LOWORD(WParam));
            return TRUE;
        case IDCANCEL:
            // Escape and the close box: OK where there is nothing to decide.
            if (State != nullptr && State->Kind != TMessageKind::Question)
                ::EndDialog(Box, IDOK);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        if (State != nullptr) {
            if (State->Font != nullptr)
                ::DeleteObject(State->Font);
            if (State->Icon != nullptr)
                ::DestroyIcon(State->Icon);
            State->Font = nullptr;
            State->Icon = nullptr;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

bool ShowMessage(HWND Owner, const std::wstring& Title, const std::wstring& Text, TMessageKind Kind)
{
    // A dialog template with no controls: they are made once the box knows
    // its DPI. Menu, class and title follow it, none (zero words); the title
    // is set with the controls.
    std::vector<DWORD> Template((sizeof(DLGTEMPLATE) + 3 * sizeof(WORD) + sizeof(DWORD) - 1) / sizeof(DWORD) + 1, 0);
    auto* Header = reinterpret_cast<DLGTEMPLATE*>(Template.data());
    Header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    Header->dwExtendedStyle = WS_EX_DLGMODALFRAME;
    TBox State{&Title, &Text, Kind};
    const UINT Sound = Kind == TMessageKind::Question  ? MB_ICONQUESTION
                       : Kind == TMessageKind::Error   ? MB_ICONERROR
                       : Kind == TMessageKind::Warning ? MB_ICONWARNING
                                                       : MB_ICONINFORMATION;
    ::MessageBeep(Sound);
    const INT_PTR Answer = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), Header, Owner, BoxProc,
                                                     reinterpret_cast<LPARAM>(&State));
    return Answer == IDYES || Answer == IDOK;
}

} // namespace umorvek::win32
