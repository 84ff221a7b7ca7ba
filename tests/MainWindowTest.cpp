// The main window driven offscreen: commands, shortcuts, the password and
// error boxes, the wipe question, the window's own behaviour.

#include "tests/TestSupport.h"
#include "tests/UiSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <cstdlib>
#include <memory>
#include <optional>

#include "journal/Journal.h"
#include "operations/Recovery.h"
#include "ui/qt/DropWatch.h"
#include "ui/qt/LabelEffect.h"
#include "ui/qt/ListHeader.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/NumberEdit.h"

using namespace umorvek;
using namespace umorvek::test;
namespace fs = std::filesystem;

namespace {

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
        Open();
    }
    void TearDown() override
    {
        Window.reset();
        if (SavedStateHome)
            ::setenv("XDG_STATE_HOME", SavedStateHome->c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        TempDirTest::TearDown();
    }
    // A new main window, shown, and its controls found by their names.
    void Open()
    {
        Window.reset();
        Window = std::make_unique<TForm1>();
        Window->show();
        QApplication::processEvents();
        Panel1 = &Child<QWidget>(*Window, "Panel1");
        LabelEffect1 = &Child<QWidget>(*Window, "LabelEffect1");
        QAbstractButton** Buttons[] = {&LbButton1, &LbButton2, &LbButton3, &LbButton4, &LbButton5, &LbButton6};
        for (std::size_t I = 0; I < std::size(Buttons); ++I)
            *Buttons[I] = &Child<QAbstractButton>(*Panel1, ("LbButton" + std::to_string(I + 1)).c_str());
        NumberEdit1 = &Child<TNumberEdit>(*Window, "NumberEdit1");
        ListView1 = &Child<QTreeWidget>(*Window, "ListView1");
        Memo1 = &Child<QPlainTextEdit>(*Window, "Memo1");
        Splitter1 = &Child<QSplitter>(*Window, "Splitter1");
        ProgressBar1 = &Child<QProgressBar>(*Window, "ProgressBar1");
        DropWatch1 = &Child<TDropWatch>(*Window, "DropWatch1");
        PopupMenu1 = &Child<QMenu>(*Window, "PopupMenu1");
        Addfiles1 = &Child<QAction>(*Window, "Addfiles1");
        Clearlist1 = &Child<QAction>(*Window, "Clearlist1");
        Verifyhashreports1 = &Child<QAction>(*Window, "Verifyhashreports1");
        Form2 = &Child<QDialog>(*Window, "Form2");
        Form3 = &Child<QDialog>(*Window, "Form3");
        FieldTexts.clear();
        QObject::connect(&Child<QLineEdit>(*Form2, "Edit1"), &QLineEdit::textChanged,
                         [this](const QString& Text) { FieldTexts.push_back(Text); });
    }
    void Drop(const std::vector<std::string>& Files) { DropWatch1->OnFilesDropped(DropWatch1, 0, 0, Files); }
    // The log pane's lines after its first, "Ready, ..." line.
    std::vector<std::string> Log() const
    {
        const QStringList Lines = Memo1->toPlainText().split('\n');
        std::vector<std::string> Result;
        for (qsizetype I = 1; I < Lines.size(); ++I)
            Result.push_back(Lines[I].toStdString());
        return Result;
    }
    void List(const std::vector<std::string>& Entries)
    {
        for (const std::string& Entry : Entries)
            Window->AddFileListEntry(Entry);
    }
    // Types each password into the next password dialog in turn and confirms it.
    static void AnswerPassword(const QString& Password, int Times = 1)
    {
        AnswerNextModal([Password, Times](QWidget* Modal) {
            ASSERT_EQ(Modal->objectName(), "Form2") << "expected the password dialog";
            auto& Field = Child<QLineEdit>(*Modal, "Edit1");
            EXPECT_TRUE(Field.text().isEmpty());
            QTest::keyClicks(&Field, Password);
            if (Times > 1)
                AnswerPassword(Password, Times - 1);
            QTest::mouseClick(&Child<QPushButton>(*Modal, "Button1"), Qt::LeftButton);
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
        EXPECT_TRUE(Child<QLineEdit>(*Form2, "Edit1").text().isEmpty());
        EXPECT_TRUE(Window->RunState().ActivePassword.empty());
    }
    std::optional<std::string> SavedStateHome;
    std::unique_ptr<TForm1> Window;
    QWidget *Panel1 = nullptr, *LabelEffect1 = nullptr;
    QAbstractButton *LbButton1 = nullptr, *LbButton2 = nullptr, *LbButton3 = nullptr, *LbButton4 = nullptr,
                    *LbButton5 = nullptr, *LbButton6 = nullptr;
    TNumberEdit* NumberEdit1 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    TDropWatch* DropWatch1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction *Addfiles1 = nullptr, *Clearlist1 = nullptr, *Verifyhashreports1 = nullptr;
    QDialog *Form2 = nullptr, *Form3 = nullptr;
    std::vector<QString> FieldTexts;
    std::string BoxTitle, BoxText;
    QMessageBox::Icon BoxIcon = QMessageBox::NoIcon;
    QMessageBox::StandardButton BoxDefault = QMessageBox::NoButton;
};

using V = std::vector<std::string>;

} // namespace

TEST_F(MainWindowTest, StartsAsTheUserFirstSeesIt)
{
    EXPECT_EQ(Memo1->toPlainText(), "Ready, drop files or press Browse");
    EXPECT_EQ(NumberEdit1->Value(), 3);
    EXPECT_EQ(QApplication::focusWidget(), LbButton6);
    EXPECT_EQ(Window->size(), QSize(490, 340));
    EXPECT_TRUE(Window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(ListView1->headerItem()->text(0), "Files");
    EXPECT_TRUE(Memo1->isReadOnly());
    // Each command's hint shows the key that does the same.
    const std::pair<QWidget*, const char*> Hints[] = {
        {LbButton1, "Encrypt files (Ctrl+E)"},
        {LbButton2, "Decrypt files (Ctrl+D)"},
        {LbButton3, "Hash files (Ctrl+H)"},
        {LbButton4, "Wipe files (Ctrl+W)"},
        {LbButton5, ""},
        {LbButton6, "Browse for files (Ctrl+B)"},
        {&Child<QWidget>(*Panel1, "SystemButton3"), "Iconize"},
        {&Child<QWidget>(*Panel1, "SystemButton1"), "Close"},
        {Memo1, "Information about the processes will be displayed here"},
    };
    for (const auto& [Control, Hint] : Hints)
        EXPECT_EQ(Control->toolTip(), Hint) << Control->objectName().toStdString();
    // Tab walks the commands, then the field, the list and the log, then the
    // caption buttons, and round again.
    const auto NextTabStop = [](QWidget* From) {
        QWidget* Next = From->nextInFocusChain();
        while (!(Next->focusPolicy() & Qt::TabFocus) || !Next->isVisible())
            Next = Next->nextInFocusChain();
        return Next;
    };
    QWidget* Order[] = {LbButton1, LbButton2,   LbButton3, LbButton4, LbButton5,
                        LbButton6, NumberEdit1, ListView1, Memo1,     &Child<QWidget>(*Panel1, "SystemButton3"),
                        &Child<QWidget>(*Panel1, "SystemButton1"), LbButton1};
    for (std::size_t I = 0; I + 1 < std::size(Order); ++I)
        EXPECT_EQ(NextTabStop(Order[I]), Order[I + 1]) << Order[I]->objectName().toStdString();
}

// What a screen reader finds walking the window's tree: every control with
// a role and a name, the field tied to its label, the hints and the count
// of entries as descriptions.
TEST_F(MainWindowTest, EveryControlHasANameAndARoleForScreenReaders)
{
    using R = QAccessible::Role;
    const struct {
        const char* Name;
        R Role;
        const char* Spoken;
        const char* Description;
    } Controls[] = {
        {"LabelEffect1", R::StaticText, "Umorvek", ""},
        {"SystemButton3", R::Button, "Minimize", "Iconize"},
        {"SystemButton1", R::Button, "Close", "Close"},
        {"LbButton1", R::Button, "Encrypt", "Encrypt files (Ctrl+E)"},
        {"LbButton2", R::Button, "Decrypt", "Decrypt files (Ctrl+D)"},
        {"LbButton3", R::Button, "Hash", "Hash files (Ctrl+H)"},
        {"LbButton4", R::Button, "Wipe", "Wipe files (Ctrl+W)"},
        {"LbButton5", R::Button, "About", ""},
        {"LbButton6", R::Button, "Browse", "Browse for files (Ctrl+B)"},
        {"Label1", R::StaticText, "Passes:", ""},
        {"NumberEdit1", R::EditableText, "Passes:", ""},
        {"ListView1", R::Tree, "Files", ""},
        {"Memo1", R::EditableText, "Log", "Information about the processes will be displayed here"},
    };
    for (const auto& Control : Controls) {
        SCOPED_TRACE(Control.Name);
        QAccessibleInterface* Found = Accessible(*Window, Child<QWidget>(*Window, Control.Name));
        ASSERT_NE(Found, nullptr) << "not in the tree";
        EXPECT_EQ(Found->role(), Control.Role);
        EXPECT_EQ(Found->text(QAccessible::Name), Control.Spoken);
        EXPECT_EQ(Found->text(QAccessible::Description), Control.Description);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Window.get())->text(QAccessible::Name), "UMorvek");

    // The field is labelled by "Passes:", as the bridge tells it (labelled-by).
    const auto Labels = Accessible(*Window, *NumberEdit1)->relations(QAccessible::Label);
    ASSERT_EQ(Labels.size(), 1);
    EXPECT_EQ(Labels[0].first->object(), &Child<QWidget>(*Window, "Label1"));

    // Every control that takes the focus has a name to be announced by.
    int Focusable = 0;
    for (QWidget* Each : Window->findChildren<QWidget*>()) {
        if (!(Each->focusPolicy() & Qt::TabFocus) || !Each->isVisible())
            continue;
        ++Focusable;
        QAccessibleInterface* Found = Accessible(*Window, *Each);
        ASSERT_NE(Found, nullptr) << Each->objectName().toStdString();
        EXPECT_FALSE(Found->text(QAccessible::Name).isEmpty()) << Each->objectName().toStdString();
    }
    EXPECT_EQ(Focusable, 11);

    // The list describes itself by its count of entries, as its header shows it.
    List({"/a", "/b"});
    EXPECT_EQ(Accessible(*Window, *ListView1)->text(QAccessible::Description), "2 entries");
    Clearlist1->trigger();
    EXPECT_EQ(Accessible(*Window, *ListView1)->text(QAccessible::Description), "");
}

// The caption buttons from the keyboard: Tab from the log reaches them,
// Space minimizes, Enter closes.
TEST_F(MainWindowTest, CaptionButtonsFromTheKeyboard)
{
    auto& Minimize = Child<QAbstractButton>(*Panel1, "SystemButton3");
    auto& Close = Child<QAbstractButton>(*Panel1, "SystemButton1");
    Window->activateWindow();
    Memo1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Memo1, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &Minimize);
    bool Minimized = false;
    QObject::connect(&Minimize, &QAbstractButton::clicked, [&] { Minimized = Window->isMinimized(); });
    QTest::keyClick(&Minimize, Qt::Key_Space);
    EXPECT_TRUE(Minimized || Window->windowState() & Qt::WindowMinimized);
    Window->showNormal();
    QApplication::processEvents();
    Close.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&Close, Qt::Key_Return);
    EXPECT_FALSE(Window->isVisible());
}

