#pragma once
// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// The pointer from a Wayland compositor, for a mascot on Xwayland.
//
// Xwayland tells an X client where the pointer is only while the pointer is
// over an X window: over every native Wayland window the X feeds stand
// still. Two compositors tell a program of the session where it is:
//
// KWin runs a small script of ours (loaded over D-Bus, no consent asked),
// which calls us back when the pointer has moved, at most once a tick and
// never while it rests, with the pointer and our window's frame.
//
// GNOME Shell, with our extension enabled, answers a read of the pointer and
// our window's frame, and sends one "moved" after each read at the pointer's
// next move; it listens to the pointer only while a mascot watches.
//
// Both say where our window's frame is in their own coordinates, so the gaze
// is worked out in one space whatever the compositor scales.
//
// Nothing of this runs on an X11 session: there the program does not even
// connect to the session bus.
#include <memory>

#include <QByteArray>
#include <QString>

namespace marumi {
class PointerFeed;
}

namespace marumi::compositor {

enum class Feed { X11, KWin, Gnome };

// What GNOME Shell says of our extension where it does not answer
// (org.gnome.Shell.Extensions.GetExtensionInfo).
enum class ExtensionState {
    Unknown,      // the shell did not say
    NotInstalled, // not among the shell's extensions
    NotEnabled,   // installed, not enabled
    Enabled,      // enabled, yet not answering
    OutOfDate,    // refused: made for other versions of the shell
    Failed,       // refused: it failed to load or to start
};

// What the choice depends on.
struct Desktop {
    QByteArray waylandDisplay; // $WAYLAND_DISPLAY
    QByteArray forced;         // $MARUMI2_POINTER: x11, kwin, gnome or empty
    bool kwin = false;         // org.kde.KWin on the session bus
    bool gnomeShell = false;   // org.gnome.Shell on the session bus
    bool gnomeExtension = false; // and our extension answering in it
    ExtensionState extensionState = ExtensionState::Unknown; // where it does not answer
    QString extensionError; // the shell's words on a refused extension
    QString shellVersion;   // GNOME Shell's, where it refused it as out of date
};

struct Choice {
    Feed feed = Feed::X11;
    QString notice; // one line for stderr, or empty
};

// Whether the choice needs to know the session bus's names: not on an X11
// session, and not where the X feeds are asked for.
bool needsBus(const Desktop &desktop);
// Which feed the program takes.
Choice choose(const Desktop &desktop);

// The uuid of our GNOME Shell extension.
inline constexpr char kGnomeExtensionUuid[] = "marumi2-pointer@marumi2";

// The compositor's feed this desktop calls for, or null: then the X feeds.
// Says on stderr what the user may want to know (an extension to enable).
// `windowId`: the mascot's X window, whose frame the compositor tells.
std::unique_ptr<PointerFeed> makeFeed(quint64 windowId);

// The KWin script, with our bus name, process, window and its role put in.
QByteArray kwinScript(const QString &busName, qint64 pid, quint64 windowId);

} // namespace marumi::compositor
