#pragma once
// The About box: a picture with the program's name, version and credits.

#include <QDialog>

class QLabel;
class QPushButton;

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* Parent = nullptr);

    // Drawn here rather than shipped as an image file.
    static QPixmap Picture();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void Button1Click();

    QLabel* Image1;
    QPushButton* Button1;
};
