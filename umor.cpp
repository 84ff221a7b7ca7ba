// UMorvek: start-up. The Twofish tables are built by the cipher's own module
// start-up, before anything here runs.

#include <QApplication>

#include "platform/Process.h"
#include "ui/Forms.h"
#include "ui/MainWindow.h"

int main(int argc, char** argv)
{
    // Before anything can hold a password or plain text.
    umorvek::platform::KeepSecretsInProcess();
    QApplication Application(argc, argv);
    // Names the task-bar entry and captions the error box.
    QApplication::setApplicationName("UMorvek");
    CreateForms();
    Form1->show();
    const int Result = QApplication::exec();
    DestroyForms();
    return Result;
}
