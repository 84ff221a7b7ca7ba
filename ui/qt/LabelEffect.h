#pragma once
// A text label drawn sunken into the face: a grey shadow towards the upper
// left and a highlight towards the lower right.

#include <QWidget>

class TLabelEffect : public QWidget {
    Q_OBJECT
public:
    TLabelEffect(const QString& Text, QWidget* Parent);
    QString Text() const { return Caption; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString Caption;
};
