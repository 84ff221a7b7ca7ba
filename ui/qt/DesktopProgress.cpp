#include "ui/qt/DesktopProgress.h"

#ifdef UMORVEK_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#endif

namespace {

#ifdef UMORVEK_DBUS
// The launcher knows the program by its desktop entry.
constexpr char DesktopEntry[] = "umorvek";
constexpr char NotificationService[] = "org.freedesktop.Notifications";

void SendShare(int Permille)
{
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected())
        return;
    QDBusMessage Update = QDBusMessage::createSignal("/com/canonical/unity/launcherentry/umorvek",
                                                     "com.canonical.Unity.LauncherEntry", "Update");
    Update << QString("application://%1.desktop").arg(DesktopEntry)
           << QVariantMap{{"progress", Permille >= 0 ? Permille / 1000.0 : 0.0}, {"progress-visible", Permille >= 0}};
    Bus.send(Update);
}
#endif

} // namespace

void TDesktopProgress::Show(int Permille)
{
    if (Permille == Shown)
        return;
    Shown = Permille;
#ifdef UMORVEK_DBUS
    SendShare(Permille);
#endif
}

void TDesktopProgress::Clear() { Show(-1); }

void TDesktopProgress::Notify(const QString& Title, const QString& Text)
{
#ifdef UMORVEK_DBUS
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected() || Bus.interface() == nullptr)
        return;
    QDBusConnectionInterface& Names = *Bus.interface();
    if (!Names.isServiceRegistered(NotificationService).value() &&
        !Names.activatableServiceNames().value().contains(NotificationService))
        return;
    QDBusMessage Call = QDBusMessage::createMethodCall(NotificationService, "/org/freedesktop/Notifications",
                                                       NotificationService, "Notify");
    // Program, no notification to replace, its icon, the text, no actions,
    // its desktop entry, the server's own time on screen.
    Call << Title << 0u << QString(DesktopEntry) << Title << Text << QStringList()
         << QVariantMap{{"desktop-entry", QString(DesktopEntry)}} << -1;
    // Not waited for: the window goes on at once.
    Bus.send(Call);
#else
    (void)Title;
    (void)Text;
#endif
}
