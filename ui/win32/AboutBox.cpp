#include "ui/win32/AboutBox.h"

#include <oleacc.h>

#include <algorithm>

#include "ui/win32/Accessible.h"
#include "ui/win32/Look.h"

namespace umorvek::win32 {

namespace {

constexpr wchar_t Form3Class[] = L"UMorvekForm3";
constexpr wchar_t PictureClass[] = L"UMorvekPicture";
constexpr int PictureWidth = 351, PictureHeight = 119;
constexpr DWORD Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD ExStyle = WS_EX_DLGMODALFRAME;
// The picture's text: the program's name, version and credits.
constexpr wchar_t Name[] = L"UMorvek";
constexpr wchar_t Version[] = L"Version " UMORVEK_VERSION;
constexpr wchar_t Purpose[] = L"Twofish encryption, SHA-1 hashing, wiping";
constexpr wchar_t Credits[] = L"By the UMorvek developers";

void Text(HDC Dc, const wchar_t* Line, HFONT Font, COLORREF Colour, RECT Box, UINT Flags)
{
    const HGDIOBJ Old = ::SelectObject(Dc, Font);
    ::SetTextColor(Dc, Colour);
    ::DrawTextW(Dc, Line, -1, &Box, Flags | DT_NOPREFIX | DT_SINGLELINE);
    ::SelectObject(Dc, Old);
}

} // namespace

TForm3::TForm3(HWND Owner) : Owner(Owner)
{
    RegisterWindowClass(Form3Class, &TForm3::Procedure, IDC_ARROW);
    Window = ::CreateWindowExW(ExStyle, Form3Class, L"About", Style, 0, 0, PictureWidth, PictureHeight, Owner, nullptr,
                               ::GetModuleHandleW(nullptr), this);
    Button1_ = ::CreateWindowExW(0, L"Button", L"&Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0,
                                 0, Window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)),
                                 ::GetModuleHandleW(nullptr), nullptr);
    // The picture, under the button and never drawn over it; a screen
    // reader reads its text as text.
    RegisterWindowClass(PictureClass, &TForm3::PictureProcedure, IDC_ARROW);
    Image1_ = ::CreateWindowExW(0, PictureClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, Window,
                                nullptr, ::GetModuleHandleW(nullptr), this);
    ::SetWindowPos(Image1_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SpeakAs(Image1_, ROLE_SYSTEM_STATICTEXT,
            std::wstring(Name) + L"\n" + Version + L"\n" + Purpose + L"\n" + Credits);
    Layout(DpiOf(Owner));
}

TForm3::~TForm3()
{
    if (Window != nullptr)
        ::DestroyWindow(Window);
    if (Font != nullptr)
        ::DeleteObject(Font);
}

