#pragma once
// A bevel of which only the top edge is drawn: a sunken rule, dark above and
// light below, along the bevel's top.

#include <QWidget>

class TBevel : public QWidget {
    Q_OBJECT
public:
    explicit TBevel(QWidget* Parent);

protected:
    void paintEvent(QPaintEvent* Event) override;
};
