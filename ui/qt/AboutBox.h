#pragma once
// The About box: a picture with the program's name, version and credits.

#include <QDialog>

class QPainter;
class QPushButton;

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* Parent = nullptr);

    // The picture's size, in pixels at scale 1.
    static QSize PictureSize() { return {351, 119}; }
    // Drawn here rather than shipped as an image file, and drawn whenever
    // it is shown, at the screen's own scale, so that it is sharp at any.
    static void Picture(QPainter& Painter);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void Button1Click();

    QWidget* Image1;
    QPushButton* Button1;
};
