#include "ui/win32/MainWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <oleacc.h>

#include <algorithm>
#include <cstring>

#include "ui/win32/AboutBox.h"
#include "ui/win32/Accessible.h"
#include "ui/win32/Controls.h"
#include "ui/win32/Look.h"
#include "ui/win32/MessageBox.h"
#include "ui/win32/PasswordDialog.h"

namespace umorvek::win32 {

namespace {

constexpr wchar_t Form1Class[] = L"UMorvekForm1";
// A resizable window with a title bar, then WS_POPUP set and WS_DLGFRAME
// cleared: no title bar, the thin border kept, still resizable.
constexpr DWORD Style = (WS_OVERLAPPEDWINDOW | WS_POPUP | WS_CLIPCHILDREN) & ~static_cast<DWORD>(WS_DLGFRAME);
constexpr int FormWidth = 490, FormHeight = 340;
constexpr int BandHeight = 65, SplitterHeight = 3, LogOpenHeight = 57;
// Neither pane is ever dragged shut.
constexpr int PaneMinimum = 30;
constexpr int ProgressHeight = 18;
constexpr UINT NoticeMessage = WM_APP + 1;

enum TControlId : int {
    idLbButton1 = 200,
    idLbButton2,
    idLbButton3,
    idLbButton4,
    idLbButton5,
    idLbButton6,
    idSystemButton3,
    idSystemButton1,
    idNumberEdit1,
    idListView1,
    idMemo1,
    idOther,
};

// What the user does with mouse and keys; a window in the middle of a run
// takes none of it.
bool IsUserInput(UINT Message)
{
    return (Message >= WM_KEYFIRST && Message <= WM_KEYLAST) || (Message >= WM_MOUSEFIRST && Message <= WM_MOUSELAST) ||
           (Message >= WM_NCMOUSEMOVE && Message <= WM_NCXBUTTONDBLCLK) || Message == WM_CONTEXTMENU;
}

bool IsAsked(HWND Control, HWND Window) { return Control == Window || ::IsChild(Window, Control); }

} // namespace

TForm1::TForm1()
{
    RegisterControlClasses();
    // The program's icon, resource 1, on the task bar and in the switcher.
    RegisterWindowClass(Form1Class, &TForm1::Procedure, IDC_ARROW,
                        ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)));
    // Task bars name a window by its title, though this one shows none.
    Window = ::CreateWindowExW(WS_EX_APPWINDOW, Form1Class, L"UMorvek", Style, CW_USEDEFAULT, CW_USEDEFAULT, FormWidth,
                               FormHeight, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    Dpi = DpiOf(Window);
    ::SetWindowPos(Window, nullptr, 0, 0, Scaled(FormWidth, Dpi), Scaled(FormHeight, Dpi),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    LogHeight = Scaled(LogOpenHeight, Dpi);
    CreateControls();
    Rescale(Dpi);
    Layout();
    Form2_ = std::make_unique<TForm2>(Window);
    Form3_ = std::make_unique<TForm3>(Window);
    Logic = std::make_unique<ui::TWindowLogic>(static_cast<ui::TWindowView&>(*this));
    Logic->Start();
    CentreOnScreen(Window);
}

TForm1::~TForm1()
{
    Destroying = true;
    Form2_.reset();
    Form3_.reset();
    if (Window != nullptr)
        ::DestroyWindow(Window);
    for (HMENU Menu : {PopupMenu1_, PopupMenu2_})
        if (Menu != nullptr)
            ::DestroyMenu(Menu);
    for (HFONT Each : {Font, TitleFont, LogFont})
        if (Each != nullptr)
            ::DeleteObject(Each);
}

void TForm1::CreateControls()
{
    HINSTANCE Instance = ::GetModuleHandleW(nullptr);
    const auto Make = [&](DWORD ExStyle, const wchar_t* Class, const wchar_t* Text, DWORD Kind, int Id) {
        return ::CreateWindowExW(ExStyle, Class, Text, WS_CHILD | WS_VISIBLE | Kind, 0, 0, 0, 0, Window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), Instance, nullptr);
    };
    // Made in the keyboard's focus order: Encrypt, Decrypt, Hash, Wipe,
    // About, Browse, the Passes field, the list, the log, then the caption
    // buttons. The field's label comes just before it, where a screen
    // reader looks for the name of a field.
    const DWORD Flat = WS_TABSTOP | BS_OWNERDRAW;
    LbButton1 = Make(0, L"Button", L"Encrypt", Flat, idLbButton1);
    LbButton2 = Make(0, L"Button", L"Decrypt", Flat, idLbButton2);
    LbButton3 = Make(0, L"Button", L"Hash", Flat, idLbButton3);
    LbButton4 = Make(0, L"Button", L"Wipe", Flat, idLbButton4);
    LbButton5 = Make(0, L"Button", L"About", Flat, idLbButton5);
    LbButton6 = Make(0, L"Button", L"Browse", Flat, idLbButton6);
    for (HWND Button : {LbButton1, LbButton2, LbButton3, LbButton4, LbButton5, LbButton6})
        MakeFlatButton(Button);
    Label1 = Make(0, L"Static", L"Passes:", SS_LEFT | SS_NOPREFIX, idOther);
    NumberEdit1 = Make(WS_EX_CLIENTEDGE, L"Edit", L"3", WS_TABSTOP | ES_AUTOHSCROLL, idNumberEdit1);
    MakeDigitsOnly(NumberEdit1);
    // Several entries can be selected, to be removed together; the header
    // does not react to clicks and the entries cannot be edited.
    ListView1 = Make(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                     WS_TABSTOP | WS_CLIPSIBLINGS | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER, idListView1);
    ::SendMessageW(ListView1, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP,
                   LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
    LVCOLUMNW Column{};
    Column.mask = LVCF_TEXT | LVCF_WIDTH;
    Column.pszText = const_cast<wchar_t*>(L"Files");
    Column.cx = Scaled(400, Dpi);
    ::SendMessageW(ListView1, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&Column));
    // Its right end says how many entries there are.
    ListHeader1 = reinterpret_cast<HWND>(::SendMessageW(ListView1, LVM_GETHEADER, 0, 0));
    MakeHeaderNote(ListHeader1);
    Memo1 = Make(WS_EX_CLIENTEDGE, L"Edit", L"",
                 WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_NOHIDESEL, idMemo1);
    // No limit but memory's on how much the log holds.
    ::SendMessageW(Memo1, EM_SETLIMITTEXT, 0, 0);
    MakeLogField(Memo1);

    // The caption buttons draw glyphs; their texts are their names.
    SystemButton3 = Make(0, L"Button", L"Minimize", WS_TABSTOP | BS_OWNERDRAW, idSystemButton3);
    SystemButton1 = Make(0, L"Button", L"Close", WS_TABSTOP | BS_OWNERDRAW, idSystemButton1);
    LabelEffect1 = Make(0, LabelEffectClass, L"Umorvek", 0, idOther);
    Bevel1 = Make(0, BevelClass, L"", 0, idOther);
    Splitter1 = Make(0, SplitterClass, L"", 0, idOther);
    ProgressBar1 = Make(0, ProgressClass, L"", 0, idOther);
    ::ShowWindow(ProgressBar1, SW_HIDE);
    ProgressBar2 = Make(0, ProgressClass, L"", 0, idOther);
    ::ShowWindow(ProgressBar2, SW_HIDE);

    // What a screen reader says of each control, whatever the system's
    // object for its class would: the buttons, which draw themselves, by
    // their texts; the title and the label as text; the field by its label;
    // the list as its column is headed; the log as the log.
    for (HWND Button : {LbButton1, LbButton2, LbButton3, LbButton4, LbButton5, LbButton6, SystemButton3, SystemButton1})
        SpeakAs(Button, ROLE_SYSTEM_PUSHBUTTON);
    SpeakAs(LabelEffect1, ROLE_SYSTEM_STATICTEXT);
    SpeakAs(Label1, ROLE_SYSTEM_STATICTEXT);
    SpeakAs(NumberEdit1, ROLE_SYSTEM_TEXT, {}, Label1);
    SpeakAs(ListView1, ROLE_SYSTEM_LIST, L"Files");
    SpeakAs(Memo1, ROLE_SYSTEM_TEXT, L"Log");

    Hints = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                              0, Window, nullptr, Instance, nullptr);
    // A command's hint shows the key that does the same.
    const std::pair<HWND, std::wstring> Hinted[] = {
        {SystemButton3, L"Iconize"},
        {SystemButton1, L"Close"},
        {LbButton1, Wide(ui::CommandHint('E'))},
        {LbButton2, Wide(ui::CommandHint('D'))},
        {LbButton3, Wide(ui::CommandHint('H'))},
        {LbButton4, Wide(ui::CommandHint('W'))},
        {LbButton6, Wide(ui::CommandHint('B'))},
        {Memo1, L"Information about the processes will be displayed here"},
    };
    for (const auto& [Control, Hint] : Hinted) {
        TTTOOLINFOW Tool{};
        Tool.cbSize = TTTOOLINFOW_V2_SIZE;
        Tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        Tool.hwnd = Window;
        Tool.uId = reinterpret_cast<UINT_PTR>(Control);
        Tool.lpszText = const_cast<wchar_t*>(Hint.c_str());
        ::SendMessageW(Hints, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&Tool));
    }

    PopupMenu1_ = ::CreatePopupMenu();
    ::AppendMenuW(PopupMenu1_, MF_STRING, cmAddfiles1, L"&Add files");
    ::AppendMenuW(PopupMenu1_, MF_STRING, cmClearlist1, L"&Clear list");
    ::AppendMenuW(PopupMenu1_, MF_STRING, cmVerifyhashreports1, L"&Verify hash reports");
    // The list takes Delete itself (PreTranslate); the menu shows it.
    ::AppendMenuW(PopupMenu1_, MF_STRING, cmRemoveentries1, L"&Remove selected entries\tDel");
    PopupMenu2_ = ::CreatePopupMenu();
    ::AppendMenuW(PopupMenu2_, MF_STRING, cmCopy1, L"&Copy");
    ::AppendMenuW(PopupMenu2_, MF_STRING, cmSavelogas1, L"&Save log as...");

    DropWatch1_.SetEnabled(true);
    DropWatch1_.SetWatchControl(ListView1);
    DropWatch1_.OnFilesDropped = [this](TDropWatch*, int, int, const std::vector<std::string>& Files) {
        // Not while a dialog or a run holds the window: an entry added then
        // would join a command the user already started. The list stops
        // taking drops then (WM_ENABLE), and an OLE source is told so; a
        // WM_DROPFILES sent before is named in the log, as its sender
        // cannot be told.
        if (::IsWindowEnabled(Window))
            Logic->FilesDropped(Files);
        else
            Logic->DropRefused(Files, ui::TRefusedDrop::WindowBusy);
    };
}

