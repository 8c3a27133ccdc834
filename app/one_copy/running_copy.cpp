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
    while (line.size() < 16) {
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
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // An asker writes its line at once; one that does not is let go soon.
    setTimeout(fd, 500);
    const std::string line = readLine(fd);
    if (line == kShow) {
        writeAll(fd, kAnswer);
        ::close(fd);
        emit showAsked();
    } else if (line == kQuit) {
        writeAll(fd, kAnswer);
        // Left open on purpose: the kernel closes it as the program ends,
        // which tells the asker that it has.
        emit quitAsked();
    } else {
        ::close(fd);
    }
}

} // namespace marumi::running_copy

#include "running_copy.moc"
