// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/pointer/compositor_feeds.h"

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryFile>

#include "app/pointer/pointer_watch.h"

namespace marumi::compositor {

namespace {

// Where the KWin script calls us and the GNOME extension answers.
constexpr char kPath[] = "/org/marumi2/Pointer";
constexpr char kInterface[] = "org.marumi2.Pointer";
constexpr char kKWin[] = "org.kde.KWin";
constexpr char kGnomeShell[] = "org.gnome.Shell";
// The script's name in KWin: one at a time, and a crashed run's leftover is
// unloaded by name.
constexpr char kKWinPlugin[] = "marumi2-pointer";
// A compositor that does not answer within this is taken as not there; a
// session's compositor answers in milliseconds.
constexpr int kCallTimeoutMs = 2000;
// A read at a pass waits no longer than a few ticks.
constexpr int kReadTimeoutMs = 500;

void say(const QString &line)
{
    std::fprintf(stderr, "marumi2: %s\n", qPrintable(line));
}

QDBusMessage callBlocking(QDBusConnection &bus, const QString &service, const QString &path,
                          const QString &interface, const QString &method, const QVariantList &args = {},
                          int timeoutMs = kCallTimeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(args);
    return bus.call(call, QDBus::Block, timeoutMs);
}

bool failed(const QDBusMessage &reply)
{
    return reply.type() != QDBusMessage::ReplyMessage;
}

// Six whole numbers: the pointer, then the frame's place and size.
bool readPointerAndFrame(const QVariantList &args, QPoint &pointer, QRect &frame)
{
    if (args.size() != 6)
        return false;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        // Scripts send numbers as what they happen to be: int or double.
        v[i] = qRound(args[i].toDouble(&ok));
        if (!ok)
            return false;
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

// Ends the program on SIGTERM, SIGINT and SIGHUP as they do unhandled, after
// `cleanUp`: a script left in KWin would go on running for nobody.
class SignalEnd {
public:
    explicit SignalEnd(std::function<void()> cleanUp) : cleanUp_(std::move(cleanUp))
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0)
            return;
        writeFd_ = fds_[1];
        notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, [this] { ended(); });
        struct sigaction action = {};
        action.sa_handler = &SignalEnd::handler;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 3; ++i)
            ::sigaction(kSignals[i], &action, &before_[i]);
    }
    ~SignalEnd()
    {
        if (!notifier_)
            return;
        for (int i = 0; i < 3; ++i)
            ::sigaction(kSignals[i], &before_[i], nullptr);
        writeFd_ = -1;
        delete notifier_;
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    SignalEnd(const SignalEnd &) = delete;
    SignalEnd &operator=(const SignalEnd &) = delete;

private:
    static constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};
    static inline volatile int writeFd_ = -1;

    static void handler(int signal)
    {
        const unsigned char byte = static_cast<unsigned char>(signal);
        if (writeFd_ >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(writeFd_, &byte, 1);
        }
    }

    void ended()
    {
        unsigned char byte = 0;
        if (::read(fds_[0], &byte, 1) != 1)
            return;
        cleanUp_();
        // Ended by the signal after all, as the one who sent it expects.
        std::signal(byte, SIG_DFL);
        std::raise(byte);
    }

    std::function<void()> cleanUp_;
    int fds_[2] = {-1, -1};
    QSocketNotifier *notifier_ = nullptr;
    struct sigaction before_[3] = {};
};

// Takes the calls of our script in KWin at kPath.
class Callee : public QDBusVirtualObject {
public:
    explicit Callee(std::function<bool(const QDBusMessage &)> handle) : handle_(std::move(handle)) {}
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        return handle_(message);
    }
    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"%1\"><method name=\"Moved\">"
                              "<arg type=\"i\"/><arg type=\"i\"/><arg type=\"i\"/>"
                              "<arg type=\"i\"/><arg type=\"i\"/><arg type=\"i\"/>"
                              "</method></interface>")
            .arg(QLatin1String(kInterface));
    }

private:
    std::function<bool(const QDBusMessage &)> handle_;
};

class KWinFeed : public CompositorFeed {
public:
    KWinFeed(QDBusConnection bus, quint64 windowId)
        : bus_(std::move(bus)), windowId_(windowId),
          callee_([this](const QDBusMessage &m) { return called(m); }),
          kwinWatch_(QLatin1String(kKWin), bus_, QDBusServiceWatcher::WatchForOwnerChange),
          signalEnd_([this] { unload(); }),
          script_(QDir::tempPath() + QStringLiteral("/marumi2-kwin-XXXXXX.js"))
    {
        bus_.registerVirtualObject(QLatin1String(kPath), &callee_);
        // KWin started again (after a crash, or replaced): our script went
        // with the one before.
        QObject::connect(&kwinWatch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                         [this](const QString &, const QString &, const QString &owner) {
                             loaded_ = false;
                             // A KWin that does not take the script: the X feeds, then.
                             if (!owner.isEmpty() && !load())
                                 broken_ = true;
                         });
    }
    ~KWinFeed() override
    {
        unload();
        bus_.unregisterObject(QLatin1String(kPath));
    }

