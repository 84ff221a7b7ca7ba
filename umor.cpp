// UMorvek: start-up. Nothing of the cipher's is set up here: its tables are
// built by the compiler.
//
//   umorvek [FILE]...   the window, with the FILEs in its list, in order
//   umorvek --help | --version

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "ui/qt/MainWindow.h"

namespace {

const char* const Usage =
    "Usage: umorvek [FILE]...\n"
    "Opens the UMorvek window, with the FILEs (files or folders) in its list.\n"
    "\n"
    "  -h, --help     show this help\n"
    "  -V, --version  show the version\n"
    "\n"
    "Without a display, umorvek-cli runs the same operations.\n";

// Whether a window can be shown: a display, or a platform chosen outright.
bool HasDisplay()
{
    for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* Value = std::getenv(Name); Value != nullptr && *Value != '\0')
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything can hold a password or plain text.
    umorvek::platform::KeepSecretsInProcess();
    for (int I = 1; I < argc; ++I) {
        const std::string Argument = argv[I];
        if (Argument == "--")
            break;
        if (Argument == "-h" || Argument == "--help")
            return std::fputs(Usage, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 2;
        if (Argument == "-V" || Argument == "--version")
            return std::printf("umorvek %s\n", UMORVEK_VERSION) > 0 && std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (!HasDisplay()) {
        std::fputs("umorvek: no display to show the window on; start it from a desktop session, "
                   "or use umorvek-cli, which needs none\n",
                   stderr);
        return 1;
    }
    QApplication Application(argc, argv);
    // Captions the error box; the main window takes it as its title.
    QApplication::setApplicationName("UMorvek");
    // The main window creates the hidden password dialog and About box.
    TForm1 Form1;
    // What Qt left of the arguments (it takes its own out of argv) are the
    // files a file manager or a shell gave, byte for byte, made absolute as
    // the list's other sources give them.
    for (int I = 1; I < argc; ++I) {
        if (I == 1 && std::string(argv[I]) == "--")
            continue;
        try {
            Form1.AddFileListEntry(umorvek::platform::SystemFileSystem().FullPath(argv[I]));
        } catch (const umorvek::platform::TIoError& Error) {
            std::fprintf(stderr, "umorvek: can't tell where %s is: %s\n", argv[I], Error.what());
        }
    }
    Form1.show();
    return QApplication::exec();
}
