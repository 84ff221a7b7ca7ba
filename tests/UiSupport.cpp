#include "tests/UiSupport.h"

#include <gtest/gtest.h>

namespace umorvek::test {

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
