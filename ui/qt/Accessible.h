#pragma once
// What a screen reader is told of the controls that draw themselves: the
// role a control speaks with, and, for a label, that its text is its name.
// The other controls are Qt's own and speak as they are.

#include <QAccessible>

class QWidget;

// Control speaks with Role from now on: its name is its accessible name,
// or a label's text. Set before anything asks for it, as Qt keeps what it
// answered first.
void SetAccessibleRole(QWidget& Control, QAccessible::Role Role);
