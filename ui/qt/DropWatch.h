#pragma once
// Makes one control a target for files dropped from the file manager and
// reports each drop: the drop point and the full paths, byte for byte, and
// apart from them the links it does not take.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class TDropWatch;
using TFilesDroppedEvent =
    std::function<void(TDropWatch* Sender, int X, int Y, const std::vector<std::string>& Files)>;
using TDropRefusedEvent = std::function<void(TDropWatch* Sender, const std::vector<std::string>& Links)>;

// What a text/uri-list names: the local files' paths, and the other links.
struct TUriList {
    std::vector<std::string> Paths;
    std::vector<std::string> Refused;
};

class TDropWatch : public QObject {
    Q_OBJECT
public:
    explicit TDropWatch(QObject* Owner);
    ~TDropWatch() override;

    bool Enabled() const { return Enabled_; }
    void SetEnabled(bool Value);
    QWidget* WatchControl() const { return WatchControl_; }
    void SetWatchControl(QWidget* Control);
    // Called for a drop that brought files; the drop is taken.
    TFilesDroppedEvent OnFilesDropped;
    // Called with the links of a drop that name no file of this machine, as
    // dropped; a drop that brought nothing else is refused to its source.
    TDropRefusedEvent OnDropRefused;
    bool Attached() const { return Attached_; }

    // The paths of a text/uri-list, percent-decoded to the bytes the file
    // manager meant, never through a text codec. Only local files: no host,
    // localhost, or ThisHost, this machine's name; a URL of another scheme,
    // or naming another host, is refused.
    static TUriList ReadUriList(const QByteArray& UriList, const QString& ThisHost);
    // The path of a local file's URL as the bytes it names: what a drop and
    // every kind of file dialog (the portal's and GTK's hand back URLs of
    // names that are not UTF-8 too) give the list.
    static std::string LocalPathBytes(const QUrl& Url);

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
