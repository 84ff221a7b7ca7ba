// The native window under Wine, driven by messages as the system would
// deliver them: each control's place against the layout table (and again
// at 200 %), the texts and the focus order, every command by a click, a key
// or a menu command, a drop built as the shell builds it and an OLE drag
// from another process (DropSource.exe), the message boxes' text whole and
// their keys, the password
// dialog's Enter, Escape, empty and too-long cases, Hash, Wipe, Encrypt and
// Decrypt on real files, no close in the middle of a file, and a run stopped
// by Escape or a request to close. Modal dialogs are
// answered from a timer, inside their own message loop.

// The test support first: the system's headers define names of its own.
#include "tests/TestSupport.h"

#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/win32/AboutBox.h"
#include "ui/win32/Controls.h"
#include "ui/win32/Look.h"
#include "ui/win32/MainWindow.h"
#include "ui/win32/MessageBox.h"
#include "ui/win32/PasswordDialog.h"

namespace umorvek::test {
namespace {

using win32::TForm1;
using win32::WindowText;

// What the timer does inside a modal loop: each step is tried until it
// says it is done, then the next one.
std::deque<std::function<bool()>> Steps;
UINT_PTR StepTimer = 0;

void CALLBACK RunStep(HWND, UINT, UINT_PTR, DWORD)
{
    if (!Steps.empty() && Steps.front()())
        Steps.pop_front();
    if (Steps.empty() && StepTimer != 0) {
        ::KillTimer(nullptr, StepTimer);
        StepTimer = 0;
    }
}

void Then(std::function<bool()> Step)
{
    Steps.push_back(std::move(Step));
    if (StepTimer == 0)
        StepTimer = ::SetTimer(nullptr, 0, 20, RunStep);
}

// The visible system message box of this thread, or null.
HWND MessageBoxWindow()
{
    HWND Found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND Window, LPARAM Out) {
            wchar_t Class[16] = {};
            ::GetClassNameW(Window, Class, 16);
            if (std::wstring(Class) == L"#32770" && ::IsWindowVisible(Window)) {
                *reinterpret_cast<HWND*>(Out) = Window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&Found));
    return Found;
}

std::string BoxText(HWND Box)
{
    // The message is the box's static control of id 0xFFFF.
    return win32::Narrow(WindowText(::GetDlgItem(Box, 0xFFFF)));
}

void Key(HWND Window, WPARAM Key) { ::PostMessageW(Window, WM_KEYDOWN, Key, 1); }

// What a screen reader reads of a window: the name and role of the object
// the window hands out for its client area, as the system passes it on.
struct TSpoken {
    std::wstring Name;
    LONG Role = 0;
    bool Invisible = false;
};

TSpoken Spoken(HWND Control)
{
    TSpoken Result;
    IAccessible* Object = nullptr;
    if (FAILED(::AccessibleObjectFromWindow(Control, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&Object))))
        return {L"(no object)", -1, false};
    VARIANT Self{};
    Self.vt = VT_I4;
    Self.lVal = CHILDID_SELF;
    BSTR Name = nullptr;
    if (Object->get_accName(Self, &Name) == S_OK && Name != nullptr) {
        Result.Name = Name;
        ::SysFreeString(Name);
    }
    VARIANT Value{};
    if (SUCCEEDED(Object->get_accRole(Self, &Value)) && Value.vt == VT_I4)
        Result.Role = Value.lVal;
    VARIANT State{};
    if (SUCCEEDED(Object->get_accState(Self, &State)) && State.vt == VT_I4)
        Result.Invisible = (State.lVal & STATE_SYSTEM_INVISIBLE) != 0;
    Object->Release();
    return Result;
}

// The alerts announced on this thread, as a screen reader hears of them.
std::vector<HWND> Alerts;

void CALLBACK NoteAlert(HWINEVENTHOOK, DWORD Event, HWND Window, LONG Object, LONG, DWORD, DWORD)
{
    if (Event == EVENT_SYSTEM_ALERT && Object == OBJID_CLIENT)
        Alerts.push_back(Window);
}

// The text of the tooltip the window shows over Control; empty when none.
std::wstring Hint(HWND Form, HWND Control)
{
    HWND Tips = nullptr;
    while ((Tips = ::FindWindowExW(nullptr, Tips, TOOLTIPS_CLASSW, nullptr)) != nullptr)
        if (::GetWindow(Tips, GW_OWNER) == Form)
            break;
    if (Tips == nullptr)
        return L"(no tooltips)";
    wchar_t Text[256] = {};
    TTTOOLINFOW Tool{};
    Tool.cbSize = TTTOOLINFOW_V2_SIZE;
    Tool.hwnd = Form;
    Tool.uId = reinterpret_cast<UINT_PTR>(Control);
    Tool.lpszText = Text;
    ::SendMessageW(Tips, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&Tool));
    return Text;
}

class WindowsWindowTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        const INITCOMMONCONTROLSEX Controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
        ::InitCommonControlsEx(&Controls);
        Form = std::make_unique<TForm1>();
        Form->RunState().JournalFolder = State.JournalFolder;
        Form->RunState().JournalKeyIterations = 2;
        Form->Show();
        Pump();
    }
    void TearDown() override
    {
        Form.reset();
        Pump();
        Steps.clear();
        TempDirTest::TearDown();
    }

    // The messages waiting, through the window's own preview as the
    // program's loop passes them.
    void Pump()
    {
        MSG Message;
        for (int Round = 0; Round < 3; ++Round) {
            while (::PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
                if (Message.message == WM_QUIT || (Form != nullptr && Form->PreTranslate(Message)))
                    continue;
                ::TranslateMessage(&Message);
                ::DispatchMessageW(&Message);
            }
            ::Sleep(10);
        }
    }
    HWND C(const char* Name) const { return Form->Control(Name); }
    void Click(const char* Name) { ::SendMessageW(C(Name), BM_CLICK, 0, 0); }
    // A key released with exactly these modifiers held, where the focus is.
    void ReleaseKey(WPARAM Code, bool Ctrl, bool Shift = false)
    {
        BYTE Keys[256] = {};
        Keys[VK_CONTROL] = Ctrl ? 0x80 : 0;
        Keys[VK_SHIFT] = Shift ? 0x80 : 0;
        ::SetKeyboardState(Keys);
        HWND Focus = ::GetFocus() != nullptr ? ::GetFocus() : Form->Handle();
        ::PostMessageW(Focus, WM_KEYDOWN, Code, 1);
        ::PostMessageW(Focus, WM_KEYUP, Code, 0xC0000001);
        Pump();
        BYTE None[256] = {};
        ::SetKeyboardState(None);
    }
    // A client rectangle of the main window, as left, top, width, height.
    RECT Place(HWND Control) const
    {
        RECT Box;
        ::GetWindowRect(Control, &Box);
        ::MapWindowPoints(nullptr, Form->Handle(), reinterpret_cast<POINT*>(&Box), 2);
        return {Box.left, Box.top, Box.right - Box.left, Box.bottom - Box.top};
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> Shown;
        const int Count = static_cast<int>(::SendMessageW(C("ListView1"), LVM_GETITEMCOUNT, 0, 0));
        for (int Row = 0; Row < Count; ++Row) {
            wchar_t Text[1024] = {};
            LVITEMW Item{};
            Item.iSubItem = 0;
            Item.pszText = Text;
            Item.cchTextMax = 1024;
            ::SendMessageW(C("ListView1"), LVM_GETITEMTEXTW, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&Item));
            Shown.push_back(win32::Narrow(Text));
        }
        return Shown;
    }
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> Lines;
        const std::string All = win32::Narrow(WindowText(C("Memo1")));
        std::size_t Start = 0;
        for (std::size_t End; (End = All.find("\r\n", Start)) != std::string::npos; Start = End + 2)
            Lines.push_back(All.substr(Start, End - Start));
        Lines.push_back(All.substr(Start));
        return Lines;
    }
    // The password dialog, once it shows with this label: Text typed into
    // its field, then Finish (a key, or WM_CLOSE for the close box).
    void AnswerPassword(const char* Label, std::string Text, WPARAM Finish)
    {
        Then([this, Label, Text, Finish] {
            win32::TForm2& Dialog = Form->Form2();
            if (!::IsWindowVisible(Dialog.Handle()) || win32::Narrow(WindowText(Dialog.Label1())) != Label)
                return false;
            for (const wchar_t Unit : win32::Wide(Text))
                ::SendMessageW(Dialog.Edit1(), WM_CHAR, Unit, 1);
            if (Finish == WM_CLOSE)
                ::PostMessageW(Dialog.Handle(), WM_CLOSE, 0, 0);
            else
                Key(Dialog.Edit1(), Finish);
            return true;
        });
    }
    void AnswerBox(int Button, std::string* Text = nullptr)
    {
        Then([Button, Text] {
            HWND Box = MessageBoxWindow();
            if (Box == nullptr)
                return false;
            if (Text != nullptr)
                *Text = BoxText(Box);
            ::PostMessageW(Box, WM_COMMAND, static_cast<WPARAM>(Button), 0);
            return true;
        });
    }

    std::unique_ptr<TForm1> Form;
};

