// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/pointer/compositor_feeds.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

#include "app/pointer/compositor_feed.h"

namespace marumi::compositor {

namespace {

// Asks the bus daemon whether any connection owns `name`; `.value()` waits for that reply before
// returning.
bool hasName(QDBusConnection &bus, const char *name)
{
    return bus.interface()->isServiceRegistered(QLatin1String(name)).value();
}

// Having the shell's name on the bus is not enough. This introspects kPath on the shell and
// answers true only where the returned XML names kInterface. A failed call, an empty reply or XML
// without that name all count as not answering.
bool extensionAnswers(QDBusConnection &bus)
{
    const QDBusMessage reply = callBlocking(bus, QLatin1String(kGnomeShell), QLatin1String(kPath),
                                            QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                            QStringLiteral("Introspect"));
    return !failed(reply) && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().toString().contains(QLatin1String(kInterface));
}

// GNOME Shell's ExtensionState (the same numbers from 43 to 50).
ExtensionState extensionState(const QVariantMap &info)
{
    // An empty info map counts as not installed before any state is read. A missing or non-numeric
    // "state" gives Unknown, because toInt then leaves `ok` false.
    if (info.isEmpty())
        return ExtensionState::NotInstalled;
    bool ok = false;
    const int state = info.value(QStringLiteral("state")).toInt(&ok);
    if (!ok)
        return ExtensionState::Unknown;
    // Any number not listed below falls to Unknown, so gnomeNotice then prints its generic enable
    // line.
    switch (state) {
    case 1: // ENABLED, ACTIVE since 45
    case 8: // ENABLING, ACTIVATING
        return ExtensionState::Enabled;
    case 2: // DISABLED, INACTIVE
    case 6: // INITIALIZED: read, never enabled
    case 7: // DISABLING, DEACTIVATING
        return ExtensionState::NotEnabled;
    case 3:
        return ExtensionState::Failed;
    case 4:
        return ExtensionState::OutOfDate;
    case 99: // UNINSTALLED
        return ExtensionState::NotInstalled;
    default:
        return ExtensionState::Unknown;
    }
}

// Why our extension does not answer, as the shell tells it.
void askWhyNoExtension(QDBusConnection &bus, Desktop &desktop)
{
    // Any failure here returns early and leaves the Desktop fields at their defaults. The state
    // then stays Unknown and gnomeNotice gives its generic line.
    const QDBusMessage reply =
        callBlocking(bus, QLatin1String(kGnomeShell), QStringLiteral("/org/gnome/Shell"),
                     QStringLiteral("org.gnome.Shell.Extensions"), QStringLiteral("GetExtensionInfo"),
                     {QLatin1String(kGnomeExtensionUuid)});
    if (failed(reply) || reply.arguments().isEmpty())
        return;
    // The a{sv} argument can arrive as a QDBusArgument rather than a plain map; qdbus_cast reads
    // it either way.
    const QVariantMap info = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    desktop.extensionState = extensionState(info);
    // One line of the shell's words, whatever it wrote.
    desktop.extensionError = info.value(QStringLiteral("error")).toString().simplified().left(200);
    // The shell's version is read only for OutOfDate, the one notice that prints it.
    if (desktop.extensionState != ExtensionState::OutOfDate)
        return;
    // Properties.Get wraps the value in a variant, hence the QDBusVariant unwrap below. A failed
    // read leaves shellVersion empty.
    const QDBusMessage version = callBlocking(bus, QLatin1String(kGnomeShell), QStringLiteral("/org/gnome/Shell"),
                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("Get"),
                                              {QStringLiteral("org.gnome.Shell"), QStringLiteral("ShellVersion")});
    if (!failed(version) && !version.arguments().isEmpty())
        desktop.shellVersion =
            qdbus_cast<QDBusVariant>(version.arguments().constFirst()).variant().toString().simplified().left(20);
}

// The one line on a GNOME Shell whose extension does not answer: why, as
// the shell says, and what the user can do.
QString gnomeNotice(const Desktop &desktop)
{
    const QString uuid = QLatin1String(kGnomeExtensionUuid);
    const QString until = QStringLiteral("; until then the pointer is followed over X11 windows only");
    // Every branch appends `until`, so each notice also says what the program does meanwhile.
    switch (desktop.extensionState) {
    case ExtensionState::NotInstalled:
        return QStringLiteral("GNOME Shell does not have the marumi2 extension %1 (not installed, or installed "
                              "since this login): install it, log in again and enable it "
                              "(gnome-extensions enable %1)")
                   .arg(uuid)
            + until;
    case ExtensionState::NotEnabled:
        return QStringLiteral("the marumi2 extension is installed but not enabled in GNOME Shell: enable it "
                              "(gnome-extensions enable %1)")
                   .arg(uuid)
            + until;
    case ExtensionState::Enabled:
        return QStringLiteral("the marumi2 extension is enabled but does not answer: log in again, as GNOME "
                              "Shell loads a new or updated extension at the next login")
            + until;
    case ExtensionState::OutOfDate:
        // With a version, %1 becomes a space and the version, so the words stay apart. Without
        // one, %1 is empty and the text reads "GNOME Shell refuses".
        return QStringLiteral("GNOME Shell%1 refuses the marumi2 extension as OUT OF DATE: its list of "
                              "versions lacks this one; install a marumi2 made for this GNOME")
                   .arg(desktop.shellVersion.isEmpty() ? QString() : QLatin1Char(' ') + desktop.shellVersion)
            + until;
    case ExtensionState::Failed:
        // An empty error text is replaced by a fixed phrase, so the parentheses never stand empty.
        return QStringLiteral("GNOME Shell refuses the marumi2 extension with an ERROR (%1): see "
                              "gnome-extensions info %2 and the session's journal")
                   .arg(desktop.extensionError.isEmpty() ? QStringLiteral("no word why") : desktop.extensionError,
                        uuid)
            + until;
    // Unknown breaks out to the generic line below. A failed or skipped GetExtensionInfo ends
    // there too.
    case ExtensionState::Unknown:
        break;
    }
    return QStringLiteral("to follow the pointer over every window on GNOME, enable the marumi2 extension "
                          "(gnome-extensions enable %1) and log in again")
               .arg(uuid)
        + until;
}

} // namespace

// Follows the early exits of choose. A forced x11 never touches the bus, and a forced kwin or
// gnome always does, even without WAYLAND_DISPLAY. Any other value, unrecognised ones included,
// falls to the Wayland test.
bool needsBus(const Desktop &desktop)
{
    if (desktop.forced == "x11")
        return false;
    if (desktop.forced == "kwin" || desktop.forced == "gnome")
        return true;
    return !desktop.waylandDisplay.isEmpty();
}

// Reads only Desktop fields and makes no bus call; makeFeed does all the probing beforehand.
Choice choose(const Desktop &desktop)
{
    // Built before the branches, though only two of them use it. It reads only Desktop fields, so
    // building it unused changes nothing.
    const QString enable = gnomeNotice(desktop);
    Choice choice;
    // A forced x11 returns the default Choice: the X11 feed and no notice.
    if (desktop.forced == "x11")
        return choice;
    // A forced compositor that is missing falls back to X11 with a notice; the other compositor is
    // never tried.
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
    // An unrecognised value is reported and then ignored, and the automatic choice below proceeds.
    // For example, MARUMI2_POINTER=wayland on a Wayland session with KWin present gives Feed::KWin
    // plus this notice.
    if (!desktop.forced.isEmpty())
        choice.notice = QStringLiteral("MARUMI2_POINTER=%1 is none of x11, kwin, gnome; left out")
                            .arg(QString::fromLocal8Bit(desktop.forced));
    // Without WAYLAND_DISPLAY, needsBus never queried the bus, so every compositor flag is false
    // and X11 stays.
    if (desktop.waylandDisplay.isEmpty())
        return choice;
    // KWin wins when both compositors are present. The enable notice is set only when no bad-value
    // notice is already there, so at most one line is said.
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
    // A connection with an empty name, never connected. choose picks KWin or Gnome only from flags
    // set while the session bus is connected, so a feed maker always receives the session bus.
    QDBusConnection bus(QString{});
    if (needsBus(desktop)) {
        bus = QDBusConnection::sessionBus();
        // If the session bus is not connected, every flag stays false and choose falls back to
        // X11, with a notice if a compositor was forced.
        if (bus.isConnected()) {
            desktop.kwin = hasName(bus, kKWin);
            desktop.gnomeShell = hasName(bus, kGnomeShell);
            // The && skips introspection when the shell's name is absent.
            desktop.gnomeExtension = desktop.gnomeShell && extensionAnswers(bus);
            // Skipped when KWin is present. extensionState then stays Unknown, so a forced gnome
            // with KWin present gets the generic notice.
            if (desktop.gnomeShell && !desktop.gnomeExtension && !desktop.kwin)
                askWhyNoExtension(bus, desktop);
        }
    }
    const Choice choice = choose(desktop);
    if (!choice.notice.isEmpty())
        say(choice.notice);
    // X11 returns null. A compositor feed whose setup fails also returns null after saying why, so
    // the caller uses the X feeds either way.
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
    // No enumerator reaches this line; it gives the function a return on every path.
    return nullptr;
}

} // namespace marumi::compositor