HWND TForm1::Control(std::string_view Name) const
{
    const std::pair<const char*, HWND> Named[] = {
        {"Form1", Window},
        {"LabelEffect1", LabelEffect1},
        {"Bevel1", Bevel1},
        {"SystemButton3", SystemButton3},
        {"SystemButton1", SystemButton1},
        {"LbButton1", LbButton1},
        {"LbButton2", LbButton2},
        {"LbButton3", LbButton3},
        {"LbButton4", LbButton4},
        {"ListView1", ListView1},
        {"ListHeader1", ListHeader1},
        {"LbButton5", LbButton5},
        {"LbButton6", LbButton6},
        {"Memo1", Memo1},
        {"Splitter1", Splitter1},
        {"NumberEdit1", NumberEdit1},
        {"Label1", Label1},
        {"ProgressBar1", ProgressBar1},
        {"ProgressBar2", ProgressBar2},
    };
    for (const auto& [Each, Handle] : Named)
        if (Name == Each)
            return Handle;
    return nullptr;
}

void TForm1::Rescale(UINT NewDpi)
{
    LogHeight = ::MulDiv(LogHeight, static_cast<int>(NewDpi), static_cast<int>(Dpi));
    Dpi = NewDpi;
    for (HFONT Each : {Font, TitleFont, LogFont})
        if (Each != nullptr)
            ::DeleteObject(Each);
    Font = MakeFont(L"Arial", 11, Dpi);
    TitleFont = MakeFont(L"Arial", 21, Dpi);
    LogFont = MakeFont(L"Courier New", 12, Dpi);
    for (HWND Control : {LbButton1, LbButton2, LbButton3, LbButton4, LbButton5, LbButton6, Label1, NumberEdit1,
                         ListView1, ProgressBar1, ProgressBar2})
        ::SendMessageW(Control, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
    ::SendMessageW(LabelEffect1, WM_SETFONT, reinterpret_cast<WPARAM>(TitleFont), FALSE);
    ::SendMessageW(Memo1, WM_SETFONT, reinterpret_cast<WPARAM>(LogFont), FALSE);
    ::SendMessageW(ListView1, LVM_SETCOLUMNWIDTH, 0, Scaled(400, Dpi));
    ::InvalidateRect(Window, nullptr, TRUE);
}

void TForm1::Layout()
{
    const auto S = [this](int Pixels) { return Scaled(Pixels, Dpi); };
    // The top band: each control's place (left, top; width x height). The
    // title is widened where the font needs more, with room for its
    // effect's offsets.
    const int TitleWidth = std::max(S(81), TextWidth(TitleFont, L"Umorvek") + S(3));
    const struct {
        HWND Control;
        int Left, Top, Width, Height;
    } Band[] = {
        {LabelEffect1, S(8), 0, TitleWidth, S(25)},
        {Bevel1, S(8), S(24), S(281), S(9)},
        {SystemButton3, S(256), S(5), S(16), S(14)},
        {SystemButton1, S(275), S(5), S(16), S(14)},
        {LbButton1, S(8), S(36), S(60), S(21)},
        {LbButton2, S(80), S(36), S(60), S(21)},
        {LbButton3, S(152), S(36), S(60), S(21)},
        {LbButton4, S(230), S(36), S(60), S(21)},
        {Label1, S(300), S(40), S(39), S(14)},
        {NumberEdit1, S(344), S(36), S(33), S(22)},
        {LbButton5, S(416), S(4), S(60), S(21)},
        {LbButton6, S(416), S(36), S(60), S(21)},
    };
    for (const auto& Place : Band)
        ::MoveWindow(Place.Control, Place.Left, Place.Top, Place.Width, Place.Height, TRUE);

    // Below it the list, which takes what the window grows by, the splitter and the log.
    RECT Client;
    ::GetClientRect(Window, &Client);
    const int Width = Client.right, Height = Client.bottom;
    const int Panes = Height - S(BandHeight) - S(SplitterHeight);
    LogHeight = std::clamp(LogHeight, std::min(S(PaneMinimum), Panes / 2), std::max(Panes - S(PaneMinimum), Panes / 2));
    const int ListHeight = Panes - LogHeight;
    ::MoveWindow(ListView1, 0, S(BandHeight), Width, ListHeight, TRUE);
    ::MoveWindow(Splitter1, 0, S(BandHeight) + ListHeight, Width, S(SplitterHeight), TRUE);
    ::MoveWindow(Memo1, 0, Height - LogHeight, Width, LogHeight, TRUE);
    RECT Inside{0, 0, Width, ListHeight};
    ::SendMessageW(ListView1, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&Inside));
    ::MoveWindow(ProgressBar1, Inside.left, S(BandHeight) + Inside.bottom - S(ProgressHeight), Inside.right - Inside.left,
                 S(ProgressHeight), TRUE);
    ::MoveWindow(ProgressBar2, Inside.left, S(BandHeight) + Inside.bottom - 2 * S(ProgressHeight),
                 Inside.right - Inside.left, S(ProgressHeight), TRUE);
}