void TForm3::Layout(UINT NewDpi)
{
    Dpi = NewDpi;
    const HFONT Old = Font;
    Font = MakeFont(L"MS Sans Serif", 11, Dpi);
    ::SendMessageW(Button1_, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
    if (Old != nullptr)
        ::DeleteObject(Old);
    // Sized to its picture.
    RECT Frame{0, 0, Scaled(PictureWidth, Dpi), Scaled(PictureHeight, Dpi)};
    ::AdjustWindowRectExForDpi(&Frame, Style, FALSE, ExStyle, Dpi);
    ::SetWindowPos(Window, nullptr, 0, 0, Frame.right - Frame.left, Frame.bottom - Frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::MoveWindow(Image1_, 0, 0, Scaled(PictureWidth, Dpi), Scaled(PictureHeight, Dpi), TRUE);
    ::MoveWindow(Button1_, Scaled(264, Dpi), Scaled(88, Dpi), Scaled(75, Dpi), Scaled(21, Dpi), TRUE);
    ::InvalidateRect(Image1_, nullptr, TRUE);
}

void TForm3::Show()
{
    Layout(DpiOf(Owner));
    CentreOnScreen(Window, Owner);
    ::ShowWindow(Window, SW_SHOWNOACTIVATE);
}

void TForm3::Execute()
{
    Layout(DpiOf(Owner));
    CentreOnScreen(Window, Owner);
    Done = false;
    RunModal(Window, Owner, Button1_, Done);
}

void TForm3::Button1Click() { Done = true; }

void TForm3::Picture(HDC Dc, UINT Dpi)
{
    const auto S = [Dpi](int Pixels) { return Scaled(Pixels, Dpi); };
    // The night sky, a row at a time from dark to lighter blue.
    const int Height = S(PictureHeight);
    for (int Row = 0; Row < Height; ++Row) {
        const auto Mix = [Row, Height](int From, int To) { return From + (To - From) * Row / std::max(1, Height - 1); };
        const RECT Line{0, Row, S(PictureWidth), Row + 1};
        ::SetBkColor(Dc, RGB(Mix(0x10, 0x30), Mix(0x18, 0x48), Mix(0x30, 0x70)));
        ::ExtTextOutW(Dc, 0, 0, ETO_OPAQUE, &Line, nullptr, 0, nullptr);
    }

    // A padlock drawn from two shapes: the shackle and the body.
    HPEN Shackle = ::CreatePen(PS_SOLID, S(5), RGB(0xC8, 0xC8, 0xC8));
    HGDIOBJ OldPen = ::SelectObject(Dc, Shackle);
    HGDIOBJ OldBrush = ::SelectObject(Dc, ::GetStockObject(NULL_BRUSH));
    ::Arc(Dc, S(24), S(16), S(64), S(60), S(64), S(38), S(24), S(38));
    ::MoveToEx(Dc, S(24), S(38), nullptr);
    ::LineTo(Dc, S(24), S(48));
    ::MoveToEx(Dc, S(64), S(38), nullptr);
    ::LineTo(Dc, S(64), S(48));
    ::SelectObject(Dc, ::GetStockObject(NULL_PEN));
    HBRUSH Brass = ::CreateSolidBrush(RGB(0xD8, 0xA0, 0x30));
    ::SelectObject(Dc, Brass);
    ::RoundRect(Dc, S(16), S(46), S(72), S(90), S(12), S(12));
    HBRUSH Keyhole = ::CreateSolidBrush(RGB(0x20, 0x20, 0x20));
    ::SelectObject(Dc, Keyhole);
    ::Ellipse(Dc, S(39), S(57), S(49), S(67));
    ::Rectangle(Dc, S(42), S(64), S(46), S(78));
    ::SelectObject(Dc, OldBrush);
    ::SelectObject(Dc, OldPen);
    ::DeleteObject(Keyhole);
    ::DeleteObject(Brass);
    ::DeleteObject(Shackle);

    ::SetBkMode(Dc, TRANSPARENT);
    HFONT Title = MakeFont(L"Arial", 30, Dpi, true);
    HFONT Small = MakeFont(L"Arial", 11, Dpi);
    Text(Dc, Name, Title, RGB(0xF0, 0xF0, 0xF0), {S(92), S(12), S(342), S(48)}, DT_LEFT | DT_VCENTER);
    const COLORREF Pale = RGB(0xB8, 0xC8, 0xE0);
    Text(Dc, Version, Small, Pale, {S(94), S(48), S(344), S(64)}, DT_LEFT);
    Text(Dc, Purpose, Small, Pale, {S(94), S(64), S(344), S(80)}, DT_LEFT);
    Text(Dc, Credits, Small, Pale, {S(94), S(92), S(254), S(108)}, DT_LEFT);
    ::DeleteObject(Small);
    ::DeleteObject(Title);
}

LRESULT CALLBACK TForm3::Procedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    auto* Form = WindowObject<TForm3>(Window, Message, LParam);
    if (Form == nullptr || Form->Window == nullptr)
        return ::DefWindowProcW(Window, Message, WParam, LParam);
    return Form->Handle(Message, WParam, LParam);
}

LRESULT CALLBACK TForm3::PictureProcedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    const auto* Form = WindowObject<TForm3>(Window, Message, LParam);
    switch (Message) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
        if (Form != nullptr)
            return Paint(Window, Message, WParam, [Form](HDC Dc, const RECT&) { Picture(Dc, Form->Dpi); });
        break;
    case WM_ERASEBKGND:
        return 1;
    default:
        break;
    }
    return ::DefWindowProcW(Window, Message, WParam, LParam);
}

LRESULT TForm3::Handle(UINT Message, WPARAM WParam, LPARAM LParam)
{
    switch (Message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_COMMAND:
        if (LOWORD(WParam) == IDCANCEL)
            Button1Click();
        return 0;
    case WM_CLOSE:
        Button1Click();
        return 0;
    case WM_DPICHANGED:
        Layout(HIWORD(WParam));
        return 0;
    default:
        return ::DefWindowProcW(Window, Message, WParam, LParam);
    }
}

} // namespace umorvek::win32