// F1 opens the box that lists the keys, from wherever the focus is.
TEST_F(MainWindowTest, F1ListsTheShortcuts)
{
    for (QWidget* Focus : {static_cast<QWidget*>(LbButton6), static_cast<QWidget*>(ListView1)}) {
        Focus->setFocus();
        AnswerBox(QMessageBox::Ok);
        QTest::keyClick(Focus, Qt::Key_F1);
        EXPECT_EQ(BoxTitle, "Keyboard shortcuts");
        EXPECT_EQ(BoxText, ui::ShortcutsText());
        EXPECT_EQ(BoxIcon, QMessageBox::Information);
        BoxTitle.clear();
    }
    EXPECT_TRUE(NoModalDuring([&] { QTest::keyClick(LbButton6, Qt::Key_F1, Qt::ShiftModifier); }));
    EXPECT_TRUE(Log().empty());
}

// A run stopped in the middle shows at start, below the ready line, with
// what to do about it.
TEST_F(MainWindowTest, StartShowsAnInterruptedRun)
{
    platform::TFileSystem& System = platform::SystemFileSystem();
    const std::string File = Write("f", RandomBytes(100, 3));
    LeaveJournal(platform::UserStateFolder(), File, TDirection::Decrypt, 100);

    Open();
    EXPECT_TRUE(Memo1->toPlainText().startsWith("Ready, drop files or press Browse\n"));
    const V Shown = Log();
    ASSERT_GE(Shown.size(), 2u);
    EXPECT_EQ(Shown[1], "Interrupted decryption: " + File);
    EXPECT_EQ(Shown, InterruptedTransformLines(System, ListInterruptedTransforms(System, platform::UserStateFolder())));
    // The log shows its last line, what not to do, not the top of the notice.
    const QScrollBar* Scroll = Memo1->verticalScrollBar();
    EXPECT_GT(Scroll->maximum(), 0);
    EXPECT_EQ(Scroll->value(), Scroll->maximum());

    // Once in a box too, over the window, pointing to the log.
    const QList<QMessageBox*> Notices = Window->findChildren<QMessageBox*>();
    ASSERT_EQ(Notices.size(), 1);
    QMessageBox* Notice = Notices[0];
    EXPECT_TRUE(Notice->isVisible());
    EXPECT_EQ(Notice->windowTitle(), "UMorvek");
    EXPECT_EQ(Notice->text(), "A run was stopped in the middle of its work: 1 interrupted decryption.\n\n"
                              "The log names it and says what to do.");
    const QPointer<QMessageBox> Gone = Notice;
    Notice->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Gone.isNull());
}

