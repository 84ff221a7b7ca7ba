/*
 * Keeps a hidden child widget the size of its control and shows it, as a one-pixel outline,
 * between the control's focus-in and focus-out events.
 */
#include "ui/qt/FocusRing.h"

#include <QEvent>
#include <QPainter>

#include "ui/qt/Look.h"

TFocusRing::TFocusRing(QWidget& Control) : QWidget(&Control)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(Control.rect());
    Control.installEventFilter(this);
    hide();
}

bool TFocusRing::eventFilter(QObject*, QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::Resize: setGeometry(parentWidget()->rect()); break;
    case QEvent::FocusIn:
        // Above whatever the control has put over itself since.
        raise();
        show();
        break;
    case QEvent::FocusOut: hide(); break;
    default: break;
    }
    // The event is only observed: returning true would stop the control from handling its own
    // resize and focus changes.
    return false;
}

void TFocusRing::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    const QColor Ring = palette().color(QPalette::Highlight);
    DrawEdges(Painter, rect(), Ring, Ring);
}
