#pragma once
// The main window: the file list, the log, the command buttons and the
// Passes field. It owns the run state and binds it to these controls, and
// owns the password dialog and the About box. Its controls carry their names
// as object names.

#include <QElapsedTimer>
#include <functional>
#include <QPoint>
#include <QWidget>
#include <string>
#include <vector>

#include "operations/RunState.h"

class QAction;
class QFileDialog;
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
class TNumberEdit;
class TSystemButton;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1();
    ~TForm1() override;

    // The entries of the list, byte for byte.
    std::vector<std::string> FileList() const;
    void AddFileListEntry(const std::string& Path);
    // Appends exactly one line to the log pane.
    void LogLine(const std::string& Line);
    umorvek::TRunState& RunState() { return RunState_; }
    bool Running() const { return Running_; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    void CreateControls();
    void BindRunState();
    // At start: the encryptions and decryptions stopped in the middle, and
    // what to do about each, below the ready line.
    void ShowInterruptedTransforms();

    void LbButton1Click();
    void LbButton2Click();
    void LbButton3Click();
    void LbButton4Click();
    void LbButton5Click();
    void LbButton6Click();
    void Clearlist1Click();
    void Verifyhashreports1Click();
    void DropWatch1FilesDropped(TDropWatch* Sender, int X, int Y, const std::vector<std::string>& Files);
    void FormShow();
    bool FormKeyUp(const QKeyEvent* Event);
    void Panel1MouseDown(const QMouseEvent* Event);
    void Panel1MouseMove(const QMouseEvent* Event);
    void LabelEffect1MouseDown(const QMouseEvent* Event);
    void LabelEffect1MouseMove(const QMouseEvent* Event);
    void DragWindow(const QMouseEvent* Event);

    // Hash and Wipe: the empty line, the run, the list emptied.
    void RunCommand(umorvek::TOperationKind Kind);
    // Encrypt and Decrypt: the password first, scrubbed however the command ends.
    void PasswordCommand(umorvek::TOperationKind Kind, const char* AbortedLine);
    // The one place where a failure that escapes a run is shown; false then.
    bool Run(umorvek::TOperationKind Kind);
    bool Run(const std::function<void(umorvek::TRunState&)>& Operation);
    void ShowProgress(const umorvek::TProgress& Progress);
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
    TLbButton* LbButton5;
    TLbButton* LbButton6;
    TDropWatch* DropWatch1;
    QPlainTextEdit* Memo1;
    QFileDialog* OpenDialog1;
    QMenu* PopupMenu1;
    QAction* Addfiles1;
    QAction* Clearlist1;
    QAction* Verifyhashreports1;
    QSplitter* Splitter1;
    TNumberEdit* NumberEdit1;
    QLabel* Label1;
    QProgressBar* ProgressBar1;
    TForm2* Form2;
    TForm3* Form3;

    umorvek::TRunState RunState_;
    QPoint DragOrigin;
    bool Running_ = false;
    QElapsedTimer SinceRepaint;
};
