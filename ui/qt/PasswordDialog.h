#pragma once
// The password dialog of the Encrypt and Decrypt commands.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* Parent = nullptr);

    // The field's text, which the commands overwrite and empty after each run.
    QString Password() const;
    void SetPassword(const QString& Text);
    // Labelled to enter the password, or to repeat it.
    void SetRepeat(bool Repeat);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void Edit1Change();
    void FormShow();

    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button2;
    QLabel* Label1;
    // Why OK is refused, when the field holds more than a password can.
    QLabel* Label2;
};