TEST_F(WindowsWindowTest, EveryControlIsWhereTheLayoutPutsItAtOneAndTwoTimesTheScale)
{
    const struct {
        const char* Name;
        RECT Place; // left, top, width, height at 96 DPI
    } Table[] = {
        {"Bevel1", {8, 24, 281, 9}},          {"SystemButton3", {256, 5, 16, 14}}, {"SystemButton1", {275, 5, 16, 14}},
        {"LbButton1", {8, 36, 60, 21}},       {"LbButton2", {80, 36, 60, 21}},     {"LbButton3", {152, 36, 60, 21}},
        {"LbButton4", {230, 36, 60, 21}},     {"Label1", {300, 40, 39, 14}},       {"NumberEdit1", {344, 36, 33, 22}},
        {"LbButton5", {416, 4, 60, 21}},      {"LbButton6", {416, 36, 60, 21}},
    };
    for (const int Scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(Scale));
        if (Scale == 2) {
            // A move to a monitor at 200 %: the window takes the size the system suggests.
            RECT Frame;
            ::GetWindowRect(Form->Handle(), &Frame);
            RECT Suggested{Frame.left, Frame.top, Frame.left + 980, Frame.top + 680};
            ::SendMessageW(Form->Handle(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&Suggested));
        }
        RECT Frame;
        ::GetWindowRect(Form->Handle(), &Frame);
        EXPECT_EQ(Frame.right - Frame.left, 490 * Scale);
        EXPECT_EQ(Frame.bottom - Frame.top, 340 * Scale);
        for (const auto& Row : Table) {
            SCOPED_TRACE(Row.Name);
            const RECT Is = Place(C(Row.Name));
            EXPECT_EQ(Is.left, Row.Place.left * Scale);
            EXPECT_EQ(Is.top, Row.Place.top * Scale);
            EXPECT_EQ(Is.right, Row.Place.right * Scale);
            EXPECT_EQ(Is.bottom, Row.Place.bottom * Scale);
        }
        // The title: widened only where its font needs more than 81.
        const RECT Title = Place(C("LabelEffect1"));
        EXPECT_EQ(Title.left, 8 * Scale);
        EXPECT_EQ(Title.top, 0);
        EXPECT_GE(Title.right, 81 * Scale);
        EXPECT_EQ(Title.bottom, 25 * Scale);
        // Below the band: the list, the splitter and the log across the width.
        RECT Client;
        ::GetClientRect(Form->Handle(), &Client);
        const RECT List = Place(C("ListView1")), Splitter = Place(C("Splitter1")), Log = Place(C("Memo1"));
        EXPECT_EQ(List.top, 65 * Scale);
        EXPECT_EQ(Splitter.top, List.top + List.bottom);
        EXPECT_EQ(Splitter.bottom, 3 * Scale);
        EXPECT_EQ(Log.top, Splitter.top + Splitter.bottom);
        EXPECT_EQ(Log.bottom, 57 * Scale);
        EXPECT_EQ(Log.top + Log.bottom, Client.bottom);
        for (const RECT& Pane : {List, Splitter, Log}) {
            EXPECT_EQ(Pane.left, 0);
            EXPECT_EQ(Pane.right, Client.right);
        }
        EXPECT_EQ(::SendMessageW(C("ListView1"), LVM_GETCOLUMNWIDTH, 0, 0), 400 * Scale);
        // Never smaller than it opens.
        MINMAXINFO Limits{};
        ::SendMessageW(Form->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&Limits));
        EXPECT_EQ(Limits.ptMinTrackSize.x, 490 * Scale);
        EXPECT_EQ(Limits.ptMinTrackSize.y, 340 * Scale);
        // The Passes digit in the middle of its field's height, not at its top.
        HWND Passes = C("NumberEdit1");
        RECT Field, Line;
        ::GetWindowRect(Passes, &Field);
        ::GetClientRect(Passes, &Line);
        ::MapWindowPoints(Passes, nullptr, reinterpret_cast<POINT*>(&Line), 2);
        HDC Dc = ::GetDC(Passes);
        const HGDIOBJ Old = ::SelectObject(Dc, reinterpret_cast<HFONT>(::SendMessageW(Passes, WM_GETFONT, 0, 0)));
        TEXTMETRICW Metrics{};
        ::GetTextMetricsW(Dc, &Metrics);
        ::SelectObject(Dc, Old);
        ::ReleaseDC(Passes, Dc);
        EXPECT_EQ(Line.bottom - Line.top, Metrics.tmHeight);
        EXPECT_LE(std::abs((Line.top - Field.top) - (Field.bottom - Line.bottom)), 1);
    }
}

