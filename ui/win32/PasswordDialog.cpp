#include "ui/win32/PasswordDialog.h"

#include <oleacc.h>

#include <algorithm>
#include <vector>

#include "memory/LockedMemory.h"
#include "platform/Unicode.h"
#include "ui/WindowLogic.h"
#include "ui/win32/Accessible.h"
#include "ui/win32/Look.h"

namespace umorvek::win32 {

namespace {

constexpr wchar_t Form2Class[] = L"UMorvekForm2";
constexpr int ClientWidth = 331, ClientHeight = 102;
constexpr DWORD Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD ExStyle = WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME;

// The field's text in a locked buffer, zero-filled when it goes.
class TFieldText {
public:
    // The extra unit is for the terminator GetWindowTextW writes: seven characters need eight
    // units, the call returns 7, and the resize then drops the null. An empty field, or a failed
    // read, returns 0 and leaves Units empty.
    explicit TFieldText(HWND Edit) : Units(static_cast<std::size_t>(::GetWindowTextLengthW(Edit)) + 1, L'\0')
    {
        Units.resize(static_cast<std::size_t>(::GetWindowTextW(Edit, Units.data(), static_cast<int>(Units.size()))));
    }
    // Wipes the capacity, not just the size, because the shrink in the constructor leaves units
    // beyond the end.
    ~TFieldText() { ::SecureZeroMemory(Units.data(), Units.capacity() * sizeof(wchar_t)); }
    TFieldText(const TFieldText&) = delete;
    TFieldText& operator=(const TFieldText&) = delete;

    // Appends the text as UTF-8, or counts its bytes when Out is null; an
    // unpaired surrogate becomes U+FFFD, as the other view gives it.
    std::size_t Utf8(TSecretText* Out) const
    {
        platform::TUtf16Decoder Decoder;
        std::size_t Bytes = 0;
        char Encoded[4] = {};
        for (const wchar_t Unit : Units) {
            int Count = Decoder.Put(static_cast<char16_t>(Unit), Encoded);
            if (Count < 0) {
                Count = 3;
                Encoded[0] = '\xEF', Encoded[1] = '\xBF', Encoded[2] = '\xBD';
            }
            Bytes += static_cast<std::size_t>(Count);
            if (Out != nullptr)
                Out->append({Encoded, static_cast<std::size_t>(Count)});
        }
        ::SecureZeroMemory(Encoded, sizeof Encoded);
        return Bytes;
    }
    bool Empty() const { return Units.empty(); }

private:
    std::vector<wchar_t, TLockedAllocator<wchar_t>> Units;
};

} // namespace

TForm2::TForm2(HWND Owner) : Owner(Owner)
{
    RegisterWindowClass(Form2Class, &TForm2::Procedure, IDC_ARROW);
    Window = ::CreateWindowExW(ExStyle, Form2Class, L"Enter Password", Style, 0, 0, ClientWidth, ClientHeight, Owner,
                               nullptr, ::GetModuleHandleW(nullptr), this);
    const auto Child = [this](const wchar_t* Class, const wchar_t* Text, DWORD Kind, int Id) {
        return ::CreateWindowExW(0, Class, Text, WS_CHILD | WS_VISIBLE | Kind, 0, 0, 0, 0, Window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), ::GetModuleHandleW(nullptr), nullptr);
    };
    // Made in the focus order: the field, OK, Cancel; the field's label just
    // before it, where a screen reader looks for the name of a field.
    Label1_ = Child(L"Static", L"Enter Password:", SS_LEFT | SS_NOPREFIX, 101);
    Edit1_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL,
                               0, 0, 0, 0, Window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100)),
                               ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(Edit1_, EM_SETPASSWORDCHAR, L'*', 0);
    Button1_ = Child(L"Button", L"&OK", WS_TABSTOP | BS_DEFPUSHBUTTON | WS_DISABLED, IDOK);
    Button2_ = Child(L"Button", L"&Cancel", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
    // Shown only while it has something to say, and then as an alert.
    Label2_ = Child(L"Static", L"", SS_LEFT | SS_NOPREFIX, 102);
    ::ShowWindow(Label2_, SW_HIDE);
    // Named by the label, which says whether to enter the password or to repeat it.
    SpeakAs(Edit1_, ROLE_SYSTEM_TEXT, {}, Label1_);
    SpeakAs(Label2_, ROLE_SYSTEM_ALERT);
    Layout(DpiOf(Owner));
}

TForm2::~TForm2()
{
    if (Window != nullptr)
        ::DestroyWindow(Window);
    // The font goes after the window, whose controls still use it until they are destroyed.
    if (Font != nullptr)
        ::DeleteObject(Font);
}

