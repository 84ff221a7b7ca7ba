#include "ui/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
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
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "crypto/Tools.h"
#include "operations/Recovery.h"
#include "operations/RunOperation.h"
#include "operations/Verify.h"
#include "ui/AboutBox.h"
#include "ui/Bevel.h"
#include "ui/DropWatch.h"
#include "ui/FocusRing.h"
#include "ui/LabelEffect.h"
#include "ui/LbButton.h"
#include "ui/Look.h"
#include "ui/NumberEdit.h"
#include "ui/PasswordDialog.h"
#include "ui/SystemButton.h"

using umorvek::TOperationKind;

namespace {

// The thin border by which the window without a title bar is resized.
constexpr int BorderWidth = 3;
constexpr int PathRole = Qt::UserRole;

QString Text(const std::string& Bytes) { return QString::fromUtf8(Bytes.data(), static_cast<qsizetype>(Bytes.size())); }

template <class T>
T* Named(T* Object, const char* Name)
{
    Object->setObjectName(Name);
    return Object;
}

// The one box for an error that escaped a command: the message, with a full
// stop added when it ends in a letter, digit or anything sorting after '.'.
void ShowErrorBox(const std::string& Message)
{
    QMessageBox Box(QMessageBox::Critical, QApplication::applicationName(), Text(umorvek::WithFullStop(Message)),
                    QMessageBox::Ok, QApplication::activeWindow());
    Box.exec();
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

// Keeps the window's run flag and drop target honest however the run ends.
class TRunGuard {
public:
    TRunGuard(bool& Running, TDropWatch& Drops, QProgressBar& Bar)
        : Running(Running), Drops(Drops), Bar(Bar), DropsWereEnabled(Drops.Enabled())
    {
        Running = true;
        Drops.SetEnabled(false);
    }
    ~TRunGuard()
    {
        Bar.hide();
        Drops.SetEnabled(DropsWereEnabled);
        Running = false;
    }

private:
    bool& Running;
    TDropWatch& Drops;
    QProgressBar& Bar;
    bool DropsWereEnabled;
};

// Overwrites and empties the password in the dialog's field and in the run
// state however the command ends: a secret is never kept longer than its run,
// an error box or a cancelled dialog included.
class TPasswordScrub {
public:
    TPasswordScrub(TForm2& Dialog, std::string& Password) : Dialog(Dialog), Password(Password) {}
    TPasswordScrub(const TPasswordScrub&) = delete;
    TPasswordScrub& operator=(const TPasswordScrub&) = delete;
    ~TPasswordScrub()
    {
        Dialog.SetPassword(QString(125, 'x'));
        umorvek::ScrubPassword(Password);
        Dialog.SetPassword(QString());
    }

private:
    TForm2& Dialog;
    std::string& Password;
};

} // namespace

TForm1::TForm1() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName("Form1");
    // Task bars and window switchers on Linux name a window by its title: the
    // application's title, then, as the window shows none of its own.
    setWindowTitle("UMorvek");
    setFont(FontOf("Arial", 11));
    setMinimumSize(490, 340);
    resize(490, 340);
    setMouseTracking(true);
    setPalette(FacePalette(QApplication::palette(this)));
    setAutoFillBackground(true);
    CreateControls();
    Form2 = new TForm2(this);
    Form3 = new TForm3(this);
    BindRunState();
    ShowInterruptedTransforms();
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
    // the caption, hint and click handler of those that have them. The title
    // is widened where the stand-in font needs more, with room for its
    // effect's offsets.
    const struct {
        QWidget* Control;
        const char* Name;
        QRect Place;
        const char* Caption;
        const char* Hint;
        void (TForm1::*Click)();
    } Band[] = {
        {LabelEffect1, "LabelEffect1", {8, 0, std::max(81, TextWidth(LabelEffect1->font(), LabelEffect1->Text()) + 3), 25},
         nullptr, nullptr, nullptr},
        {Bevel1, "Bevel1", {8, 24, 281, 9}, nullptr, nullptr, nullptr},
        {SystemButton3, "SystemButton3", {256, 5, 16, 14}, nullptr, "Iconize", nullptr},
        {SystemButton1, "SystemButton1", {275, 5, 16, 14}, nullptr, "Close", nullptr},
        {LbButton1, "LbButton1", {8, 36, 60, 21}, "Encrypt", "Encrypt files", &TForm1::LbButton1Click},
        {LbButton2, "LbButton2", {80, 36, 60, 21}, "Decrypt", "Decrypt files", &TForm1::LbButton2Click},
        {LbButton3, "LbButton3", {152, 36, 60, 21}, "Hash", "Hash files", &TForm1::LbButton3Click},
        {LbButton4, "LbButton4", {230, 36, 60, 21}, "Wipe", "Wipe files", &TForm1::LbButton4Click},
        {Label1, "Label1", {300, 40, 39, 14}, "Passes:", nullptr, nullptr},
        {NumberEdit1, "NumberEdit1", {344, 36, 33, 22}, nullptr, nullptr, nullptr},
        {LbButton5, "LbButton5", {416, 4, 60, 21}, "About", nullptr, &TForm1::LbButton5Click},
        {LbButton6, "LbButton6", {416, 36, 60, 21}, "Browse", "Browse for files", &TForm1::LbButton6Click},
    };
    for (const auto& Row : Band) {
        Row.Control->setObjectName(Row.Name);
        Row.Control->setGeometry(Row.Place);
        if (Row.Hint != nullptr)
            Row.Control->setToolTip(Row.Hint);
        if (auto* Label = qobject_cast<QLabel*>(Row.Control))
            Label->setText(Row.Caption);
        if (auto* Button = qobject_cast<TLbButton*>(Row.Control)) {
            Button->setText(Row.Caption);
            connect(Button, &QAbstractButton::clicked, this, Row.Click);
        }
    }

