#pragma once
// Flat push button with a silver face, drawn the same on every style.

#include <QPushButton>

class TLbButton : public QPushButton {
    Q_OBJECT
public:
    TLbButton(const QString& Caption, QWidget* Parent);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    bool Hot = false;
};
