// Draws the main window, the password dialog and the About box side by side
// into one picture for the README, in the theme's colours or, with --dark,
// in a dark palette as dark desktop themes give. Run under Xvfb by
// scripts/screenshot.sh.

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QTimer>
#include <cstring>

#include "ui/qt/MainWindow.h"

namespace {

// The constructor takes its colours in the order window text, button, light, dark, mid, text,
// bright text, base, window; roles it has no argument for are set one by one afterwards.
QPalette DarkPalette()
{
    const QColor Face(0x35, 0x35, 0x35), Grey(0x80, 0x80, 0x80);
    QPalette Dark(Qt::white, Face, Face.lighter(150), Face.darker(200), Face.darker(130), Qt::white, Qt::white,
                  QColor(0x23, 0x23, 0x23), Face);
    Dark.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
    Dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    Dark.setColor(QPalette::HighlightedText, Qt::white);
    Dark.setColor(QPalette::ToolTipBase, Face);
    Dark.setColor(QPalette::ToolTipText, Qt::white);
    // Only the Disabled group turns grey; active and inactive text stays white.
    for (const QPalette::ColorRole Role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        Dark.setColor(QPalette::Disabled, Role, Grey);
    return Dark;
}

} // namespace

int main(int argc, char** argv)
{
    const bool Dark = argc == 3 && std::strcmp(argv[1], "--dark") == 0;
    if (argc != 2 && !Dark) {
        qWarning("usage: umorvek-screenshot [--dark] OUTPUT.png");
        return 64;
    }
    // Read before QApplication is built, since that takes argc by reference and may remove options
    // it knows. The path is the last argument in both forms: argv[1] alone, argv[2] after --dark.
    const QString Output = QString::fromLocal8Bit(argv[argc - 1]);
    QApplication Application(argc, argv);
    QApplication::setApplicationName("UMorvek");
    if (Dark)
        QApplication::setPalette(DarkPalette());
    TForm1 Form1;
    for (const char* Path : {"/home/ann/letters/to-bank.odt", "/home/ann/photos", "/home/ann/notes.txt"})
        Form1.AddFileListEntry(Path);
    for (const char* Line : {"", "File hashed in: report.pdf.hsh", "", "Wiping with 3 passes", "draft.txt", "File(s) wiped"})
        Form1.LogLine(Line);
    // Found by object name, so these strings must match the names the dialogs carry under Form1.
    auto* Form2 = Form1.findChild<QWidget*>("Form2");
    auto* Form3 = Form1.findChild<QWidget*>("Form3");
    Form1.show();
    Form2->show();
    Form2->findChild<QLineEdit*>("Edit1")->setText("secret");
    Form3->show();

    // Runs once exec() is under way, leaving half a second for the windows to be laid out and
    // painted. Capturing by reference holds because main's locals outlive the event loop.
    QTimer::singleShot(500, [&] {
        const QPixmap Main = Form1.grab(), Password = Form2->grab(), About = Form3->grab();
        const int Gap = 16;
        // With a 600x400 main window and dialogs 300 and 280 wide, the sheet is 948x432. Its
        // height follows the main window alone, so the stacked dialogs plus one gap must fit
        // within that.
        QPixmap Sheet(Main.width() + Gap * 3 + std::max(Password.width(), About.width()), Main.height() + Gap * 2);
        Sheet.fill(QColor(0x60, 0x70, 0x80));
        QPainter Painter(&Sheet);
        Painter.drawPixmap(Gap, Gap, Main);
        Painter.drawPixmap(Main.width() + Gap * 2, Gap, Password);
        Painter.drawPixmap(Main.width() + Gap * 2, Gap * 2 + Password.height(), About);
        // Painting has to finish before the pixmap is saved.
        Painter.end();
        // The value given here is what exec() returns, and so the exit status.
        QApplication::exit(Sheet.save(Output) ? 0 : 1);
    });
    return QApplication::exec();
}