    ListView1 = Named(new QTreeWidget, "ListView1");
    ListView1->setColumnCount(1);
    ListView1->setHeaderLabels({"Files"});
    ListView1->setColumnWidth(0, 400);
    ListView1->header()->setSectionsClickable(false);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    new TFocusRing(*ListView1);

    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    Addfiles1 = Named(PopupMenu1->addAction("&Add files", this, &TForm1::LbButton6Click), "Addfiles1");
    Clearlist1 = Named(PopupMenu1->addAction("&Clear list", this, &TForm1::Clearlist1Click), "Clearlist1");
    Verifyhashreports1 =
        Named(PopupMenu1->addAction("&Verify hash reports", this, &TForm1::Verifyhashreports1Click), "Verifyhashreports1");
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(At)); });

    ProgressBar1 = Named(new QProgressBar(ListView1), "ProgressBar1");
    ProgressBar1->hide();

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
    Memo1->setPlainText("Ready, drop files or press Browse");
    // Smaller than its scroll bar would ask, so that the log can open 57 high
    // and be made smaller still; a line and a half stays in view.
    Memo1->setMinimumHeight(30);
    new TFocusRing(*Memo1);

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

    DropWatch1 = Named(new TDropWatch(this), "DropWatch1");
    DropWatch1->SetEnabled(true);
    DropWatch1->SetWatchControl(ListView1);
    DropWatch1->OnFilesDropped = [this](TDropWatch* Sender, int X, int Y, const std::vector<std::string>& Files) {
        DropWatch1FilesDropped(Sender, X, Y, Files);
    };

    OpenDialog1 = Named(new QFileDialog(this, "Select file(s)", "/"), "OpenDialog1");
    OpenDialog1->setFileMode(QFileDialog::ExistingFiles);
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog, true);
    // The visible filter reads "All Files (*.*)" but matches every name,
    // dotted or not, as the pattern means on the systems it comes from.
    OpenDialog1->setOption(QFileDialog::HideNameFilterDetails, true);
    OpenDialog1->setNameFilter("All Files (*.*) (*)");

    setTabOrder(LbButton1, LbButton2);
    setTabOrder(LbButton2, LbButton3);
    setTabOrder(LbButton3, LbButton4);
    setTabOrder(LbButton4, LbButton5);
    setTabOrder(LbButton5, LbButton6);
    setTabOrder(LbButton6, NumberEdit1);
    setTabOrder(NumberEdit1, ListView1);
    setTabOrder(ListView1, Memo1);

    // Key preview: the shortcuts work whichever control has the focus.
    qApp->installEventFilter(this);
}

