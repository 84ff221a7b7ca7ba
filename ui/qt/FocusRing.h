#pragma once
// Outlines a control in the theme's highlight colour while it has the
// keyboard focus, for controls whose style shows no focus of their own (an
// empty list, a read-only log).

#include <QWidget>

class TFocusRing : public QWidget {
    Q_OBJECT
public:
    // Lies over the whole control, as its child, and lets every mouse event through.
    explicit TFocusRing(QWidget& Control);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
};