TEST_F(WindowsWindowTest, TextsStyleAndFocusOrder)
{
    const LONG_PTR Style = ::GetWindowLongPtrW(Form->Handle(), GWL_STYLE);
    EXPECT_NE(Style & WS_POPUP, 0);
    EXPECT_EQ(Style & WS_DLGFRAME, 0);
    EXPECT_NE(Style & WS_THICKFRAME, 0);
    EXPECT_EQ(WindowText(Form->Handle()), L"UMorvek");
    const struct {
        const char* Name;
        const wchar_t* Text;
    } Texts[] = {
        {"LabelEffect1", L"Umorvek"}, {"LbButton1", L"Encrypt"}, {"LbButton2", L"Decrypt"}, {"LbButton3", L"Hash"},
        {"LbButton4", L"Wipe"},       {"LbButton5", L"About"},   {"LbButton6", L"Browse"},  {"Label1", L"Passes:"},
        {"NumberEdit1", L"3"},
    };
    for (const auto& Row : Texts)
        EXPECT_EQ(WindowText(C(Row.Name)), Row.Text) << Row.Name;
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Ready, drop files or press Browse"});
    wchar_t Header[32] = {};
    LVCOLUMNW Column{};
    Column.mask = LVCF_TEXT;
    Column.pszText = Header;
    Column.cchTextMax = 32;
    ::SendMessageW(C("ListView1"), LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&Column));
    EXPECT_EQ(std::wstring(Header), L"Files");
    EXPECT_NE(::GetWindowLongPtrW(C("ListView1"), GWL_STYLE) & LVS_NOSORTHEADER, 0);
    EXPECT_NE(::GetWindowLongPtrW(C("Memo1"), GWL_STYLE) & ES_READONLY, 0);

    const std::pair<UINT, const wchar_t*> Menu[] = {{TForm1::cmAddfiles1, L"&Add files"},
                                                    {TForm1::cmClearlist1, L"&Clear list"},
                                                    {TForm1::cmVerifyhashreports1, L"&Verify hash reports"}};
    for (const auto& [Id, Text] : Menu) {
        wchar_t Caption[64] = {};
        ::GetMenuStringW(Form->PopupMenu1(), Id, Caption, 64, MF_BYCOMMAND);
        EXPECT_EQ(std::wstring(Caption), Text);
    }

    // The window opens with the focus on Browse; Tab goes round in this order.
    EXPECT_EQ(::GetFocus(), C("LbButton6"));
    const char* Order[] = {"LbButton1", "LbButton2",     "LbButton3",     "LbButton4", "LbButton5", "LbButton6",
                           "NumberEdit1", "ListView1", "Memo1", "SystemButton3", "SystemButton1", "LbButton1"};
    ::SetFocus(C(Order[0]));
    for (std::size_t I = 1; I < std::size(Order); ++I) {
        Key(::GetFocus(), VK_TAB);
        Pump();
        EXPECT_EQ(::GetFocus(), C(Order[I])) << "after " << Order[I - 1];
    }
}

// What a screen reader reads of each control, through the object its window
// hands out: a name for every one, the title as text, the field named by
// its label, the password field by its label in both steps, the reason OK
// is refused as an alert spoken when it appears, the About picture's text.
TEST_F(WindowsWindowTest, EveryControlHasANameAndARoleForScreenReaders)
{
    const struct {
        const char* Control;
        const wchar_t* Name;
        LONG Role;
    } Controls[] = {
        {"LabelEffect1", L"Umorvek", ROLE_SYSTEM_STATICTEXT},
        {"SystemButton3", L"Minimize", ROLE_SYSTEM_PUSHBUTTON},
        {"SystemButton1", L"Close", ROLE_SYSTEM_PUSHBUTTON},
        {"LbButton1", L"Encrypt", ROLE_SYSTEM_PUSHBUTTON},
        {"LbButton5", L"About", ROLE_SYSTEM_PUSHBUTTON},
        {"LbButton6", L"Browse", ROLE_SYSTEM_PUSHBUTTON},
        {"Label1", L"Passes:", ROLE_SYSTEM_STATICTEXT},
        {"NumberEdit1", L"Passes:", ROLE_SYSTEM_TEXT},
        {"ListView1", L"Files", ROLE_SYSTEM_LIST},
        {"Memo1", L"Log", ROLE_SYSTEM_TEXT},
    };
    for (const auto& Control : Controls) {
        const TSpoken Said = Spoken(C(Control.Control));
        EXPECT_EQ(Said.Name, Control.Name) << Control.Control;
        EXPECT_EQ(Said.Role, Control.Role) << Control.Control;
    }
    // The label just before the field, where the system's own object looks.
    EXPECT_EQ(::GetWindow(C("NumberEdit1"), GW_HWNDPREV), C("Label1"));

    // Each command's tooltip shows the key that does the same.
    const std::pair<const char*, const wchar_t*> Hints[] = {
        {"LbButton1", L"Encrypt files (Ctrl+E)"}, {"LbButton2", L"Decrypt files (Ctrl+D)"},
        {"LbButton3", L"Hash files (Ctrl+H)"},    {"LbButton4", L"Wipe files (Ctrl+W)"},
        {"LbButton6", L"Browse for files (Ctrl+B)"}, {"SystemButton3", L"Iconize"},
        {"SystemButton1", L"Close"},
    };
    for (const auto& [Control, Text] : Hints)
        EXPECT_EQ(Hint(Form->Handle(), C(Control)), Text) << Control;

    win32::TForm2& Dialog = Form->Form2();
    Dialog.Show();
    Pump();
    EXPECT_EQ(Spoken(Dialog.Edit1()).Name, L"Enter Password:");
    EXPECT_EQ(Spoken(Dialog.Edit1()).Role, ROLE_SYSTEM_TEXT);
    ::SetWindowTextW(Dialog.Label1(), L"Repeat Password:");
    EXPECT_EQ(Spoken(Dialog.Edit1()).Name, L"Repeat Password:") << "the name follows the label";
    const TSpoken Quiet = Spoken(Dialog.Label2());
    EXPECT_EQ(Quiet.Role, ROLE_SYSTEM_ALERT);
    EXPECT_TRUE(Quiet.Invisible) << "nothing to say yet";
    Alerts.clear();
    HWINEVENTHOOK Hook = ::SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr, NoteAlert,
                                           ::GetCurrentProcessId(), ::GetCurrentThreadId(), WINEVENT_OUTOFCONTEXT);
    for (int I = 0; I < 34; ++I)
        ::SendMessageW(Dialog.Edit1(), WM_CHAR, L'p', 1);
    Pump();
    const TSpoken Said = Spoken(Dialog.Label2());
    EXPECT_FALSE(Said.Invisible);
    EXPECT_EQ(Said.Name, L"Too long: a password has at most 32 bytes.");
    EXPECT_EQ(Alerts, std::vector<HWND>{Dialog.Label2()}) << "announced once, not at every further key";
    ::SendMessageW(Dialog.Edit1(), WM_CHAR, VK_BACK, 1);
    ::SendMessageW(Dialog.Edit1(), WM_CHAR, VK_BACK, 1);
    Pump();
    EXPECT_TRUE(Spoken(Dialog.Label2()).Invisible) << "gone with its reason";
    if (Hook != nullptr)
        ::UnhookWinEvent(Hook);
    ::ShowWindow(Dialog.Handle(), SW_HIDE);

    win32::TForm3& About = Form->Form3();
    const TSpoken Picture = Spoken(About.Image1());
    EXPECT_EQ(Picture.Role, ROLE_SYSTEM_STATICTEXT);
    EXPECT_EQ(Picture.Name.substr(0, 16), L"UMorvek\nVersion ");
    EXPECT_NE(Picture.Name.find(L"\nTwofish encryption, SHA-1 hashing, wiping\nBy the UMorvek developers"),
              std::wstring::npos);
    EXPECT_EQ(Spoken(About.Button1()).Name, L"Close");
}

// F1 opens the box that lists the keys; the caption buttons take Space and
// Enter as the push buttons do.
TEST_F(WindowsWindowTest, F1ListsTheShortcutsAndTheCaptionButtonsTakeKeys)
{
    std::string Text;
    AnswerBox(IDOK, &Text);
    ::SetFocus(C("ListView1"));
    Key(C("ListView1"), VK_F1);
    Pump();
    EXPECT_EQ(Text, win32::Narrow(win32::Wide(ui::ShortcutsText())));
    EXPECT_EQ(LogLines().size(), 1u) << "no log line";

    ::SetFocus(C("SystemButton3"));
    Key(C("SystemButton3"), VK_RETURN);
    Pump();
    EXPECT_TRUE(::IsIconic(Form->Handle()));
    ::ShowWindow(Form->Handle(), SW_RESTORE);
    Pump();
}

