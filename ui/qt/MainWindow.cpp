#include "ui/qt/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "crypto/Tools.h"
#include "ui/qt/AboutBox.h"
#include "ui/qt/Accessible.h"
#include "ui/qt/Bevel.h"
#include "ui/qt/DropWatch.h"
#include "ui/qt/FocusRing.h"
#include "ui/qt/LabelEffect.h"
#include "ui/qt/LbButton.h"
#include "ui/qt/ListHeader.h"
#include "ui/qt/Look.h"
#include "ui/qt/NumberEdit.h"
#include "ui/qt/PasswordDialog.h"
#include "ui/qt/ProgramIcon.h"
#include "ui/qt/SystemButton.h"

using umorvek::ui::TPasswordPrompt;

namespace {

// The thin border by which the window without a title bar is resized.
constexpr int BorderWidth = 3;

QString Text(const std::string& Bytes) { return QString::fromUtf8(Bytes.data(), static_cast<qsizetype>(Bytes.size())); }

template <class T>
T* Named(T* Object, const char* Name)
{
    Object->setObjectName(Name);
    return Object;
}

// What the user does with mouse, keys and touch; a window in the middle of
// a run takes none of it.
bool IsUserInput(QEvent::Type Type)
{
    switch (Type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

} // namespace

TForm1::TForm1() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName("Form1");
    // Task bars and window switchers on Linux name a window by its title: the
    // application's title, then, as the window shows none of its own.
    setWindowTitle("UMorvek");
    // The dialogs and message boxes it owns show it too.
    setWindowIcon(ProgramIcon());
    setFont(FontOf("Arial", 11));
    setMinimumSize(490, 340);
    resize(490, 340);
    setMouseTracking(true);
    setPalette(FacePalette(QApplication::palette(this)));
    setAutoFillBackground(true);
    CreateControls();
    Form2 = new TForm2(this);
    Form3 = new TForm3(this);
    Logic = std::make_unique<umorvek::ui::TWindowLogic>(static_cast<umorvek::ui::TWindowView&>(*this));
    // Key preview: the shortcuts work whichever control has the focus.
    qApp->installEventFilter(this);
    Logic->Start();
    CentreOnScreen(*this);
}

TForm1::~TForm1() { qApp->removeEventFilter(this); }

void TForm1::CreateControls()
{
    Panel1 = Named(new QWidget(this), "Panel1");
    Panel1->setFixedHeight(65);
    Panel1->setCursor(Qt::SizeAllCursor);
    Panel1->installEventFilter(this);

    LabelEffect1 = new TLabelEffect("Umorvek", Panel1);
    LabelEffect1->setFont(FontOf("Arial", 21));
    LabelEffect1->setCursor(Qt::SizeAllCursor);
    LabelEffect1->installEventFilter(this);
    // A screen reader reads the title it draws as text.
    SetAccessibleRole(*LabelEffect1, QAccessible::StaticText);
    LabelEffect1->setAccessibleName(LabelEffect1->Text());
    Bevel1 = new TBevel(Panel1);
    SystemButton3 = new TSystemButton(TSystemButton::sbMinimize, Panel1);
    SystemButton1 = new TSystemButton(TSystemButton::sbClose, Panel1);
    for (TLbButton** Button : {&LbButton1, &LbButton2, &LbButton3, &LbButton4, &LbButton5, &LbButton6}) {
        *Button = new TLbButton(QString(), Panel1);
        (*Button)->setCursor(Qt::ArrowCursor);
    }
    Label1 = new QLabel(Panel1);
    NumberEdit1 = new TNumberEdit(3, Panel1);
    NumberEdit1->setCursor(Qt::IBeamCursor);

    // The top band: each control's place (left, top; width x height), and
    // the caption, hint, key (with Ctrl) and click handler of those that
    // have them; a command's hint shows its key. The title is widened where
    // the stand-in font needs more, with room for its effect's offsets.
    const struct {
        QWidget* Control;
        const char* Name;
        QRect Place;
        const char* Caption;
        const char* Hint;
        char Key;
        void (TForm1::*Click)();
    } Band[] = {
        {LabelEffect1, "LabelEffect1", {8, 0, std::max(81, TextWidth(LabelEffect1->font(), LabelEffect1->Text()) + 3), 25},
         nullptr, nullptr, 0, nullptr},
        {Bevel1, "Bevel1", {8, 24, 281, 9}, nullptr, nullptr, 0, nullptr},
        {SystemButton3, "SystemButton3", {256, 5, 16, 14}, nullptr, "Iconize", 0, nullptr},
        {SystemButton1, "SystemButton1", {275, 5, 16, 14}, nullptr, "Close", 0, nullptr},
        {LbButton1, "LbButton1", {8, 36, 60, 21}, "Encrypt", nullptr, 'E', &TForm1::LbButton1Click},
        {LbButton2, "LbButton2", {80, 36, 60, 21}, "Decrypt", nullptr, 'D', &TForm1::LbButton2Click},
        {LbButton3, "LbButton3", {152, 36, 60, 21}, "Hash", nullptr, 'H', &TForm1::LbButton3Click},
        {LbButton4, "LbButton4", {230, 36, 60, 21}, "Wipe", nullptr, 'W', &TForm1::LbButton4Click},
        {Label1, "Label1", {300, 40, 39, 14}, "Passes:", nullptr, 0, nullptr},
        {NumberEdit1, "NumberEdit1", {344, 36, 33, 22}, nullptr, nullptr, 0, nullptr},
        {LbButton5, "LbButton5", {416, 4, 60, 21}, "About", nullptr, 0, &TForm1::LbButton5Click},
        {LbButton6, "LbButton6", {416, 36, 60, 21}, "Browse", nullptr, 'B', &TForm1::LbButton6Click},
    };
    for (const auto& Row : Band) {
        Row.Control->setObjectName(Row.Name);
        Row.Control->setGeometry(Row.Place);
        if (Row.Hint != nullptr)
            Row.Control->setToolTip(Row.Hint);
        if (Row.Key != 0)
            Row.Control->setToolTip(Text(umorvek::ui::CommandHint(Row.Key)));
        if (auto* Label = qobject_cast<QLabel*>(Row.Control))
            Label->setText(Row.Caption);
        if (auto* Button = qobject_cast<TLbButton*>(Row.Control)) {
            Button->setText(Row.Caption);
            connect(Button, &QAbstractButton::clicked, this, Row.Click);
        }
    }
    // What a screen reader says of the controls that show no text of their
    // own: the caption buttons by their commands, the field by its label.
    SystemButton3->setAccessibleName("Minimize");
    SystemButton1->setAccessibleName("Close");
    Label1->setBuddy(NumberEdit1);

    ListView1 = Named(new QTreeWidget, "ListView1");
    // Its right end says how many entries there are.
    ListHeader1 = Named(new TListHeader(ListView1), "ListHeader1");
    ListView1->setHeader(ListHeader1);
    ListView1->setColumnCount(1);
    ListView1->setHeaderLabels({"Files"});
    ListView1->setColumnWidth(0, 400);
    ListView1->header()->setSectionsClickable(false);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Several entries can be selected, to be removed together.
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    new TFocusRing(*ListView1);
    // Named as its column is headed; its description is the count of entries.
    ListView1->setAccessibleName("Files");

    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    Addfiles1 = Named(PopupMenu1->addAction("&Add files", this, &TForm1::LbButton6Click), "Addfiles1");
    Clearlist1 = Named(PopupMenu1->addAction("&Clear list", this, &TForm1::Clearlist1Click), "Clearlist1");
    Verifyhashreports1 =
        Named(PopupMenu1->addAction("&Verify hash reports", this, &TForm1::Verifyhashreports1Click), "Verifyhashreports1");
    Removeentries1 =
        Named(PopupMenu1->addAction("&Remove selected entries", this, &TForm1::Removeentries1Click), "Removeentries1");
    // Shown beside it: a context menu's actions take no keys, the list
    // takes this one itself (eventFilter).
    Removeentries1->setShortcut(QKeySequence::Delete);
    connect(ListView1, &QWidget::customContextMenuRequested, this, &TForm1::PopupMenu1Popup);

    ProgressBar1 = Named(new QProgressBar(ListView1), "ProgressBar1");
    ProgressBar1->hide();
    ProgressBar2 = Named(new QProgressBar(ListView1), "ProgressBar2");
    ProgressBar2->setRange(0, 1000);
    ProgressBar2->hide();

    Memo1 = Named(new QPlainTextEdit, "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setAcceptDrops(false);
    Memo1->viewport()->setAcceptDrops(false);
    Memo1->setFont(FontOf("Courier New", 12));
    // White on black in every theme.
    QPalette Night = Memo1->palette();
    Night.setColor(QPalette::Base, Qt::black);
    Night.setColor(QPalette::Text, Qt::white);
    Memo1->setPalette(Night);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->viewport()->setCursor(Qt::ArrowCursor);
    Memo1->setToolTip("Information about the processes will be displayed here");
    // Smaller than its scroll bar would ask, so that the log can open 57 high
    // and be made smaller still; a line and a half stays in view.
    Memo1->setMinimumHeight(30);
    // Read-only: nothing is ever undone, so no step of the log is kept to undo.
    Memo1->setUndoRedoEnabled(false);
    new TFocusRing(*Memo1);
    Memo1->setAccessibleName("Log");
    // Its own menu: the log copied or saved.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu2 = Named(new QMenu(this), "PopupMenu2");
    Copy1 = Named(PopupMenu2->addAction("&Copy", this, &TForm1::Copy1Click), "Copy1");
    Savelogas1 = Named(PopupMenu2->addAction("&Save log as...", this, &TForm1::Savelogas1Click), "Savelogas1");
    // Shown only on a hashed file's line, its digest in its text.
    Copydigest1 = Named(PopupMenu2->addAction(QString(), this, [this] { Logic->CopyDigest(MenuLine); }), "Copydigest1");
    Copydigest1->setVisible(false);
    connect(Memo1, &QWidget::customContextMenuRequested, this, &TForm1::PopupMenu2Popup);

    Splitter1 = Named(new QSplitter(Qt::Vertical), "Splitter1");
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(ListView1);
    Splitter1->addWidget(Memo1);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({340 - 65 - 3 - 57 - 2 * BorderWidth, 57});

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(BorderWidth, BorderWidth, BorderWidth, BorderWidth);
    Layout->setSpacing(0);
    Layout->addWidget(Panel1);
    Layout->addWidget(Splitter1, 1);
    // The caption buttons come after the log, so that Tab walks the
    // commands, the field, the list and the log first.
    setTabOrder(Memo1, SystemButton3);
    setTabOrder(SystemButton3, SystemButton1);

    DropWatch1 = Named(new TDropWatch(this), "DropWatch1");
    DropWatch1->SetEnabled(true);
    DropWatch1->SetWatchControl(ListView1);
    DropWatch1->OnFilesDropped = [this](TDropWatch* Sender, int X, int Y, const std::vector<std::string>& Files) {
        DropWatch1FilesDropped(Sender, X, Y, Files);
    };
    DropWatch1->OnDropRefused = [this](TDropWatch*, const std::vector<std::string>& Links) {
        Logic->DropRefused(Links, umorvek::ui::TRefusedDrop::NotAFileHere);
    };

    setTabOrder(LbButton1, LbButton2);
    setTabOrder(LbButton2, LbButton3);
    setTabOrder(LbButton3, LbButton4);
    setTabOrder(LbButton4, LbButton5);
    setTabOrder(LbButton5, LbButton6);
    setTabOrder(LbButton6, NumberEdit1);
    setTabOrder(NumberEdit1, ListView1);
    setTabOrder(ListView1, Memo1);
}

void TForm1::AddListRow(const std::string& Shown)
{
    auto* Item = new QTreeWidgetItem(ListView1, {Text(Shown)});
    // A long entry, cut at the column's end, shows whole where the mouse rests.
    Item->setToolTip(0, Item->text(0));
}

void TForm1::RemoveListRow(std::size_t Row) { delete ListView1->takeTopLevelItem(static_cast<int>(Row)); }
void TForm1::ClearListRows() { ListView1->clear(); }
void TForm1::ShowEntryCount(const std::string& Shown)
{
    ListHeader1->SetNote(Text(Shown));
    ListView1->setAccessibleDescription(Text(Shown));
}

void TForm1::AppendLogLine(const std::string& Shown)
{
    Memo1->appendPlainText(Text(Shown));
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

int32_t TForm1::PassCount() const { return NumberEdit1->Value(); }

bool TForm1::AskPassword(TPasswordPrompt Prompt, umorvek::TSecretText& Password)
{
    Form2->SetRepeat(Prompt == TPasswordPrompt::Repeat);
    if (Form2->exec() != QDialog::Accepted)
        return false;
    // No named copy of the field's text; its UTF-8 bytes are zeroed once stored.
    QByteArray Typed = Form2->Password().toUtf8();
    Password.assign({Typed.constData(), static_cast<std::size_t>(Typed.size())});
    umorvek::SecureZero(Typed.data(), static_cast<std::size_t>(Typed.size()));
    return true;
}

void TForm1::SetPasswordField(std::string_view Typed)
{
    Form2->SetPassword(QString::fromUtf8(Typed.data(), static_cast<qsizetype>(Typed.size())));
}

void TForm1::ShowAbout() { Form3->exec(); }

bool TForm1::ChooseFiles(std::vector<std::string>& Files)
{
    // Made for this one use: a dialog kept hidden between uses goes on
    // watching its last folder, and every file a run creates or removes
    // there would cost a re-read of it. It opens in the folder last chosen
    // from, at first in the user's home.
    QFileDialog OpenDialog1(this, "Select file(s)", LastFolder.isEmpty() ? QDir::homePath() : LastFolder);
    OpenDialog1.setObjectName("OpenDialog1");
    OpenDialog1.setFileMode(QFileDialog::ExistingFiles);
    // The desktop's own dialog where the platform theme or a portal offers
    // one (its bookmarks and recent files; the only way out of a sandbox),
    // Qt's otherwise.
    OpenDialog1.setOption(QFileDialog::DontUseNativeDialog, false);
    // The visible filter reads "All Files (*.*)" but matches every name,
    // dotted or not, as the pattern means on the systems it comes from.
    OpenDialog1.setOption(QFileDialog::HideNameFilterDetails, true);
    // It only chooses: no new folder, rename or delete in the dialog.
    OpenDialog1.setOption(QFileDialog::ReadOnly, true);
    OpenDialog1.setNameFilter("All Files (*.*) (*)");
    if (OpenDialog1.exec() != QDialog::Accepted)
        return false;
    // As URLs: a name that is not UTF-8 keeps its bytes there, where the
    // dialog's text of it has lost them.
    const QList<QUrl> Chosen = OpenDialog1.selectedUrls();
    for (const QUrl& File : Chosen)
        if (File.isLocalFile())
            Files.push_back(TDropWatch::LocalPathBytes(File));
    if (!Chosen.isEmpty())
        LastFolder = QFileInfo(Chosen.front().toLocalFile()).absolutePath();
    return true;
}

bool TForm1::ChooseLogFile(std::string& Path)
{
    QFileDialog SaveDialog1(this, "Save log as", LastLogFolder.isEmpty() ? QDir::homePath() : LastLogFolder);
    SaveDialog1.setObjectName("SaveDialog1");
    SaveDialog1.setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1.setFileMode(QFileDialog::AnyFile);
    SaveDialog1.setOption(QFileDialog::DontUseNativeDialog, false);
    SaveDialog1.setOption(QFileDialog::HideNameFilterDetails, true);
    SaveDialog1.setNameFilter("All Files (*.*) (*)");
    SaveDialog1.selectFile("umorvek.log");
    if (SaveDialog1.exec() != QDialog::Accepted)
        return false;
    // As URLs, for the same reason as the open dialog's.
    const QList<QUrl> Chosen = SaveDialog1.selectedUrls();
    if (Chosen.isEmpty() || !Chosen.front().isLocalFile())
        return false;
    Path = TDropWatch::LocalPathBytes(Chosen.front());
    LastLogFolder = QFileInfo(Chosen.front().toLocalFile()).absolutePath();
    return true;
}

void TForm1::CopyText(const std::string& Copied) { QGuiApplication::clipboard()->setText(Text(Copied)); }

bool TForm1::AskYesNo(const std::string& Title, const std::string& Question)
{
    QMessageBox Box(QMessageBox::Question, Text(Title), Text(Question), QMessageBox::Yes | QMessageBox::No, this);
    Box.setDefaultButton(QMessageBox::No);
    return Box.exec() == QMessageBox::Yes;
}

void TForm1::ShowError(const std::string& Title, const std::string& Message)
{
    QMessageBox Box(QMessageBox::Critical, Text(Title), Text(Message), QMessageBox::Ok, QApplication::activeWindow());
    Box.exec();
}

void TForm1::ShowInformation(const std::string& Title, const std::string& Message)
{
    QMessageBox Box(QMessageBox::Information, Text(Title), Text(Message), QMessageBox::Ok, this);
    Box.setObjectName("Information1");
    Box.exec();
}

void TForm1::ShowNotice(const std::string& Title, const std::string& Message)
{
    auto* Box = new QMessageBox(QMessageBox::Warning, Text(Title), Text(Message), QMessageBox::Ok, this);
    Box->setObjectName("Notice1");
    Box->setAttribute(Qt::WA_DeleteOnClose);
    // Opened from the event loop, once the window is on the screen below it.
    QTimer::singleShot(0, Box, [Box] { Box->open(); });
}

void TForm1::Beep() { QApplication::beep(); }

void TForm1::RunStarted()
{
    DropsWereEnabled = DropWatch1->Enabled();
    DropWatch1->SetEnabled(false);
}

void TForm1::ShowProgress(const std::string& Label, int Permille)
{
    ProgressBar1->setFormat(Text(Label));
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(Permille);
    const QRect Area = ListView1->viewport()->geometry();
    ProgressBar1->setGeometry(Area.left(), Area.bottom() - 18, Area.width(), 18);
    ProgressBar1->show();
    ProgressBar2->setGeometry(Area.left(), Area.bottom() - 36, Area.width(), 18);
    ProgressBar2->show();
    // The window repaints and answers the window manager; the input that
    // arrives meanwhile is dropped (eventFilter), not kept for after the run,
    // but for the Escape key and a request to close, which ask whether to
    // stop the run (closeEvent).
    QCoreApplication::processEvents();
}

void TForm1::ShowRunProgress(const std::string& Label, int Permille, const std::string& Title)
{
    ProgressBar2->setFormat(Text(Label));
    ProgressBar2->setValue(std::max(Permille, 0));
    setWindowTitle(Text(Title));
    Desktop.Show(Permille);
}

void TForm1::RunEnded()
{
    ProgressBar1->hide();
    ProgressBar2->hide();
    setWindowTitle(umorvek::ui::ProgramTitle);
    Desktop.Clear();
    DropWatch1->SetEnabled(DropsWereEnabled);
}

void TForm1::TellRunEnded(const std::string& Message)
{
    if (!isActiveWindow())
        Desktop.Notify(umorvek::ui::ProgramTitle, Text(Message));
}

void TForm1::CloseWindow() { close(); }

void TForm1::LbButton1Click() { Logic->Encrypt(); }
void TForm1::LbButton2Click() { Logic->Decrypt(); }
void TForm1::LbButton3Click() { Logic->Hash(); }
void TForm1::LbButton4Click() { Logic->Wipe(); }
void TForm1::LbButton5Click() { Logic->About(); }
void TForm1::LbButton6Click() { Logic->Browse(); }
void TForm1::Clearlist1Click() { Logic->ClearList(); }
void TForm1::Verifyhashreports1Click() { Logic->VerifyHashReports(); }

std::vector<std::size_t> TForm1::SelectedRows() const
{
    std::vector<std::size_t> Rows;
    for (const QModelIndex& Selected : ListView1->selectionModel()->selectedRows())
        Rows.push_back(static_cast<std::size_t>(Selected.row()));
    return Rows;
}

void TForm1::Removeentries1Click() { Logic->RemoveEntries(SelectedRows()); }

void TForm1::PopupMenu1Popup(const QPoint& At)
{
    Removeentries1->setEnabled(ListView1->selectionModel()->hasSelection());
    PopupMenu1->popup(ListView1->viewport()->mapToGlobal(At));
}

void TForm1::Copy1Click()
{
    // The selection's plain text, its lines ended by '\n', as the log holds them.
    const QByteArray Selected = Memo1->textCursor().selection().toPlainText().toUtf8();
    Logic->CopyLog(std::string(Selected.constData(), static_cast<std::size_t>(Selected.size())));
}

void TForm1::Savelogas1Click() { Logic->SaveLog(); }

void TForm1::PopupMenu2Popup(const QPoint& At)
{
    MenuLine = LogLineAt(At);
    const std::string Digest = Logic->DigestOfLine(MenuLine);
    Copydigest1->setText("Copy &digest " + Text(Digest));
    Copydigest1->setVisible(!Digest.empty());
    PopupMenu2->popup(Memo1->viewport()->mapToGlobal(At));
}

std::size_t TForm1::LogLineAt(const QPoint& At) const
{
    // One block a line: the log's lines hold no line breaks of their own.
    return static_cast<std::size_t>(std::max(Memo1->cursorForPosition(At).block().blockNumber(), 0));
}

bool TForm1::LogToolTip(const QHelpEvent* Event)
{
    const std::string Digest = Logic->DigestOfLine(LogLineAt(Event->pos()));
    if (Digest.empty())
        return false;
    QToolTip::showText(Event->globalPos(), "SHA-1 " + Text(Digest), Memo1->viewport());
    return true;
}

void TForm1::DropWatch1FilesDropped(TDropWatch*, int, int, const std::vector<std::string>& Files)
{
    Logic->FilesDropped(Files);
}

void TForm1::FormShow() { LbButton6->setFocus(); }

void TForm1::showEvent(QShowEvent* Event)
{
    FormShow();
    QWidget::showEvent(Event);
    // Laid out only now: the lines logged at start end at the log's bottom.
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TForm1::closeEvent(QCloseEvent* Event)
{
    // In the middle of a run, a request to close asks whether to stop it,
    // and the window closes once the run has stopped.
    if (Logic->CloseRequested())
        Event->accept();
    else
        Event->ignore();
}

bool TForm1::FormKeyUp(const QKeyEvent* Event)
{
    const Qt::KeyboardModifiers Modifiers = Event->modifiers();
    if (Event->isAutoRepeat() || (Modifiers & ~(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)))
        return false;
    const int Key = Event->key();
    const char Letter = Key >= Qt::Key_A && Key <= Qt::Key_Z ? static_cast<char>('A' + (Key - Qt::Key_A)) : '\0';
    return Logic->KeyReleased(Letter, Modifiers & Qt::ControlModifier, Modifiers & Qt::ShiftModifier,
                              Modifiers & Qt::AltModifier);
}

void TForm1::Panel1MouseDown(const QMouseEvent* Event) { BandMouseDown(Event); }
void TForm1::LabelEffect1MouseDown(const QMouseEvent* Event) { BandMouseDown(Event); }
void TForm1::Panel1MouseMove(const QMouseEvent* Event) { DragWindow(Event); }
void TForm1::LabelEffect1MouseMove(const QMouseEvent* Event) { DragWindow(Event); }

void TForm1::BandMouseDown(const QMouseEvent* Event)
{
    DragOrigin = Event->position().toPoint();
    // The window system moves the window where it can (Wayland ignores a
    // window's own moves); where it cannot, the moves below do.
    SystemMove = Event->button() == Qt::LeftButton && windowHandle() != nullptr && windowHandle()->startSystemMove();
}

void TForm1::DragWindow(const QMouseEvent* Event)
{
    if (SystemMove || !(Event->buttons() & Qt::LeftButton))
        return;
    move(pos() + Event->position().toPoint() - DragOrigin);
}

bool TForm1::eventFilter(QObject* Watched, QEvent* Event)
{
    // A theme changed while the program runs gets its own face and edges.
    if (Watched == qApp && Event->type() == QEvent::ApplicationPaletteChange) {
        setPalette(FacePalette(QApplication::palette(this)));
        return false;
    }
    // The band's filter sees its children being made, before the logic is.
    if (Logic == nullptr)
        return false;
    // While a dialog holds the window the list takes no drop, and the file
    // manager is told so: an entry added then would join a command the user
    // already started.
    if (Watched == this && (Event->type() == QEvent::WindowBlocked || Event->type() == QEvent::WindowUnblocked)) {
        DropWatch1->SetEnabled(Event->type() == QEvent::WindowUnblocked && !Logic->Running());
        return false;
    }
    if (Logic->Running() && IsUserInput(Event->type())) {
        const auto* Target = qobject_cast<QWidget*>(Watched);
        if (Target == nullptr || Target->window() != this)
            return false;
        // Escape asks whether to stop the run; the close button asks it too
        // (closeEvent). Nothing else is taken.
        if (Event->type() == QEvent::KeyPress) {
            const auto* Key = static_cast<const QKeyEvent*>(Event);
            if (Key->key() == Qt::Key_Escape && Key->modifiers() == Qt::NoModifier && !Key->isAutoRepeat())
                Logic->Cancel();
            return true;
        }
        const bool CloseButton = Target == SystemButton1 && (Event->type() == QEvent::MouseButtonPress ||
                                                             Event->type() == QEvent::MouseButtonRelease);
        return !CloseButton;
    }
    if (Watched == ListView1 && Event->type() == QEvent::KeyPress) {
        // Shift+F10 opens the list's menu, as the menu key does.
        const auto* Key = static_cast<const QKeyEvent*>(Event);
        if (Key->key() == Qt::Key_F10 && Key->modifiers() == Qt::ShiftModifier) {
            const QModelIndex Current = ListView1->currentIndex();
            PopupMenu1Popup(Current.isValid() ? ListView1->visualRect(Current).center() : QPoint(0, 0));
            return true;
        }
        // Delete, the keypad's too, removes the selected entries.
        const Qt::KeyboardModifiers Modifiers = Key->modifiers() & ~Qt::KeypadModifier;
        if (Key->key() == Qt::Key_Delete && !(Modifiers & ~(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)))
            return Logic->DeletePressed(SelectedRows(), Modifiers & Qt::ControlModifier, Modifiers & Qt::ShiftModifier,
                                        Modifiers & Qt::AltModifier);
    }
    if (Watched == Memo1->viewport() && Event->type() == QEvent::ToolTip)
        return LogToolTip(static_cast<const QHelpEvent*>(Event));
    if (Watched == Memo1 && Event->type() == QEvent::KeyPress) {
        const auto* Key = static_cast<const QKeyEvent*>(Event);
        if (Key->key() == Qt::Key_F10 && Key->modifiers() == Qt::ShiftModifier) {
            PopupMenu2Popup(Memo1->cursorRect().center());
            return true;
        }
    }
    if (Watched == Panel1 || Watched == LabelEffect1) {
        // Taken here, so that the band does not see the label's events again.
        if (Event->type() == QEvent::MouseButtonPress) {
            const auto* Mouse = static_cast<const QMouseEvent*>(Event);
            Watched == Panel1 ? Panel1MouseDown(Mouse) : LabelEffect1MouseDown(Mouse);
            return true;
        }
        if (Event->type() == QEvent::MouseMove) {
            const auto* Mouse = static_cast<const QMouseEvent*>(Event);
            Watched == Panel1 ? Panel1MouseMove(Mouse) : LabelEffect1MouseMove(Mouse);
            return true;
        }
        return false;
    }
    if (Event->type() == QEvent::KeyPress && static_cast<const QKeyEvent*>(Event)->key() == Qt::Key_F1 &&
        static_cast<const QKeyEvent*>(Event)->modifiers() == Qt::NoModifier) {
        const auto* Target = qobject_cast<QWidget*>(Watched);
        if (Target != nullptr && Target->window() == this) {
            Logic->ShowShortcuts();
            return true;
        }
    }
    if (Event->type() == QEvent::KeyRelease) {
        const auto* Target = qobject_cast<QWidget*>(Watched);
        // Taken once, where the key arrives; a handled shortcut goes no further.
        if (Target != nullptr && Target->window() == this)
            return FormKeyUp(static_cast<const QKeyEvent*>(Event));
    }
    return false;
}

Qt::Edges TForm1::EdgesAt(const QPoint& At) const
{
    Qt::Edges Edges;
    if (At.x() < BorderWidth)
        Edges |= Qt::LeftEdge;
    if (At.x() >= width() - BorderWidth)
        Edges |= Qt::RightEdge;
    if (At.y() < BorderWidth)
        Edges |= Qt::TopEdge;
    if (At.y() >= height() - BorderWidth)
        Edges |= Qt::BottomEdge;
    return Edges;
}

void TForm1::mousePressEvent(QMouseEvent* Event)
{
    const Qt::Edges Edges = EdgesAt(Event->position().toPoint());
    if (Event->button() == Qt::LeftButton && Edges && windowHandle() != nullptr)
        windowHandle()->startSystemResize(Edges);
    QWidget::mousePressEvent(Event);
}

void TForm1::mouseMoveEvent(QMouseEvent* Event)
{
    const Qt::Edges Edges = EdgesAt(Event->position().toPoint());
    const bool Horizontal = Edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool Vertical = Edges & (Qt::TopEdge | Qt::BottomEdge);
    if (Horizontal && Vertical)
        setCursor(((Edges & Qt::LeftEdge) != 0) == ((Edges & Qt::TopEdge) != 0) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    else if (Horizontal)
        setCursor(Qt::SizeHorCursor);
    else if (Vertical)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(Event);
}

void TForm1::paintEvent(QPaintEvent* Event)
{
    QWidget::paintEvent(Event);
    // The thin raised border that stands in for the window frame.
    QPainter Painter(this);
    DrawEdges(Painter, rect(), palette().color(QPalette::Light), palette().color(QPalette::Shadow));
}
