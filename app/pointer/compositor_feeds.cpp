// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/pointer/compositor_feeds.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "app/pointer/compositor_feed.h"

namespace marumi::compositor {

namespace {

bool hasName(QDBusConnection &bus, const char *name)
{
    return bus.interface()->isServiceRegistered(QLatin1String(name)).value();
}

bool extensionAnswers(QDBusConnection &bus)
{
    const QDBusMessage reply = callBlocking(bus, QLatin1String(kGnomeShell), QLatin1String(kPath),
                                            QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                            QStringLiteral("Introspect"));
    return !failed(reply) && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().toString().contains(QLatin1String(kInterface));
}

} // namespace

bool needsBus(const Desktop &desktop)
{
    if (desktop.forced == "x11")
        return false;
    if (desktop.forced == "kwin" || desktop.forced == "gnome")
        return true;
    return !desktop.waylandDisplay.isEmpty();
}

Choice choose(const Desktop &desktop)
{
    const QString enable =
        QStringLiteral("to follow the pointer over every window on GNOME, enable the marumi2 extension "
                       "(gnome-extensions enable %1) and log in again; until then only over X11 windows")
            .arg(QLatin1String(kGnomeExtensionUuid));
    Choice choice;
    if (desktop.forced == "x11")
        return choice;
    if (desktop.forced == "kwin") {
        if (desktop.kwin)
            choice.feed = Feed::KWin;
        else
            choice.notice = QStringLiteral("MARUMI2_POINTER=kwin, but KWin is not on the session bus; "
                                           "following the pointer through X11");
        return choice;
    }
    if (desktop.forced == "gnome") {
        if (desktop.gnomeExtension)
            choice.feed = Feed::Gnome;
        else if (desktop.gnomeShell)
            choice.notice = enable;
        else
            choice.notice = QStringLiteral("MARUMI2_POINTER=gnome, but GNOME Shell is not on the session bus; "
                                           "following the pointer through X11");
        return choice;
    }
    if (!desktop.forced.isEmpty())
        choice.notice = QStringLiteral("MARUMI2_POINTER=%1 is none of x11, kwin, gnome; left out")
                            .arg(QString::fromLocal8Bit(desktop.forced));
    if (desktop.waylandDisplay.isEmpty())
        return choice;
    if (desktop.kwin)
        choice.feed = Feed::KWin;
    else if (desktop.gnomeExtension)
        choice.feed = Feed::Gnome;
    else if (desktop.gnomeShell && choice.notice.isEmpty())
        choice.notice = enable;
    return choice;
}

std::unique_ptr<PointerFeed> makeFeed(quint64 windowId)
{
    Desktop desktop;
    desktop.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    desktop.forced = qgetenv("MARUMI2_POINTER");
    QDBusConnection bus(QString{});
    if (needsBus(desktop)) {
        bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            desktop.kwin = hasName(bus, kKWin);
            desktop.gnomeShell = hasName(bus, kGnomeShell);
            desktop.gnomeExtension = desktop.gnomeShell && extensionAnswers(bus);
        }
    }
    const Choice choice = choose(desktop);
    if (!choice.notice.isEmpty())
        say(choice.notice);
    switch (choice.feed) {
    case Feed::X11:
        return nullptr;
    case Feed::KWin: {
        if (auto feed = makeKWinFeed(bus, windowId))
            return feed;
        say(QStringLiteral("KWin did not run the pointer script; following the pointer through X11"));
        return nullptr;
    }
    case Feed::Gnome: {
        if (auto feed = makeGnomeFeed(bus, windowId))
            return feed;
        say(QStringLiteral("the GNOME extension did not answer; following the pointer through X11"));
        return nullptr;
    }
    }
    return nullptr;
}

} // namespace marumi::compositor