void TForm1::Show(int How)
{
    ::ShowWindow(Window, How);
    ::UpdateWindow(Window);
    FormShow();
}

void TForm1::FormShow()
{
    ::SetFocus(LbButton6);
    // Laid out only now: the lines logged at start end at the log's bottom.
    ::SendMessageW(Memo1, EM_SCROLLCARET, 0, 0);
}

bool TForm1::PreTranslate(MSG& Message)
{
    if (Message.hwnd == nullptr || !IsAsked(Message.hwnd, Window))
        return false;
    // Input that arrives during a run is dropped, not kept for after it, but
    // for Escape and a request to close, which ask whether to stop the run.
    if (Logic->Running() && IsUserInput(Message.message)) {
        const bool FirstPress = (Message.lParam & (1 << 30)) == 0;
        if (Message.message == WM_KEYDOWN && Message.wParam == VK_ESCAPE && FirstPress)
            Logic->Cancel();
        else if (Message.message == WM_SYSKEYDOWN && Message.wParam == VK_F4 && FirstPress)
            ::PostMessageW(Window, WM_CLOSE, 0, 0);
        const bool CloseButton = Message.hwnd == SystemButton1 &&
                                 (Message.message == WM_LBUTTONDOWN || Message.message == WM_LBUTTONUP);
        return !CloseButton;
    }
    if (Message.message == WM_KEYDOWN && Message.wParam == VK_DELETE && Message.hwnd == ListView1 &&
        Logic->DeletePressed(SelectedRows(), ::GetKeyState(VK_CONTROL) < 0, ::GetKeyState(VK_SHIFT) < 0,
                             ::GetKeyState(VK_MENU) < 0))
        return true;
    if (Message.message == WM_KEYDOWN && Message.wParam == VK_F1 && ::GetKeyState(VK_CONTROL) >= 0 &&
        ::GetKeyState(VK_SHIFT) >= 0 && ::GetKeyState(VK_MENU) >= 0) {
        Logic->ShowShortcuts();
        return true;
    }
    if (Message.message == WM_KEYUP || Message.message == WM_SYSKEYUP) {
        const bool WindowsKey = ::GetKeyState(VK_LWIN) < 0 || ::GetKeyState(VK_RWIN) < 0;
        const char Letter = Message.wParam >= 'A' && Message.wParam <= 'Z' ? static_cast<char>(Message.wParam) : '\0';
        // Taken once, where the key arrives; a handled shortcut goes no further.
        if (!WindowsKey && Logic->KeyReleased(Letter, ::GetKeyState(VK_CONTROL) < 0, ::GetKeyState(VK_SHIFT) < 0,
                                        ::GetKeyState(VK_MENU) < 0))
            return true;
    }
    return PressFocusedButton(Window, Message) || ::IsDialogMessageW(Window, &Message);
}

