// Goes through the setup's pages as a user does, by the messages a click
// sends, and prints what each page shows. Run by tests/WindowsPackageTest.sh,
// which judges the lines:
//   WindowsSetupPages.exe SETUP.exe
// The setup starts without /S; on the page of the install mode the second
// choice (the current user alone) is clicked, then Next on every page up to
// the finish page, whose check boxes are left as they are, then Finish.
// Printed, in UTF-8: "title: TEXT"; for each page "page: KIND" and one line
// for each of its buttons and fields ("  radio 1 TEXT", "  check 0 TEXT",
// "  edit TEXT", 1 for checked); "exit: CODE", the setup's exit code.
// Exits with 1 when a page does not come.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& Wide)
{
    const int Length = ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), static_cast<int>(Wide.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string Bytes(static_cast<std::size_t>(Length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), static_cast<int>(Wide.size()), Bytes.data(), Length, nullptr,
                          nullptr);
    return Bytes;
}

// The text of a window of the setup's: asked of the window itself, as
// GetWindowText does not for a field of another process.
std::wstring Text(HWND Window)
{
    std::wstring Buffer(1024, L'\0');
    const LRESULT Length =
        ::SendMessageW(Window, WM_GETTEXT, Buffer.size(), reinterpret_cast<LPARAM>(Buffer.data()));
    Buffer.resize(static_cast<std::size_t>(Length));
    return Buffer;
}

std::wstring ClassName(HWND Window)
{
    wchar_t Buffer[64] = {};
    ::GetClassNameW(Window, Buffer, 64);
    return Buffer;
}

struct TControl {
    HWND Window;
    std::string Kind; // radio, check, edit, progress, or empty for any other
    bool Checked;
    std::wstring Text;
};

// The visible controls of a page, in the order the page made them.
std::vector<TControl> Controls(HWND Page)
{
    std::vector<TControl> Found;
    ::EnumChildWindows(
        Page,
        [](HWND Window, LPARAM Into) -> BOOL {
            if (!::IsWindowVisible(Window))
                return TRUE;
            const std::wstring Class = ClassName(Window);
            const LONG_PTR Type = ::GetWindowLongPtrW(Window, GWL_STYLE) & BS_TYPEMASK;
            std::string Kind;
            if (Class == L"Button" && (Type == BS_AUTORADIOBUTTON || Type == BS_RADIOBUTTON))
                Kind = "radio";
            else if (Class == L"Button" && (Type == BS_AUTOCHECKBOX || Type == BS_CHECKBOX))
                Kind = "check";
            else if (Class == L"Edit")
                Kind = "edit";
            else if (Class == L"msctls_progress32")
                Kind = "progress";
            const bool Checked = ::SendMessageW(Window, BM_GETCHECK, 0, 0) == BST_CHECKED;
            reinterpret_cast<std::vector<TControl>*>(Into)->push_back({Window, Kind, Checked, Text(Window)});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&Found));
    return Found;
}

bool Has(const std::vector<TControl>& Found, const char* Kind)
{
    for (const TControl& Control : Found)
        if (Control.Kind == Kind)
            return true;
    return false;
}

struct TSetup {
    DWORD Process;
    HWND Window = nullptr;
};

// The setup's own window, once it shows.
HWND SetupWindow(DWORD Process)
{
    TSetup Setup{Process};
    ::EnumWindows(
        [](HWND Window, LPARAM Into) -> BOOL {
            auto& Setup = *reinterpret_cast<TSetup*>(Into);
            DWORD Owner = 0;
            ::GetWindowThreadProcessId(Window, &Owner);
            if (Owner != Setup.Process || !::IsWindowVisible(Window) || ClassName(Window) != L"#32770")
                return TRUE;
            Setup.Window = Window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&Setup));
    return Setup.Window;
}

