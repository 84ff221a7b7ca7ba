#pragma once
// Small caption button that minimizes or closes the window it sits in, for a
// window without a title bar. Tab reaches it; Space or Enter presses it.

#include <QAbstractButton>

class TSystemButton : public QAbstractButton {
    Q_OBJECT
public:
    enum TKind { sbMinimize, sbClose };
    TSystemButton(TKind Kind, QWidget* Parent);
    TKind Kind() const { return Kind_; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void Act();
    TKind Kind_;
};