// Escape and a request to close, waiting when the run starts, reach the
// window at its first progress: each asks, and Yes stops the hash after the
// file in hand; the close then closes the window.
TEST_F(WindowsWindowTest, EscapeOrCloseDuringARunStopsItAfterTheFileInHand)
{
    for (const UINT Request : {UINT(WM_KEYDOWN), UINT(WM_CLOSE)}) {
        SCOPED_TRACE(Request == WM_CLOSE ? "close" : "Escape");
        if (Form == nullptr) {
            Form = std::make_unique<TForm1>();
            Form->RunState().JournalFolder = State.JournalFolder;
            Form->Show();
            Pump();
        }
        // Large enough to be in hand when the first progress shows; sparse,
        // so it costs the disk nothing.
        Write("big.bin", "");
        std::filesystem::resize_file(Dir / "big.bin", std::uintmax_t(512) << 20);
        Write("after.txt", "after");
        for (const char* Name : {"big.bin", "after.txt"}) {
            std::filesystem::remove(Dir / (std::string(Name) + ".hsh"));
            Form->AddFileListEntry(PathOf(Name));
        }
        if (Request == WM_CLOSE)
            ::PostMessageW(Form->Handle(), WM_CLOSE, 0, 0);
        else
            ::PostMessageW(C("LbButton3"), WM_KEYDOWN, VK_ESCAPE, 1);
        std::string Question;
        AnswerBox(IDYES, &Question);
        Click("LbButton3");
        EXPECT_TRUE(Question.starts_with("Stop hashing?")) << Question;
        EXPECT_TRUE(std::filesystem::exists(Dir / "big.bin.hsh"));
        EXPECT_FALSE(std::filesystem::exists(Dir / "after.txt.hsh"));
        const std::vector<std::string> Lines = LogLines();
        ASSERT_GE(Lines.size(), 2u);
        EXPECT_EQ(Lines[Lines.size() - 2], "Stopped on request: only what the lines above report was done. Not done:");
        EXPECT_EQ(Lines.back(), "  " + PathOf("after.txt"));
        Pump();
        if (Request == WM_CLOSE) {
            EXPECT_FALSE(::IsWindow(Form->Handle()));
            Form.reset();
        } else {
            EXPECT_TRUE(::IsWindow(Form->Handle()));
            EXPECT_FALSE(Form->Running());
        }
    }
}

// A hashed file's line offers its digest in the log's menu, shown in the
// entry and copied by it, whether the menu opens at the caret or under the
// mouse, a wrapped line before it or not; other lines offer none.
TEST_F(WindowsWindowTest, TheLogMenuShowsAndCopiesAHashedFilesDigest)
{
    Form->LogLine(std::string(300, 'w'));
    Write("a.txt", "abc");
    Form->AddFileListEntry(PathOf("a.txt"));
    Click("LbButton3");
    Pump();
    ASSERT_EQ(LogLines().back(), "File hashed in: a.txt.hsh");
    const std::wstring Digest = L"A9993E364706816ABA3E25717850C26C9CD0D89D";
    HWND Memo = C("Memo1");
    const auto Offered = [&](LPARAM At) {
        std::wstring Caption;
        Then([&] {
            wchar_t Text[96] = {};
            if (::GetMenuStringW(Form->PopupMenu2(), TForm1::cmCopydigest1, Text, 96, MF_BYCOMMAND) > 0)
                Caption = Text;
            ::EndMenu();
            return true;
        });
        ::SendMessageW(Memo, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Memo), At);
        return Caption;
    };
    const int Length = ::GetWindowTextLengthW(Memo);
    ::SendMessageW(Memo, EM_SETSEL, static_cast<WPARAM>(Length), Length);
    EXPECT_EQ(Offered(-1), L"Copy &digest " + Digest);
    ::SendMessageW(Memo, EM_SETSEL, 0, 0);
    EXPECT_EQ(Offered(-1), L"");
    // Under the mouse: the last row shown is the hashed file's line.
    ::SendMessageW(Memo, EM_SCROLLCARET, 0, 0);
    ::SendMessageW(Memo, EM_SETSEL, static_cast<WPARAM>(Length), Length);
    ::SendMessageW(Memo, EM_SCROLLCARET, 0, 0);
    const LRESULT Last = ::SendMessageW(Memo, EM_POSFROMCHAR, static_cast<WPARAM>(Length - 1), 0);
    POINT At{static_cast<short>(LOWORD(Last)), static_cast<short>(HIWORD(Last)) + 2};
    ::ClientToScreen(Memo, &At);
    EXPECT_EQ(Offered(MAKELPARAM(At.x, At.y)), L"Copy &digest " + Digest);
    ::SendMessageW(Form->Handle(), WM_COMMAND, TForm1::cmCopydigest1, 0);
    std::wstring Copied;
    if (::OpenClipboard(Form->Handle())) {
        if (HANDLE Data = ::GetClipboardData(CF_UNICODETEXT)) {
            Copied = static_cast<const wchar_t*>(::GlobalLock(Data));
            ::GlobalUnlock(Data);
        }
        ::CloseClipboard();
    }
    EXPECT_EQ(Copied, Digest);
}

TEST_F(WindowsWindowTest, HashByClickWipeByKeyAndNoCloseDuringTheRun)
{
    Write("a.txt", "abc");
    Form->AddFileListEntry(PathOf("a.txt"));
    Click("LbButton3");
    Pump();
    EXPECT_TRUE(std::filesystem::exists(Dir / "a.txt.hsh"));
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(LogLines().size(), 3u) << win32::Narrow(WindowText(C("Memo1")));

    Form->AddFileListEntry(PathOf("a.txt"));
    // The wipe asks first; while it asks, the run is on and a close is refused.
    bool RefusedClose = false;
    Then([this, &RefusedClose] {
        if (MessageBoxWindow() == nullptr)
            return false;
        ::SendMessageW(Form->Handle(), WM_CLOSE, 0, 0);
        RefusedClose = ::IsWindow(Form->Handle()) && Form->Running() && !::IsWindowEnabled(Form->Handle());
        return true;
    });
    std::string Question;
    AnswerBox(IDYES, &Question);
    ::SetFocus(C("ListView1"));
    ReleaseKey('W', true);
    EXPECT_TRUE(RefusedClose);
    EXPECT_FALSE(Question.empty());
    EXPECT_FALSE(std::filesystem::exists(Dir / "a.txt"));
    EXPECT_TRUE(std::filesystem::exists(Dir / "a.txt.hsh"));
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(Form->Running());
    EXPECT_TRUE(::IsWindowEnabled(Form->Handle()));
    // After the run the window closes as usual.
    Click("SystemButton1");
    EXPECT_FALSE(::IsWindow(Form->Handle()));
    Pump();
}

TEST_F(WindowsWindowTest, ShortcutsNeedExactlyCtrl)
{
    Write("b.txt", "b");
    Form->AddFileListEntry(PathOf("b.txt"));
    ::SetFocus(C("NumberEdit1"));
    for (const auto& [Ctrl, Shift] : {std::pair{false, false}, std::pair{true, true}}) {
        ReleaseKey('H', Ctrl, Shift);
        EXPECT_FALSE(std::filesystem::exists(Dir / "b.txt.hsh"));
    }
    ReleaseKey('H', true);
    EXPECT_TRUE(std::filesystem::exists(Dir / "b.txt.hsh"));
    EXPECT_TRUE(Rows().empty());
}