void TForm1::Command(UINT Id)
{
    switch (Id) {
    case idLbButton1: Logic->Encrypt(); break;
    case idLbButton2: Logic->Decrypt(); break;
    case idLbButton3: Logic->Hash(); break;
    case idLbButton4: Logic->Wipe(); break;
    case idLbButton5: Logic->About(); break;
    case idLbButton6:
    case cmAddfiles1: Logic->Browse(); break;
    case cmClearlist1: Logic->ClearList(); break;
    case cmVerifyhashreports1: Logic->VerifyHashReports(); break;
    case cmRemoveentries1: Removeentries1Click(); break;
    case cmCopy1: Copy1Click(); break;
    case cmSavelogas1: Logic->SaveLog(); break;
    case cmCopydigest1: Logic->CopyDigest(MenuLine); break;
    case idSystemButton3: ::ShowWindow(Window, ::IsIconic(Window) ? SW_RESTORE : SW_MINIMIZE); break;
    case idSystemButton1: ::SendMessageW(Window, WM_CLOSE, 0, 0); break;
    default: break;
    }
}

std::vector<std::size_t> TForm1::SelectedRows() const
{
    std::vector<std::size_t> Rows;
    for (int Row = -1; (Row = static_cast<int>(::SendMessageW(ListView1, LVM_GETNEXTITEM, static_cast<WPARAM>(Row),
                                                                LVNI_SELECTED))) >= 0;)
        Rows.push_back(static_cast<std::size_t>(Row));
    return Rows;
}

