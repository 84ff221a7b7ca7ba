// Draws the native main window, the password dialog and the About box side
// by side into one PNG picture for the README, as the Linux one is drawn.
// Run under Wine on a virtual display by scripts/screenshot.sh --windows:
//   umorvek-screenshot.exe [--box] OUTPUT.png
// --box puts the question a run asks before it stops on the sheet too.

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "ui/win32/AboutBox.h"
#include "ui/win32/MainWindow.h"
#include "ui/win32/MessageBox.h"
#include "ui/win32/Look.h"
#include "ui/win32/PasswordDialog.h"

namespace {

using umorvek::win32::TForm1;

struct TPicture {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels; // 0x00RRGGBB, top row first
};

// A window as the screen shows it, frame and children included.
TPicture Grab(HWND Window)
{
    RECT Frame;
    ::GetWindowRect(Window, &Frame);
    TPicture Picture;
    Picture.Width = Frame.right - Frame.left;
    Picture.Height = Frame.bottom - Frame.top;
    BITMAPINFO Info{};
    Info.bmiHeader = {sizeof(BITMAPINFOHEADER), Picture.Width, -Picture.Height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* Bits = nullptr;
    HDC Screen = ::GetDC(nullptr);
    HDC Dc = ::CreateCompatibleDC(Screen);
    HBITMAP Bitmap = ::CreateDIBSection(Screen, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    const HGDIOBJ Old = ::SelectObject(Dc, Bitmap);
    ::BitBlt(Dc, 0, 0, Picture.Width, Picture.Height, Screen, Frame.left, Frame.top, SRCCOPY);
    ::GdiFlush();
    const auto* Words = static_cast<const uint32_t*>(Bits);
    Picture.Pixels.assign(Words, Words + static_cast<std::size_t>(Picture.Width) * Picture.Height);
    ::SelectObject(Dc, Old);
    ::DeleteObject(Bitmap);
    ::DeleteDC(Dc);
    ::ReleaseDC(nullptr, Screen);
    return Picture;
}

uint32_t Crc32(const uint8_t* Bytes, std::size_t Count, uint32_t Crc = 0)
{
    Crc = ~Crc;
    for (std::size_t I = 0; I < Count; ++I) {
        Crc ^= Bytes[I];
        for (int Bit = 0; Bit < 8; ++Bit)
            Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
    }
    return ~Crc;
}

void Put32(std::vector<uint8_t>& Out, uint32_t Value)
{
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        Out.push_back(static_cast<uint8_t>(Value >> Shift));
}

void Chunk(std::vector<uint8_t>& Png, const char Type[5], const std::vector<uint8_t>& Data)
{
    Put32(Png, static_cast<uint32_t>(Data.size()));
    std::vector<uint8_t> Typed(Type, Type + 4);
    Typed.insert(Typed.end(), Data.begin(), Data.end());
    Png.insert(Png.end(), Typed.begin(), Typed.end());
    Put32(Png, Crc32(Typed.data(), Typed.size()));
}

// An RGB PNG whose image data is zlib's stored (uncompressed) blocks: no
// library needed, and the README's picture is small enough as it is.
std::vector<uint8_t> Png(const TPicture& Picture)
{
    std::vector<uint8_t> Raw;
    for (int Y = 0; Y < Picture.Height; ++Y) {
        Raw.push_back(0);
        for (int X = 0; X < Picture.Width; ++X) {
            const uint32_t Pixel = Picture.Pixels[static_cast<std::size_t>(Y) * Picture.Width + X];
            Raw.insert(Raw.end(), {static_cast<uint8_t>(Pixel >> 16), static_cast<uint8_t>(Pixel >> 8),
                                   static_cast<uint8_t>(Pixel)});
        }
    }
    std::vector<uint8_t> Zlib{0x78, 0x01};
    for (std::size_t At = 0; At < Raw.size() || At == 0; At += 65535) {
        const std::size_t Count = std::min<std::size_t>(65535, Raw.size() - At);
        Zlib.push_back(At + Count == Raw.size() ? 1 : 0);
        Zlib.insert(Zlib.end(), {static_cast<uint8_t>(Count), static_cast<uint8_t>(Count >> 8),
                                 static_cast<uint8_t>(~Count), static_cast<uint8_t>(~Count >> 8)});
        Zlib.insert(Zlib.end(), Raw.begin() + static_cast<std::ptrdiff_t>(At),
                    Raw.begin() + static_cast<std::ptrdiff_t>(At + Count));
    }
    uint32_t A = 1, B = 0;
    for (const uint8_t Byte : Raw) {
        A = (A + Byte) % 65521;
        B = (B + A) % 65521;
    }
    Put32(Zlib, (B << 16) | A);

    std::vector<uint8_t> Out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> Header;
    Put32(Header, static_cast<uint32_t>(Picture.Width));
    Put32(Header, static_cast<uint32_t>(Picture.Height));
    Header.insert(Header.end(), {8, 2, 0, 0, 0});
    Chunk(Out, "IHDR", Header);
    Chunk(Out, "IDAT", Zlib);
    Chunk(Out, "IEND", {});
    return Out;
}

void Paste(TPicture& Sheet, const TPicture& Part, int Left, int Top)
{
    for (int Y = 0; Y < Part.Height; ++Y)
        for (int X = 0; X < Part.Width; ++X)
            Sheet.Pixels[static_cast<std::size_t>(Top + Y) * Sheet.Width + Left + X] =
                Part.Pixels[static_cast<std::size_t>(Y) * Part.Width + X];
}

// The stop question of an encryption, as the window asks it, grabbed from
// a timer while the box waits for its answer, then answered No.
TPicture Question;
void CALLBACK GrabQuestionBox(HWND, UINT, UINT_PTR Timer, DWORD)
{
    HWND Box = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND Window, LPARAM Out) -> BOOL {
            wchar_t Class[16] = {};
            ::GetClassNameW(Window, Class, 16);
            if (std::wstring(Class) == L"#32770" && ::IsWindowVisible(Window))
                *reinterpret_cast<HWND*>(Out) = Window;
            return *reinterpret_cast<HWND*>(Out) == nullptr;
        },
        reinterpret_cast<LPARAM>(&Box));
    if (Box == nullptr)
        return;
    ::KillTimer(nullptr, Timer);
    ::RedrawWindow(Box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Question = Grab(Box);
    ::PostMessageW(Box, WM_COMMAND, IDNO, 0);
}

TPicture GrabQuestion(umorvek::win32::TForm1& Form1)
{
    ::SetTimer(nullptr, 0, 1000, GrabQuestionBox);
    umorvek::win32::ShowMessage(
        Form1.Handle(), L"UMorvek",
        L"Stop encrypting?\n\nThe file in hand is put back as it was; the files after it are not touched.",
        umorvek::win32::TMessageKind::Question);
    return Question;
}

} // namespace

int main()
{
    std::vector<std::string> Arguments = umorvek::platform::ProgramArguments(0, nullptr);
    const bool WithBox = !Arguments.empty() && Arguments[0] == "--box";
    if (WithBox)
        Arguments.erase(Arguments.begin());
    if (Arguments.size() != 1) {
        std::fputs("usage: umorvek-screenshot [--box] OUTPUT.png\n", stderr);
        return 64;
    }
    const INITCOMMONCONTROLSEX Controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&Controls);
    TForm1 Form1;
    for (const char* Path : {"C:\\Users\\ann\\Documents\\to-bank.odt", "C:\\Users\\ann\\Pictures",
                             "C:\\Users\\ann\\notes.txt"})
        Form1.AddFileListEntry(Path);
    for (const char* Line : {"", "File hashed in: report.pdf.hsh", "", "Wiping with 3 passes", "draft.txt", "File(s) wiped"})
        Form1.LogLine(Line);
    Form1.Show();
    Form1.Form2().Show();
    Form1.Form2().SetPassword("secret");
    Form1.Form3().Show();
    // Side by side on the screen, as they are put on the sheet.
    const int Gap = 16;
    RECT Main{}, Password{};
    ::SetWindowPos(Form1.Handle(), nullptr, Gap, Gap, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::GetWindowRect(Form1.Handle(), &Main);
    ::SetWindowPos(Form1.Form2().Handle(), nullptr, Main.right + Gap, Gap, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::GetWindowRect(Form1.Form2().Handle(), &Password);
    ::SetWindowPos(Form1.Form3().Handle(), nullptr, Main.right + Gap, Password.bottom + Gap, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Everything painted once before the pictures are taken.
    for (DWORD Until = ::GetTickCount() + 1500; ::GetTickCount() < Until; ::Sleep(20)) {
        MSG Message;
        while (::PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&Message);
            ::DispatchMessageW(&Message);
        }
    }
    const TPicture MainPicture = Grab(Form1.Handle()), PasswordPicture = Grab(Form1.Form2().Handle()),
                   AboutPicture = Grab(Form1.Form3().Handle());
    const TPicture BoxPicture = WithBox ? GrabQuestion(Form1) : TPicture{};
    TPicture Sheet;
    Sheet.Width = MainPicture.Width + Gap * 3 + std::max({PasswordPicture.Width, AboutPicture.Width, BoxPicture.Width});
    const int RightHeight = PasswordPicture.Height + Gap + AboutPicture.Height + (WithBox ? Gap + BoxPicture.Height : 0);
    Sheet.Height = std::max(MainPicture.Height, RightHeight) + Gap * 2;
    Sheet.Pixels.assign(static_cast<std::size_t>(Sheet.Width) * Sheet.Height, 0x607080);
    Paste(Sheet, MainPicture, Gap, Gap);
    Paste(Sheet, PasswordPicture, MainPicture.Width + Gap * 2, Gap);
    Paste(Sheet, AboutPicture, MainPicture.Width + Gap * 2, Gap * 2 + PasswordPicture.Height);
    if (WithBox)
        Paste(Sheet, BoxPicture, MainPicture.Width + Gap * 2, Gap * 3 + PasswordPicture.Height + AboutPicture.Height);
    const std::vector<uint8_t> Bytes = Png(Sheet);
    const std::wstring Output = umorvek::win32::Wide(Arguments[0]);
    FILE* File = ::_wfopen(Output.c_str(), L"wb");
    const bool Written = File != nullptr && std::fwrite(Bytes.data(), 1, Bytes.size(), File) == Bytes.size();
    return File != nullptr && std::fclose(File) == 0 && Written ? 0 : 1;
}
