#include "ui/qt/DropWatch.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>

namespace {

const char UriListType[] = "text/uri-list";

bool CarriesFiles(const QMimeData* Data) { return Data != nullptr && Data->hasFormat(UriListType); }

// A drop is taken as a copy or a link only: a file manager deletes the
// originals of a drop taken as a move. IgnoreAction when the source allows
// neither.
Qt::DropAction CopyOrLink(Qt::DropAction Proposed, Qt::DropActions Possible)
{
    if ((Proposed == Qt::CopyAction || Proposed == Qt::LinkAction) && Possible.testFlag(Proposed))
        return Proposed;
    if (Possible.testFlag(Qt::CopyAction))
        return Qt::CopyAction;
    if (Possible.testFlag(Qt::LinkAction))
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

bool AcceptAsCopyOrLink(QDropEvent& Drop)
{
    const Qt::DropAction Action = CopyOrLink(Drop.proposedAction(), Drop.possibleActions());
    if (Action == Qt::IgnoreAction)
        return false;
    Drop.setDropAction(Action);
    Drop.accept();
    return true;
}

} // namespace

TDropWatch::TDropWatch(QObject* Owner) : QObject(Owner) {}

TDropWatch::~TDropWatch() { DetachFromControl(); }

void TDropWatch::SetEnabled(bool Value)
{
    if (Value == Enabled_)
        return;
    Enabled_ = Value;
    if (Attached_)
        Surface->setAcceptDrops(Enabled_);
}

void TDropWatch::SetWatchControl(QWidget* Control)
{
    if (Control == WatchControl_)
        return;
    DetachFromControl();
    WatchControl_ = Control;
    AttachToControl();
}

QWidget* TDropWatch::DropSurface(QWidget* Control)
{
    auto* Area = qobject_cast<QAbstractScrollArea*>(Control);
    return Area != nullptr ? Area->viewport() : Control;
}

void TDropWatch::AttachToControl()
{
    Attached_ = false;
    if (WatchControl_ == nullptr)
        return;
    Surface = DropSurface(WatchControl_);
    Surface->installEventFilter(this);
    // The watcher lets go when the control goes, and never attaches again by itself.
    connect(Surface, &QObject::destroyed, this, &TDropWatch::DetachFromControl);
    Surface->setAcceptDrops(Enabled_);
    Attached_ = true;
}

void TDropWatch::DetachFromControl()
{
    if (Attached_ && Surface != nullptr) {
        Surface->setAcceptDrops(false);
        Surface->removeEventFilter(this);
        disconnect(Surface, &QObject::destroyed, this, &TDropWatch::DetachFromControl);
    }
    Surface = nullptr;
    Attached_ = false;
}

bool TDropWatch::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched != Surface || WatchControl_ == nullptr)
        return false;
    switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* Drag = static_cast<QDragMoveEvent*>(Event);
        if (!Enabled_ || !CarriesFiles(Drag->mimeData()) || !AcceptAsCopyOrLink(*Drag))
            Drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* Drop = static_cast<QDropEvent*>(Event);
        if (!Enabled_ || !CarriesFiles(Drop->mimeData()) || !AcceptAsCopyOrLink(*Drop)) {
            Drop->ignore();
            return true;
        }
        const TUriList Names = ReadUriList(Drop->mimeData()->data(UriListType), QSysInfo::machineHostName());
        // The source learns that nothing was taken.
        if (Names.Paths.empty()) {
            Drop->setDropAction(Qt::IgnoreAction);
            Drop->ignore();
        }
        const QPoint At = Drop->position().toPoint();
        if (!Names.Paths.empty() && OnFilesDropped)
            OnFilesDropped(this, At.x(), At.y(), Names.Paths);
        if (!Names.Refused.empty() && OnDropRefused)
            OnDropRefused(this, Names.Refused);
        return true;
    }
    default:
        return false;
    }
}

TUriList TDropWatch::ReadUriList(const QByteArray& UriList, const QString& ThisHost)
{
    TUriList Names;
    for (QByteArray Line : UriList.split('\n')) {
        Line = Line.trimmed();
        if (Line.isEmpty() || Line.startsWith('#'))
            continue;
        const QUrl Url = QUrl::fromEncoded(Line);
        // A file on another machine is not the local file of the same path;
        // host names ignore case.
        const QString Host = Url.host();
        const bool Here = Host.isEmpty() || Host.compare("localhost", Qt::CaseInsensitive) == 0 ||
                          (!ThisHost.isEmpty() && Host.compare(ThisHost, Qt::CaseInsensitive) == 0);
        if (!Url.isLocalFile() || !Here) {
            Names.Refused.emplace_back(Line.constData(), static_cast<std::size_t>(Line.size()));
            continue;
        }
        Names.Paths.push_back(LocalPathBytes(Url));
    }
    return Names;
}

std::string TDropWatch::LocalPathBytes(const QUrl& Url)
{
    // FullyEncoded keeps bytes that are not UTF-8 as %XX, so decoding them
    // here gives the path's bytes unchanged.
    const QByteArray Path = QByteArray::fromPercentEncoding(Url.path(QUrl::FullyEncoded).toLatin1());
    return std::string(Path.constData(), static_cast<std::size_t>(Path.size()));
}