void TForm1::BindRunState()
{
    RunState_.Log = [this](const std::string& Line) { LogLine(Line); };
    RunState_.ConfirmWipe = [this](const std::string& Title, const std::string& Message) {
        QString Lines = Text(Message);
        Lines.replace('\r', '\n');
        QMessageBox Box(QMessageBox::Question, Text(Title), Lines, QMessageBox::Yes | QMessageBox::No, this);
        Box.setDefaultButton(QMessageBox::Yes);
        return Box.exec() == QMessageBox::Yes;
    };
    RunState_.AlertBeep = [] { QApplication::beep(); };
    RunState_.OnProgress = [this](const umorvek::TProgress& Progress) { ShowProgress(Progress); };
}

void TForm1::ShowInterruptedTransforms()
{
    umorvek::platform::TFileSystem& FileSystem = *RunState_.FileSystem;
    std::vector<umorvek::TInterruptedTransform> Found;
    try {
        Found = umorvek::ListInterruptedTransforms(FileSystem, RunState_.JournalFolder);
    } catch (const umorvek::platform::TIoError& Error) {
        LogLine("morvek: can't read the journals in " + RunState_.JournalFolder + ": " + Error.what());
        return;
    }
    for (const std::string& Line : umorvek::InterruptedTransformLines(FileSystem, Found))
        LogLine(Line);
}

std::vector<std::string> TForm1::FileList() const
{
    std::vector<std::string> Entries;
    Entries.reserve(static_cast<std::size_t>(ListView1->topLevelItemCount()));
    for (int I = 0; I < ListView1->topLevelItemCount(); ++I) {
        const QByteArray Path = ListView1->topLevelItem(I)->data(0, PathRole).toByteArray();
        Entries.emplace_back(Path.constData(), static_cast<std::size_t>(Path.size()));
    }
    return Entries;
}

void TForm1::AddFileListEntry(const std::string& Path)
{
    auto* Item = new QTreeWidgetItem(ListView1, {Text(Path)});
    Item->setData(0, PathRole, QByteArray(Path.data(), static_cast<qsizetype>(Path.size())));
}

