// UMorvek on Windows: start-up. Nothing of the cipher's is set up here: its
// tables are built by the compiler.
//
//   umorvek.exe [OPTION]... [FILE]...   the window, with the FILEs in its list, in order
//                                       (a shell's "Open with", or files dropped on the program)
//   umorvek.exe --help | --version      in a box, as a program without a console shows them

#include <windows.h>

#include <commctrl.h>

#include "operations/ShownText.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "ui/StartArguments.h"
#include "ui/win32/Look.h"
#include "ui/win32/MainWindow.h"
#include "ui/win32/MessageBox.h"

namespace {

int Tell(const std::string& Text, umorvek::win32::TMessageKind Kind, int Status)
{
    umorvek::win32::ShowMessage(nullptr, L"UMorvek", umorvek::win32::Wide(Text), Kind);
    return Status;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int Show)
{
    // Before anything can hold a password or plain text.
    umorvek::platform::KeepSecretsInProcess();
    using TAsked = umorvek::TStartArguments::TAsked;
    const umorvek::TStartArguments Start = umorvek::ReadStartArguments(umorvek::platform::ProgramArguments(0, nullptr));
    switch (Start.Asked) {
    case TAsked::Help:
        return Tell(umorvek::StartUsage, umorvek::win32::TMessageKind::Information, 0);
    case TAsked::Version:
        return Tell("umorvek " UMORVEK_VERSION "\n" UMORVEK_COPYRIGHT
                    "\nMIT License: free to use, change and share; there is NO WARRANTY.",
                    umorvek::win32::TMessageKind::Information, 0);
    case TAsked::UsageError:
        return Tell(umorvek::ShownSafely("umorvek: " + Start.Problem) + "\n\n" + umorvek::StartUsage, umorvek::win32::TMessageKind::Error, 64);
    case TAsked::Window:
        break;
    }
    const INITCOMMONCONTROLSEX Controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&Controls);
    // The main window creates the hidden password dialog and About box.
    umorvek::win32::TForm1 Form1;
    for (const std::string& File : Start.Files) {
        try {
            const std::string Full = umorvek::platform::SystemFileSystem().FullPath(File);
            // The file system gives back as it was a literal (\\?\) or device
            // (\\.\) path that names no file on a drive or a share.
            if ((File.starts_with("\\\\?\\") || File.starts_with("\\\\.\\")) && Full == File)
                Form1.LogLine("umorvek: " + File + " names no file on a drive or a share; it is not listed");
            else
                Form1.AddFileListEntry(Full);
        } catch (const umorvek::platform::TIoError& Error) {
            Form1.LogLine("umorvek: can't tell where " + File + " is: " + Error.what());
        }
    }
    Form1.Show(Show);
    return umorvek::win32::RunMessageLoop(Form1);
}
