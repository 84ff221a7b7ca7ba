#pragma once
// The About box: a picture with the program's name, version and credits,
// drawn here, and its Close button.

#include <windows.h>

namespace umorvek::win32 {

class TForm3 {
public:
    explicit TForm3(HWND Owner);
    ~TForm3();
    TForm3(const TForm3&) = delete;
    TForm3& operator=(const TForm3&) = delete;

    // Shown modally until Close, Escape or its close box.
    void Execute();
    // Shows it without waiting, for a picture of it.
    void Show();
    // The picture, 351 x 119 at 96 DPI, drawn at Dpi into Dc.
    static void Picture(HDC Dc, UINT Dpi);

    HWND Handle() const { return Window; }
    HWND Image1() const { return Image1_; }
    HWND Button1() const { return Button1_; }

private:
    static LRESULT CALLBACK Procedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
    LRESULT Handle(UINT Message, WPARAM WParam, LPARAM LParam);
    static LRESULT CALLBACK PictureProcedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
    void Layout(UINT Dpi);
    void Button1Click();

    HWND Owner;
    HWND Window = nullptr;
    HWND Image1_ = nullptr;
    HWND Button1_ = nullptr;
    HFONT Font = nullptr;
    UINT Dpi = 96;
    bool Done = false;
};

} // namespace umorvek::win32
