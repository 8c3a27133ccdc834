// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include <csignal>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSocketNotifier>

#include "app/pointer/compositor_feed.h"
#include "app/pointer/compositor_feeds.h"
#include "app/window/window_hints.h"

namespace marumi::compositor {

namespace {

// The script's name in KWin: one at a time, and a crashed run's leftover is
// unloaded by name.
constexpr char kKWinPlugin[] = "marumi2-pointer";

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

// Where KWin reads our script: one name for each user and Wayland display,
// which each start writes over, in the runtime folder where there is one.
// Removed as soon as KWin has read it; a mascot killed before that leaves
// it for the next start to take.
QString kwinScriptPath()
{
    QString folder = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    QString display = QFileInfo(QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY"))).fileName();
    display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    return QStringLiteral("%1/marumi2-kwin-%2-%3.js").arg(folder).arg(::getuid()).arg(display);
}

class KWinFeed : public CompositorFeed {
public:
    KWinFeed(QDBusConnection bus, quint64 windowId)
        : bus_(std::move(bus)), windowId_(windowId),
          callee_([this](const QDBusMessage &m) { return called(m); }),
          kwinWatch_(QLatin1String(kKWin), bus_, QDBusServiceWatcher::WatchForOwnerChange),
          signalEnd_([this] { unload(); }), scriptPath_(kwinScriptPath())
    {
        bus_.registerVirtualObject(QLatin1String(kPath), &callee_);
        // KWin gone: the X feeds stand in until a KWin comes again (after a
        // crash, or replaced), which has none of our script.
        QObject::connect(&kwinWatch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                         [this](const QString &, const QString &, const QString &owner) {
                             loaded_ = false;
                             kwinOwner_.clear();
                             away_ = true;
                             // A KWin that does not take the script: the X feeds, then.
                             if (!owner.isEmpty()) {
                                 if (load())
                                     away_ = false;
                                 else
                                     broken_ = true;
                             }
                             // The watch changes feeds at the pass this asks for.
                             wake_ = true;
                             emit moved();
                         });
        // The bus gone (the session ending, or the bus daemon killed):
        // nothing would call us any more.
        bus_.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                     QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                     SIGNAL(moved()));
    }
    ~KWinFeed() override
    {
        unload();
        QFile::remove(scriptPath_);
        bus_.unregisterObject(QLatin1String(kPath));
    }

    bool broken() const override { return broken_ || !bus_.isConnected(); }
    bool away() const override { return away_; }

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
        // Written whole or not at all, and never through a link put there.
        QSaveFile script(scriptPath_);
        if (!script.open(QIODevice::WriteOnly)
            || script.write(kwinScript(bus_.baseService(), QCoreApplication::applicationPid(), windowId_)) < 0
            || !script.commit())
            return false;
        scriptRead_ = false;
        scripting(QStringLiteral("unloadScript"), {QLatin1String(kKWinPlugin)});
        const QDBusMessage loaded =
            scripting(QStringLiteral("loadScript"), {scriptPath_, QLatin1String(kKWinPlugin)});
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
        if (kwinOwner_.isEmpty() || message.service() != kwinOwner_
            || message.interface() != QLatin1String(kInterface) || message.member() != QLatin1String("Moved"))
            return false;
        // The script calls as it starts: KWin has read its file.
        if (!scriptRead_) {
            scriptRead_ = true;
            QFile::remove(scriptPath_);
        }
        QPoint pointer;
        QRect frame;
        // Numbers that are no place on a screen: the reading is left out.
        if (readPointerAndFrame(message.arguments(), pointer, frame))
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
    QString scriptPath_;
    QString kwinOwner_;
    bool loaded_ = false;
    bool scriptRead_ = false;
    bool away_ = false;
};

} // namespace

QByteArray kwinScript(const QString &busName, qint64 pid, quint64 windowId)
{
    QFile file(QStringLiteral(":/marumi2/kwin_pointer.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray script = file.readAll();
    script.replace("BUS_NAME", busName.toUtf8());
    script.replace("MASCOT_PID", QByteArray::number(pid));
    script.replace("MASCOT_WINDOW", QByteArray::number(windowId));
    script.replace("MASCOT_ROLE", x11::kMascotRole);
    script.replace("PLUGIN_NAME", kKWinPlugin);
    return script;
}

std::unique_ptr<PointerFeed> makeKWinFeed(QDBusConnection bus, quint64 windowId)
{
    auto feed = std::make_unique<KWinFeed>(std::move(bus), windowId);
    if (feed->load())
        return feed;
    return nullptr;
}

} // namespace marumi::compositor
