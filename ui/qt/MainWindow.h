#pragma once
// The main window in Qt: the file list, the log, the command buttons and the
// Passes field, a view over the window logic (ui/WindowLogic.h), which owns
// the run state and decides what every command does. It owns the password
// dialog and the About box. Its controls carry their names as object names.

#include <QPoint>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "run/RunState.h"
#include "ui/qt/DesktopProgress.h"
#include "ui/WindowLogic.h"
#include "ui/WindowView.h"

class QAction;
class QHelpEvent;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QTreeWidget;
class TBevel;
class TDropWatch;
class TForm2;
class TForm3;
class TLabelEffect;
class TLbButton;
class TListHeader;
class TNumberEdit;
class TSystemButton;

class TForm1 : public QWidget, private umorvek::ui::TWindowView {
    Q_OBJECT
public:
    TForm1();
    ~TForm1() override;

    // The entries of the list, byte for byte.
    const std::vector<std::string>& FileList() const { return Logic->FileList(); }
    void AddFileListEntry(const std::string& Path) { Logic->AddFileListEntry(Path); }
    // Appends exactly one line to the log pane.
    void LogLine(const std::string& Line) { Logic->LogLine(Line); }
    umorvek::TRunState& RunState() { return Logic->RunState(); }
    bool Running() const { return Logic->Running(); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    void CreateControls();

    // The view the window logic drives.
    void AddListRow(const std::string& Shown) override;
    void RemoveListRow(std::size_t Row) override;
    void ClearListRows() override;
    void ShowEntryCount(const std::string& Shown) override;
    void AppendLogLine(const std::string& Shown) override;
    int32_t PassCount() const override;
    bool AskPassword(umorvek::ui::TPasswordPrompt Prompt, umorvek::TSecretText& Password) override;
    void SetPasswordField(std::string_view Text) override;
    void ShowAbout() override;
    bool ChooseFiles(std::vector<std::string>& Files) override;
    bool ChooseLogFile(std::string& Path) override;
    void CopyText(const std::string& Text) override;
    bool AskYesNo(const std::string& Title, const std::string& Text) override;
    void ShowError(const std::string& Title, const std::string& Text) override;
    void ShowInformation(const std::string& Title, const std::string& Text) override;
    void ShowNotice(const std::string& Title, const std::string& Text) override;
    void Beep() override;
    void RunStarted() override;
    void ShowProgress(const std::string& Label, int Permille) override;
    void ShowRunProgress(const std::string& Label, int Permille, const std::string& Title) override;
    void RunEnded() override;
    void TellRunEnded(const std::string& Text) override;
    void CloseWindow() override;

    void LbButton1Click();
    void LbButton2Click();
    void LbButton3Click();
    void LbButton4Click();
    void LbButton5Click();
    void LbButton6Click();
    void Clearlist1Click();
    void Verifyhashreports1Click();
    void Removeentries1Click();
    // The rows selected in the list, in any order.
    std::vector<std::size_t> SelectedRows() const;
    void PopupMenu1Popup(const QPoint& At);
    void Copy1Click();
    void Savelogas1Click();
    // The log's line at a point of its viewport, from 0.
    std::size_t LogLineAt(const QPoint& At) const;
    // Over a hashed file's line, the tooltip is its digest.
    bool LogToolTip(const QHelpEvent* Event);
    void PopupMenu2Popup(const QPoint& At);
    void DropWatch1FilesDropped(TDropWatch* Sender, int X, int Y, const std::vector<std::string>& Files);
    void FormShow();
    bool FormKeyUp(const QKeyEvent* Event);
    void Panel1MouseDown(const QMouseEvent* Event);
    void Panel1MouseMove(const QMouseEvent* Event);
    void LabelEffect1MouseDown(const QMouseEvent* Event);
    void LabelEffect1MouseMove(const QMouseEvent* Event);
    void BandMouseDown(const QMouseEvent* Event);
    void DragWindow(const QMouseEvent* Event);
    Qt::Edges EdgesAt(const QPoint& At) const;

    QWidget* Panel1;
    TLabelEffect* LabelEffect1;
    TBevel* Bevel1;
    TSystemButton* SystemButton3;
    TSystemButton* SystemButton1;
    TLbButton* LbButton1;
    TLbButton* LbButton2;
    TLbButton* LbButton3;
    TLbButton* LbButton4;
    QTreeWidget* ListView1;
    TListHeader* ListHeader1;
    TLbButton* LbButton5;
    TLbButton* LbButton6;
    TDropWatch* DropWatch1;
    QPlainTextEdit* Memo1;
    QMenu* PopupMenu1;
    QAction* Addfiles1;
    QAction* Clearlist1;
    QAction* Verifyhashreports1;
    QAction* Removeentries1;
    QMenu* PopupMenu2;
    QAction* Copy1;
    QAction* Savelogas1;
    // The digest of the line the menu was opened on, shown and copied.
    QAction* Copydigest1;
    std::size_t MenuLine = 0;
    QSplitter* Splitter1;
    TNumberEdit* NumberEdit1;
    QLabel* Label1;
    QProgressBar* ProgressBar1;
    // The whole run, above the file's bar.
    QProgressBar* ProgressBar2;
    TDesktopProgress Desktop;
    TForm2* Form2;
    TForm3* Form3;

    // Where the file dialog opens next: the folder of the last file chosen.
    QString LastFolder;
    // Where the save dialog opens next: the folder the log was last saved in.
    QString LastLogFolder;
    QPoint DragOrigin;
    // The window system moves the window itself from this press on.
    bool SystemMove = false;
    bool DropsWereEnabled = true;
    std::unique_ptr<umorvek::ui::TWindowLogic> Logic;
};
