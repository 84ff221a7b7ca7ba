#pragma once
// The program's three windows, created once at start-up and kept until it ends.

#include <QFont>
#include <QString>

class TForm1;
class TForm2;
class TForm3;

extern TForm1* Form1;
extern TForm2* Form2;
extern TForm3* Form3;

// The main window, then the hidden password dialog and About box.
void CreateForms();
void DestroyForms();

// Arial, or its metric-compatible stand-in where it is missing.
QFont FontOf(const QString& Family, int PixelSize);
QFont DialogFont();

// The one box for an error that escaped a command: the message, with a full
// stop added when it ends in a letter, digit or anything sorting after '.'.
QString ErrorBoxText(const QString& Message);
void ShowErrorBox(const QString& Message);
