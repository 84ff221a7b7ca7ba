#pragma once
// Driving the real windows offscreen: a QApplication for the whole test
// program, and answers to modal boxes given from a timer.

#include <QAccessible>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <stdexcept>
#include <string>

namespace umorvek::test {

// Waits for the next modal window and hands it to Answer, which must close
// it. Returns at once; the answer comes while the code under test waits in
// the box's own event loop.
void AnswerNextModal(std::function<void(QWidget* Modal)> Answer);

// True when no modal window appeared during Action.
bool NoModalDuring(const std::function<void()>& Action);

// The control of that name and kind among the window's children, as tests
// find controls; the test fails when there is none.
template <class T>
T& Child(const QObject& Window, const char* Name)
{
    T* Found = Window.findChild<T*>(Name);
    if (Found == nullptr)
        throw std::runtime_error(std::string("no control named ") + Name);
    return *Found;
}

// The accessible object of Control, as a screen reader reaches it: by
// walking the tree down from Window's; null when the walk does not reach it.
QAccessibleInterface* Accessible(QWidget& Window, const QObject& Control);

// The control as it is drawn, device pixels per pixel as Scale says.
QImage Drawn(QWidget& Control, qreal Scale = 1);

// The rightmost column holding ink of the control drawn on nothing with
// room to its right, in the control's pixels; -1 when nothing is drawn. Less
// than the control's width when its whole text shows.
qreal InkRight(QWidget& Control, qreal Scale);

// A palette as dark themes have: light text on dark faces.
QPalette DarkPalette();

} // namespace umorvek::test
