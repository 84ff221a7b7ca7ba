// UMorvek: start-up. Nothing of the cipher's is set up here: its tables are
// built by the compiler.
//
//   umorvek [OPTION]... [FILE]...   the window, with the FILEs in its list, in order
//   umorvek --help | --version

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "operations/ShownText.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "ui/StartArguments.h"
#include "ui/qt/MainWindow.h"

namespace {

const char* const UsageOnLinux =
    "\n"
    "The window needs a display. Without one, or when the one named cannot be\n"
    "opened, umorvek says so and exits; umorvek-cli runs the same operations\n"
    "without any. Qt's own options are not taken, so that no FILE is taken for\n"
    "one: QT_QPA_PLATFORM chooses its platform, QT_STYLE_OVERRIDE its style.\n"
    "\n"
    "Exit status: 0 the window was closed, 1 no display to show it on, 64 usage\n"
    "error.\n";

const char* const NoDisplay = "umorvek: no display to show the window on; start it from a desktop session, "
                              "or use umorvek-cli, which needs none\n";

constexpr int exitNoDisplay = 1;
constexpr int exitUsage = 64;

// Whether a window can be shown: a display, or a platform chosen outright.
bool HasDisplay()
{
    for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* Value = std::getenv(Name); Value != nullptr && *Value != '\0')
            return true;
    return false;
}

// A line for a person on standard error, with the names in it escaped on a
// terminal, as umorvek-cli shows them.
void Tell(const std::string& Line)
{
    std::fputs(((::isatty(STDERR_FILENO) == 1 ? umorvek::ShownSafely(Line) : Line) + "\n").c_str(), stderr);
}

// Qt ends the program (abort, exit status 134) when it can open none of its
// platforms, as when DISPLAY names a display that is gone. While the
// application is made, its messages wait and a fatal one becomes the line
// for no display; once it is made, those that waited go to Qt's own
// handler, as they would have.
struct TWaitingMessage {
    QtMsgType Type;
    std::string File, Function, Category;
    int Line;
    QString Text;
};
std::vector<TWaitingMessage> WaitingMessages;

void HoldQtMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
{
    if (Type == QtFatalMsg) {
        std::fputs(NoDisplay, stderr);
        std::_Exit(exitNoDisplay);
    }
    const auto Copy = [](const char* Name) { return std::string(Name != nullptr ? Name : ""); };
    WaitingMessages.push_back({Type, Copy(Context.file), Copy(Context.function), Copy(Context.category), Context.line, Text});
}

void ShowWaitingQtMessages(QtMessageHandler Handler)
{
    for (const TWaitingMessage& Message : WaitingMessages) {
        const QMessageLogContext Context(Message.File.c_str(), Message.Line, Message.Function.c_str(),
                                         Message.Category.c_str());
        Handler(Message.Type, Context, Message.Text);
    }
    WaitingMessages.clear();
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything can hold a password or plain text.
    umorvek::platform::KeepSecretsInProcess();
    using TAsked = umorvek::TStartArguments::TAsked;
    const umorvek::TStartArguments Start =
        umorvek::ReadStartArguments(umorvek::platform::ProgramArguments(argc, argv));
    switch (Start.Asked) {
    case TAsked::Help:
        return std::printf("%s%s", umorvek::StartUsage, UsageOnLinux) > 0 && std::fflush(stdout) == 0 ? 0 : 2;
    case TAsked::Version:
        return std::printf("umorvek %s\n%s\nMIT License: free to use, change and share; there is NO WARRANTY.\n",
                           UMORVEK_VERSION, UMORVEK_COPYRIGHT) > 0 &&
                       std::fflush(stdout) == 0
                   ? 0
                   : 2;
    case TAsked::UsageError:
        Tell("umorvek: " + Start.Problem);
        std::fputs("Usage: umorvek [OPTION]... [FILE]...\nTry 'umorvek --help' for more information.\n", stderr);
        return exitUsage;
    case TAsked::Window:
        break;
    }
    if (!HasDisplay()) {
        std::fputs(NoDisplay, stderr);
        return exitNoDisplay;
    }
    // Qt is given no argument to take as its own: every one is a FILE.
    static int QtArgc = 1;
    static char* QtArgv[] = {argv[0], nullptr};
    const QtMessageHandler QtHandler = qInstallMessageHandler(HoldQtMessage);
    QApplication Application(QtArgc, QtArgv);
    qInstallMessageHandler(QtHandler);
    ShowWaitingQtMessages(QtHandler);
    // Captions the error box; the main window takes it as its title.
    QApplication::setApplicationName("UMorvek");
    // The main window creates the hidden password dialog and About box.
    TForm1 Form1;
    // The files a file manager or a shell gave, byte for byte, made absolute
    // as the list's other sources give them.
    for (const std::string& File : Start.Files) {
        try {
            Form1.AddFileListEntry(umorvek::platform::SystemFileSystem().FullPath(File));
        } catch (const umorvek::platform::TIoError& Error) {
            Tell("umorvek: can't tell where " + File + " is: " + Error.what());
        }
    }
    Form1.show();
    return QApplication::exec();
}
