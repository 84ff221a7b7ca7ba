#pragma once
// The list's header with a note at its right end, in the room its column
// leaves: how many entries the list holds. The column keeps its own text.

#include <QHeaderView>
#include <QString>

class TListHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TListHeader(QWidget* Parent);

    const QString& Note() const { return Note_; }
    // Empty: no note.
    void SetNote(const QString& Note);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString Note_;
};
