#pragma once
// Driving the real windows offscreen: a QApplication for the whole test
// program, and answers to modal boxes given from a timer.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace umorvek::test {

// Waits for the next modal window and hands it to Answer, which must close
// it. Returns at once; the answer comes while the code under test waits in
// the box's own event loop.
void AnswerNextModal(std::function<void(QWidget* Modal)> Answer);

// True when no modal window appeared during Action.
bool NoModalDuring(const std::function<void()>& Action);

} // namespace umorvek::test
