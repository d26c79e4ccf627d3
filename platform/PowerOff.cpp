/*
 * Tries each shutdown service in turn over D-Bus, stopping at the first reply that is not an
 * error, and gathers the others' error texts for the caller. The current instance defaults to the
 * desktop one, and tests swap it through setPowerOff.
 */
#include "platform/PowerOff.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QVariant>

namespace platform {

namespace {

// The desktop session's managers first (they let the applications save), logind's PowerOff last.
class DesktopPowerOff : public PowerOff {
public:
    bool powerOff(QString* error) override
    {
        struct Call {
            bool system;
            const char* service;
            const char* path;
            const char* interface;
            const char* method;
            QVariantList arguments;
        };
        // The session-bus managers come before the system bus's login manager; each entry's
        // arguments are passed as the method's parameters.
        const Call calls[] = {
            {false,
             "org.gnome.SessionManager",
             "/org/gnome/SessionManager",
             "org.gnome.SessionManager",
             "Shutdown",
             {}},
            {false, "org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logoutAndShutdown", {}},
            {false,
             "org.xfce.SessionManager",
             "/org/xfce/SessionManager",
             "org.xfce.Session.Manager",
             "Shutdown",
             {true}},
            {true,
             "org.freedesktop.login1",
             "/org/freedesktop/login1",
             "org.freedesktop.login1.Manager",
             "PowerOff",
             {false}},
        };
        QStringList failures;
        for (const Call& call : calls) {
            QDBusConnection bus = call.system ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
            // A bus that is not connected, or a service absent from it, is skipped without adding
            // to the failures.
            if (!bus.isConnected())
                continue;
            QDBusInterface target(QString::fromLatin1(call.service), QString::fromLatin1(call.path),
                                  QString::fromLatin1(call.interface), bus);
            if (!target.isValid())
                continue;
            const QDBusMessage reply =
                target.callWithArgumentList(QDBus::Block, QString::fromLatin1(call.method), call.arguments);
            if (reply.type() != QDBusMessage::ErrorMessage)
                return true;
            failures << reply.errorMessage();
        }
        if (error)
            *error = failures.isEmpty() ? QStringLiteral("Aucun service d'arrêt n'a répondu.") : failures.join('\n');
        return false;
    }
};

DesktopPowerOff desktopPowerOff;
PowerOff* current = &desktopPowerOff;

} // namespace

PowerOff& powerOff()
{
    return *current;
}

void setPowerOff(PowerOff* p)
{
    // Null falls back to the desktop instance, so current is never null.
    current = p ? p : &desktopPowerOff;
}

} // namespace platform
