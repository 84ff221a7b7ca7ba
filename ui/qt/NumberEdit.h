#pragma once
// An edit field that takes decimal digits only and yields their value: 0
// while empty, never more than a 32-bit signed value holds.

#include <QLineEdit>
#include <cstdint>

class TNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    TNumberEdit(int32_t Value, QWidget* Parent);
    int32_t Value() const;
};