// The page shown: the setup window's inner dialog.
HWND ShownPage(HWND Setup)
{
    for (HWND Child = ::FindWindowExW(Setup, nullptr, L"#32770", nullptr); Child;
         Child = ::FindWindowExW(Setup, Child, L"#32770", nullptr))
        if (::IsWindowVisible(Child))
            return Child;
    return nullptr;
}

// Whether the page has a control of Kind and the setup has filled in its
// fields, which it does once it has made them.
bool Ready(const std::vector<TControl>& Found, const char* Kind)
{
    for (const TControl& Control : Found)
        if (Control.Kind == "edit" && Control.Text.empty())
            return false;
    return Has(Found, Kind);
}

// Waits up to a minute for a page other than Last that has a control of
// Kind, and prints it.
HWND AwaitPage(HWND Setup, HWND Last, const char* Kind)
{
    for (int Tries = 0; Tries < 600; ++Tries) {
        HWND Page = ShownPage(Setup);
        const std::vector<TControl> Found = Page && Page != Last ? Controls(Page) : std::vector<TControl>();
        if (Ready(Found, Kind)) {
            std::printf("page: %s\n", Kind);
            for (const TControl& Control : Found) {
                if (Control.Kind == "radio" || Control.Kind == "check")
                    std::printf("  %s %d %s\n", Control.Kind.c_str(), Control.Checked ? 1 : 0,
                                Utf8(Control.Text).c_str());
                else if (Control.Kind == "edit")
                    std::printf("  edit %s\n", Utf8(Control.Text).c_str());
            }
            std::fflush(stdout);
            return Page;
        }
        ::Sleep(100);
    }
    std::printf("no page with a %s came\n", Kind);
    return nullptr;
}

// Next, Install or Finish: the setup window's button 1.
void PressNext(HWND Setup) { ::SendMessageW(::GetDlgItem(Setup, IDOK), BM_CLICK, 0, 0); }

} // namespace

int wmain(int Count, wchar_t** Arguments)
{
    if (Count != 2) {
        std::fprintf(stderr, "usage: WindowsSetupPages SETUP.exe\n");
        return 2;
    }
    std::wstring Command = L"\"" + std::wstring(Arguments[1]) + L"\"";
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Started{};
    if (!::CreateProcessW(nullptr, Command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Started)) {
        std::printf("the setup does not start: error %lu\n", ::GetLastError());
        return 1;
    }
    HWND Setup = nullptr;
    for (int Tries = 0; Tries < 600 && !Setup; ++Tries) {
        ::Sleep(100);
        Setup = SetupWindow(Started.dwProcessId);
    }
    int Status = 1;
    if (Setup) {
        std::printf("title: %s\n", Utf8(Text(Setup)).c_str());
        HWND Page = AwaitPage(Setup, nullptr, "radio");
        if (Page) {
            // The last choice: for the current user alone.
            HWND CurrentUser = nullptr;
            for (const TControl& Control : Controls(Page))
                if (Control.Kind == "radio")
                    CurrentUser = Control.Window;
            ::SendMessageW(CurrentUser, BM_CLICK, 0, 0);
            PressNext(Setup);
            Page = AwaitPage(Setup, Page, "edit");
        }
        if (Page) {
            PressNext(Setup);
            Page = AwaitPage(Setup, Page, "check");
        }
        if (Page) {
            PressNext(Setup);
            Status = 0;
        }
    } else {
        std::printf("the setup shows no window\n");
    }
    if (Status != 0)
        ::TerminateProcess(Started.hProcess, 1);
    if (::WaitForSingleObject(Started.hProcess, 60000) == WAIT_OBJECT_0) {
        DWORD Code = 0;
        ::GetExitCodeProcess(Started.hProcess, &Code);
        std::printf("exit: %lu\n", Code);
    } else {
        std::printf("the setup does not end\n");
        ::TerminateProcess(Started.hProcess, 1);
        Status = 1;
    }
    ::CloseHandle(Started.hThread);
    ::CloseHandle(Started.hProcess);
    return Status;
}