void TForm1::Removeentries1Click() { Logic->RemoveEntries(SelectedRows()); }

void TForm1::PopupMenu1Popup(LPARAM At)
{
    POINT Where{static_cast<short>(LOWORD(At)), static_cast<short>(HIWORD(At))};
    // From the keyboard (Shift+F10, the menu key): at the current entry.
    if (At == -1) {
        const int Current = static_cast<int>(::SendMessageW(ListView1, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        RECT Item{LVIR_BOUNDS, 0, 0, 0};
        if (Current >= 0 && ::SendMessageW(ListView1, LVM_GETITEMRECT, static_cast<WPARAM>(Current), reinterpret_cast<LPARAM>(&Item)))
            Where = {Item.left + (Item.right - Item.left) / 2, Item.top + (Item.bottom - Item.top) / 2};
        else
            Where = {0, 0};
        ::ClientToScreen(ListView1, &Where);
    }
    const bool Selected = ::SendMessageW(ListView1, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
    ::EnableMenuItem(PopupMenu1_, cmRemoveentries1, MF_BYCOMMAND | (Selected ? MF_ENABLED : MF_GRAYED));
    ::TrackPopupMenu(PopupMenu1_, TPM_LEFTALIGN | TPM_RIGHTBUTTON, Where.x, Where.y, 0, Window, nullptr);
}

void TForm1::PopupMenu2Popup(LPARAM At)
{
    POINT Where{static_cast<short>(LOWORD(At)), static_cast<short>(HIWORD(At))};
    if (At == -1) {
        MenuLine = LogLineAtCaret();
        Where = {0, 0};
        ::ClientToScreen(Memo1, &Where);
    } else {
        POINT Inside = Where;
        ::ScreenToClient(Memo1, &Inside);
        MenuLine = LogLineAt(Inside);
    }
    // A hashed file's line offers its digest, shown in the entry itself.
    ::DeleteMenu(PopupMenu2_, cmCopydigest1, MF_BYCOMMAND);
    if (const std::string Digest = Logic->DigestOfLine(MenuLine); !Digest.empty())
        ::AppendMenuW(PopupMenu2_, MF_STRING, cmCopydigest1, Wide("Copy &digest " + Digest).c_str());
    ::TrackPopupMenu(PopupMenu2_, TPM_LEFTALIGN | TPM_RIGHTBUTTON, Where.x, Where.y, 0, Window, nullptr);
}

// The log's lines end in "\r\n" and wrap where the field is narrow: a line
// of the log is counted by the breaks before it, never by the field's rows.
std::size_t TForm1::LogLineAt(POINT At) const
{
    const auto Send = [this](UINT Message, WPARAM W = 0, LPARAM L = 0) { return ::SendMessageW(Memo1, Message, W, L); };
    // The row under the point, from the first row shown and the rows'
    // height: the field's own answer holds 16 bits only.
    const auto RowTop = [&](LRESULT Row) {
        const LRESULT Char = Send(EM_LINEINDEX, static_cast<WPARAM>(Row));
        return Char < 0 ? -1 : static_cast<int>(static_cast<short>(HIWORD(Send(EM_POSFROMCHAR, static_cast<WPARAM>(Char)))));
    };
    const LRESULT First = Send(EM_GETFIRSTVISIBLELINE);
    const LRESULT Rows = Send(EM_GETLINECOUNT);
    const int Top = RowTop(First);
    const int Next = First + 1 < Rows ? RowTop(First + 1) : -1;
    LRESULT Row = First;
    if (Next > Top && At.y > Top)
        Row = std::min<LRESULT>(Rows - 1, First + (At.y - Top) / (Next - Top));
    const LRESULT Char = Send(EM_LINEINDEX, static_cast<WPARAM>(Row));
    const std::wstring Shown = WindowText(Memo1);
    const auto End = Shown.begin() + std::clamp<std::ptrdiff_t>(Char, 0, static_cast<std::ptrdiff_t>(Shown.size()));
    return static_cast<std::size_t>(std::count(Shown.begin(), End, L'\n'));
}

std::size_t TForm1::LogLineAtCaret() const
{
    DWORD Start = 0, End = 0;
    ::SendMessageW(Memo1, EM_GETSEL, reinterpret_cast<WPARAM>(&Start), reinterpret_cast<LPARAM>(&End));
    const std::wstring Shown = WindowText(Memo1);
    const auto At = Shown.begin() + std::min<std::ptrdiff_t>(Start, static_cast<std::ptrdiff_t>(Shown.size()));
    return static_cast<std::size_t>(std::count(Shown.begin(), At, L'\n'));
}

void TForm1::Copy1Click()
{
    DWORD Start = 0, End = 0;
    ::SendMessageW(Memo1, EM_GETSEL, reinterpret_cast<WPARAM>(&Start), reinterpret_cast<LPARAM>(&End));
    const std::wstring Shown = WindowText(Memo1);
    End = std::min<DWORD>(End, static_cast<DWORD>(Shown.size()));
    Logic->CopyLog(Start < End ? Narrow(std::wstring_view(Shown).substr(Start, End - Start)) : std::string());
}

LRESULT CALLBACK TForm1::Procedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    auto* Form = WindowObject<TForm1>(Window, Message, LParam);
    // Messages sent while the window is being made reach the system alone.
    if (Form == nullptr || Form->Logic == nullptr)
        return ::DefWindowProcW(Window, Message, WParam, LParam);
    return Form->Handle(Message, WParam, LParam);
}

LRESULT TForm1::Handle(UINT Message, WPARAM WParam, LPARAM LParam)
{
    switch (Message) {
    case WM_COMMAND:
        if (HIWORD(WParam) == BN_CLICKED || HIWORD(WParam) == BN_DOUBLECLICKED)
            Command(LOWORD(WParam));
        return 0;
    case WM_DRAWITEM: {
        const auto& Item = *reinterpret_cast<const DRAWITEMSTRUCT*>(LParam);
        if (Item.hwndItem == SystemButton3 || Item.hwndItem == SystemButton1)
            DrawCaptionButton(Item, Item.hwndItem == SystemButton1 ? TCaptionGlyph::Close : TCaptionGlyph::Minimize, Dpi);
        else
            DrawFlatButton(Item, Dpi);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
        // The log: white on black in every theme.
        if (reinterpret_cast<HWND>(LParam) == Memo1) {
            HDC Dc = reinterpret_cast<HDC>(WParam);
            ::SetTextColor(Dc, RGB(0xFF, 0xFF, 0xFF));
            ::SetBkColor(Dc, RGB(0, 0, 0));
            return reinterpret_cast<LRESULT>(::GetStockObject(BLACK_BRUSH));
        }
        break;
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(WParam) == ListView1) {
            PopupMenu1Popup(LParam);
            return 0;
        }
        if (reinterpret_cast<HWND>(WParam) == Memo1) {
            PopupMenu2Popup(LParam);
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // The band, the title label over it included, moves the window.
        DragOrigin = {static_cast<short>(LOWORD(LParam)), static_cast<short>(HIWORD(LParam))};
        if (Message == WM_LBUTTONDOWN && DragOrigin.y < Scaled(BandHeight, Dpi))
            ::SetCapture(Window);
        return 0;
    case WM_MOUSEMOVE:
        if (::GetCapture() == Window && (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0) {
            RECT Frame;
            ::GetWindowRect(Window, &Frame);
            ::SetWindowPos(Window, nullptr, Frame.left + static_cast<short>(LOWORD(LParam)) - DragOrigin.x,
                           Frame.top + static_cast<short>(HIWORD(LParam)) - DragOrigin.y, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (::GetCapture() == Window)
            ::ReleaseCapture();
        return 0;
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(WParam) == Window && LOWORD(LParam) == HTCLIENT) {
            POINT At;
            ::GetCursorPos(&At);
            ::ScreenToClient(Window, &At);
            ::SetCursor(::LoadCursorW(nullptr, At.y < Scaled(BandHeight, Dpi) ? IDC_SIZEALL : IDC_ARROW));
            return TRUE;
        }
        break;
    case SplitterMoved: {
        RECT Client;
        ::GetClientRect(Window, &Client);
        LogHeight = Client.bottom - (static_cast<int>(WParam) + Scaled(SplitterHeight, Dpi));
        Layout();
        return 0;
    }
    case WM_SIZE:
        // Minimized, the window keeps its panes as they were.
        if (WParam != SIZE_MINIMIZED)
            Layout();
        return 0;
    case WM_GETMINMAXINFO: {
        auto& Limits = *reinterpret_cast<MINMAXINFO*>(LParam);
        Limits.ptMinTrackSize = {Scaled(FormWidth, Dpi), Scaled(FormHeight, Dpi)};
        return 0;
    }
    case WM_DPICHANGED: {
        // Every place scaled to the new DPI, then the size the system suggests.
        const RECT& Suggested = *reinterpret_cast<const RECT*>(LParam);
        Rescale(HIWORD(WParam));
        ::SetWindowPos(Window, nullptr, Suggested.left, Suggested.top, Suggested.right - Suggested.left,
                       Suggested.bottom - Suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        Layout();
        return 0;
    }
    case WM_SYSCOLORCHANGE:
        // Only top-level windows hear of new system colours; the list and
        // its header draw in them.
        for (HWND Control : {ListView1, ListHeader1})
            ::SendMessageW(Control, WM_SYSCOLORCHANGE, WParam, LParam);
        return 0;
    case WM_ENABLE:
        // A dialog holds the window: the shell is told the list takes no drop.
        DropWatch1_.SetEnabled(WParam != FALSE && !Logic->Running());
        return 0;
    case WM_ACTIVATE:
        // The focus comes back to where it was when the window is active again.
        if (LOWORD(WParam) == WA_INACTIVE) {
            if (HWND Focus = ::GetFocus(); Focus != nullptr && ::IsChild(Window, Focus))
                SavedFocus = Focus;
        } else if (SavedFocus != nullptr && ::IsChild(Window, SavedFocus))
            ::SetFocus(SavedFocus);
        return 0;
    case NoticeMessage:
        if (!Notices.empty()) {
            const auto [Title, Text] = Notices.front();
            Notices.pop_front();
            ShowMessage(Window, Wide(Title), Wide(Text), TMessageKind::Warning);
        }
        return 0;
    case WM_CLOSE:
        // A box or dialog that holds the window is answered first. In the
        // middle of a run the logic asks whether to stop, and the window goes
        // once the run has stopped where it safely can.
        if (::IsWindowEnabled(Window) && Logic->CloseRequested())
            ::DestroyWindow(Window);
        return 0;
    case WM_DESTROY:
        if (!Destroying)
            ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(Window, Message, WParam, LParam);
}

void TForm1::AddListRow(const std::string& Shown)
{
    const std::wstring Text = Wide(Shown);
    LVITEMW Item{};
    Item.mask = LVIF_TEXT;
    Item.iItem = static_cast<int>(::SendMessageW(ListView1, LVM_GETITEMCOUNT, 0, 0));
    Item.pszText = const_cast<wchar_t*>(Text.c_str());
    ::SendMessageW(ListView1, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&Item));
}

void TForm1::RemoveListRow(std::size_t Row) { ::SendMessageW(ListView1, LVM_DELETEITEM, Row, 0); }
void TForm1::ClearListRows() { ::SendMessageW(ListView1, LVM_DELETEALLITEMS, 0, 0); }
void TForm1::ShowEntryCount(const std::string& Shown) { ::SetWindowTextW(ListHeader1, Wide(Shown).c_str()); }

void TForm1::AppendLogLine(const std::string& Shown)
{
    const int End = ::GetWindowTextLengthW(Memo1);
    const std::wstring Line = (End > 0 ? L"\r\n" : L"") + Wide(Shown);
    ::SendMessageW(Memo1, EM_SETSEL, static_cast<WPARAM>(End), End);
    ::SendMessageW(Memo1, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Line.c_str()));
    ::SendMessageW(Memo1, EM_SCROLLCARET, 0, 0);
}

int32_t TForm1::PassCount() const { return DigitsValue(NumberEdit1); }

bool TForm1::AskPassword(ui::TPasswordPrompt Prompt, TSecretText& Password)
{
    if (!Form2_->Execute(Prompt == ui::TPasswordPrompt::Repeat))
        return false;
    Password.clear();
    Form2_->AppendPassword(Password);
    return true;
}

void TForm1::SetPasswordField(std::string_view Text) { Form2_->SetPassword(Text); }

void TForm1::ShowAbout() { Form3_->Execute(); }

bool TForm1::ChooseFiles(std::vector<std::string>& Files)
{
    // Room for many names at once; the dialog says when a choice needs more.
    std::wstring Chosen(1 << 16, L'\0');
    OPENFILENAMEW OpenDialog1{};
    OpenDialog1.lStructSize = sizeof OpenDialog1;
    OpenDialog1.hwndOwner = Window;
    OpenDialog1.lpstrFilter = L"All Files (*.*)\0*.*\0";
    OpenDialog1.lpstrFile = Chosen.data();
    OpenDialog1.nMaxFile = static_cast<DWORD>(Chosen.size());
    OpenDialog1.lpstrInitialDir = L"\\";
    OpenDialog1.lpstrTitle = L"Select file(s)";
    OpenDialog1.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                        OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (!::GetOpenFileNameW(&OpenDialog1)) {
        if (::CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
            ShowError(ui::ProgramTitle, "Too many files were chosen at once; no file was added. Choose fewer at a time.");
        return false;
    }
    // One file: its full path. Several: the folder, then each name.
    const wchar_t* Part = Chosen.c_str();
    const std::wstring First = Part;
    Part += First.size() + 1;
    if (*Part == L'\0') {
        Files.push_back(Narrow(First));
        return true;
    }
    const std::wstring Folder = First.back() == L'\\' ? First : First + L'\\';
    for (; *Part != L'\0'; Part += std::wcslen(Part) + 1)
        Files.push_back(Narrow(Folder + Part));
    return true;
}

bool TForm1::ChooseLogFile(std::string& Path)
{
    std::wstring Chosen(1 << 15, L'\0');
    const std::wstring Suggested = L"umorvek.log";
    std::copy(Suggested.begin(), Suggested.end(), Chosen.begin());
    OPENFILENAMEW SaveDialog1{};
    SaveDialog1.lStructSize = sizeof SaveDialog1;
    SaveDialog1.hwndOwner = Window;
    SaveDialog1.lpstrFilter = L"All Files (*.*)\0*.*\0";
    SaveDialog1.lpstrFile = Chosen.data();
    SaveDialog1.nMaxFile = static_cast<DWORD>(Chosen.size());
    SaveDialog1.lpstrTitle = L"Save log as";
    SaveDialog1.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING |
                        OFN_NOCHANGEDIR;
    if (!::GetSaveFileNameW(&SaveDialog1))
        return false;
    Path = Narrow(Chosen.c_str());
    return true;
}

void TForm1::CopyText(const std::string& Text)
{
    const std::wstring Copied = Wide(Text);
    const std::size_t Bytes = (Copied.size() + 1) * sizeof(wchar_t);
    if (!::OpenClipboard(Window))
        return;
    ::EmptyClipboard();
    // The clipboard owns the memory once it takes it.
    if (HGLOBAL Memory = ::GlobalAlloc(GMEM_MOVEABLE, Bytes)) {
        std::memcpy(::GlobalLock(Memory), Copied.c_str(), Bytes);
        ::GlobalUnlock(Memory);
        if (::SetClipboardData(CF_UNICODETEXT, Memory) == nullptr)
            ::GlobalFree(Memory);
    }
    ::CloseClipboard();
}

bool TForm1::AskYesNo(const std::string& Title, const std::string& Text)
{
    return ShowMessage(Window, Wide(Title), Wide(Text), TMessageKind::Question);
}

void TForm1::ShowError(const std::string& Title, const std::string& Text)
{
    HWND Owner = ::GetActiveWindow();
    ShowMessage(Owner != nullptr ? Owner : Window, Wide(Title), Wide(Text), TMessageKind::Error);
}

void TForm1::ShowInformation(const std::string& Title, const std::string& Text)
{
    ::MessageBoxW(Window, Wide(Text).c_str(), Wide(Title).c_str(), MB_OK | MB_ICONINFORMATION);
}

void TForm1::ShowNotice(const std::string& Title, const std::string& Text)
{
    // Opened from the message loop, once the window is on the screen below it.
    Notices.emplace_back(Title, Text);
    ::PostMessageW(Window, NoticeMessage, 0, 0);
}

void TForm1::Beep() { ::MessageBeep(MB_OK); }

void TForm1::RunStarted()
{
    DropsWereEnabled = DropWatch1_.Enabled();
    DropWatch1_.SetEnabled(false);
    SavedFocus = ::GetFocus();
}

void TForm1::ShowProgress(const std::string& Label, int Permille)
{
    ::SetWindowTextW(ProgressBar1, Wide(Label).c_str());
    SetProgress(ProgressBar1, Permille);
    ::SetWindowPos(ProgressBar1, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::UpdateWindow(ProgressBar1);
    ::SetWindowPos(ProgressBar2, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::UpdateWindow(ProgressBar2);
    // The window repaints and answers the system; the input that arrives
    // meanwhile is dropped (PreTranslate) but for Escape and a request to
    // close, which ask whether to stop the run.
    MSG Message{};
    while (::PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
        if (Message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(Message.wParam));
            break;
        }
        if (PreTranslate(Message))
            continue;
        ::TranslateMessage(&Message);
        ::DispatchMessageW(&Message);
    }
}

void TForm1::ShowRunProgress(const std::string& Label, int Permille, const std::string& Title)
{
    ::SetWindowTextW(ProgressBar2, Wide(Label).c_str());
    SetProgress(ProgressBar2, std::max(Permille, 0));
    ::SetWindowTextW(Window, Wide(Title).c_str());
    Taskbar.Show(Window, Permille);
}

void TForm1::RunEnded()
{
    ::ShowWindow(ProgressBar1, SW_HIDE);
    ::ShowWindow(ProgressBar2, SW_HIDE);
    ::SetWindowTextW(Window, Wide(ui::ProgramTitle).c_str());
    Taskbar.Clear(Window);
    DropWatch1_.SetEnabled(DropsWereEnabled);
    if (SavedFocus != nullptr && ::IsChild(Window, SavedFocus) && ::GetActiveWindow() == Window)
        ::SetFocus(SavedFocus);
}

// The task bar's flash says it; its button's text names the program.
void TForm1::TellRunEnded(const std::string&) { TTaskbarProgress::FlashUnlessActive(Window); }

// Posted, so that the request arrives as the user's would, once the run's
// last call has returned.
void TForm1::CloseWindow() { ::PostMessageW(Window, WM_CLOSE, 0, 0); }

int RunMessageLoop(TForm1& Form1)
{
    MSG Message{};
    BOOL Got;
    while ((Got = ::GetMessageW(&Message, nullptr, 0, 0)) > 0) {
        if (Form1.PreTranslate(Message))
            continue;
        ::TranslateMessage(&Message);
        ::DispatchMessageW(&Message);
    }
    return Got < 0 ? 1 : static_cast<int>(Message.wParam);
}

} // namespace umorvek::win32
