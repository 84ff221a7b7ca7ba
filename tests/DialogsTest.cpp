// The password dialog and the About box.

#include "tests/UiSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ui/AboutBox.h"
#include "ui/PasswordDialog.h"

TEST(PasswordDialog, OkOnlyWhileSomethingIsTyped)
{
    TForm2 Dialog;
    EXPECT_EQ(Dialog.windowTitle(), "Enter Password");
    EXPECT_EQ(Dialog.size(), QSize(331, 102));
    EXPECT_FALSE(Dialog.Button1->isEnabled());
    Dialog.show();
    QTest::keyClicks(Dialog.Edit1, "se");
    EXPECT_TRUE(Dialog.Button1->isEnabled());
    EXPECT_EQ(Dialog.Edit1->displayText(), "**");
    QTest::keyClick(Dialog.Edit1, Qt::Key_Backspace);
    QTest::keyClick(Dialog.Edit1, Qt::Key_Backspace);
    EXPECT_FALSE(Dialog.Button1->isEnabled());
    QTest::keyClick(Dialog.Edit1, Qt::Key_Return);
    EXPECT_TRUE(Dialog.isVisible()) << "Enter must not confirm an empty password";

    QTest::keyClicks(Dialog.Edit1, "pw");
    Dialog.hide();
    Dialog.show();
    EXPECT_TRUE(Dialog.Edit1->text().isEmpty()) << "every show starts empty";
    EXPECT_FALSE(Dialog.Button1->isEnabled());
}

TEST(PasswordDialog, ResultOfEachWayOut)
{
    TForm2 Dialog;
    const std::pair<std::function<void(TForm2*)>, int> Cases[] = {
        {[](TForm2* D) { QTest::keyClicks(D->Edit1, "x"); QTest::keyClick(D->Edit1, Qt::Key_Return); }, QDialog::Accepted},
        {[](TForm2* D) { QTest::keyClick(D->Edit1, Qt::Key_Escape); }, QDialog::Rejected},
        {[](TForm2* D) { D->Button2->click(); }, QDialog::Rejected},
        {[](TForm2* D) { D->close(); }, QDialog::Rejected},
    };
    for (const auto& [Action, Result] : Cases) {
        umorvek::test::AnswerNextModal([&Action](QWidget* Modal) { Action(qobject_cast<TForm2*>(Modal)); });
        EXPECT_EQ(Dialog.exec(), Result);
    }
}

TEST(AboutBox, PictureAndClose)
{
    TForm3 Box;
    EXPECT_EQ(Box.windowTitle(), "About");
    EXPECT_EQ(Box.size(), QSize(351, 119));
    EXPECT_EQ(TForm3::Picture().size(), QSize(351, 119));
    EXPECT_EQ(Box.Button1->geometry(), QRect(264, 88, 75, 21));
    Box.show();
    QTest::mouseClick(Box.Button1, Qt::LeftButton);
    EXPECT_FALSE(Box.isVisible());
}
