#pragma once
// The password dialog of the Encrypt and Decrypt commands: a tool window
// with the field (every character shown as "*"), OK and Cancel, and the
// reason OK is refused when the field holds more than a password can.

#include <windows.h>

#include <string>
#include <string_view>

#include "memory/SecretText.h"

namespace umorvek::win32 {

class TForm2 {
public:
    explicit TForm2(HWND Owner);
    ~TForm2();
    TForm2(const TForm2&) = delete;
    TForm2& operator=(const TForm2&) = delete;

    // Shown modally, its field emptied, labelled to enter the password or to
    // repeat it; true when confirmed with OK.
    bool Execute(bool Repeat);
    // Shows it without waiting, for a picture of it.
    void Show();
    // The field's text appended to Password as UTF-8, with no other copy left behind.
    void AppendPassword(TSecretText& Password) const;
    void SetPassword(std::string_view Text);

    HWND Handle() const { return Window; }
    HWND Edit1() const { return Edit1_; }
    HWND Button1() const { return Button1_; }
    HWND Button2() const { return Button2_; }
    HWND Label1() const { return Label1_; }
    HWND Label2() const { return Label2_; }

private:
    static LRESULT CALLBACK Procedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
    LRESULT Handle(UINT Message, WPARAM WParam, LPARAM LParam);
    void Layout(UINT Dpi);
    void Edit1Change();
    void FormShow(bool Repeat);
    void Close(bool Confirmed);

    HWND Owner;
    HWND Window = nullptr;
    HWND Edit1_ = nullptr;
    HWND Button1_ = nullptr;
    HWND Button2_ = nullptr;
    HWND Label1_ = nullptr;
    HWND Label2_ = nullptr;
    HFONT Font = nullptr;
    bool Done = false;
    bool Confirmed = false;
};

} // namespace umorvek::win32
