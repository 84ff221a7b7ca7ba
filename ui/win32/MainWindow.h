#pragma once
// The main window in Win32: a frameless window (WS_POPUP) with the top band
// of buttons, the file list, the splitter and the log, a view over the
// window logic (ui/WindowLogic.h), which owns the run state and decides what
// every command does. It owns the password dialog and the About box; its
// controls are found by their names (Control).

#include <windows.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/RunState.h"
#include "ui/WindowLogic.h"
#include "ui/WindowView.h"
#include "ui/win32/DropWatch.h"
#include "ui/win32/TaskbarProgress.h"

namespace umorvek::win32 {

class TForm2;
class TForm3;

class TForm1 : private ui::TWindowView {
public:
    // The window, hidden; Show puts it on the screen.
    TForm1();
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    void Show(int How = SW_SHOWNORMAL);
    HWND Handle() const { return Window; }
    // A control by its name ("LbButton1", "ListView1", "PopupMenu1" ...), or null.
    HWND Control(std::string_view Name) const;
    HMENU PopupMenu1() const { return PopupMenu1_; }
    HMENU PopupMenu2() const { return PopupMenu2_; }
    TForm2& Form2() { return *Form2_; }
    TForm3& Form3() { return *Form3_; }
    TDropWatch& DropWatch1() { return DropWatch1_; }

    // Every message taken from the queue passes here before it is
    // dispatched: the shortcuts (the window previews keys), Enter on a
    // button, Tab between the controls, and no input during a run. True
    // when the message was handled.
    bool PreTranslate(MSG& Message);

    // The entries of the list, byte for byte.
    const std::vector<std::string>& FileList() const { return Logic->FileList(); }
    void AddFileListEntry(const std::string& Path) { Logic->AddFileListEntry(Path); }
    // Appends exactly one line to the log pane.
    void LogLine(const std::string& Line) { Logic->LogLine(Line); }
    TRunState& RunState() { return Logic->RunState(); }
    bool Running() const { return Logic->Running(); }

    // The menu's commands, as WM_COMMAND identifiers.
    enum TCommand : UINT {
        cmAddfiles1 = 300,
        cmClearlist1,
        cmVerifyhashreports1,
        cmRemoveentries1,
        cmCopy1,
        cmSavelogas1,
        cmCopydigest1,
    };

private:
    static LRESULT CALLBACK Procedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
    LRESULT Handle(UINT Message, WPARAM WParam, LPARAM LParam);
    void CreateControls();
    void Layout();
    void Rescale(UINT NewDpi);
    void Command(UINT Id);
    void PopupMenu1Popup(LPARAM At);
    void Removeentries1Click();
    // The log's menu, at the mouse or, from the keyboard, at the log's corner.
    void PopupMenu2Popup(LPARAM At);
    void Copy1Click();
    // The rows selected in the list, in any order.
    std::vector<std::size_t> SelectedRows() const;
    void FormShow();

    // The view the window logic drives.
    void AddListRow(const std::string& Shown) override;
    void RemoveListRow(std::size_t Row) override;
    void ClearListRows() override;
    void ShowEntryCount(const std::string& Shown) override;
    void AppendLogLine(const std::string& Shown) override;
    int32_t PassCount() const override;
    bool AskPassword(ui::TPasswordPrompt Prompt, TSecretText& Password) override;
    void SetPasswordField(std::string_view Text) override;
    void ShowAbout() override;
    bool ChooseFiles(std::vector<std::string>& Files) override;
    bool ChooseLogFile(std::string& Path) override;
    void CopyText(const std::string& Text) override;
    bool AskYesNo(const std::string& Title, const std::string& Text) override;
    void ShowError(const std::string& Title, const std::string& Text) override;
    void ShowInformation(const std::string& Title, const std::string& Text) override;
    void ShowNotice(const std::string& Title, const std::string& Text) override;
    void Beep() override;
    void RunStarted() override;
    void ShowProgress(const std::string& Label, int Permille) override;
    void ShowRunProgress(const std::string& Label, int Permille, const std::string& Title) override;
    void RunEnded() override;
    void TellRunEnded(const std::string& Text) override;
    // The log's line, from 0, at a point of the log's client area, or at
    // its caret.
    std::size_t LogLineAt(POINT At) const;
    std::size_t LogLineAtCaret() const;
    void CloseWindow() override;

    HWND Window = nullptr;
    HWND LabelEffect1 = nullptr, Bevel1 = nullptr, SystemButton3 = nullptr, SystemButton1 = nullptr;
    HWND LbButton1 = nullptr, LbButton2 = nullptr, LbButton3 = nullptr, LbButton4 = nullptr;
    HWND LbButton5 = nullptr, LbButton6 = nullptr, Label1 = nullptr, NumberEdit1 = nullptr;
    HWND ListView1 = nullptr, ListHeader1 = nullptr, Splitter1 = nullptr, Memo1 = nullptr, ProgressBar1 = nullptr;
    // The whole run, above the file's bar.
    HWND ProgressBar2 = nullptr;
    TTaskbarProgress Taskbar;
    // The line whose digest the log's menu offers.
    std::size_t MenuLine = 0;
    HWND Hints = nullptr;
    HMENU PopupMenu1_ = nullptr, PopupMenu2_ = nullptr;
    HFONT Font = nullptr, TitleFont = nullptr, LogFont = nullptr;
    UINT Dpi = 96;
    // The log's height in pixels, which the splitter sets.
    int LogHeight = 0;
    POINT DragOrigin{};
    HWND SavedFocus = nullptr;
    bool DropsWereEnabled = true;
    bool Destroying = false;
    std::deque<std::pair<std::string, std::string>> Notices;
    TDropWatch DropWatch1_;
    std::unique_ptr<TForm2> Form2_;
    std::unique_ptr<TForm3> Form3_;
    std::unique_ptr<ui::TWindowLogic> Logic;
};

// The program's message loop, until the main window is closed; the exit code.
int RunMessageLoop(TForm1& Form1);

} // namespace umorvek::win32
