// The password dialog and the About box.

#include "tests/UiSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "ui/qt/AboutBox.h"
#include "ui/qt/PasswordDialog.h"

using namespace umorvek::test;

// Walks one dialog through typing, emptying, a refused Enter and a second show, so each check
// rests on the state the step before it left.
TEST(PasswordDialog, OkOnlyWhileSomethingIsTyped)
{
    TForm2 Dialog;
    auto* Field = &Child<QLineEdit>(Dialog, "Edit1");
    auto* Ok = &Child<QPushButton>(Dialog, "Button1");
    EXPECT_EQ(Dialog.windowTitle(), "Enter Password");
    EXPECT_EQ(Dialog.size(), QSize(331, 102));
    EXPECT_FALSE(Ok->isEnabled());
    Dialog.show();
    // Two characters, so the field shows two asterisks and the two backspaces below empty it
    // again.
    QTest::keyClicks(Field, "se");
    EXPECT_TRUE(Ok->isEnabled());
    EXPECT_EQ(Field->displayText(), "**");
    QTest::keyClick(Field, Qt::Key_Backspace);
    QTest::keyClick(Field, Qt::Key_Backspace);
    EXPECT_FALSE(Ok->isEnabled());
    QTest::keyClick(Field, Qt::Key_Return);
    EXPECT_TRUE(Dialog.isVisible()) << "Enter must not confirm an empty password";

    // Text has to be in the field before the dialog is hidden; left empty, it would pass the check
    // below even if showing cleared nothing.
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
    // With a size hint of 76 or less the width may be at most 77; a hint of 90 allows 91, one
    // pixel over what the font needs.
    EXPECT_LE(Label.width(), std::max(77, Label.sizeHint().width() + 1));
}

// The cipher takes at most 32 bytes: a longer password cannot be confirmed,
// and the dialog says why, counting bytes of UTF-8, not characters.
TEST(PasswordDialog, RefusesMoreThanThirtyTwoBytesWithTheReason)
{
    TForm2 Dialog;
    Dialog.show();
    auto* Field = &Child<QLineEdit>(Dialog, "Edit1");
    auto* Ok = &Child<QPushButton>(Dialog, "Button1");
    auto& Reason = Child<QLabel>(Dialog, "Label2");
    // The characters take one, two, three and four bytes: 16 of U+00E9 make 32 and pass, one more
    // "p" makes 33 and fails; 8 of U+20AC and 4 "p" make 28. The last pair is 8 characters of 4
    // bytes, each two QChars, so counting QChars would see 17 in the refused one and let it
    // through.
    const struct {
        QString Typed;
        bool Refused;
    } Cases[] = {
        {QString(32, 'p'), false},
        {QString(33, 'p'), true},
        {QString(16, QChar(0xE9)), false},
        {QString(16, QChar(0xE9)) + "p", true},
        {QString(8, QChar(0x20AC)) + QString(4, 'p'), false},
        {QString::fromUtf8("\xF0\x9D\x84\x9E").repeated(8), false},
        {QString::fromUtf8("\xF0\x9D\x84\x9E").repeated(8) + "p", true},
    };
    // Accepted cases follow refused ones in the same field, so the reason must also disappear
    // again once the text fits.
    for (const auto& Case : Cases) {
        Field->setText(Case.Typed);
        EXPECT_EQ(Ok->isEnabled(), !Case.Refused) << Case.Typed.toStdString();
        EXPECT_EQ(Reason.text(), Case.Refused ? "Too long: a password has at most 32 bytes." : "");
    }
    // Sets a refused password again so that the checks below, which need the reason on show, do
    // not depend on which case ends the table.
    Field->setText(QString(33, 'p'));
    QTest::keyClick(Field, Qt::Key_Return);
    EXPECT_TRUE(Dialog.isVisible()) << "Enter must not confirm a password the cipher refuses";
    for (const qreal Scale : {1.0, 2.0})
        EXPECT_LT(InkRight(Reason, Scale), Reason.width()) << "scale " << Scale;
}

// Shown again to repeat the password, the same dialog says so in full.
TEST(PasswordDialog, LabelledToRepeat)
{
    TForm2 Dialog;
    auto& Label = Child<QLabel>(Dialog, "Label1");
    Dialog.SetRepeat(true);
    EXPECT_EQ(Label.text(), "Repeat Password:");
    for (const qreal Scale : {1.0, 2.0})
        EXPECT_LT(InkRight(Label, Scale), Label.width()) << "scale " << Scale;
    // The label must turn back as well, since one dialog serves both questions.
    Dialog.SetRepeat(false);
    EXPECT_EQ(Label.text(), "Enter Password:");
}

// Runs the same dialog four times, accepted first, so a result kept from an earlier run would show
// up in the rejected ones.
TEST(PasswordDialog, ResultOfEachWayOut)
{
    TForm2 Dialog;
    auto* Field = &Child<QLineEdit>(Dialog, "Edit1");
    // Only the first action types something: with an empty field Enter does not confirm, and
    // exec() would not return.
    const std::pair<std::function<void()>, int> Cases[] = {
        {[&] { QTest::keyClicks(Field, "x"); QTest::keyClick(Field, Qt::Key_Return); }, QDialog::Accepted},
        {[&] { QTest::keyClick(Field, Qt::Key_Escape); }, QDialog::Rejected},
        {[&] { Child<QPushButton>(Dialog, "Button2").click(); }, QDialog::Rejected},
        {[&] { Dialog.close(); }, QDialog::Rejected},
    };
    for (const auto& [Action, Result] : Cases) {
        // Has to be arranged before exec(), which blocks until the dialog is closed.
        AnswerNextModal([&Action](QWidget*) { Action(); });
        EXPECT_EQ(Dialog.exec(), Result);
    }
}

TEST(AboutBox, PictureAndClose)
{
    TForm3 Box;
    EXPECT_EQ(Box.windowTitle(), "About");
    EXPECT_EQ(Box.size(), QSize(351, 119));
    auto& Image = Child<QWidget>(Box, "Image1");
    EXPECT_EQ(Image.geometry(), QRect(0, 0, 351, 119));
    // At twice the scale the picture is drawn anew, as sharp as a picture
    // painted at that scale, not a smaller one enlarged.
    for (const qreal Scale : {1.0, 2.0}) {
        // The size is in device pixels, 351 x 119 and then 702 x 238; the pixel ratio set next
        // keeps the painter's coordinates at 351 x 119 for both.
        QImage Painted(QSize(351, 119) * Scale, QImage::Format_ARGB32);
        Painted.setDevicePixelRatio(Scale);
        // A new QImage holds undefined pixels, which would spoil the comparison wherever the
        // picture does not cover them.
        Painted.fill(Qt::transparent);
        QPainter Painter(&Painted);
        TForm3::Picture(Painter);
        Painter.end();
        EXPECT_TRUE(Drawn(Image, Scale) == Painted) << "scale " << Scale;
    }
    auto& Close = Child<QPushButton>(Box, "Button1");
    EXPECT_EQ(Close.geometry(), QRect(264, 88, 75, 21));
    Box.show();
    QTest::mouseClick(&Close, Qt::LeftButton);
    EXPECT_FALSE(Box.isVisible());
}