// However many files a killed run left, the box stays the size of a few
// lines, its button on the screen; the log lists them all.
TEST_F(MainWindowTest, StartNoticeStaysSmallWithManyInterruptedFiles)
{
    constexpr int Files = 300;
    for (int I = 0; I < Files; ++I)
        LeaveJournal(platform::UserStateFolder(), Write("f" + std::to_string(I), "some bytes"), TDirection::Encrypt, 10);
    Open();
    const QString Shown = Memo1->toPlainText();
    EXPECT_EQ(Shown.count("Interrupted encryption: "), Files);
    const QList<QMessageBox*> Notices = Window->findChildren<QMessageBox*>();
    ASSERT_EQ(Notices.size(), 1);
    QMessageBox* Notice = Notices[0];
    EXPECT_EQ(Notice->text(), "A run was stopped in the middle of its work: 300 interrupted encryptions.\n\n"
                              "The log lists them and says what to do.");
    EXPECT_LT(Notice->sizeHint().height(), 300);
    EXPECT_LT(Notice->sizeHint().width(), 800);
    Notice->button(QMessageBox::Ok)->click();
}

TEST_F(MainWindowTest, EmptyListCommandsDoNothingAtAll)
{
    const QString Before = Memo1->toPlainText();
    EXPECT_TRUE(NoModalDuring([this] {
        for (QAbstractButton* Button : {LbButton1, LbButton2, LbButton3, LbButton4})
            QTest::mouseClick(Button, Qt::LeftButton);
        for (const Qt::Key Key : {Qt::Key_E, Qt::Key_D, Qt::Key_H, Qt::Key_W})
            QTest::keyRelease(ListView1, Key, Qt::ControlModifier);
    }));
    EXPECT_EQ(Memo1->toPlainText(), Before);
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
        QTest::keyRelease(Memo1, Qt::Key_H, Modifiers);
        EXPECT_TRUE(Log().empty()) << Name;
    }
    QTest::keyPress(Memo1, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(Log().empty()) << "a press alone";
    QTest::keyRelease(Memo1, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(Log(), (V{"", "File hashed in: f.hsh"}));
    EXPECT_EQ(ListView1->topLevelItemCount(), 0);
}

TEST_F(MainWindowTest, EncryptCancelledThenConfirmed)
{
    const std::string Plain = RandomBytes(100, 1);
    Write("f", Plain);
    List({PathOf("f")});

    // Ctrl+E opens the encryption's dialog, not the decryption's. What was
    // typed before the cancel does not stay in the hidden field either.
    AnswerNextModal([](QWidget* Modal) {
        QTest::keyClicks(&Child<QLineEdit>(*Modal, "Edit1"), "typed");
        QTest::keyClick(Modal, Qt::Key_Escape);
    });
    QTest::keyRelease(LbButton6, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(Log(), V{"Encrypt aborted..."});
    EXPECT_EQ(Window->FileList(), V{PathOf("f")});
    ExpectPasswordScrubbed();

    AnswerPassword("pw", 2);
    QTest::mouseClick(LbButton1, Qt::LeftButton);
    EXPECT_EQ(Log(), (V{"Encrypt aborted...", "", "File encrypted... f"}));
    EXPECT_NE(Read("f"), Plain);
    ExpectPasswordScrubbed();
    EXPECT_EQ(ListView1->topLevelItemCount(), 0);

    List({PathOf("f")});
    AnswerPassword("pw");
    QTest::keyRelease(Memo1, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(Log().back(), "File Decrypted... f");
    EXPECT_EQ(Read("f"), Plain);
}

TEST_F(MainWindowTest, DecryptClosedByTheCloseBox)
{
    Write("f", "x");
    List({PathOf("f")});
    AnswerNextModal([](QWidget* Modal) { Modal->close(); });
    QTest::mouseClick(LbButton2, Qt::LeftButton);
    EXPECT_EQ(Log(), V{"Decrypt aborted..."});
}

// The list stays for another try, but the password does not: a secret is
// never kept longer than its run.
TEST_F(MainWindowTest, EscapedErrorShowsTheBoxKeepsTheListAndScrubsThePassword)
{
    TFaultyFileSystem Faulty;
    Faulty.FailOn(TFileOp::Read, 1);
    Window->RunState().FileSystem = &Faulty;
    const std::string Plain = RandomBytes(40, 2);
    Write("f", Plain);
    List({PathOf("f")});
    AnswerPassword("pw");
    AnswerBox(QMessageBox::Ok);
    QTest::mouseClick(LbButton2, Qt::LeftButton);
    EXPECT_EQ(BoxTitle, "UMorvek");
    EXPECT_EQ(BoxText, "File access denied.");
    EXPECT_EQ(BoxIcon, QMessageBox::Critical);
    EXPECT_EQ(Log(), V{""});
    EXPECT_EQ(Window->FileList(), V{PathOf("f")});
    EXPECT_EQ(Read("f"), Plain);
    ExpectPasswordScrubbed();
    EXPECT_FALSE(Window->Running());
    // The window goes on: the next command works.
    Window->RunState().FileSystem = &platform::SystemFileSystem();
    QTest::mouseClick(LbButton3, Qt::LeftButton);
    EXPECT_EQ(Log().back(), "File hashed in: f.hsh");
}

TEST_F(MainWindowTest, WipeQuestionAnsweredNoAndYes)
{
    Write("f", "secret");
    List({PathOf("f")});
    AnswerBox(QMessageBox::No);
    QTest::mouseClick(LbButton4, Qt::LeftButton);
    EXPECT_EQ(Log(), (V{"", "Wipe aborted..."}));
    EXPECT_EQ(BoxTitle, "Confirm");
    EXPECT_EQ(BoxText, "Are you sure you want to wipe all these files?\nNote: Once a file is deleted there is no way\nto recover it.");
    EXPECT_EQ(BoxIcon, QMessageBox::Question);
    EXPECT_EQ(BoxDefault, QMessageBox::No) << "Ctrl+W, Enter must not wipe the list";
    EXPECT_EQ(ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(Read("f"), "secret");

    // An empty Passes field means no pass at all.
    NumberEdit1->clear();
    List({PathOf("f")});
    AnswerBox(QMessageBox::Yes);
    QTest::keyRelease(LbButton6, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Log(), (V{"", "Wipe aborted...", "", "Wiping with 0 passes", "f", "File(s) wiped"}));
    EXPECT_FALSE(fs::exists(Dir / "f"));
}

TEST_F(MainWindowTest, DroppedFolderIsWiped)
{
    fs::create_directory(Dir / "folder");
    Write("folder/a", "a");
    Write("folder/b", "b");
    Drop({PathOf("folder")});
    NumberEdit1->setText("1");
    AnswerBox(QMessageBox::Yes);
    QTest::mouseClick(LbButton4, Qt::LeftButton);
    EXPECT_EQ(Log(), (V{"", "Wiping with 1 passes", "a", "b", "Directory wiped: " + PathOf("folder")}));
    EXPECT_FALSE(fs::exists(Dir / "folder"));
}

TEST_F(MainWindowTest, DroppedFolderForHashIsNotFound)
{
    fs::create_directory(Dir / "folder");
    Drop({PathOf("folder")});
    QTest::mouseClick(LbButton3, Qt::LeftButton);
    EXPECT_EQ(Log(), (V{"", "morvek: file not found: " + PathOf("folder")}));
    EXPECT_EQ(ListView1->topLevelItemCount(), 0);
}

TEST_F(MainWindowTest, PassesFieldTakesDigitsWithinThirtyTwoBits)
{
    auto* Field = NumberEdit1;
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
    Window->LogLine("kept");
    Clearlist1->trigger();
    EXPECT_EQ(ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(Log(), V{"kept"});
}

TEST_F(MainWindowTest, VerifyFromTheListMenuKeepsTheList)
{
    EXPECT_EQ(PopupMenu1->actions().at(2)->text(), "&Verify hash reports");
    Write("a", "one");
    Write("b", "two");
    List({PathOf("a")});
    QTest::mouseClick(LbButton3, Qt::LeftButton);
    Write("a", "One");
    List({PathOf("a"), PathOf("b")});
    Verifyhashreports1->trigger();
    // Verify names each file by its path, so that two of one name in two
    // folders are told apart.
    EXPECT_EQ(Log(), (V{"", "File hashed in: a.hsh", "", "morvek: differs from its hash report: " + PathOf("a"),
                        "morvek: no hash report for: " + PathOf("b")}));
    EXPECT_EQ(ListView1->topLevelItemCount(), 2);
}

TEST_F(MainWindowTest, BrowseAddsChosenFilesInOrder)
{
    for (const char* Name : {"one", "two", "three", "README"})
        Write(Name, "x");

    // The desktop's dialog where there is one (none offscreen), opening in
    // the user's home at first.
    AnswerNextModal([](QWidget* Modal) {
        EXPECT_EQ(Modal->objectName(), "OpenDialog1");
        EXPECT_EQ(Modal->windowTitle(), "Select file(s)");
        auto* Dialog = qobject_cast<QFileDialog*>(Modal);
        EXPECT_EQ(Dialog->nameFilters(), QStringList{"All Files (*.*) (*)"});
        EXPECT_EQ(Dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_FALSE(Dialog->testOption(QFileDialog::DontUseNativeDialog));
        // It only chooses files: no new folder, rename or delete in it.
        EXPECT_TRUE(Dialog->testOption(QFileDialog::ReadOnly));
        EXPECT_EQ(Dialog->directory().absolutePath(), QDir::homePath());
        QTest::keyClick(Modal, Qt::Key_Escape);
    });
    QTest::mouseClick(LbButton6, Qt::LeftButton);
    EXPECT_EQ(ListView1->topLevelItemCount(), 0);

    const auto Choose = [this](const QString& Names) {
        AnswerNextModal([this, Names](QWidget* Modal) {
            auto* Dialog = qobject_cast<QFileDialog*>(Modal);
            ASSERT_NE(Dialog, nullptr);
            Dialog->setDirectory(QString::fromStdString(Dir.string()));
            auto* Name = Dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(Name, nullptr);
            Name->setText(Names);
            QMetaObject::invokeMethod(Dialog, "accept");
        });
    };
    Choose("\"two\" \"README\"");
    QTest::keyRelease(ListView1, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(Window->FileList(), (V{PathOf("two"), PathOf("README")}));

    // Chosen again, listed again: nothing is compared with the list.
    Choose("two");
    Addfiles1->trigger();
    EXPECT_EQ(Window->FileList(), (V{PathOf("two"), PathOf("README"), PathOf("two")}));

    // Then it opens where the last files were chosen.
    AnswerNextModal([this](QWidget* Modal) {
        EXPECT_EQ(qobject_cast<QFileDialog*>(Modal)->directory().absolutePath(), QString::fromStdString(Dir.string()));
        QTest::keyClick(Modal, Qt::Key_Escape);
    });
    QTest::mouseClick(LbButton6, Qt::LeftButton);
}

// The file dialog lives only while it is open: nothing of it stays to watch
// the last folder, where every file a run creates or removes would make it
// read the folder again.
TEST_F(MainWindowTest, NothingOfTheFileDialogOutlivesBrowse)
{
    fs::create_directory(Dir / "many");
    for (int I = 0; I < 3000; ++I)
        Write("many/f" + std::to_string(I), "");
    const auto Leftovers = [] {
        qsizetype Found = qApp->findChildren<QFileSystemModel*>().size() + qApp->findChildren<QFileSystemWatcher*>().size();
        for (QWidget* Top : QApplication::topLevelWidgets())
            Found += qobject_cast<QFileDialog*>(Top) != nullptr;
        return Found;
    };
    AnswerNextModal([this](QWidget* Modal) {
        auto* Dialog = qobject_cast<QFileDialog*>(Modal);
        ASSERT_NE(Dialog, nullptr);
        Dialog->setDirectory(QString::fromStdString((Dir / "many").string()));
        // The folder is read in the background; wait until it is listed.
        auto* Model = Dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(Model, nullptr);
        const QModelIndex Folder = Model->index(QString::fromStdString((Dir / "many").string()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Model->rowCount(Folder) == 3000; }, 20000));
        Dialog->findChild<QLineEdit*>("fileNameEdit")->setText("f42");
        QMetaObject::invokeMethod(Dialog, "accept");
    });
    QTest::mouseClick(LbButton6, Qt::LeftButton);
    EXPECT_EQ(Window->FileList(), V{PathOf("many/f42")});
    EXPECT_EQ(Window->findChildren<QFileDialog*>().size(), 0);
    EXPECT_EQ(Window->findChildren<QFileSystemModel*>().size(), 0);
    EXPECT_EQ(Window->findChildren<QFileSystemWatcher*>().size(), 0);
    EXPECT_EQ(Leftovers(), 0);
}

// A crafted name can forge no line: one row per entry, of the usual height,
// and one log line per result, control characters escaped; a long entry
// shows whole in its tooltip.
TEST_F(MainWindowTest, NamesShowEscapedOneRowAndOneLineEach)
{
    const std::string Forged = PathOf("invoice.txt\nMatches its hash report: contract.pdf");
    const std::string Shown = PathOf("invoice.txt\\nMatches its hash report: contract.pdf");
    Write("plain", "x");
    List({PathOf("plain"), Forged});
    ASSERT_EQ(ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(ListView1->topLevelItem(1)->text(0).toStdString(), Shown);
    EXPECT_EQ(ListView1->topLevelItem(1)->toolTip(0).toStdString(), Shown);
    const QRect Plain = ListView1->visualItemRect(ListView1->topLevelItem(0));
    EXPECT_EQ(ListView1->visualItemRect(ListView1->topLevelItem(1)).height(), Plain.height());
    Verifyhashreports1->trigger();
    EXPECT_EQ(Log(), (V{"", "morvek: no hash report for: " + PathOf("plain"), "morvek: file not found: " + Shown}));
    EXPECT_EQ(Window->FileList(), (V{PathOf("plain"), Forged}));
}

// The log's menu copies the selection, or the whole log, and saves the
// whole log as it is shown, a name that is not UTF-8 escaped as in the pane.
TEST_F(MainWindowTest, LogMenuCopiesAndSavesTheLog)
{
    Window->LogLine("");
    Window->LogLine("File encrypted... lat\xE9in.txt");
    const QString Shown = Memo1->toPlainText();
    ASSERT_EQ(Log().size(), 2u);
    const std::string Whole = Shown.toStdString() + "\n";

    auto& PopupMenu2 = Child<QMenu>(*Window, "PopupMenu2");
    QAction* Copy1 = &Child<QAction>(*Window, "Copy1");
    QAction* Savelogas1 = &Child<QAction>(*Window, "Savelogas1");
    QAction* Copydigest1 = &Child<QAction>(*Window, "Copydigest1");
    EXPECT_EQ(PopupMenu2.actions(), (QList<QAction*>{Copy1, Savelogas1, Copydigest1}));
    EXPECT_EQ(Copy1->text(), "&Copy");
    EXPECT_EQ(Savelogas1->text(), "&Save log as...");
    Memo1->setFocus();
    QTest::keyClick(Memo1, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(PopupMenu2.isVisible());
    EXPECT_FALSE(Copydigest1->isVisible()) << "no file was hashed";
    PopupMenu2.hide();

    // Nothing selected: the whole log; then the selected part only.
    Copy1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), Whole);
    QTextCursor Cursor = Memo1->textCursor();
    Cursor.movePosition(QTextCursor::Start);
    Cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 2);
    Memo1->setTextCursor(Cursor);
    Copy1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Ready, drop files or press Browse\n\n");

    AnswerNextModal([this](QWidget* Modal) {
        EXPECT_EQ(Modal->objectName(), "SaveDialog1");
        EXPECT_EQ(Modal->windowTitle(), "Save log as");
        auto* Dialog = qobject_cast<QFileDialog*>(Modal);
        ASSERT_NE(Dialog, nullptr);
        EXPECT_EQ(Dialog->acceptMode(), QFileDialog::AcceptSave);
        Dialog->setDirectory(QString::fromStdString(Dir.string()));
        auto* Name = Dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(Name, nullptr);
        Name->setText("kept.log");
        QMetaObject::invokeMethod(Dialog, "accept");
    });
    Savelogas1->trigger();
    EXPECT_EQ(Read("kept.log"), Whole);
    EXPECT_EQ(Memo1->toPlainText(), Shown) << "the log is as it was";

    // Cancelled: nothing is written.
    AnswerNextModal([](QWidget* Modal) { QTest::keyClick(Modal, Qt::Key_Escape); });
    Savelogas1->trigger();
    EXPECT_EQ(Listing(), (V{"kept.log"}));
}

// Shift+F10 opens the list's menu, as the menu key does; its last item
// removes the selected entries, and is offered only while some are.
TEST_F(MainWindowTest, ListMenuFromTheKeyboardRemovesTheSelectedEntries)
{
    List({"a", "b", "c", "d"});
    QAction* Remove = &Child<QAction>(*Window, "Removeentries1");
    EXPECT_EQ(Remove->text(), "&Remove selected entries");
    ListView1->setFocus();
    QTest::keyClick(ListView1, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(PopupMenu1->isVisible());
    EXPECT_FALSE(Remove->isEnabled());
    PopupMenu1->hide();

    ListView1->topLevelItem(1)->setSelected(true);
    ListView1->topLevelItem(3)->setSelected(true);
    QTest::keyClick(ListView1, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(Remove->isEnabled());
    Remove->trigger();
    PopupMenu1->hide();
    EXPECT_EQ(Window->FileList(), (V{"a", "c"}));
    EXPECT_EQ(ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(ListView1->topLevelItem(1)->text(0), "c");
}

// Delete in the list removes the selected entries as the menu's remove does,
// which shows the key; with a modifier, or elsewhere, it removes nothing.
TEST_F(MainWindowTest, DeleteRemovesTheSelectedEntries)
{
    List({"a", "b", "c", "d"});
    EXPECT_EQ(Child<QAction>(*Window, "Removeentries1").shortcut(), QKeySequence(QKeySequence::Delete));
    ListView1->setFocus();
    ListView1->topLevelItem(0)->setSelected(true);
    ListView1->topLevelItem(2)->setSelected(true);
    QTest::keyClick(ListView1, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(ListView1, Qt::Key_Delete, Qt::ShiftModifier);
    QTest::keyClick(Memo1, Qt::Key_Delete);
    EXPECT_EQ(Window->FileList(), (V{"a", "b", "c", "d"}));
    QTest::keyClick(ListView1, Qt::Key_Delete);
    EXPECT_EQ(Window->FileList(), (V{"b", "d"}));
    EXPECT_EQ(ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(ListView1->topLevelItem(0)->text(0), "b");
    // The keypad's Delete too.
    ListView1->topLevelItem(1)->setSelected(true);
    QTest::keyClick(ListView1, Qt::Key_Delete, Qt::KeypadModifier);
    EXPECT_EQ(Window->FileList(), V{"b"});
    EXPECT_EQ(Log(), V{}) << "the log is not touched";
}

// While a dialog holds the window, the list takes no drop, so that the file
// manager is told; it takes them again once the dialog is gone.
TEST_F(MainWindowTest, NoDropWhileADialogHoldsTheWindow)
{
    QWidget* Surface = ListView1->viewport();
    EXPECT_TRUE(DropWatch1->Enabled());
    bool TookDropsMeanwhile = true;
    AnswerNextModal([&](QWidget* Modal) {
        TookDropsMeanwhile = DropWatch1->Enabled() || Surface->acceptDrops();
        QTest::keyClick(Modal, Qt::Key_Escape);
    });
    QTest::mouseClick(LbButton5, Qt::LeftButton);
    EXPECT_FALSE(TookDropsMeanwhile);
    EXPECT_TRUE(DropWatch1->Enabled());
    EXPECT_TRUE(Surface->acceptDrops());
}

// The number of entries shows at the right end of the list's header, in the
// room the Files column leaves; the column keeps its text, an empty list
// shows none, and a column widened over it hides it.
TEST_F(MainWindowTest, TheHeaderCountsTheEntries)
{
    auto& Header = Child<TListHeader>(*Window, "ListHeader1");
    EXPECT_EQ(ListView1->header(), &Header);
    // Ink right of the Files column, in the header's pixels.
    const auto InkBeyondTheColumn = [&] {
        const QImage Drawn = umorvek::test::Drawn(*Header.viewport());
        const QRgb Face = Drawn.pixel(Drawn.width() - 1, 1);
        int Ink = 0;
        for (int X = Header.sectionSize(0) + 1; X < Drawn.width() - 1; ++X)
            for (int Y = 1; Y + 1 < Drawn.height(); ++Y)
                Ink += Drawn.pixel(X, Y) != Face;
        return Ink;
    };
    EXPECT_EQ(Header.Note(), "");
    EXPECT_EQ(InkBeyondTheColumn(), 0);
    List({"a"});
    EXPECT_EQ(Header.Note(), "1 entry");
    List({"b", "c"});
    EXPECT_EQ(Header.Note(), "3 entries");
    EXPECT_EQ(ListView1->headerItem()->text(0), "Files");
    EXPECT_GT(InkBeyondTheColumn(), 10);
    ListView1->setColumnWidth(0, Header.width() - 10);
    EXPECT_EQ(InkBeyondTheColumn(), 0);
    ListView1->setColumnWidth(0, 400);
    Clearlist1->trigger();
    EXPECT_EQ(Header.Note(), "");
    EXPECT_EQ(InkBeyondTheColumn(), 0);
}

TEST_F(MainWindowTest, NeverSmallerThanItsFirstSize)
{
    Window->resize(300, 200);
    EXPECT_GE(Window->width(), 490);
    EXPECT_GE(Window->height(), 340);
    Window->resize(700, 500);
    EXPECT_EQ(Window->size(), QSize(700, 500));
}

TEST_F(MainWindowTest, DraggingTheTitleMovesTheWindow)
{
    const QPoint Start = Window->pos();
    QWidget* Title = LabelEffect1;
    QMouseEvent Press(QEvent::MouseButtonPress, QPointF(10, 10), Title->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Title, &Press);
    QMouseEvent Drag(QEvent::MouseMove, QPointF(40, 30), Title->mapToGlobal(QPointF(40, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Title, &Drag);
    EXPECT_EQ(Window->pos(), Start + QPoint(30, 20));

    QMouseEvent Hover(QEvent::MouseMove, QPointF(70, 50), Title->mapToGlobal(QPointF(70, 50)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Panel1, &Hover);
    EXPECT_EQ(Window->pos(), Start + QPoint(30, 20));
}

TEST_F(MainWindowTest, AboutBoxClosesWithEscape)
{
    AnswerNextModal([this](QWidget* Modal) {
        EXPECT_EQ(Modal, Form3);
        QTest::keyClick(Modal, Qt::Key_Escape);
    });
    QTest::mouseClick(LbButton5, Qt::LeftButton);
    EXPECT_FALSE(Form3->isVisible());
}

// Both dialogs open in the middle of the screen, wherever the main window
// has been moved, every time they open.
TEST_F(MainWindowTest, DialogsOpenCentredOnTheScreen)
{
    Write("f", "x");
    const QPoint Centre = Window->screen()->availableGeometry().center();
    for (const QPoint Corner : {QPoint(0, 0), QPoint(300, 250)}) {
        Window->move(Corner);
        for (QAbstractButton* Command : {LbButton5, LbButton1}) {
            List({PathOf("f")});
            QRect Opened;
            AnswerNextModal([&Opened](QWidget* Modal) {
                Opened = Modal->frameGeometry();
                Modal->close();
            });
            QTest::mouseClick(Command, Qt::LeftButton);
            EXPECT_EQ(Opened.center(), Centre) << Command->text().toStdString() << " with the window at " << Corner.x();
        }
    }
}

TEST_F(MainWindowTest, TitledUMorvekForTaskBars)
{
    EXPECT_EQ(Window->windowTitle(), "UMorvek");
    EXPECT_EQ(Window->windowHandle()->title(), "UMorvek");
    EXPECT_EQ(Child<TLabelEffect>(*Panel1, "LabelEffect1").Text(), "Umorvek");
    // The program's own icon, in window lists and on its dialogs alike.
    const QIcon Icon = Window->windowIcon();
    EXPECT_FALSE(Icon.pixmap(32).isNull());
    EXPECT_EQ(Icon.cacheKey(), Window->windowHandle()->icon().cacheKey());
    for (QDialog* Dialog : {Form2, Form3})
        EXPECT_EQ(Dialog->windowIcon().cacheKey(), Icon.cacheKey()) << Dialog->objectName().toStdString();
}

// The top band as the layout table places it; the list and the log share
// what lies below it, the log 57 high at start.
TEST_F(MainWindowTest, ControlsWhereTheLayoutPutsThem)
{
    const std::pair<const char*, QRect> Places[] = {
        {"Bevel1", {8, 24, 281, 9}},         {"SystemButton3", {256, 5, 16, 14}}, {"SystemButton1", {275, 5, 16, 14}},
        {"LbButton1", {8, 36, 60, 21}},      {"LbButton2", {80, 36, 60, 21}},     {"LbButton3", {152, 36, 60, 21}},
        {"LbButton4", {230, 36, 60, 21}},    {"Label1", {300, 40, 39, 14}},       {"NumberEdit1", {344, 36, 33, 22}},
        {"LbButton5", {416, 4, 60, 21}},     {"LbButton6", {416, 36, 60, 21}},
    };
    for (const auto& [Name, Place] : Places)
        EXPECT_EQ(Child<QWidget>(*Panel1, Name).geometry(), Place) << Name;
    const QRect Title = LabelEffect1->geometry();
    EXPECT_EQ(Title.topLeft(), QPoint(8, 0));
    EXPECT_EQ(Title.height(), 25);
    EXPECT_GE(Title.width(), 81);
    for (const qreal Scale : {1.0, 2.0})
        EXPECT_LT(InkRight(*LabelEffect1, Scale), Title.width()) << "the whole title shows at scale " << Scale;

    EXPECT_EQ(Panel1->height(), 65);
    EXPECT_EQ(Panel1->width(), Memo1->width());
    EXPECT_EQ(Memo1->height(), 57);
    EXPECT_EQ(Splitter1->handleWidth(), 3);
    EXPECT_EQ(Memo1->geometry().bottom(), Splitter1->height() - 1);
    EXPECT_EQ(ListView1->mapTo(Window.get(), QPoint(0, 0)).y(), Panel1->geometry().bottom() + 1);
    EXPECT_EQ(ListView1->height() + Splitter1->handleWidth() + Memo1->height(), Splitter1->height());
}

// Dragged by its splitter, the log grows and shrinks below its first height,
// but never shuts.
TEST_F(MainWindowTest, SplitterResizesTheLogBothWays)
{
    QWidget* Handle = Splitter1->handle(1);
    const auto Drag = [Handle](int By) {
        const QPoint From = Handle->rect().center();
        const QPoint To = From + QPoint(0, By);
        QMouseEvent Press(QEvent::MouseButtonPress, From, Handle->mapToGlobal(From), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(Handle, &Press);
        QMouseEvent Move(QEvent::MouseMove, To, Handle->mapToGlobal(To), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Handle, &Move);
        QMouseEvent Release(QEvent::MouseButtonRelease, To, Handle->mapToGlobal(To), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(Handle, &Release);
    };
    const int Whole = ListView1->height() + Memo1->height();
    // Within a pixel: where in the handle the press counts is the splitter's.
    Drag(17);
    EXPECT_NEAR(Memo1->height(), 40, 1);
    Drag(-60);
    EXPECT_NEAR(Memo1->height(), 100, 2);
    EXPECT_EQ(ListView1->height() + Memo1->height(), Whole);
    Drag(200);
    EXPECT_GT(Memo1->height(), 0);
    EXPECT_TRUE(Memo1->isVisible());
}

namespace {

QColor PixelAt(const QImage& Image, int X, int Y) { return QColor(Image.pixel(X, Y)); }

} // namespace

// The rule under the title is the bevel's top edge: the dark line on the
// bevel's first row, the light one under it, nothing below, at one and at
// two device pixels per pixel.
TEST_F(MainWindowTest, RuleOnTheBevelsTopEdge)
{
    QWidget& Bevel = Child<QWidget>(*Panel1, "Bevel1");
    for (const int Scale : {1, 2}) {
        const QImage Rule = Drawn(Bevel, Scale);
        for (const int X : {0, 140, 280}) {
            for (int Y = 0; Y < Rule.height(); ++Y) {
                const QColor Expected = Y < Scale ? QColor(0x808080) : Y < 2 * Scale ? QColor(0xFFFFFF) : QColor(Qt::transparent);
                EXPECT_EQ(QColor::fromRgba(Rule.pixel(X * Scale, Y)), Expected) << X << ", " << Y << " at scale " << Scale;
            }
        }
    }
}

// Every 3-D edge lies on the control's outermost pixels, light above and
// left, dark below and right, in the classic greys of the light look, at one
// and at two device pixels per pixel.
TEST_F(MainWindowTest, EdgesOnTheOutermostPixels)
{
    const struct {
        QWidget* Control;
        QColor Light, Dark;
    } Cases[] = {
        {LbButton1, QColor(0xFFFFFF), QColor(0x808080)},
        {&Child<QWidget>(*Panel1, "SystemButton1"), QColor(0xFFFFFF), QColor(0x404040)},
        {&Child<QWidget>(*Panel1, "SystemButton3"), QColor(0xFFFFFF), QColor(0x404040)},
        {Window.get(), QColor(0xFFFFFF), QColor(0x404040)},
    };
    for (const auto& Case : Cases) {
        for (const int Scale : {1, 2}) {
            SCOPED_TRACE(Case.Control->objectName().toStdString() + " at scale " + std::to_string(Scale));
            const QImage Image = Drawn(*Case.Control, Scale);
            const int Right = Image.width() - 1, Bottom = Image.height() - 1;
            for (int Inside = 0; Inside < Scale; ++Inside) {
                EXPECT_EQ(PixelAt(Image, Right / 2, Inside), Case.Light);
                EXPECT_EQ(PixelAt(Image, Inside, Bottom / 2), Case.Light);
                EXPECT_EQ(PixelAt(Image, Right / 2, Bottom - Inside), Case.Dark);
                EXPECT_EQ(PixelAt(Image, Right - Inside, Bottom / 2), Case.Dark);
                EXPECT_EQ(PixelAt(Image, Right - Inside, Bottom - Inside), Case.Dark);
            }
        }
    }
}

namespace {

// How far apart two colours are in lightness, 0 to 255.
int Contrast(const QColor& A, const QColor& B) { return std::abs(A.lightness() - B.lightness()); }

bool Holds(const QImage& Image, const QColor& Colour)
{
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            if (QColor(Image.pixel(X, Y)) == Colour && qAlpha(Image.pixel(X, Y)) == 255)
                return true;
    return false;
}

} // namespace

// The title, the caption buttons' glyphs and the command captions stand
// out from the face they are drawn on, in the default light look and in a
// dark theme alike; the log stays white on black.
TEST_F(MainWindowTest, ReadableInLightAndDarkThemes)
{
    const struct TRestore {
        QPalette Saved = QApplication::palette();
        ~TRestore() { QApplication::setPalette(Saved); }
    } Restore;
    for (const bool Dark : {false, true}) {
        SCOPED_TRACE(Dark ? "dark" : "light");
        if (Dark) {
            QApplication::setPalette(DarkPalette());
            Open();
        }
        const QPalette& Colours = Window->palette();
        EXPECT_EQ(Colours.color(QPalette::Window), QApplication::palette().color(QPalette::Button));
        EXPECT_GE(Contrast(Colours.color(QPalette::WindowText), Colours.color(QPalette::Window)), 128);
        EXPECT_TRUE(Holds(LabelEffect1->grab().toImage(), Colours.color(QPalette::WindowText)));
        for (const char* Name : {"SystemButton1", "SystemButton3"}) {
            QWidget& Caption = Child<QWidget>(*Panel1, Name);
            const QPalette& Face = Caption.palette();
            EXPECT_GE(Contrast(Face.color(QPalette::ButtonText), Face.color(QPalette::Button)), 128) << Name;
            const QImage Image = Drawn(Caption);
            EXPECT_EQ(PixelAt(Image, 8, 2), Face.color(QPalette::Button)) << Name;
            EXPECT_TRUE(Holds(Image, Face.color(QPalette::ButtonText))) << Name;
        }
        const QPalette& Silver = LbButton1->palette();
        EXPECT_EQ(Silver.color(QPalette::Button), QColor(0xC0C0C0));
        EXPECT_EQ(Silver.color(QPalette::ButtonText), QColor(Qt::black));
        EXPECT_EQ(Memo1->palette().color(QPalette::Base), QColor(Qt::black));
        EXPECT_EQ(Memo1->palette().color(QPalette::Text), QColor(Qt::white));
    }
    // A theme changed while the window is open changes its face too.
    QApplication::setPalette(Restore.Saved);
    EXPECT_EQ(Window->palette().color(QPalette::Window), Restore.Saved.color(QPalette::Button));
    EXPECT_EQ(Window->palette().color(QPalette::Shadow), QColor(0x404040));
}

// The list and the log are outlined in the highlight colour while they have
// the keyboard focus, and only then.
TEST_F(MainWindowTest, ListAndLogShowTheFocus)
{
    const QColor Highlight = Window->palette().color(QPalette::Highlight);
    const auto Outlined = [&](QWidget* Pane) {
        bool All = true;
        for (const int Scale : {1, 2}) {
            const QImage Image = Drawn(*Pane, Scale);
            const int Right = Image.width() - 1, Bottom = Image.height() - 1;
            for (const QPoint At : {QPoint(0, Bottom / 2), QPoint(Right, Bottom / 2), QPoint(Right / 2, 0), QPoint(Right / 2, Bottom)})
                All = All && PixelAt(Image, At.x(), At.y()) == Highlight;
        }
        return All;
    };
    EXPECT_FALSE(Outlined(ListView1));
    EXPECT_FALSE(Outlined(Memo1));
    ListView1->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(Outlined(ListView1));
    EXPECT_FALSE(Outlined(Memo1));
    QTest::keyClick(ListView1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Memo1);
    EXPECT_FALSE(Outlined(ListView1));
    EXPECT_TRUE(Outlined(Memo1));
}

// A hashed file's line shows its digest as its tooltip and in the log's
// menu, which copies it; other lines keep the log's own tooltip and menu.
TEST_F(MainWindowTest, AHashedFilesLineShowsAndCopiesItsDigest)
{
    Write("abc", "abc");
    List({PathOf("abc")});
    QTest::mouseClick(LbButton3, Qt::LeftButton);
    ASSERT_EQ(Log(), (V{"", "File hashed in: abc.hsh"}));
    const QString Digest = "A9993E364706816ABA3E25717850C26C9CD0D89D";
    auto& PopupMenu2 = Child<QMenu>(*Window, "PopupMenu2");
    QAction* Copydigest1 = &Child<QAction>(*Window, "Copydigest1");
    const auto MenuOnLine = [&](int Line) {
        QTextCursor Cursor(Memo1->document()->findBlockByNumber(Line));
        Memo1->setTextCursor(Cursor);
        Memo1->setFocus();
        QTest::keyClick(Memo1, Qt::Key_F10, Qt::ShiftModifier);
        EXPECT_TRUE(PopupMenu2.isVisible());
        PopupMenu2.hide();
        return Copydigest1->isVisible();
    };
    EXPECT_FALSE(MenuOnLine(1));
    ASSERT_TRUE(MenuOnLine(2));
    EXPECT_EQ(Copydigest1->text(), "Copy &digest " + Digest);
    Copydigest1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Digest);

    const auto ToolTipOnLine = [&](int Line) {
        QToolTip::hideText();
        const QPoint At = Memo1->cursorRect(QTextCursor(Memo1->document()->findBlockByNumber(Line))).center();
        QHelpEvent Help(QEvent::ToolTip, At, Memo1->viewport()->mapToGlobal(At));
        QApplication::sendEvent(Memo1->viewport(), &Help);
        return QToolTip::text();
    };
    EXPECT_EQ(ToolTipOnLine(2), "SHA-1 " + Digest);
    EXPECT_EQ(ToolTipOnLine(0), "Information about the processes will be displayed here");
}

// A long run keeps the window painting and shows its progress. A request to
// close meanwhile asks whether to stop; answered No, the run goes on and the
// window stays open and shows its result. A click on a command meanwhile is
// dropped, not run later.
TEST_F(MainWindowTest, LongRunShowsProgressAndAsksBeforeClosing)
{
    Write("big", std::string(1 << 20, 'b'));
    TFaultyFileSystem Slow;
    SlowReads(Slow);
    Window->RunState().FileSystem = &Slow;
    List({PathOf("big")});
    bool SawProgress = false, CloseRefused = false, Asked = false, StillListed = false;
    QString TitleDuring;
    QTimer During;
    During.setInterval(20);
    QObject::connect(&During, &QTimer::timeout, [&] {
        if (!Window->Running() || Asked)
            return;
        Asked = true;
        SawProgress = ProgressBar1->isVisible() && Child<QProgressBar>(*Window, "ProgressBar2").isVisible();
        TitleDuring = Window->windowTitle();
        AnswerBox(QMessageBox::No);
        CloseRefused = !Window->close();
        QTest::mouseClick(LbButton3, Qt::LeftButton);
        ListView1->topLevelItem(0)->setSelected(true);
        QTest::keyClick(ListView1, Qt::Key_Delete);
        StillListed = Window->FileList() == V{PathOf("big")};
    });
    During.start();
    QTest::mouseClick(LbButton3, Qt::LeftButton);
    During.stop();
    QApplication::processEvents();
    EXPECT_TRUE(Asked);
    EXPECT_TRUE(SawProgress);
    EXPECT_TRUE(CloseRefused);
    EXPECT_TRUE(StillListed) << "Delete removes nothing from a run";
    EXPECT_EQ(BoxTitle, "UMorvek");
    EXPECT_EQ(BoxText.rfind("Stop hashing?", 0), 0u) << BoxText;
    EXPECT_EQ(BoxDefault, QMessageBox::No);
    EXPECT_TRUE(Window->isVisible());
    EXPECT_FALSE(ProgressBar1->isVisible());
    EXPECT_FALSE(Child<QProgressBar>(*Window, "ProgressBar2").isVisible());
    // The title, which task bars show, says how far the run was.
    EXPECT_TRUE(TitleDuring.endsWith("% - UMorvek") || TitleDuring == "Working - UMorvek") << TitleDuring.toStdString();
    EXPECT_EQ(Window->windowTitle(), "UMorvek");
    EXPECT_EQ(Log(), (V{"", "File hashed in: big.hsh"}));
    EXPECT_TRUE(Window->close());
    Window->RunState().FileSystem = &platform::SystemFileSystem();
}

// Escape during a run, and the close button, ask whether to stop; Yes stops
// the run after the file in hand, the log says what was not done, and after
// the close button the window closes once the run has stopped.
TEST_F(MainWindowTest, EscapeOrTheCloseButtonStopsARun)
{
    for (const bool ByCloseButton : {false, true}) {
        SCOPED_TRACE(ByCloseButton ? "close button" : "Escape");
        Open();
        Write("big", std::string(1 << 20, 'b'));
        Write("next", "n");
        TFaultyFileSystem Slow;
        SlowReads(Slow);
        Window->RunState().FileSystem = &Slow;
        List({PathOf("big"), PathOf("next")});
        bool Asked = false;
        QTimer During;
        During.setInterval(20);
        QObject::connect(&During, &QTimer::timeout, [&] {
            if (!Window->Running() || Asked)
                return;
            Asked = true;
            AnswerBox(QMessageBox::Yes);
            if (ByCloseButton)
                QTest::mouseClick(&Child<QWidget>(*Panel1, "SystemButton1"), Qt::LeftButton);
            else
                QTest::keyClick(Window.get(), Qt::Key_Escape);
        });
        During.start();
        QTest::mouseClick(LbButton3, Qt::LeftButton);
        During.stop();
        QApplication::processEvents();
        EXPECT_TRUE(Asked);
        EXPECT_EQ(BoxText.rfind("Stop hashing?", 0), 0u) << BoxText;
        EXPECT_EQ(Log(), (V{"", "File hashed in: big.hsh",
                            "Stopped on request: only what the lines above report was done. Not done:",
                            "  " + PathOf("next")}));
        EXPECT_FALSE(fs::exists(Dir / "next.hsh"));
        EXPECT_TRUE(Window->FileList().empty());
        EXPECT_EQ(Window->isVisible(), !ByCloseButton);
        EXPECT_FALSE(Window->Running());
        Window->RunState().FileSystem = &platform::SystemFileSystem();
    }
}
