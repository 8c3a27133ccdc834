// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The socket between a later start and the running copy: a request reaches
// the listener, a wrong line or no listener gets no answer, and a socket
// left by a killed copy does not keep the next one from listening.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/one_copy/running_copy.h"

using namespace marumi::running_copy;

namespace {
// Runs `ask` on a thread while this one serves the listener's events.
bool askWhileServing(const std::filesystem::path &folder, Request request)
{
    auto answer = std::async(std::launch::async, [&] { return ask(folder, request); });
    while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return answer.get();
}

// Connects and writes `line` as a stranger might; returns the answer read.
QByteArray sendRaw(const std::filesystem::path &folder, const QByteArray &line)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath(folder).native();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return "<no connection>";
    }
    (void)!::write(fd, line.constData(), size_t(line.size()));
    QByteArray answer;
    for (int i = 0; i < 100 && answer.isEmpty(); ++i) {
        QCoreApplication::processEvents();
        char buffer[16];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            break;
        if (n > 0)
            answer.append(buffer, n);
        QTest::qWait(5);
    }
    ::close(fd);
    return answer;
}
} // namespace

class TestRunningCopy : public QObject {
    Q_OBJECT
private slots:
    void showReachesTheListener();
    void strangersAndNobodyGetNoAnswer();
    void aLeftoverSocketIsReplaced();
};

void TestRunningCopy::showReachesTheListener()
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    Listener listener(folder);
    QVERIFY(listener.listening());
    QSignalSpy shown(&listener, &Listener::showAsked);
    QSignalSpy quit(&listener, &Listener::quitAsked);
    QVERIFY(askWhileServing(folder, Request::Show));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(quit.size(), 0);
    QVERIFY(askWhileServing(folder, Request::Show));
    QCOMPARE(shown.size(), 2);
}

void TestRunningCopy::strangersAndNobodyGetNoAnswer()
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    QVERIFY(!ask(folder, Request::Show)); // nobody listens
    QVERIFY(!ask({}, Request::Quit));
    Listener listener(folder);
    QSignalSpy shown(&listener, &Listener::showAsked);
    QSignalSpy quit(&listener, &Listener::quitAsked);
    for (const QByteArray &line : {QByteArray("hello\n"), QByteArray("show"), QByteArray("quit now\n")})
        QCOMPARE(sendRaw(folder, line), QByteArray());
    QCOMPARE(shown.size(), 0);
    QCOMPARE(quit.size(), 0);
    // Still listening after them.
    QVERIFY(askWhileServing(folder, Request::Show));
}

void TestRunningCopy::aLeftoverSocketIsReplaced()
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    {
        // What a killed copy leaves: the socket file with nobody behind it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = socketPath(folder).native();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    QVERIFY(std::filesystem::exists(socketPath(folder)));
    QVERIFY(!ask(folder, Request::Show));
    {
        Listener listener(folder);
        QVERIFY(listener.listening());
        QVERIFY(askWhileServing(folder, Request::Show));
    }
    // Gone with the listener.
    QVERIFY(!std::filesystem::exists(socketPath(folder)));
}

QTEST_GUILESS_MAIN(TestRunningCopy)
#include "test_running_copy.moc"
