// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include <QCoreApplication>
#include <QDBusServiceWatcher>

#include "app/pointer/compositor_feed.h"

namespace marumi::compositor {

namespace {

// Pull-based: the shell's Moved signal only marks a reading pending and wakes the consumer at most
// once. take() then does the blocking Read.
class GnomeFeed : public CompositorFeed {
    Q_OBJECT
public:
    // shellWatch_ is built from bus_, which is declared before it and so already holds the moved
    // connection; reordering the members would break this.
    GnomeFeed(QDBusConnection bus, quint64 windowId)
        : bus_(std::move(bus)), windowId_(windowId),
          shellWatch_(QLatin1String(kGnomeShell), bus_, QDBusServiceWatcher::WatchForOwnerChange)
    {
        bus_.connect(QLatin1String(kGnomeShell), QLatin1String(kPath), QLatin1String(kInterface),
                     QStringLiteral("Moved"), this, SLOT(shellSaysMoved()));
        QObject::connect(&shellWatch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                         [this](const QString &, const QString &, const QString &owner) {
                             // A new shell owner needs a fresh Watch, and if that fails the feed
                             // marks itself broken. An empty owner changes nothing here; the next
                             // Read's error marks it.
                             if (!owner.isEmpty() && !watch())
                                 broken_ = true;
                         });
    }
    // The 500 ms cap keeps an unresponsive shell from holding up the mascot's exit.
    ~GnomeFeed() override
    {
        // The extension also hears our name go; this only says it sooner.
        callBlocking(bus_, QLatin1String(kGnomeShell), QLatin1String(kPath), QLatin1String(kInterface),
                     QStringLiteral("Unwatch"), {}, 500);
    }

    bool watch()
    {
        const QDBusMessage reply = call(QStringLiteral("Watch"),
                                        {QVariant::fromValue(uint(QCoreApplication::applicationPid())),
                                         QVariant::fromValue(qulonglong(windowId_))});
        // Sets pending_ so the first take() reads at once, before any Moved arrives.
        pending_ = true;
        return !failed(reply);
    }

    Reading take() override
    {
        if (pending_) {
            pending_ = false;
            // Only a NoReply timeout keeps the feed alive; any other error below marks it broken.
            const QDBusMessage reply = call(QStringLiteral("Read"), {}, kReadTimeoutMs);
            QPoint pointer;
            QRect frame;
            // The extension turned off (or the shell without it): no word
            // would come any more.
            if (reply.type() == QDBusMessage::ErrorMessage
                && reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NoReply"))
                broken_ = true;
            // The word is heard now, not when it came: no moved() for it.
            if (!failed(reply) && readPointerAndFrame(reply.arguments(), pointer, frame))
                heard(pointer, frame, true);
        }
        return CompositorFeed::take();
    }

private slots:
    void shellSaysMoved()
    {
        // pending_ is set on every Moved, but moved() is emitted only while wake_ is set. Repeated
        // signals before the next take() therefore wake the consumer once.
        pending_ = true;
        if (wake_) {
            wake_ = false;
            emit moved();
        }
    }

private:
    QDBusMessage call(const QString &method, const QVariantList &args = {}, int timeoutMs = kCallTimeoutMs)
    {
        return callBlocking(bus_, QLatin1String(kGnomeShell), QLatin1String(kPath), QLatin1String(kInterface),
                            method, args, timeoutMs);
    }

    QDBusConnection bus_;
    quint64 windowId_;
    QDBusServiceWatcher shellWatch_;
    bool pending_ = true;
};

} // namespace

std::unique_ptr<PointerFeed> makeGnomeFeed(QDBusConnection bus, quint64 windowId)
{
    auto feed = std::make_unique<GnomeFeed>(std::move(bus), windowId);
    // If the first Watch fails, the feed is dropped here, and its destructor still sends Unwatch.
    if (feed->watch())
        return feed;
    return nullptr;
}

} // namespace marumi::compositor

#include "gnome_feed.moc"
