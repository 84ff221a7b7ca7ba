// UMorvek on Windows: start-up. Nothing of the cipher's is set up here: its
// tables are built by the compiler.
//
//   umorvek.exe [FILE]...   the window, with the FILEs in its list, in order
//                           (a shell's "Open with", or files dropped on the program)

#include <windows.h>

#include <commctrl.h>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "ui/win32/MainWindow.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int Show)
{
    // Before anything can hold a password or plain text.
    umorvek::platform::KeepSecretsInProcess();
    const INITCOMMONCONTROLSEX Controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&Controls);
    // The main window creates the hidden password dialog and About box.
    umorvek::win32::TForm1 Form1;
    for (const std::string& Argument : umorvek::platform::ProgramArguments(0, nullptr)) {
        try {
            Form1.AddFileListEntry(umorvek::platform::SystemFileSystem().FullPath(Argument));
        } catch (const umorvek::platform::TIoError& Error) {
            Form1.LogLine("umorvek: can't tell where " + Argument + " is: " + Error.what());
        }
    }
    Form1.Show(Show);
    return umorvek::win32::RunMessageLoop(Form1);
}
