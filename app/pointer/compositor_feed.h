#pragma once
// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// What the KWin feed and the GNOME feed share: the names on the bus, calls
// that wait for an answer, the reading of the compositor's numbers, and the
// feed that keeps the last word heard.
#include <cmath>
#include <cstdio>
#include <memory>

#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariantList>

#include "app/pointer/pointer_watch.h"
#include "settings/terminal_text.h"

namespace marumi::compositor {

// Where the KWin script calls us and the GNOME extension answers.
inline constexpr char kPath[] = "/org/marumi2/Pointer";
inline constexpr char kInterface[] = "org.marumi2.Pointer";
inline constexpr char kKWin[] = "org.kde.KWin";
inline constexpr char kGnomeShell[] = "org.gnome.Shell";
// A compositor that does not answer within this is taken as not there; a
// session's compositor answers in milliseconds.
inline constexpr int kCallTimeoutMs = 2000;
// A read at a pass waits no longer than a few ticks.
inline constexpr int kReadTimeoutMs = 500;

// A line on stderr; what came from outside in it (MARUMI2_POINTER, a
// compositor's words) is escaped.
inline void say(const QString &line)
{
    std::fprintf(stderr, "marumi2: %s\n", marumi::printable(line.toStdString()).c_str());
}

inline QDBusMessage callBlocking(QDBusConnection &bus, const QString &service, const QString &path,
                          const QString &interface, const QString &method, const QVariantList &args = {},
                          int timeoutMs = kCallTimeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(args);
    return bus.call(call, QDBus::Block, timeoutMs);
}

inline bool failed(const QDBusMessage &reply)
{
    return reply.type() != QDBusMessage::ReplyMessage;
}

// No screen reaches this far, whatever the compositor's scale: a number
// beyond it is no place on a screen, and arithmetic on it could overflow.
inline constexpr double kFarthest = 1 << 20;

// Six numbers: the pointer, then the frame's place and size. False, and
// nothing read, where one is not a number, not finite, or no place or size
// on a screen.
inline bool readPointerAndFrame(const QVariantList &args, QPoint &pointer, QRect &frame)
{
    if (args.size() != 6)
        return false;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        // Scripts send numbers as what they happen to be: int or double.
        const double number = args[i].toDouble(&ok);
        const double least = i >= 4 ? 0 : -kFarthest;
        if (!ok || !std::isfinite(number) || number < least || number > kFarthest)
            return false;
        v[i] = qRound(number);
    }
    pointer = QPoint(v[0], v[1]);
    frame = QRect(v[2], v[3], v[4], v[5]);
    return true;
}

// What both compositors' feeds share: the last word heard, and one moved()
// at the first new word after the watch asked for it.
class CompositorFeed : public PointerFeed {
public:
    // Until the compositor's first word, where Qt has the pointer.
    CompositorFeed() : pointer_(QCursor::pos()) {}

    Reading take() override
    {
        Reading reading{pointer_, fresh_};
        if (frame_.isValid())
            reading.frame = frame_;
        fresh_ = false;
        return reading;
    }
    int restingLookTicks() const override { return 0; }
    void wakeOnMove(bool on) override { wake_ = on; }
    bool broken() const override { return broken_; }

protected:
    // A new word sends moved() where the watch asked for it, unless the
    // word was fetched by a take (`fetched`) rather than sent to us.
    void heard(QPoint pointer, QRect frame, bool fetched = false)
    {
        if (pointer == pointer_ && frame == frame_)
            return;
        pointer_ = pointer;
        frame_ = frame;
        fresh_ = true;
        if (wake_ && !fetched) {
            wake_ = false;
            emit moved();
        }
    }

    bool broken_ = false;
    bool wake_ = true;

private:
    QPoint pointer_;
    QRect frame_;
    bool fresh_ = true;
};

// The feeds, running, or null where the compositor did not take them.
std::unique_ptr<PointerFeed> makeKWinFeed(QDBusConnection bus, quint64 windowId);
std::unique_ptr<PointerFeed> makeGnomeFeed(QDBusConnection bus, quint64 windowId);

} // namespace marumi::compositor
