// The main window driven offscreen: commands, shortcuts, the password and
// error boxes, the wipe question, the window's own behaviour.

#include "tests/TestSupport.h"
#include "tests/UiSupport.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <optional>

#include "operations/Journal.h"
#include "operations/Recovery.h"
#include "ui/AboutBox.h"
#include "ui/DropWatch.h"
#include "ui/Forms.h"
#include "ui/LabelEffect.h"
#include "ui/LbButton.h"
#include "ui/MainWindow.h"
#include "ui/NumberEdit.h"
#include "ui/PasswordDialog.h"

using namespace umorvek;
using namespace umorvek::test;
namespace fs = std::filesystem;

namespace {

const std::string KeyLengthMessage = "Key length must be between 1 and 32 bytes.";

// The window looks for interrupted runs in the state folder of the test's
// own, never in that of the user who runs the tests.
class MainWindowTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        if (const char* Old = std::getenv("XDG_STATE_HOME"))
            SavedStateHome = Old;
        ::setenv("XDG_STATE_HOME", (Dir / "state").c_str(), 1);
        CreateForms();
        Form1->show();
        QApplication::processEvents();
        QObject::connect(Form2->Edit1, &QLineEdit::textChanged, [this](const QString& Text) { FieldTexts.push_back(Text); });
    }
    void TearDown() override
    {
        DestroyForms();
        if (SavedStateHome)
            ::setenv("XDG_STATE_HOME", SavedStateHome->c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        TempDirTest::TearDown();
    }
    // The log pane's lines after its first, "Ready, ..." line.
    std::vector<std::string> Log() const
    {
        const QStringList Lines = Form1->Memo1->toPlainText().split('\n');
        std::vector<std::string> Result;
        for (qsizetype I = 1; I < Lines.size(); ++I)
            Result.push_back(Lines[I].toStdString());
        return Result;
    }
    void List(const std::vector<std::string>& Entries)
    {
        for (const std::string& Entry : Entries)
            Form1->AddFileListEntry(Entry);
    }
    static void AnswerPassword(const QString& Password)
    {
        AnswerNextModal([Password](QWidget* Modal) {
            auto* Dialog = qobject_cast<TForm2*>(Modal);
            ASSERT_NE(Dialog, nullptr) << "expected the password dialog";
            EXPECT_TRUE(Dialog->Edit1->text().isEmpty());
            QTest::keyClicks(Dialog->Edit1, Password);
            QTest::mouseClick(Dialog->Button1, Qt::LeftButton);
        });
    }
    // Answers the next message box, noting its caption and text.
    void AnswerBox(QMessageBox::StandardButton Button)
    {
        AnswerNextModal([this, Button](QWidget* Modal) {
            auto* Box = qobject_cast<QMessageBox*>(Modal);
            ASSERT_NE(Box, nullptr) << "expected a message box";
            BoxTitle = Box->windowTitle().toStdString();
            BoxText = Box->text().toStdString();
            BoxIcon = Box->icon();
            BoxDefault = Box->defaultButton() != nullptr ? Box->standardButton(Box->defaultButton()) : QMessageBox::NoButton;
            Box->button(Button)->click();
        });
    }
    // The password was overwritten with the filler, then emptied, in the
    // dialog's field and in the run state.
    void ExpectPasswordScrubbed() const
    {
        ASSERT_GE(FieldTexts.size(), 2u);
        EXPECT_EQ(FieldTexts.end()[-2], QString(125, 'x'));
        EXPECT_EQ(FieldTexts.back(), "");
        EXPECT_TRUE(Form2->Edit1->text().isEmpty());
        EXPECT_TRUE(Form1->RunState().ActivePassword.empty());
    }
    std::optional<std::string> SavedStateHome;
    std::vector<QString> FieldTexts;
    std::string BoxTitle, BoxText;
    QMessageBox::Icon BoxIcon = QMessageBox::NoIcon;
    QMessageBox::StandardButton BoxDefault = QMessageBox::NoButton;
};

