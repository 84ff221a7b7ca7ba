#include "ui/qt/NumberEdit.h"

#include <QValidator>
#include <limits>

namespace {

// Digits only, and only as many as keep the value within int32_t.
class TDigitsValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& Input, int&) const override
    {
        for (const QChar C : Input)
            if (C < u'0' || C > u'9')
                return Invalid;
        bool Ok = false;
        const qlonglong Value = Input.toLongLong(&Ok);
        if (!Input.isEmpty() && (!Ok || Value > std::numeric_limits<int32_t>::max()))
            return Invalid;
        return Acceptable;
    }
};

} // namespace

TNumberEdit::TNumberEdit(int32_t Value, QWidget* Parent) : QLineEdit(QString::number(Value), Parent)
{
    setValidator(new TDigitsValidator(this));
}

int32_t TNumberEdit::Value() const
{
    return text().isEmpty() ? 0 : static_cast<int32_t>(text().toLongLong());
}
