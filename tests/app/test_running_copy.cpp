// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The socket between a later start and the running copy: a request reaches
// the listener, a wrong line or no listener gets no answer, a socket left by
// a killed copy does not keep the next one from listening, and no peer makes
// the listener wait.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <vector>

#include <QElapsedTimer>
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

// A connection of a client that has sent nothing yet; -1 when none.
int connectRaw(const std::filesystem::path &folder)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath(folder).native();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the listener has closed its end of `fd`: the end of the stream
// or a reset, with nothing sent before it.
bool letGo(int fd)
{
    char c = 0;
    const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

// Connects and writes `line` as a stranger might; returns the answer read.
QByteArray sendRaw(const std::filesystem::path &folder, const QByteArray &line)
{
    const int fd = connectRaw(folder);
    if (fd < 0)
        return "<no connection>";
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
    void slowAndTalkativePeersHoldNothingUp();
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

// Peers that send a byte at a time, nothing, or too much: none of them
// makes the listener wait, each is let go, and a real asker still gets
// through however many of them wait.
void TestRunningCopy::slowAndTalkativePeersHoldNothingUp()
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    Listener listener(folder);
    QSignalSpy shown(&listener, &Listener::showAsked);
    // Serves the listener for `ms`; fails when one round of events takes
    // long enough to hold up a tick.
    const auto serve = [&](int ms) {
        QElapsedTimer total, round;
        total.start();
        while (total.elapsed() < ms) {
            round.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (round.elapsed() > 50)
                return false;
            QTest::qSleep(2);
        }
        return true;
    };

    // A line that comes in pieces, well within the deadline, is heard.
    const int pieces = connectRaw(folder);
    QVERIFY(pieces >= 0);
    for (const char *piece : {"s", "ho", "w\n"}) {
        QCOMPARE(::send(pieces, piece, std::strlen(piece), MSG_NOSIGNAL), ssize_t(std::strlen(piece)));
        QVERIFY(serve(100));
    }
    QVERIFY(serve(50));
    QCOMPARE(shown.size(), 1);
    char answer[4] = {};
    QCOMPARE(::recv(pieces, answer, sizeof answer, MSG_DONTWAIT), ssize_t(3));
    QCOMPARE(QByteArray(answer), QByteArray("ok\n"));
    ::close(pieces);

    // Too much without a line end is let go at once; silence and a drip
    // at the deadline.
    const int talker = connectRaw(folder), silent = connectRaw(folder), dripper = connectRaw(folder);
    QVERIFY(talker >= 0 && silent >= 0 && dripper >= 0);
    const QByteArray tooMuch(64, 's');
    (void)!::send(talker, tooMuch.constData(), size_t(tooMuch.size()), MSG_NOSIGNAL);
    QVERIFY(serve(100));
    QVERIFY(letGo(talker));
    QVERIFY(!letGo(silent));
    for (int i = 0; i < 6; ++i) {
        (void)!::send(dripper, "s", 1, MSG_NOSIGNAL);
        QVERIFY(serve(250));
    }
    QVERIFY(letGo(silent));
    QVERIFY(letGo(dripper));
    for (int fd : {talker, silent, dripper})
        ::close(fd);

    // More waiting peers than it keeps: the oldest go, the asker is heard.
    std::vector<int> stuck;
    for (int i = 0; i < 12; ++i) {
        stuck.push_back(connectRaw(folder));
        QVERIFY(stuck.back() >= 0);
        QVERIFY(serve(5));
    }
    QVERIFY(askWhileServing(folder, Request::Show));
    QCOMPARE(shown.size(), 2);
    QVERIFY(letGo(stuck.front()));
    for (int fd : stuck)
        ::close(fd);
    QCOMPARE(shown.size(), 2);
}

QTEST_GUILESS_MAIN(TestRunningCopy)
#include "test_running_copy.moc"