using V = std::vector<std::string>;

} // namespace

TEST_F(MainWindowTest, StartsAsTheUserFirstSeesIt)
{
    EXPECT_EQ(Form1->Memo1->toPlainText(), "Ready, drop files or press Browse");
    EXPECT_EQ(Form1->NumberEdit1->Value(), 3);
    EXPECT_EQ(QApplication::focusWidget(), Form1->LbButton6);
    EXPECT_EQ(Form1->size(), QSize(490, 340));
    EXPECT_TRUE(Form1->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(Form1->ListView1->headerItem()->text(0), "Files");
    EXPECT_TRUE(Form1->Memo1->isReadOnly());
    const std::pair<QWidget*, const char*> Hints[] = {
        {Form1->LbButton1, "Encrypt files"}, {Form1->LbButton2, "Decrypt files"}, {Form1->LbButton3, "Hash files"},
        {Form1->LbButton4, "Wipe files"},    {Form1->LbButton6, "Browse for files"},
        {Form1->Memo1, "Information about the processes will be displayed here"},
    };
    for (const auto& [Control, Hint] : Hints)
        EXPECT_EQ(Control->toolTip(), Hint);
    // Tab walks the commands, then the field, the list and the log.
    const auto NextTabStop = [](QWidget* From) {
        QWidget* Next = From->nextInFocusChain();
        while (!(Next->focusPolicy() & Qt::TabFocus) || !Next->isVisible())
            Next = Next->nextInFocusChain();
        return Next;
    };
    QWidget* Order[] = {Form1->LbButton1, Form1->LbButton2,   Form1->LbButton3,  Form1->LbButton4, Form1->LbButton5,
                        Form1->LbButton6, Form1->NumberEdit1, Form1->ListView1, Form1->Memo1};
    for (std::size_t I = 0; I + 1 < std::size(Order); ++I)
        EXPECT_EQ(NextTabStop(Order[I]), Order[I + 1]) << I;
}

// A run stopped in the middle shows at start, below the ready line, with
// what to do about it.
TEST_F(MainWindowTest, StartShowsAnInterruptedRun)
{
    platform::TFileSystem& System = platform::SystemFileSystem();
    const std::string File = Write("f", RandomBytes(100, 3));
    TJournalHeader Header;
    Header.Direction = TDirection::Decrypt;
    Header.File = System.IdOf(File).value();
    Header.Size = 100;
    Header.Path = File;
    // Closed without being removed, as a killed run leaves it.
    TJournal::Create(System, platform::UserStateFolder(), Header).reset();

    DestroyForms();
    CreateForms();
    Form1->show();
    EXPECT_TRUE(Form1->Memo1->toPlainText().startsWith("Ready, drop files or press Browse\n"));
    const V Shown = Log();
    ASSERT_GE(Shown.size(), 2u);
    EXPECT_EQ(Shown[1], "Interrupted decryption: " + File);
    EXPECT_EQ(Shown, InterruptedTransformLines(System, ListInterruptedTransforms(System, platform::UserStateFolder())));
}

TEST_F(MainWindowTest, EmptyListCommandsDoNothingAtAll)
{
    const QString Before = Form1->Memo1->toPlainText();
    EXPECT_TRUE(NoModalDuring([] {
        for (QAbstractButton* Button : {static_cast<QAbstractButton*>(Form1->LbButton1), static_cast<QAbstractButton*>(Form1->LbButton2),
                                        static_cast<QAbstractButton*>(Form1->LbButton3), static_cast<QAbstractButton*>(Form1->LbButton4)})
            QTest::mouseClick(Button, Qt::LeftButton);
        for (const Qt::Key Key : {Qt::Key_E, Qt::Key_D, Qt::Key_H, Qt::Key_W})
            QTest::keyRelease(Form1->ListView1, Key, Qt::ControlModifier);
    }));
    EXPECT_EQ(Form1->Memo1->toPlainText(), Before);
}

TEST_F(MainWindowTest, CtrlHashOnKeyReleaseOnly)
{
    Write("f", "abc");
    List({PathOf("f")});
    const std::pair<Qt::KeyboardModifiers, const char*> Ignored[] = {
        {Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift"},
        {Qt::AltModifier, "Alt"},
        {Qt::NoModifier, "plain"},
    };
    for (const auto& [Modifiers, Name] : Ignored) {
        QTest::keyRelease(Form1->Memo1, Qt::Key_H, Modifiers);
        EXPECT_TRUE(Log().empty()) << Name;
    }
    QTest::keyPress(Form1->Memo1, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(Log().empty()) << "a press alone";
    QTest::keyRelease(Form1->Memo1, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(Log(), (V{"", "File hashed in: f.hsh"}));
    EXPECT_EQ(Form1->ListView1->topLevelItemCount(), 0);
}

TEST_F(MainWindowTest, EncryptCancelledThenConfirmed)
{
    const std::string Plain = RandomBytes(100, 1);
    Write("f", Plain);
    List({PathOf("f")});

    // Ctrl+E opens the encryption's dialog, not the decryption's. What was
    // typed before the cancel does not stay in the hidden field either.
    AnswerNextModal([](QWidget* Modal) {
        QTest::keyClicks(qobject_cast<TForm2*>(Modal)->Edit1, "typed");
        QTest::keyClick(Modal, Qt::Key_Escape);
    });
    QTest::keyRelease(Form1->LbButton6, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(Log(), V{"Encrypt aborted..."});
    EXPECT_EQ(Form1->FileList(), V{PathOf("f")});
    ExpectPasswordScrubbed();

    AnswerPassword("pw");
    QTest::mouseClick(Form1->LbButton1, Qt::LeftButton);
    EXPECT_EQ(Log(), (V{"Encrypt aborted...", "", "File encrypted... f"}));
    EXPECT_NE(Read("f"), Plain);
    ExpectPasswordScrubbed();
    EXPECT_EQ(Form1->ListView1->topLevelItemCount(), 0);

    List({PathOf("f")});
    AnswerPassword("pw");
    QTest::keyRelease(Form1->Memo1, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(Log().back(), "File Decrypted... f");
    EXPECT_EQ(Read("f"), Plain);
}

TEST_F(MainWindowTest, DecryptClosedByTheCloseBox)
{
    Write("f", "x");
    List({PathOf("f")});
    AnswerNextModal([](QWidget* Modal) { Modal->close(); });
    QTest::mouseClick(Form1->LbButton2, Qt::LeftButton);
    EXPECT_EQ(Log(), V{"Decrypt aborted..."});
}

// The list stays for another try, but the password does not: a secret is
// never kept longer than its run.
TEST_F(MainWindowTest, EscapedErrorShowsTheBoxKeepsTheListAndScrubsThePassword)
{
    const std::string Plain = RandomBytes(40, 2);
    Write("f", Plain);
    List({PathOf("f")});
    AnswerPassword(QString(33, 'p'));
    AnswerBox(QMessageBox::Ok);
    QTest::mouseClick(Form1->LbButton2, Qt::LeftButton);
    EXPECT_EQ(BoxTitle, "UMorvek");
    EXPECT_EQ(BoxText, KeyLengthMessage);
    EXPECT_EQ(Log(), V{""});
    EXPECT_EQ(Form1->FileList(), V{PathOf("f")});
    EXPECT_EQ(Read("f"), Plain);
    ExpectPasswordScrubbed();
    EXPECT_FALSE(Form1->Running());
    // The window goes on: the next command works.
    QTest::mouseClick(Form1->LbButton3, Qt::LeftButton);
    EXPECT_EQ(Log().back(), "File hashed in: f.hsh");
}

TEST_F(MainWindowTest, WipeQuestionAnsweredNoAndYes)
{
    Write("f", "secret");
    List({PathOf("f")});
    AnswerBox(QMessageBox::No);
    QTest::mouseClick(Form1->LbButton4, Qt::LeftButton);
    EXPECT_EQ(Log(), (V{"", "Wipe aborted..."}));
    EXPECT_EQ(BoxTitle, "Confirm");
    EXPECT_EQ(BoxText, "Are you sure you want to wipe all these files?\nNote: Once a file is deleted there is no way\nto recover it.");
    EXPECT_EQ(BoxIcon, QMessageBox::Question);
    EXPECT_EQ(BoxDefault, QMessageBox::Yes);
    EXPECT_EQ(Form1->ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(Read("f"), "secret");

    // An empty Passes field means no pass at all.
    Form1->NumberEdit1->clear();
    List({PathOf("f")});
    AnswerBox(QMessageBox::Yes);
    QTest::keyRelease(Form1->LbButton6, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Log(), (V{"", "Wipe aborted...", "", "Wiping with 0 passes", "f", "File(s) wiped"}));
    EXPECT_FALSE(fs::exists(Dir / "f"));
}

TEST_F(MainWindowTest, DroppedFolderIsWiped)
{
    fs::create_directory(Dir / "folder");
    Write("folder/a", "a");
    Write("folder/b", "b");
    Form1->DropWatch1FilesDropped(Form1->DropWatch1, 0, 0, {PathOf("folder")});
    Form1->NumberEdit1->setText("1");
    AnswerBox(QMessageBox::Yes);
    QTest::mouseClick(Form1->LbButton4, Qt::LeftButton);
    EXPECT_EQ(Log(), (V{"", "Wiping with 1 passes", "a", "b", "Directory wiped: " + PathOf("folder")}));
    EXPECT_FALSE(fs::exists(Dir / "folder"));
}

TEST_F(MainWindowTest, DroppedFolderForHashIsNotFound)
{
    fs::create_directory(Dir / "folder");
    Form1->DropWatch1FilesDropped(Form1->DropWatch1, 0, 0, {PathOf("folder")});
    QTest::mouseClick(Form1->LbButton3, Qt::LeftButton);
    EXPECT_EQ(Log(), (V{"", "morvek: file not found: " + PathOf("folder")}));
    EXPECT_EQ(Form1->ListView1->topLevelItemCount(), 0);
}

TEST_F(MainWindowTest, PassesFieldTakesDigitsWithinThirtyTwoBits)
{
    auto* Field = Form1->NumberEdit1;
    Field->clear();
    QTest::keyClicks(Field, "1a2-b3 ");
    EXPECT_EQ(Field->text(), "123");
    Field->clear();
    QTest::keyClicks(Field, "21474836479");
    EXPECT_EQ(Field->text(), "2147483647");
    EXPECT_EQ(Field->Value(), 2147483647);
    Field->clear();
    EXPECT_EQ(Field->Value(), 0);
}

TEST_F(MainWindowTest, ClearListLeavesTheLog)
{
    List({"a", "b"});
    Form1->LogLine("kept");
    Form1->Clearlist1->trigger();
    EXPECT_EQ(Form1->ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(Log(), V{"kept"});
}

TEST_F(MainWindowTest, VerifyFromTheListMenuKeepsTheList)
{
    EXPECT_EQ(Form1->PopupMenu1->actions().at(2)->text(), "&Verify hash reports");
    Write("a", "one");
    Write("b", "two");
    List({PathOf("a")});
    QTest::mouseClick(Form1->LbButton3, Qt::LeftButton);
    Write("a", "One");
    List({PathOf("a"), PathOf("b")});
    Form1->Verifyhashreports1->trigger();
    EXPECT_EQ(Log(), (V{"", "File hashed in: a.hsh", "", "morvek: differs from its hash report: a",
                        "morvek: no hash report for: b"}));
    EXPECT_EQ(Form1->ListView1->topLevelItemCount(), 2);
}

TEST_F(MainWindowTest, BrowseAddsChosenFilesInOrder)
{
    for (const char* Name : {"one", "two", "three", "README"})
        Write(Name, "x");
    EXPECT_EQ(Form1->OpenDialog1->windowTitle(), "Select file(s)");
    EXPECT_EQ(Form1->OpenDialog1->nameFilters(), QStringList{"All Files (*.*) (*)"});

    AnswerNextModal([](QWidget* Modal) { QTest::keyClick(Modal, Qt::Key_Escape); });
    QTest::mouseClick(Form1->LbButton6, Qt::LeftButton);
    EXPECT_EQ(Form1->ListView1->topLevelItemCount(), 0);

    AnswerNextModal([this](QWidget* Modal) {
        auto* Dialog = qobject_cast<QFileDialog*>(Modal);
        ASSERT_NE(Dialog, nullptr);
        Dialog->setDirectory(QString::fromStdString(Dir.string()));
        auto* Name = Dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(Name, nullptr);
        Name->setText("\"two\" \"README\"");
        QMetaObject::invokeMethod(Dialog, "accept");
    });
    QTest::keyRelease(Form1->ListView1, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(Form1->FileList(), (V{PathOf("two"), PathOf("README")}));

    // Chosen again, listed again: nothing is compared with the list.
    AnswerNextModal([](QWidget* Modal) {
        Modal->findChild<QLineEdit*>("fileNameEdit")->setText("two");
        QMetaObject::invokeMethod(Modal, "accept");
    });
    Form1->Addfiles1->trigger();
    EXPECT_EQ(Form1->FileList(), (V{PathOf("two"), PathOf("README"), PathOf("two")}));
}

TEST_F(MainWindowTest, NeverSmallerThanItsFirstSize)
{
    Form1->resize(300, 200);
    EXPECT_GE(Form1->width(), 490);
    EXPECT_GE(Form1->height(), 340);
    Form1->resize(700, 500);
    EXPECT_EQ(Form1->size(), QSize(700, 500));
}

TEST_F(MainWindowTest, DraggingTheTitleMovesTheWindow)
{
    const QPoint Start = Form1->pos();
    QWidget* Title = Form1->LabelEffect1;
    QMouseEvent Press(QEvent::MouseButtonPress, QPointF(10, 10), Title->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Title, &Press);
    QMouseEvent Drag(QEvent::MouseMove, QPointF(40, 30), Title->mapToGlobal(QPointF(40, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Title, &Drag);
    EXPECT_EQ(Form1->pos(), Start + QPoint(30, 20));

    QMouseEvent Hover(QEvent::MouseMove, QPointF(70, 50), Title->mapToGlobal(QPointF(70, 50)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Form1->Panel1, &Hover);
    EXPECT_EQ(Form1->pos(), Start + QPoint(30, 20));
}

TEST_F(MainWindowTest, AboutBoxClosesWithEscape)
{
    AnswerNextModal([](QWidget* Modal) {
        EXPECT_NE(qobject_cast<TForm3*>(Modal), nullptr);
        QTest::keyClick(Modal, Qt::Key_Escape);
    });
    QTest::mouseClick(Form1->LbButton5, Qt::LeftButton);
    EXPECT_FALSE(Form3->isVisible());
}

// A long run keeps the window painting, shows its progress and refuses to
// let the window close under it.
TEST_F(MainWindowTest, LongRunShowsProgressAndCannotBeClosed)
{
    Write("big", std::string(160 << 20, 'b'));
    List({PathOf("big")});
    bool SawProgress = false, CloseRefused = false;
    QTimer During;
    During.setInterval(20);
    QObject::connect(&During, &QTimer::timeout, [&] {
        if (!Form1->Running())
            return;
        SawProgress = SawProgress || Form1->ProgressBar1->isVisible();
        CloseRefused = !Form1->close() && Form1->isVisible();
    });
    During.start();
    QTest::mouseClick(Form1->LbButton3, Qt::LeftButton);
    During.stop();
    EXPECT_TRUE(SawProgress);
    EXPECT_TRUE(CloseRefused);
    EXPECT_FALSE(Form1->ProgressBar1->isVisible());
    EXPECT_EQ(Log(), (V{"", "File hashed in: big.hsh"}));
    EXPECT_TRUE(Form1->close());
}
