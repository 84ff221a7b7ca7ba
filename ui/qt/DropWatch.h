#pragma once
// Makes one control a target for files dropped from the file manager and
// reports each drop: the drop point and the full paths, byte for byte.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class TDropWatch;
using TFilesDroppedEvent =
    std::function<void(TDropWatch* Sender, int X, int Y, const std::vector<std::string>& Files)>;

class TDropWatch : public QObject {
    Q_OBJECT
public:
    explicit TDropWatch(QObject* Owner);
    ~TDropWatch() override;

    bool Enabled() const { return Enabled_; }
    void SetEnabled(bool Value);
    QWidget* WatchControl() const { return WatchControl_; }
    void SetWatchControl(QWidget* Control);
    TFilesDroppedEvent OnFilesDropped;
    bool Attached() const { return Attached_; }

    // The paths of a text/uri-list, percent-decoded to the bytes the file
    // manager meant, never through a text codec. Only local files: a URL of
    // another scheme, or naming a host other than localhost, gives none.
    static std::vector<std::string> PathsFromUriList(const QByteArray& UriList);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void AttachToControl();
    void DetachFromControl();
    // Scroll areas take drops on their viewport.
    static QWidget* DropSurface(QWidget* Control);

    bool Enabled_ = false;
    bool Attached_ = false;
    QPointer<QWidget> WatchControl_;
    QPointer<QWidget> Surface;
};