TEST_F(WindowsWindowTest, PasswordDialogEnterEscapeEmptyAndTooLong)
{
    const std::string Plain = "the plain text of the file";
    Write("c.txt", Plain);
    Form->AddFileListEntry(PathOf("c.txt"));
    win32::TForm2& Dialog = Form->Form2();

    // Escape, and the close box: aborted, the list kept, no empty line before.
    AnswerPassword("Enter Password:", "secret", VK_ESCAPE);
    Click("LbButton1");
    AnswerPassword("Enter Password:", "secret", WM_CLOSE);
    Click("LbButton2");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Ready, drop files or press Browse", "Encrypt aborted...",
                                                    "Decrypt aborted..."}));
    EXPECT_EQ(Rows().size(), 1u);

    // Empty: OK is disabled and Enter does nothing. 33 bytes: the same, with
    // the reason shown. In both the dialog stays until Escape.
    const struct {
        std::string Typed;
        const char* Reason;
    } Refused[] = {{"", ""}, {std::string(33, 'p'), "Too long: a password has at most 32 bytes."}};
    for (const auto& Case : Refused) {
        bool StayedOpen = false;
        std::string Reason;
        AnswerPassword("Enter Password:", Case.Typed, VK_RETURN);
        Then([&] {
            StayedOpen = ::IsWindowVisible(Dialog.Handle()) && !::IsWindowEnabled(Dialog.Button1());
            Reason = win32::Narrow(WindowText(Dialog.Label2()));
            Key(Dialog.Edit1(), VK_ESCAPE);
            return true;
        });
        Click("LbButton2");
        EXPECT_TRUE(StayedOpen) << Case.Typed.size();
        EXPECT_EQ(Reason, Case.Reason);
        EXPECT_EQ(LogLines().back(), "Decrypt aborted...");
    }
    EXPECT_EQ(Read("c.txt"), Plain);

    // 32 bytes, twice, with Enter: the file is encrypted in place; the same
    // password decrypts it; the field is empty after each run.
    const std::string Password(32, 'q');
    AnswerPassword("Enter Password:", Password, VK_RETURN);
    AnswerPassword("Repeat Password:", Password, VK_RETURN);
    Click("LbButton1");
    const std::string Encrypted = Read("c.txt");
    EXPECT_EQ(Encrypted.size(), Plain.size());
    EXPECT_NE(Encrypted, Plain);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(WindowText(Dialog.Edit1()), L"");
    EXPECT_TRUE(Form->RunState().ActivePassword.empty());

    Form->AddFileListEntry(PathOf("c.txt"));
    AnswerPassword("Enter Password:", Password, VK_RETURN);
    Click("LbButton2");
    EXPECT_EQ(Read("c.txt"), Plain);
    EXPECT_EQ(WindowText(Dialog.Edit1()), L"");
}

TEST_F(WindowsWindowTest, AboutClosesWithEscapeAndItsButton)
{
    win32::TForm3& About = Form->Form3();
    RECT Client;
    for (const bool ByButton : {false, true}) {
        bool Shown = false;
        Then([&] {
            if (!::IsWindowVisible(About.Handle()))
                return false;
            Shown = true;
            ::GetClientRect(About.Handle(), &Client);
            if (ByButton)
                ::PostMessageW(About.Button1(), BM_CLICK, 0, 0);
            else
                Key(About.Button1(), VK_ESCAPE);
            return true;
        });
        Click("LbButton5");
        EXPECT_TRUE(Shown);
        EXPECT_FALSE(::IsWindowVisible(About.Handle()));
        EXPECT_EQ(Client.right, 351);
        EXPECT_EQ(Client.bottom, 119);
    }
}

// A drop as the shell hands it over: DROPFILES and the names, each ended
// by a zero, the list by another.
HGLOBAL DropOf(const std::vector<std::wstring>& Names)
{
    std::wstring Packed;
    for (const std::wstring& Name : Names)
        Packed += Name + L'\0';
    Packed += L'\0';
    HGLOBAL Memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + Packed.size() * sizeof(wchar_t));
    auto* Drop = static_cast<DROPFILES*>(::GlobalLock(Memory));
    Drop->pFiles = sizeof(DROPFILES);
    Drop->pt = {5, 7};
    Drop->fWide = TRUE;
    std::memcpy(Drop + 1, Packed.data(), Packed.size() * sizeof(wchar_t));
    ::GlobalUnlock(Memory);
    return Memory;
}

// DropSource.exe, beside the test, dragging to the middle of the list
// from another process as Explorer does; what the window answered, or -1
// when the source did not end in time. The window answers meanwhile.
int DragFromAnotherProcess(const std::function<void()>& Pump, HWND List, DWORD Effects, const wchar_t* Kind,
                           const std::vector<std::wstring>& Names)
{
    RECT Box;
    ::GetClientRect(List, &Box);
    POINT Middle{Box.right / 2, (Box.top + Box.bottom) / 2 + 10};
    ::ClientToScreen(List, &Middle);
    wchar_t Self[MAX_PATH] = {};
    const DWORD Length = ::GetModuleFileNameW(nullptr, Self, MAX_PATH);
    std::wstring Folder(Self, Length);
    Folder.erase(Folder.find_last_of(L'\\') + 1);
    std::wstring Line = L"\"" + Folder + L"DropSource.exe\" " + std::to_wstring(Middle.x) + L" " +
                        std::to_wstring(Middle.y) + L" " + std::to_wstring(Effects) + L" " + Kind;
    for (const std::wstring& Name : Names)
        Line += L" \"" + Name + L"\"";
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Child{};
    if (!::CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Child))
        return -2;
    ::CloseHandle(Child.hThread);
    DWORD Status = static_cast<DWORD>(-1);
    for (const DWORD Until = ::GetTickCount() + 30000; ::GetTickCount() < Until;) {
        if (::WaitForSingleObject(Child.hProcess, 0) == WAIT_OBJECT_0) {
            ::GetExitCodeProcess(Child.hProcess, &Status);
            break;
        }
        Pump();
    }
    if (Status == static_cast<DWORD>(-1))
        ::TerminateProcess(Child.hProcess, 1);
    ::CloseHandle(Child.hProcess);
    return static_cast<int>(Status);
}

