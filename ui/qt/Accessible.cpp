#include "ui/qt/Accessible.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>

namespace {

constexpr char RoleProperty[] = "umorvekAccessibleRole";

class TAccessibleControl final : public QAccessibleWidget {
public:
    TAccessibleControl(QWidget* Control, QAccessible::Role Role) : QAccessibleWidget(Control, Role) {}

    QString text(QAccessible::Text Kind) const override
    {
        if (Kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (const auto* Label = qobject_cast<const QLabel*>(widget()))
                return Label->text();
        return QAccessibleWidget::text(Kind);
    }
};

QAccessibleInterface* Factory(const QString&, QObject* Object)
{
    auto* Control = qobject_cast<QWidget*>(Object);
    if (Control == nullptr)
        return nullptr;
    const QVariant Role = Control->property(RoleProperty);
    return Role.isValid() ? new TAccessibleControl(Control, static_cast<QAccessible::Role>(Role.toInt())) : nullptr;
}

} // namespace

void SetAccessibleRole(QWidget& Control, QAccessible::Role Role)
{
    // Installed last, so asked first, before Qt's own for the same class.
    static const bool Installed = (QAccessible::installFactory(Factory), true);
    static_cast<void>(Installed);
    Control.setProperty(RoleProperty, static_cast<int>(Role));
}
