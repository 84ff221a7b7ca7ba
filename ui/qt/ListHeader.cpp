#include "ui/qt/ListHeader.h"

#include <QPainter>

namespace {

// Between the note and the header's ends.
constexpr int NoteMargin = 4;

} // namespace

TListHeader::TListHeader(QWidget* Parent) : QHeaderView(Qt::Horizontal, Parent) {}

void TListHeader::SetNote(const QString& Note)
{
    if (Note == Note_)
        return;
    Note_ = Note;
    viewport()->update();
}

void TListHeader::paintEvent(QPaintEvent* Event)
{
    QHeaderView::paintEvent(Event);
    if (Note_.isEmpty() || count() == 0)
        return;
    // Drawn only where it fits whole, right of the last column: a column
    // made wider hides it rather than being written over.
    const int Last = logicalIndex(count() - 1);
    const int Free = sectionViewportPosition(Last) + sectionSize(Last) + NoteMargin;
    const QRect Room(Free, 0, viewport()->width() - NoteMargin - Free, viewport()->height());
    if (fontMetrics().horizontalAdvance(Note_) > Room.width())
        return;
    QPainter Painter(viewport());
    Painter.setPen(palette().color(QPalette::ButtonText));
    Painter.drawText(Room, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, Note_);
}