void TForm1::LogLine(const std::string& Line)
{
    Memo1->appendPlainText(Text(Line));
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

bool TForm1::Run(TOperationKind Kind)
{
    return Run([Kind](umorvek::TRunState& State) { umorvek::RunOperation(State, Kind); });
}

bool TForm1::Run(const std::function<void(umorvek::TRunState&)>& Operation)
{
    RunState_.FileList = FileList();
    RunState_.PassCount = NumberEdit1->Value();
    try {
        TRunGuard Guard(Running_, *DropWatch1, *ProgressBar1);
        SinceRepaint.start();
        Operation(RunState_);
    } catch (const std::exception& Error) {
        ShowErrorBox(Error.what());
        return false;
    }
    return true;
}

void TForm1::RunCommand(TOperationKind Kind)
{
    if (ListView1->topLevelItemCount() == 0)
        return;
    LogLine("");
    if (Run(Kind))
        ListView1->clear();
}

void TForm1::PasswordCommand(TOperationKind Kind, const char* AbortedLine)
{
    if (ListView1->topLevelItemCount() == 0)
        return;
    const TPasswordScrub Scrub(*Form2, RunState_.ActivePassword);
    if (Form2->exec() != QDialog::Accepted) {
        LogLine(AbortedLine);
        return;
    }
    LogLine("");
    // No named copy of the field's text; its UTF-8 bytes are zeroed once stored.
    QByteArray Typed = Form2->Password().toUtf8();
    RunState_.ActivePassword.assign(Typed.constData(), static_cast<std::size_t>(Typed.size()));
    umorvek::SecureZero(Typed.data(), static_cast<std::size_t>(Typed.size()));
    if (Run(Kind))
        ListView1->clear();
}

void TForm1::LbButton1Click() { PasswordCommand(umorvek::opEncrypt, "Encrypt aborted..."); }
void TForm1::LbButton2Click() { PasswordCommand(umorvek::opDecrypt, "Decrypt aborted..."); }
void TForm1::LbButton3Click() { RunCommand(umorvek::opHash); }
void TForm1::LbButton4Click() { RunCommand(umorvek::opWipe); }
void TForm1::LbButton5Click() { Form3->exec(); }

void TForm1::LbButton6Click()
{
    if (OpenDialog1->exec() != QDialog::Accepted)
        return;
    for (const QString& Chosen : OpenDialog1->selectedFiles())
        AddFileListEntry(QFile::encodeName(Chosen).toStdString());
}

void TForm1::Clearlist1Click() { ListView1->clear(); }

// Checking changes no file, so the list stays for whatever comes next.
void TForm1::Verifyhashreports1Click()
{
    if (ListView1->topLevelItemCount() == 0)
        return;
    LogLine("");
    Run(umorvek::VerifyListedFiles);
}

void TForm1::DropWatch1FilesDropped(TDropWatch*, int, int, const std::vector<std::string>& Files)
{
    for (const std::string& File : Files)
        AddFileListEntry(File);
}

void TForm1::ShowProgress(const umorvek::TProgress& Progress)
{
    // Repaint a few times a second: enough to show life, too rare to slow the work.
    if (SinceRepaint.elapsed() < 100)
        return;
    SinceRepaint.restart();
    const int Percent = Progress.Total > 0 ? static_cast<int>(Progress.Done * 100 / Progress.Total) : 100;
    QString Label = QString("%1: %2%").arg(Text(Progress.File)).arg(Percent);
    if (Progress.Passes > 0)
        Label += QString(", pass %1 of %2").arg(Progress.Pass).arg(Progress.Passes);
    Label += QString(" (entry %1 of %2)").arg(Progress.Entry + 1).arg(Progress.Entries);
    ProgressBar1->setFormat(Label);
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(Progress.Total > 0 ? static_cast<int>(Progress.Done * 1000 / Progress.Total) : 1000);
    const QRect Area = ListView1->viewport()->geometry();
    ProgressBar1->setGeometry(Area.left(), Area.bottom() - 18, Area.width(), 18);
    ProgressBar1->show();
    // The window repaints and answers the window manager; the input that
    // arrives meanwhile is dropped (eventFilter), not kept for after the run,
    // and a request to close is refused (closeEvent).
    QCoreApplication::processEvents();
}

void TForm1::FormShow() { LbButton6->setFocus(); }

void TForm1::showEvent(QShowEvent* Event)
{
    FormShow();
    QWidget::showEvent(Event);
}

void TForm1::closeEvent(QCloseEvent* Event)
{
    // Closing in the middle of a run would leave a file half transformed; a
    // request made then is dropped, and the window shows the run's end.
    if (Running_)
        Event->ignore();
    else
        Event->accept();
}

bool TForm1::FormKeyUp(const QKeyEvent* Event)
{
    if (Event->isAutoRepeat() || Event->modifiers() != Qt::ControlModifier)
        return false;
    switch (Event->key()) {
    case Qt::Key_E: LbButton1Click(); return true;
    case Qt::Key_D: LbButton2Click(); return true;
    case Qt::Key_H: LbButton3Click(); return true;
    case Qt::Key_W: LbButton4Click(); return true;
    case Qt::Key_B: LbButton6Click(); return true;
    default: return false;
    }
}

void TForm1::Panel1MouseDown(const QMouseEvent* Event) { DragOrigin = Event->position().toPoint(); }
void TForm1::LabelEffect1MouseDown(const QMouseEvent* Event) { DragOrigin = Event->position().toPoint(); }
void TForm1::Panel1MouseMove(const QMouseEvent* Event) { DragWindow(Event); }
void TForm1::LabelEffect1MouseMove(const QMouseEvent* Event) { DragWindow(Event); }

void TForm1::DragWindow(const QMouseEvent* Event)
{
    if (!(Event->buttons() & Qt::LeftButton))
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
    if (Running_ && IsUserInput(Event->type())) {
        const auto* Target = qobject_cast<QWidget*>(Watched);
        if (Target != nullptr && Target->window() == this)
            return true;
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
