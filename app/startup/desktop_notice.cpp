// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/startup/desktop_notice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QVariantMap>

namespace marumi::desktop_notice {

namespace {
// The session bus's address: the one the session gives, else the user's bus
// where systemd keeps it. Empty where there is none: libdbus would try to
// launch one, which a refused start has no business doing.
QString sessionBusAddress()
{
    const QString given = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!given.isEmpty())
        return given == QLatin1String("disabled:") ? QString() : given;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtime + QStringLiteral("/bus");
    if (runtime.isEmpty() || !QFileInfo(socket).exists())
        return {};
    return QStringLiteral("unix:path=") + socket;
}
} // namespace

bool tell(int argc, char *argv[], const QString &summary, const QString &body)
{
    const QString address = sessionBusAddress();
    if (address.isEmpty())
        return false;
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("marumi2-notice"));
    bool taken = false;
    if (bus.isConnected()) {
        QDBusMessage notify = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        // app name, id it replaces, icon, summary, body, actions, hints, expiry (the server's own)
        notify << QStringLiteral("marumi2") << 0u << QStringLiteral("marumi2") << summary << body
               << QStringList() << QVariantMap() << -1;
        taken = bus.call(notify, QDBus::Block, int(kWait.count())).type() == QDBusMessage::ReplyMessage;
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("marumi2-notice"));
    return taken;
}

} // namespace marumi::desktop_notice
