// Draws the main window, the password dialog and the About box side by side
// into one picture for the README. Run under Xvfb by scripts/screenshot.sh.

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "ui/AboutBox.h"
#include "ui/Forms.h"
#include "ui/MainWindow.h"
#include "ui/PasswordDialog.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        qWarning("usage: umorvek-screenshot OUTPUT.png");
        return 64;
    }
    QApplication Application(argc, argv);
    QApplication::setApplicationName("UMorvek");
    CreateForms();
    for (const char* Path : {"/home/ann/letters/to-bank.odt", "/home/ann/photos", "/home/ann/notes.txt"})
        Form1->AddFileListEntry(Path);
    for (const char* Line : {"", "File hashed in: report.pdf.hsh", "", "Wiping with 3 passes", "draft.txt", "File(s) wiped"})
        Form1->LogLine(Line);
    Form1->show();
    Form2->show();
    Form2->Edit1->setText("secret");
    Form3->show();

    QTimer::singleShot(500, [&] {
        const QPixmap Main = Form1->grab(), Password = Form2->grab(), About = Form3->grab();
        const int Gap = 16;
        QPixmap Sheet(Main.width() + Gap * 3 + std::max(Password.width(), About.width()),
                      Main.height() + Gap * 2);
        Sheet.fill(QColor(0x60, 0x70, 0x80));
        QPainter Painter(&Sheet);
        Painter.drawPixmap(Gap, Gap, Main);
        Painter.drawPixmap(Main.width() + Gap * 2, Gap, Password);
        Painter.drawPixmap(Main.width() + Gap * 2, Gap * 2 + Password.height(), About);
        Painter.end();
        QApplication::exit(Sheet.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1);
    });
    const int Result = QApplication::exec();
    DestroyForms();
    return Result;
}
