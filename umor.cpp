// UMorvek: start-up. The Twofish tables are built by the cipher's own module
// start-up, before anything here runs.

#include <QApplication>

#include "platform/Process.h"
#include "ui/qt/MainWindow.h"

int main(int argc, char** argv)
{
    // Before anything can hold a password or plain text.
    umorvek::platform::KeepSecretsInProcess();
    QApplication Application(argc, argv);
    // Captions the error box; the main window takes it as its title.
    QApplication::setApplicationName("UMorvek");
    // The main window creates the hidden password dialog and About box.
    TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
