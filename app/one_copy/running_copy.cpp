// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/one_copy/running_copy.h"

#include "settings/terminal_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>

#include "app/one_copy/single_instance.h"

namespace marumi::running_copy {

namespace {

constexpr const char *kSocketName = "marumi2.sock";
constexpr std::string_view kShow = "show\n";
constexpr std::string_view kQuit = "quit\n";
constexpr std::string_view kAnswer = "ok\n";
// The longest line either side sends or takes.
constexpr std::size_t kMaxLine = 16;

// The address of `path`; false when it is too long for one.
bool addressOf(const std::filesystem::path &path, sockaddr_un &address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const std::string &text = path.native();
    if (text.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

void setTimeout(int fd, int milliseconds)
{
    const timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(std::size_t(n));
    }
    return true;
}

// Reads up to the first line end, at most a few bytes; empty on a timeout,
// an error or an early end.
std::string readLine(int fd)
{
    std::string line;
    char c = 0;
    while (line.size() < kMaxLine) {
        const ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        line += c;
        if (c == '\n')
            return line;
    }
    return {};
}

// org.freedesktop.Application for the listener: what a desktop calls to
// bring a one-copy program forward or run one of its desktop entry's actions.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(Listener *listener) : QDBusAbstractAdaptor(listener), listener_(listener) {}

public slots:
    void Activate(const QVariantMap &)
    {
        emit listener_->showAsked();
    }
    void Open(const QStringList &, const QVariantMap &)
    {
        emit listener_->showAsked();
    }
    void ActivateAction(const QString &name, const QVariantList &, const QVariantMap &)
    {
        if (name.compare(QLatin1String("quit"), Qt::CaseInsensitive) == 0)
            emit listener_->quitAsked();
        else if (name.compare(QLatin1String("show"), Qt::CaseInsensitive) == 0)
            emit listener_->showAsked();
    }

private:
    Listener *listener_;
};

// How long a connection may take to send its line (at most kMaxLine). An
// asker writes its few bytes at once; anything slower or longer is let go,
// and nothing it does holds up the mascot meanwhile.
constexpr int kLineDeadlineMs = 1000;
// Connections waiting for their line at once; a further one lets the oldest
// go, which has waited longest and is the likeliest to be stuck.
constexpr int kMaxWaiting = 8;

// One accepted connection, read as its bytes come, never waited on.
class Asker : public QObject {
public:
    Asker(int fd, Listener *listener) : QObject(listener), fd_(fd), listener_(listener)
    {
        auto *readable = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
        connect(readable, &QSocketNotifier::activated, this, &Asker::read);
        QTimer::singleShot(kLineDeadlineMs, this, &Asker::finish);
    }
    ~Asker() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool waiting() const { return !finished_; }
    void letGo() { finish(); }

private:
    void read()
    {
        char chunk[kMaxLine];
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return; // the rest when it comes
            if (n <= 0)
                return finish(); // ended or failed before a whole line
            line_.append(chunk, std::size_t(n));
            if (const std::size_t end = line_.find('\n'); end != std::string::npos)
                return answer(std::string_view(line_).substr(0, end + 1));
            if (line_.size() >= kMaxLine)
                return finish();
        }
    }

    void answer(std::string_view line)
    {
        if (line == kShow) {
            writeAll(fd_, kAnswer);
            finish();
            emit listener_->showAsked();
        } else if (line == kQuit) {
            writeAll(fd_, kAnswer);
            // Left open on purpose: the kernel closes it as the program
            // ends, which tells the asker that it has.
            fd_ = -1;
            finish();
            emit listener_->quitAsked();
        } else {
            finish();
        }
    }

    void finish()
    {
        if (finished_)
            return;
        finished_ = true;
        for (QSocketNotifier *notifier : findChildren<QSocketNotifier *>())
            notifier->setEnabled(false);
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        deleteLater();
    }

    int fd_;
    Listener *listener_;
    std::string line_;
    bool finished_ = false;
};

} // namespace

std::filesystem::path socketPath(const std::filesystem::path &folder)
{
    return folder / kSocketName;
}

bool ask(const std::filesystem::path &folder, Request request)
{
    sockaddr_un address;
    if (folder.empty() || !addressOf(socketPath(folder), address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    setTimeout(fd, 3000);
    bool answered = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
                    && writeAll(fd, request == Request::Show ? kShow : kQuit)
                    && readLine(fd) == kAnswer;
    if (answered && request == Request::Quit) {
        // The end of the connection is the end of the copy.
        setTimeout(fd, 10000);
        char c = 0;
        ssize_t n = 0;
        while ((n = ::recv(fd, &c, 1, 0)) > 0 || (n < 0 && errno == EINTR)) {
        }
        answered = n == 0;
    }
    ::close(fd);
    return answered;
}

int answerLaterStart(const SingleInstance &instance, const std::string &display, bool quit)
{
    const bool held = instance.state() == SingleInstance::State::HeldByOther;
    const std::filesystem::path folder = held ? instance.lockFile().parent_path() : std::filesystem::path();
    if (quit) {
        if (!held) {
            std::fprintf(stderr, "marumi2: not running\n");
            return EXIT_FAILURE;
        }
        if (!ask(folder, Request::Quit)) {
            std::fprintf(stderr, "marumi2: the running copy did not answer\n");
            return EXIT_FAILURE;
        }
        return EXIT_SUCCESS;
    }
    const bool shown = ask(folder, Request::Show);
    const std::string running = instance.holderDisplay();
    const std::string printed = marumi::printable(running); // it goes to a terminal
    const char *outcome = shown ? "; brought to the front" : "";
    if (running.empty())
        std::fprintf(stderr, "marumi2: already running%s\n", outcome);
    else if (running == display)
        std::fprintf(stderr, "marumi2: already running on display %s%s\n", printed.c_str(), outcome);
    else
        std::fprintf(stderr, "marumi2: already running on another display, %s%s\n", printed.c_str(),
                     outcome);
    return EXIT_SUCCESS;
}

Listener::Listener(const std::filesystem::path &folder, QObject *parent) : QObject(parent)
{
    sockaddr_un address;
    if (folder.empty() || !addressOf(socketPath(folder), address))
        return;
    path_ = socketPath(folder);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // The folder is this user's alone and this copy holds the lock: a socket
    // there is what an earlier copy left when it was killed.
    ::unlink(path_.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &Listener::takeConnection);
    QTimer::singleShot(1500, this, &Listener::joinSessionBus);
}

bool Listener::joinSessionBus()
{
    // No bus configured: the start-up said so (see leaveOutUnusedServices).
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty() || address == "disabled:")
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!findChild<ApplicationAdaptor *>())
        new ApplicationAdaptor(this);
    return bus.registerObject(QString::fromLatin1(kBusPath), this, QDBusConnection::ExportAdaptors)
        && bus.registerService(QString::fromLatin1(kBusName));
}

Listener::~Listener()
{
    if (fd_ < 0)
        return;
    delete notifier_;
    ::close(fd_);
    ::unlink(path_.c_str());
}

void Listener::takeConnection()
{
    for (;;) {
        // Non-blocking, as the answer is written: the buffer of a fresh
        // connection has room for three bytes.
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        QList<Asker *> waiting;
        for (QObject *child : children()) {
            if (auto *asker = dynamic_cast<Asker *>(child); asker && asker->waiting())
                waiting.append(asker);
        }
        if (waiting.size() >= kMaxWaiting)
            waiting.constFirst()->letGo();
        new Asker(fd, this);
    }
}

} // namespace marumi::running_copy

#include "running_copy.moc"