void TForm2::Layout(UINT Dpi)
{
    // The old font is kept until every control has the new one; it is null on the first call.
    const HFONT Old = Font;
    Font = MakeFont(L"MS Sans Serif", 11, Dpi);
    for (HWND Control : {Edit1_, Button1_, Button2_, Label1_, Label2_})
        ::SendMessageW(Control, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
    if (Old != nullptr)
        ::DeleteObject(Old);
    // The constants give the client area, so the frame for this DPI is added to get the outer
    // size.
    RECT Frame{0, 0, Scaled(ClientWidth, Dpi), Scaled(ClientHeight, Dpi)};
    ::AdjustWindowRectExForDpi(&Frame, Style, FALSE, ExStyle, Dpi);
    ::SetWindowPos(Window, nullptr, 0, 0, Frame.right - Frame.left, Frame.bottom - Frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Label1 is widened only where the font needs more than 77 pixels.
    const int LabelWidth = std::max(Scaled(77, Dpi), TextWidth(Font, WindowText(Label1_)));
    // Coordinates are for 96 DPI and scaled below; a width of -1 stands for LabelWidth.
    const struct {
        HWND Control;
        int Left, Top, Width, Height;
    } Places[] = {
        {Label1_, 8, 8, -1, 13}, {Edit1_, 8, 32, 313, 21},  {Label2_, 8, 55, 313, 13},
        {Button1_, 8, 72, 75, 21}, {Button2_, 248, 72, 75, 21},
    };
    for (const auto& Place : Places)
        ::MoveWindow(Place.Control, Scaled(Place.Left, Dpi), Scaled(Place.Top, Dpi),
                     Place.Width < 0 ? LabelWidth : Scaled(Place.Width, Dpi), Scaled(Place.Height, Dpi), TRUE);
}

bool TForm2::Execute(bool Repeat)
{
    FormShow(Repeat);
    Done = false;
    Confirmed = false;
    RunModal(Window, Owner, Edit1_, Done);
    return Confirmed;
}

void TForm2::Show()
{
    FormShow(false);
    ::ShowWindow(Window, SW_SHOWNOACTIVATE);
}

void TForm2::FormShow(bool Repeat)
{
    ::SetWindowTextW(Label1_, Repeat ? L"Repeat Password:" : L"Enter Password:");
    // The owner may have changed DPI since the last showing, and centring needs the final size.
    Layout(DpiOf(Owner));
    CentreOnScreen(Window, Owner);
    ::SetWindowTextW(Edit1_, L"");
    Edit1Change();
}

void TForm2::Edit1Change()
{
    const TFieldText Text(Edit1_);
    const bool TooLong = Text.Utf8(nullptr) > ui::MaxPasswordBytes;
    ::SetWindowTextW(Label2_, TooLong ? Wide(ui::PasswordTooLong).c_str() : L"");
    if (TooLong != ((::GetWindowLongPtrW(Label2_, GWL_STYLE) & WS_VISIBLE) != 0)) {
        ::ShowWindow(Label2_, TooLong ? SW_SHOWNA : SW_HIDE);
        // A screen reader speaks it as it appears.
        if (TooLong && ::IsWindowVisible(Window))
            AnnounceAlert(Label2_);
    }
    ::EnableWindow(Button1_, !Text.Empty() && !TooLong);
}

void TForm2::AppendPassword(TSecretText& Password) const { TFieldText(Edit1_).Utf8(&Password); }

// Setting the text raises EN_CHANGE, so the length check and the OK button follow.
void TForm2::SetPassword(std::string_view Text) { ::SetWindowTextW(Edit1_, Wide(Text).c_str()); }

void TForm2::Close(bool Confirm)
{
    Confirmed = Confirm;
    Done = true;
}

LRESULT CALLBACK TForm2::Procedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    auto* Form = WindowObject<TForm2>(Window, Message, LParam);
    // Messages sent during CreateWindowExW arrive before Window is assigned, so they get default
    // handling.
    if (Form == nullptr || Form->Window == nullptr)
        return ::DefWindowProcW(Window, Message, WParam, LParam);
    return Form->Handle(Message, WParam, LParam);
}

LRESULT TForm2::Handle(UINT Message, WPARAM WParam, LPARAM LParam)
{
    switch (Message) {
    case DM_GETDEFID:
        // Enter presses OK, and only while OK takes clicks.
        return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_COMMAND:
        // 100 is the field's identifier from the constructor. IDOK is ignored while OK is
        // disabled, so an empty or overlong password can't be confirmed.
        if (LOWORD(WParam) == 100 && HIWORD(WParam) == EN_CHANGE)
            Edit1Change();
        else if (LOWORD(WParam) == IDOK && ::IsWindowEnabled(Button1_))
            Close(true);
        else if (LOWORD(WParam) == IDCANCEL)
            Close(false);
        return 0;
    case WM_CLOSE:
        // Counts as Cancel. DefWindowProcW would destroy the window, which later calls of Execute
        // need.
        Close(false);
        return 0;
    case WM_DPICHANGED:
        Layout(HIWORD(WParam));
        return 0;
    default:
        return ::DefWindowProcW(Window, Message, WParam, LParam);
    }
}

} // namespace umorvek::win32
