#pragma once
// What the window logic asks of a view: the few things only a toolkit can
// do. The Qt window on Linux and the native window on Windows each realise
// it; the logic decides what is shown and when, the view how it looks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "memory/SecretText.h"

namespace umorvek::ui {

// What the password dialog asks for: the password, or the same once more.
enum class TPasswordPrompt { Enter, Repeat };

class TWindowView {
public:
    virtual ~TWindowView() = default;

    // The list: one row per entry, in order, showing the entry made safe to show.
    virtual void AddListRow(const std::string& Shown) = 0;
    virtual void RemoveListRow(std::size_t Row) = 0;
    virtual void ClearListRows() = 0;
    // How many entries the list holds, in words, beside the list's header;
    // empty for an empty list.
    virtual void ShowEntryCount(const std::string& Shown) = 0;
    // One line at the end of the log, scrolled into view.
    virtual void AppendLogLine(const std::string& Shown) = 0;
    // The Passes field's value, 0 while it is empty.
    virtual int32_t PassCount() const = 0;

    // The password dialog, modal, its field empty when it opens. True when
    // confirmed; Password then holds the field's text as UTF-8, and the
    // field keeps it until SetPasswordField overwrites it.
    virtual bool AskPassword(TPasswordPrompt Prompt, TSecretText& Password) = 0;
    virtual void SetPasswordField(std::string_view Text) = 0;
    // The About box, modal.
    virtual void ShowAbout() = 0;
    // The file-open dialog, made for this one use and gone when it returns.
    // True when files were chosen: their full paths, in the dialog's order.
    virtual bool ChooseFiles(std::vector<std::string>& Files) = 0;
    // The save dialog for the log, asking before it replaces a file. True
    // when a name was given: its full path.
    virtual bool ChooseLogFile(std::string& Path) = 0;
    // The clipboard now holds this text (UTF-8).
    virtual void CopyText(const std::string& Text) = 0;

    // A modal Yes/No question whose default answer is No; true for Yes.
    virtual bool AskYesNo(const std::string& Title, const std::string& Text) = 0;
    // The modal error box.
    virtual void ShowError(const std::string& Title, const std::string& Text) = 0;
    // A modal box that tells something and waits for OK.
    virtual void ShowInformation(const std::string& Title, const std::string& Text) = 0;
    // A message box that does not wait: shown once the window is on screen.
    virtual void ShowNotice(const std::string& Title, const std::string& Text) = 0;
    virtual void Beep() = 0;

    // A run: from RunStarted to RunEnded the view takes no input (drops
    // included) but the Escape key and a request to close, which it hands to
    // TWindowLogic::Cancel and TWindowLogic::CloseRequested; ShowProgress
    // shows how far the run has come and lets the window repaint.
    virtual void RunStarted() = 0;
    virtual void ShowProgress(const std::string& Label, int Permille) = 0;
    // The run as a whole, just before each ShowProgress: its line beside the
    // file's, its share done from 0 to 1000 (-1 while that is not known) for
    // the task bar or the desktop's launcher, and the window's title meanwhile.
    virtual void ShowRunProgress(const std::string& Label, int Permille, const std::string& Title) = 0;
    // RunEnded puts the title and the task bar back as they were.
    virtual void RunEnded() = 0;
    // After RunEnded: when the window is not the active one, the desktop
    // says so (a notification, the task bar's flash); otherwise nothing.
    virtual void TellRunEnded(const std::string& Text) = 0;
    // Closes the window, which ends the program: asked for during a run and
    // done once the run has stopped.
    virtual void CloseWindow() = 0;
};

} // namespace umorvek::ui
