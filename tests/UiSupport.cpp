#include "tests/UiSupport.h"

#include <gtest/gtest.h>

namespace umorvek::test {

namespace {

QAccessibleInterface* Find(QAccessibleInterface* From, const QObject& Control, int Depth)
{
    if (From == nullptr || Depth > 32)
        return nullptr;
    if (From->object() == &Control)
        return From;
    for (int I = 0; I < From->childCount(); ++I)
        if (QAccessibleInterface* Found = Find(From->child(I), Control, Depth + 1))
            return Found;
    return nullptr;
}

} // namespace

QAccessibleInterface* Accessible(QWidget& Window, const QObject& Control)
{
    return Find(QAccessible::queryAccessibleInterface(&Window), Control, 0);
}

void AnswerNextModal(std::function<void(QWidget*)> Answer)
{
    auto* Poll = new QTimer(qApp);
    Poll->setInterval(5);
    QObject::connect(Poll, &QTimer::timeout, [Poll, Answer = std::move(Answer)] {
        QWidget* Modal = QApplication::activeModalWidget();
        if (Modal == nullptr || !Modal->isVisible())
            return;
        Poll->stop();
        Poll->deleteLater();
        Answer(Modal);
    });
    Poll->start();
}

bool NoModalDuring(const std::function<void()>& Action)
{
    bool Seen = false;
    QTimer Watch;
    Watch.setInterval(1);
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        if (QWidget* Modal = QApplication::activeModalWidget()) {
            Seen = true;
            Modal->close();
        }
    });
    Watch.start();
    Action();
    QApplication::processEvents();
    return !Seen;
}

QImage Drawn(QWidget& Control, qreal Scale)
{
    QImage Image(Control.size() * Scale, QImage::Format_ARGB32);
    Image.setDevicePixelRatio(Scale);
    Image.fill(Qt::transparent);
    Control.render(&Image, QPoint(), QRegion(), QWidget::DrawChildren);
    return Image;
}

qreal InkRight(QWidget& Control, qreal Scale)
{
    // Drawn three times as wide, so that what its own width cuts off shows.
    const QSize Size = Control.size();
    Control.resize(Size.width() * 3, Size.height());
    const QImage Image = Drawn(Control, Scale);
    Control.resize(Size);
    for (int X = Image.width() - 1; X >= 0; --X)
        for (int Y = 0; Y < Image.height(); ++Y)
            if (qAlpha(Image.pixel(X, Y)) != 0)
                return X / Scale;
    return -1;
}

QPalette DarkPalette()
{
    QPalette Dark;
    Dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    Dark.setColor(QPalette::WindowText, Qt::white);
    Dark.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
    Dark.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    Dark.setColor(QPalette::Text, Qt::white);
    Dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    Dark.setColor(QPalette::ButtonText, Qt::white);
    Dark.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    Dark.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x42));
    Dark.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
    Dark.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1a));
    Dark.setColor(QPalette::Shadow, QColor(0x0a, 0x0a, 0x0a));
    Dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    Dark.setColor(QPalette::HighlightedText, Qt::white);
    Dark.setColor(QPalette::ToolTipBase, QColor(0x35, 0x35, 0x35));
    Dark.setColor(QPalette::ToolTipText, Qt::white);
    Dark.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    Dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    Dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    Dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    return Dark;
}

} // namespace umorvek::test

int main(int argc, char** argv)
{
    // No display is needed, in CI or anywhere else.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(argc, argv);
    QApplication::setApplicationName("UMorvek");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
