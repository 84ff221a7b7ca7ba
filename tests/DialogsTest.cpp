// The password dialog and the About box.

#include "tests/UiSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ui/qt/AboutBox.h"
#include "ui/qt/PasswordDialog.h"

using namespace umorvek::test;

TEST(PasswordDialog, OkOnlyWhileSomethingIsTyped)
{
    TForm2 Dialog;
    auto* Field = &Child<QLineEdit>(Dialog, "Edit1");
    auto* Ok = &Child<QPushButton>(Dialog, "Button1");
    EXPECT_EQ(Dialog.windowTitle(), "Enter Password");
    EXPECT_EQ(Dialog.size(), QSize(331, 102));
    EXPECT_FALSE(Ok->isEnabled());
    Dialog.show();
    QTest::keyClicks(Field, "se");
    EXPECT_TRUE(Ok->isEnabled());
    EXPECT_EQ(Field->displayText(), "**");
    QTest::keyClick(Field, Qt::Key_Backspace);
    QTest::keyClick(Field, Qt::Key_Backspace);
    EXPECT_FALSE(Ok->isEnabled());
    QTest::keyClick(Field, Qt::Key_Return);
    EXPECT_TRUE(Dialog.isVisible()) << "Enter must not confirm an empty password";

    QTest::keyClicks(Field, "pw");
    Dialog.hide();
    Dialog.show();
    EXPECT_TRUE(Field->text().isEmpty()) << "every show starts empty";
    EXPECT_FALSE(Ok->isEnabled());
}

// The label's whole text shows, its colon included, at one and at two
// device pixels per pixel; it is widened only as far as its font needs.
TEST(PasswordDialog, LabelShowsItsWholeText)
{
    TForm2 Dialog;
    auto& Label = Child<QLabel>(Dialog, "Label1");
    EXPECT_EQ(Label.text(), "Enter Password:");
    EXPECT_EQ(Label.geometry().topLeft(), QPoint(8, 8));
    EXPECT_EQ(Label.height(), 13);
    for (const qreal Scale : {1.0, 2.0})
        EXPECT_LT(InkRight(Label, Scale), Label.width()) << "scale " << Scale;
    EXPECT_GE(Label.width(), Label.sizeHint().width());
    EXPECT_LE(Label.width(), std::max(77, Label.sizeHint().width() + 1));
}

TEST(PasswordDialog, ResultOfEachWayOut)
{
    TForm2 Dialog;
    auto* Field = &Child<QLineEdit>(Dialog, "Edit1");
    const std::pair<std::function<void()>, int> Cases[] = {
        {[&] { QTest::keyClicks(Field, "x"); QTest::keyClick(Field, Qt::Key_Return); }, QDialog::Accepted},
        {[&] { QTest::keyClick(Field, Qt::Key_Escape); }, QDialog::Rejected},
        {[&] { Child<QPushButton>(Dialog, "Button2").click(); }, QDialog::Rejected},
        {[&] { Dialog.close(); }, QDialog::Rejected},
    };
    for (const auto& [Action, Result] : Cases) {
        AnswerNextModal([&Action](QWidget*) { Action(); });
        EXPECT_EQ(Dialog.exec(), Result);
    }
}

TEST(AboutBox, PictureAndClose)
{
    TForm3 Box;
    EXPECT_EQ(Box.windowTitle(), "About");
    EXPECT_EQ(Box.size(), QSize(351, 119));
    EXPECT_EQ(TForm3::Picture().size(), QSize(351, 119));
    auto& Close = Child<QPushButton>(Box, "Button1");
    EXPECT_EQ(Close.geometry(), QRect(264, 88, 75, 21));
    Box.show();
    QTest::mouseClick(&Close, Qt::LeftButton);
    EXPECT_FALSE(Box.isVisible());
}