    bool load()
    {
        const QDBusMessage owner = callBlocking(bus_, QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("GetNameOwner"), {QLatin1String(kKWin)});
        if (failed(owner) || owner.arguments().isEmpty())
            return false;
        kwinOwner_ = owner.arguments().constFirst().toString();
        // KWin reads the file itself, by its path, when the script runs.
        if (!script_.isOpen() && !script_.open())
            return false;
        script_.resize(0);
        if (script_.write(kwinScript(bus_.baseService(), QCoreApplication::applicationPid(), windowId_)) < 0
            || !script_.flush())
            return false;
        scripting(QStringLiteral("unloadScript"), {QLatin1String(kKWinPlugin)});
        const QDBusMessage loaded =
            scripting(QStringLiteral("loadScript"), {script_.fileName(), QLatin1String(kKWinPlugin)});
        if (failed(loaded) || loaded.arguments().isEmpty())
            return false;
        const int id = loaded.arguments().constFirst().toInt();
        if (id < 0)
            return false;
        // Plasma 6 keeps a loaded script under /Scripting, Plasma 5 at the top.
        for (const QString &path : {QStringLiteral("/Scripting/Script%1").arg(id), QStringLiteral("/%1").arg(id)}) {
            if (!failed(callBlocking(bus_, QLatin1String(kKWin), path, QStringLiteral("org.kde.kwin.Script"),
                                     QStringLiteral("run")))) {
                loaded_ = true;
                return true;
            }
        }
        unload();
        return false;
    }

private:
    void unload()
    {
        if (!loaded_)
            return;
        loaded_ = false;
        scripting(QStringLiteral("unloadScript"), {QLatin1String(kKWinPlugin)}, 500);
    }

    // KWin's scripting service, which loads and unloads our script.
    QDBusMessage scripting(const QString &method, const QVariantList &args, int timeoutMs = kCallTimeoutMs)
    {
        return callBlocking(bus_, QLatin1String(kKWin), QStringLiteral("/Scripting"),
                            QStringLiteral("org.kde.kwin.Scripting"), method, args, timeoutMs);
    }

    bool called(const QDBusMessage &message)
    {
        // Only KWin, the one we asked, tells us where the pointer is.
        if (message.service() != kwinOwner_ || message.interface() != QLatin1String(kInterface)
            || message.member() != QLatin1String("Moved"))
            return false;
        QPoint pointer;
        QRect frame;
        if (!readPointerAndFrame(message.arguments(), pointer, frame))
            return false;
        heard(pointer, frame);
        if (!message.isReplyRequired() || message.isDelayedReply())
            return true;
        bus_.send(message.createReply());
        return true;
    }

    QDBusConnection bus_;
    quint64 windowId_;
    Callee callee_;
    QDBusServiceWatcher kwinWatch_;
    SignalEnd signalEnd_;
    QTemporaryFile script_;
    QString kwinOwner_;
    bool loaded_ = false;
};

class GnomeFeed : public CompositorFeed {
    Q_OBJECT
public:
    GnomeFeed(QDBusConnection bus, quint64 windowId)
        : bus_(std::move(bus)), windowId_(windowId),
          shellWatch_(QLatin1String(kGnomeShell), bus_, QDBusServiceWatcher::WatchForOwnerChange)
    {
        bus_.connect(QLatin1String(kGnomeShell), QLatin1String(kPath), QLatin1String(kInterface),
                     QStringLiteral("Moved"), this, SLOT(shellSaysMoved()));
        QObject::connect(&shellWatch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                         [this](const QString &, const QString &, const QString &owner) {
                             if (!owner.isEmpty() && !watch())
                                 broken_ = true;
                         });
    }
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
        pending_ = true;
        return !failed(reply);
    }

    Reading take() override
    {
        if (pending_) {
            pending_ = false;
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

QByteArray kwinScript(const QString &busName, qint64 pid, quint64 windowId)
{
    QFile file(QStringLiteral(":/marumi2/kwin_pointer.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray script = file.readAll();
    script.replace("BUS_NAME", busName.toUtf8());
    script.replace("MASCOT_PID", QByteArray::number(pid));
    script.replace("MASCOT_WINDOW", QByteArray::number(windowId));
    script.replace("PLUGIN_NAME", kKWinPlugin);
    return script;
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
        auto feed = std::make_unique<KWinFeed>(bus, windowId);
        if (feed->load())
            return feed;
        say(QStringLiteral("KWin did not run the pointer script; following the pointer through X11"));
        return nullptr;
    }
    case Feed::Gnome: {
        auto feed = std::make_unique<GnomeFeed>(bus, windowId);
        if (feed->watch())
            return feed;
        say(QStringLiteral("the GNOME extension did not answer; following the pointer through X11"));
        return nullptr;
    }
    }
    return nullptr;
}

} // namespace marumi::compositor

#include "compositor_feeds.moc"