TEST_F(WindowsWindowTest, OleDropsFromAnotherProcess)
{
    const auto Drag = [this](DWORD Effects, const wchar_t* Kind, const std::vector<std::wstring>& Names) {
        return DragFromAnotherProcess([this] { Pump(); }, C("ListView1"), Effects, Kind, Names);
    };
    ::SetForegroundWindow(Form->Handle());
    Pump();
    // CF_HDROP alone, as Explorer offers it: the names in order, whole.
    const std::wstring Long = L"C:\\" + std::wstring(300, L'n') + L".txt";
    const std::vector<std::wstring> Names = {L"C:\\b.txt", L"C:\\folder", L"C:\\a \u00e9\u4e2d.txt", Long};
    std::vector<std::string> Expected;
    for (const std::wstring& Name : Names)
        Expected.push_back(win32::Narrow(Name));
    const std::size_t LogBefore = LogLines().size();
    EXPECT_EQ(Drag(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, L"files", Names), DROPEFFECT_COPY);
    EXPECT_EQ(Form->FileList(), Expected);
    EXPECT_EQ(Rows(), Expected);

    // What the window takes and answers: never Move, which would have the
    // source remove the files; nothing for a drag without files, nor while
    // a dialog holds the window, and the source is told so.
    const struct {
        const char* Case;
        DWORD Effects;
        const wchar_t* Kind;
        bool Busy;
        int Answer;
        bool Listed;
    } Cases[] = {
        {"link only", DROPEFFECT_LINK, L"files", false, DROPEFFECT_LINK, true},
        {"copy or move", DROPEFFECT_COPY | DROPEFFECT_MOVE, L"files", false, DROPEFFECT_COPY, true},
        {"move only", DROPEFFECT_MOVE, L"files", false, DROPEFFECT_NONE, false},
        {"text, no files", DROPEFFECT_COPY, L"text", false, DROPEFFECT_NONE, false},
        {"window busy", DROPEFFECT_COPY, L"files", true, DROPEFFECT_NONE, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        ::SendMessageW(Form->Handle(), WM_COMMAND, TForm1::cmClearlist1, 0);
        if (Case.Busy)
            ::EnableWindow(Form->Handle(), FALSE);
        EXPECT_EQ(Drag(Case.Effects, Case.Kind, {L"C:\\one.txt"}), Case.Answer);
        ::EnableWindow(Form->Handle(), TRUE);
        EXPECT_EQ(Form->FileList(), Case.Listed ? std::vector<std::string>{"C:\\one.txt"} : std::vector<std::string>{});
    }
    // A refused drop was told to its source; it leaves no line in the log.
    EXPECT_EQ(LogLines().size(), LogBefore);
}

TEST_F(WindowsWindowTest, DropsListMenuAndPasses)
{
    // In the shell's order, a folder like a file, a long name whole.
    const std::wstring Long = L"C:\\" + std::wstring(300, L'n') + L".txt";
    const std::vector<std::wstring> Names = {L"C:\\b.txt", L"C:\\folder", L"C:\\a \u00e9\u4e2d.txt", Long};
    ::SendMessageW(C("ListView1"), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(Names)), 0);
    std::vector<std::string> Expected;
    for (const std::wstring& Name : Names)
        Expected.push_back(win32::Narrow(Name));
    EXPECT_EQ(Form->FileList(), Expected);
    EXPECT_EQ(Rows(), Expected);
    EXPECT_NE(::GetWindowLongPtrW(C("ListView1"), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    // While a dialog holds the window (it is disabled then), the list takes
    // no drop, and one the shell sent before adds nothing but a log line.
    ::EnableWindow(Form->Handle(), FALSE);
    EXPECT_EQ(::GetWindowLongPtrW(C("ListView1"), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    ::SendMessageW(C("ListView1"), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf({L"C:\\late.txt"})), 0);
    ::EnableWindow(Form->Handle(), TRUE);
    EXPECT_NE(::GetWindowLongPtrW(C("ListView1"), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    EXPECT_EQ(Form->FileList(), Expected);
    EXPECT_EQ(LogLines().back(), "Not added, the window was busy: C:\\late.txt");
    EXPECT_EQ(::GetWindowLongPtrW(C("Memo1"), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);

    // Remove selected entries, then Clear list, through the menu's commands.
    for (const int Row : {1, 3}) {
        LVITEMW Item{};
        Item.stateMask = LVIS_SELECTED;
        Item.state = LVIS_SELECTED;
        ::SendMessageW(C("ListView1"), LVM_SETITEMSTATE, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&Item));
    }
    // The list's menu, from the keyboard: Remove is offered with a selection only.
    UINT RemoveState = MF_GRAYED;
    Then([&] {
        RemoveState = ::GetMenuState(Form->PopupMenu1(), TForm1::cmRemoveentries1, MF_BYCOMMAND);
        ::EndMenu();
        return true;
    });
    ::SendMessageW(C("ListView1"), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(C("ListView1")), -1);
    EXPECT_EQ(RemoveState & MF_GRAYED, 0u);
    ::SendMessageW(Form->Handle(), WM_COMMAND, TForm1::cmRemoveentries1, 0);
    EXPECT_EQ(Form->FileList(), (std::vector<std::string>{Expected[0], Expected[2]}));
    ::SendMessageW(Form->Handle(), WM_COMMAND, TForm1::cmClearlist1, 0);
    EXPECT_TRUE(Form->FileList().empty());
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(LogLines().size(), 2u);

    // Verify leaves the list as it is.
    Write("d.txt", "d");
    Form->AddFileListEntry(PathOf("d.txt"));
    ::SendMessageW(Form->Handle(), WM_COMMAND, TForm1::cmVerifyhashreports1, 0);
    EXPECT_GT(LogLines().size(), 2u);
    EXPECT_EQ(Rows().size(), 1u);

    // The Passes field: digits only, up to the largest 32-bit value.
    HWND Passes = C("NumberEdit1");
    ::SetWindowTextW(Passes, L"");
    for (const wchar_t Typed : std::wstring(L"1a2-3 "))
        ::SendMessageW(Passes, WM_CHAR, Typed, 1);
    EXPECT_EQ(WindowText(Passes), L"123");
    ::SetWindowTextW(Passes, L"214748364");
    ::SendMessageW(Passes, EM_SETSEL, 9, 9);
    ::SendMessageW(Passes, WM_CHAR, L'8', 1);
    EXPECT_EQ(WindowText(Passes), L"214748364");
    ::SendMessageW(Passes, WM_CHAR, L'7', 1);
    EXPECT_EQ(WindowText(Passes), L"2147483647");
}

// The pixels right of the header's first item, the header drawn as the
// system would picture it.
std::vector<COLORREF> BeyondTheColumn(HWND Header)
{
    RECT Client, Item{};
    ::GetClientRect(Header, &Client);
    ::SendMessageW(Header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&Item));
    HDC Screen = ::GetDC(nullptr);
    HDC Memory = ::CreateCompatibleDC(Screen);
    HBITMAP Picture = ::CreateCompatibleBitmap(Screen, Client.right, Client.bottom);
    const HGDIOBJ Old = ::SelectObject(Memory, Picture);
    ::SendMessageW(Header, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(Memory), PRF_CLIENT | PRF_ERASEBKGND);
    std::vector<COLORREF> Pixels;
    for (int X = Item.right; X < Client.right; ++X)
        for (int Y = 0; Y < Client.bottom; ++Y)
            Pixels.push_back(::GetPixel(Memory, X, Y));
    ::SelectObject(Memory, Old);
    ::DeleteObject(Picture);
    ::DeleteDC(Memory);
    ::ReleaseDC(nullptr, Screen);
    return Pixels;
}

std::size_t Differing(const std::vector<COLORREF>& One, const std::vector<COLORREF>& Other)
{
    std::size_t Count = One.size() > Other.size() ? One.size() - Other.size() : Other.size() - One.size();
    for (std::size_t I = 0; I < std::min(One.size(), Other.size()); ++I)
        Count += One[I] != Other[I];
    return Count;
}

// Delete in the list removes the selected entries as the menu's remove does,
// which shows the key; the header's right end counts the entries.
TEST_F(WindowsWindowTest, DeleteRemovesTheSelectedEntriesAndTheHeaderCountsThem)
{
    HWND Header = C("ListHeader1");
    ASSERT_NE(Header, nullptr);
    EXPECT_EQ(Header, reinterpret_cast<HWND>(::SendMessageW(C("ListView1"), LVM_GETHEADER, 0, 0)));
    EXPECT_EQ(WindowText(Header), L"");
    const std::vector<COLORREF> Empty = BeyondTheColumn(Header);
    for (const char* Name : {"C:\\a", "C:\\b", "C:\\c", "C:\\d"})
        Form->AddFileListEntry(Name);
    EXPECT_EQ(WindowText(Header), L"4 entries");
    EXPECT_GT(Differing(BeyondTheColumn(Header), Empty), 10u) << "the count is drawn";
    wchar_t Text[64] = {};
    ::GetMenuStringW(Form->PopupMenu1(), TForm1::cmRemoveentries1, Text, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(Text), L"&Remove selected entries\tDel");

    for (const int Row : {0, 2}) {
        LVITEMW Item{};
        Item.stateMask = LVIS_SELECTED;
        Item.state = LVIS_SELECTED;
        ::SendMessageW(C("ListView1"), LVM_SETITEMSTATE, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&Item));
    }
    ::SetFocus(C("ListView1"));
    // With Ctrl held, or in the log, Delete removes nothing.
    BYTE Keys[256] = {};
    Keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(Keys);
    Key(C("ListView1"), VK_DELETE);
    Pump();
    BYTE None[256] = {};
    ::SetKeyboardState(None);
    Key(C("Memo1"), VK_DELETE);
    Pump();
    EXPECT_EQ(Form->FileList(), (std::vector<std::string>{"C:\\a", "C:\\b", "C:\\c", "C:\\d"}));
    Key(C("ListView1"), VK_DELETE);
    Pump();
    EXPECT_EQ(Form->FileList(), (std::vector<std::string>{"C:\\b", "C:\\d"}));
    EXPECT_EQ(Rows(), Form->FileList());
    EXPECT_EQ(WindowText(Header), L"2 entries");

    // A column widened over the count hides it; an empty list shows none.
    RECT Client;
    ::GetClientRect(Header, &Client);
    ::SendMessageW(C("ListView1"), LVM_SETCOLUMNWIDTH, 0, Client.right - 10);
    const std::vector<COLORREF> Covered = BeyondTheColumn(Header);
    ::SendMessageW(Form->Handle(), WM_COMMAND, TForm1::cmClearlist1, 0);
    EXPECT_EQ(WindowText(Header), L"");
    EXPECT_EQ(Differing(BeyondTheColumn(Header), Covered), 0u) << "no count over a widened column";
    ::SendMessageW(C("ListView1"), LVM_SETCOLUMNWIDTH, 0, win32::Scaled(400, win32::DpiOf(Form->Handle())));
    EXPECT_EQ(Differing(BeyondTheColumn(Header), Empty), 0u);
    EXPECT_EQ(LogLines().size(), 1u) << "the log is not touched";
}

TEST_F(WindowsWindowTest, BrowseAddsTheChosenFileAndCancelAddsNothing)
{
    Write("e.txt", "e");
    // The system's file-open dialog: its title, then a name typed into its
    // name box and OK; the second time, Cancel.
    std::wstring Title;
    for (const int Button : {IDOK, IDCANCEL}) {
        Then([&, Button] {
            HWND Dialog = MessageBoxWindow();
            if (Dialog == nullptr)
                return false;
            Title = WindowText(Dialog);
            ::SetDlgItemTextW(Dialog, 0x47C, win32::Wide(PathOf("e.txt")).c_str());
            ::PostMessageW(Dialog, WM_COMMAND, static_cast<WPARAM>(Button), 0);
            return true;
        });
        Click("LbButton6");
        EXPECT_EQ(Title, L"Select file(s)");
    }
    EXPECT_EQ(Form->FileList(), std::vector<std::string>{PathOf("e.txt")});
}

// The log's menu, from the keyboard: Copy takes the selection or the whole
// log; Save log as writes the whole log in the file the system's save
// dialog names, each line ended by CR LF.
TEST_F(WindowsWindowTest, LogMenuCopiesAndSavesTheLog)
{
    Form->LogLine("");
    Form->LogLine("File encrypted... " + PathOf("a.txt"));
    const std::wstring Shown = WindowText(C("Memo1"));
    std::wstring Captions[2];
    Then([&] {
        const UINT Ids[] = {TForm1::cmCopy1, TForm1::cmSavelogas1};
        for (std::size_t I = 0; I < std::size(Ids); ++I) {
            wchar_t Caption[64] = {};
            ::GetMenuStringW(Form->PopupMenu2(), Ids[I], Caption, 64, MF_BYCOMMAND);
            Captions[I] = Caption;
        }
        ::EndMenu();
        return true;
    });
    ::SendMessageW(C("Memo1"), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(C("Memo1")), -1);
    EXPECT_EQ(Captions[0], L"&Copy");
    EXPECT_EQ(Captions[1], L"&Save log as...");

    const auto Clipboard = [this] {
        std::wstring Text;
        if (!::OpenClipboard(Form->Handle()))
            return Text;
        if (HANDLE Data = ::GetClipboardData(CF_UNICODETEXT)) {
            Text = static_cast<const wchar_t*>(::GlobalLock(Data));
            ::GlobalUnlock(Data);
        }
        ::CloseClipboard();
        return Text;
    };
    ::SendMessageW(C("Memo1"), EM_SETSEL, 0, 0);
    ::SendMessageW(Form->Handle(), WM_COMMAND, TForm1::cmCopy1, 0);
    EXPECT_EQ(Clipboard(), Shown + L"\r\n");
    ::SendMessageW(C("Memo1"), EM_SETSEL, 0, 5);
    ::SendMessageW(Form->Handle(), WM_COMMAND, TForm1::cmCopy1, 0);
    EXPECT_EQ(Clipboard(), L"Ready");

    std::wstring Title;
    Then([&] {
        HWND Dialog = MessageBoxWindow();
        if (Dialog == nullptr)
            return false;
        Title = WindowText(Dialog);
        ::SetDlgItemTextW(Dialog, 0x47C, win32::Wide(PathOf("kept.log")).c_str());
        ::PostMessageW(Dialog, WM_COMMAND, IDOK, 0);
        return true;
    });
    ::SendMessageW(Form->Handle(), WM_COMMAND, TForm1::cmSavelogas1, 0);
    EXPECT_EQ(Title, L"Save log as");
    EXPECT_EQ(Read("kept.log"), win32::Narrow(Shown) + "\r\n");
    EXPECT_EQ(WindowText(C("Memo1")), Shown) << "the log is as it was";
}

// How wide Text's ink reaches when drawn unclipped on one line per
// paragraph in Font: the last letter's included, which can pass its advance.
int InkWidth(HFONT Font, const std::wstring& Text)
{
    HDC Screen = ::GetDC(nullptr);
    HDC Dc = ::CreateCompatibleDC(Screen);
    const int Width = 2000, Height = 200;
    HBITMAP Bitmap = ::CreateCompatibleBitmap(Screen, Width, Height);
    const HGDIOBJ OldBitmap = ::SelectObject(Dc, Bitmap);
    const HGDIOBJ OldFont = ::SelectObject(Dc, Font);
    RECT All{0, 0, Width, Height};
    ::FillRect(Dc, &All, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::SetTextColor(Dc, RGB(0, 0, 0));
    ::SetBkMode(Dc, TRANSPARENT);
    RECT Room{0, 0, Width / 2, Height};
    ::DrawTextW(Dc, Text.c_str(), static_cast<int>(Text.size()), &Room, DT_WORDBREAK | DT_NOPREFIX | DT_NOCLIP);
    int Reach = 0;
    for (int Y = 0; Y < Height; ++Y)
        for (int X = Reach; X < Width; ++X)
            if (::GetPixel(Dc, X, Y) != RGB(0xFF, 0xFF, 0xFF))
                Reach = X + 1;
    ::SelectObject(Dc, OldFont);
    ::SelectObject(Dc, OldBitmap);
    ::DeleteObject(Bitmap);
    ::DeleteDC(Dc);
    ::ReleaseDC(nullptr, Screen);
    return Reach;
}

TEST_F(WindowsWindowTest, MessageBoxesHoldTheirTextWholeAndAnswerAsTheSystemsDo)
{
    const std::wstring Stop =
        L"Stop encrypting?\n\nThe file in hand is put back as it was; the files after it are not touched.";
    // Each box: what a key does, then what a click on its button answers.
    const struct {
        const char* Case;
        win32::TMessageKind Kind;
        WPARAM Key;
        bool ClosedByKey;
        int Button;
        bool Answer;
    } Cases[] = {
        {"a question: Enter takes the default, No", win32::TMessageKind::Question, VK_RETURN, true, 0, false},
        {"a question: Escape answers nothing", win32::TMessageKind::Question, VK_ESCAPE, false, IDYES, true},
        {"an error: Escape is OK", win32::TMessageKind::Error, VK_ESCAPE, true, 0, true},
        {"a notice: Enter is OK", win32::TMessageKind::Warning, VK_RETURN, true, 0, true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        bool Checked = false, StillOpen = false;
        Then([&] {
            HWND Box = MessageBoxWindow();
            if (Box == nullptr)
                return false;
            EXPECT_EQ(BoxText(Box), win32::Narrow(Stop));
            // The text's control inside the box, its whole ink inside the control.
            HWND Text = ::GetDlgItem(Box, 0xFFFF);
            RECT Control, Client;
            ::GetWindowRect(Text, &Control);
            ::MapWindowPoints(nullptr, Box, reinterpret_cast<POINT*>(&Control), 2);
            ::GetClientRect(Box, &Client);
            EXPECT_GT(Control.left, 0);
            EXPECT_LT(Control.right, Client.right);
            EXPECT_GT(Control.top, 0);
            EXPECT_LE(InkWidth(reinterpret_cast<HFONT>(::SendMessageW(Text, WM_GETFONT, 0, 0)), Stop),
                      Control.right - Control.left);
            for (const int Id : {IDYES, IDNO, IDOK}) {
                RECT Button;
                if (HWND Each = ::GetDlgItem(Box, Id); Each != nullptr && ::GetWindowRect(Each, &Button)) {
                    ::MapWindowPoints(nullptr, Box, reinterpret_cast<POINT*>(&Button), 2);
                    EXPECT_GE(Button.top, Control.bottom);
                    EXPECT_LE(Button.bottom, Client.bottom);
                    EXPECT_LE(Button.right, Client.right);
                }
            }
            Key(::GetFocus(), Case.Key);
            Checked = true;
            return true;
        });
        Then([&] {
            HWND Box = MessageBoxWindow();
            StillOpen = Box != nullptr;
            if (Box != nullptr)
                ::PostMessageW(Box, WM_COMMAND, static_cast<WPARAM>(Case.Button), 0);
            return true;
        });
        const bool Answer = win32::ShowMessage(Form->Handle(), L"UMorvek", Stop, Case.Kind);
        EXPECT_TRUE(Checked);
        EXPECT_EQ(StillOpen, !Case.ClosedByKey);
        EXPECT_EQ(Answer, Case.Answer);
        Steps.clear();
    }
}

TEST_F(WindowsWindowTest, CaptionButtonMinimizesAndRestores)
{
    Click("SystemButton3");
    Pump();
    EXPECT_TRUE(::IsIconic(Form->Handle()));
    Click("SystemButton3");
    Pump();
    EXPECT_FALSE(::IsIconic(Form->Handle()));
}

// The list's header keeps the visual style, which draws it light, only where
// the system's button text is dark on its button face.
TEST(WindowsColoursTest, HeaderKeepsTheVisualStyleInLightSchemesOnly)
{
    const struct {
        const char* Scheme;
        COLORREF Text, Face;
        bool Light;
    } Schemes[] = {
        {"Windows' own", RGB(0, 0, 0), RGB(0xF0, 0xF0, 0xF0), true},
        {"classic grey", RGB(0, 0, 0), RGB(0xC0, 0xC0, 0xC0), true},
        {"dark", RGB(0xF0, 0xF0, 0xF0), RGB(0x2B, 0x2B, 0x2B), false},
        {"High Contrast Black", RGB(0xFF, 0xFF, 0xFF), RGB(0, 0, 0), false},
        {"High Contrast White", RGB(0, 0, 0), RGB(0xFF, 0xFF, 0xFF), true},
        {"yellow on navy", RGB(0xFF, 0xFF, 0), RGB(0, 0, 0x80), false},
    };
    for (const auto& Each : Schemes)
        EXPECT_EQ(win32::LightScheme(Each.Text, Each.Face), Each.Light) << Each.Scheme;
}

TEST(WindowsDropWatchTest, StandsInFrontOfOneWindowAndStepsAsideOnDestroy)
{
    const INITCOMMONCONTROLSEX Controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&Controls);
    HWND First = ::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    HWND Second = ::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    const LONG_PTR FirstOwn = ::GetWindowLongPtrW(First, GWLP_WNDPROC);
    const auto Accepts = [](HWND Window) { return (::GetWindowLongPtrW(Window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; };
    {
        win32::TDropWatch Watch;
        Watch.SetWatchControl(First);
        EXPECT_TRUE(Watch.Attached());
        EXPECT_TRUE(Watch.TakesOleDrops());
        EXPECT_NE(::GetWindowLongPtrW(First, GWLP_WNDPROC), FirstOwn);
        EXPECT_FALSE(Accepts(First));
        Watch.SetEnabled(true);
        EXPECT_TRUE(Accepts(First));
        // A drop with no handler is still released; then one reaches the handler.
        ::SendMessageW(First, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf({L"C:\\x"})), 0);
        std::vector<std::string> Dropped;
        POINT At{};
        Watch.OnFilesDropped = [&](win32::TDropWatch*, int X, int Y, const std::vector<std::string>& Files) {
            Dropped = Files;
            At = {X, Y};
        };
        ::SendMessageW(First, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf({L"C:\\x", L"C:\\y"})), 0);
        EXPECT_EQ(Dropped, (std::vector<std::string>{"C:\\x", "C:\\y"}));
        EXPECT_EQ(At.x, 5);
        EXPECT_EQ(At.y, 7);
        Watch.SetEnabled(false);
        EXPECT_FALSE(Accepts(First));
        Watch.SetEnabled(true);

        // Moved to another window: the first gets its own procedure back.
        Watch.SetWatchControl(Second);
        EXPECT_EQ(::GetWindowLongPtrW(First, GWLP_WNDPROC), FirstOwn);
        EXPECT_FALSE(Accepts(First));
        EXPECT_TRUE(Accepts(Second));
        EXPECT_TRUE(Watch.TakesOleDrops());
        ::DestroyWindow(Second);
        EXPECT_FALSE(Watch.Attached());
        EXPECT_FALSE(Watch.TakesOleDrops());
    }
    ::DestroyWindow(First);
}

} // namespace
} // namespace umorvek::test
