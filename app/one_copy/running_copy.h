// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// Talking to the copy that runs: a later start asks it to show itself, and
// `marumi2 --quit` asks it to end. The copy that holds the lock listens on a
// socket beside the lock file, in the same private folder; the lock stays the
// one judge of which copy runs, the socket only carries the request.
//
// The request is one line ("show" or "quit"), the answer "ok". After "quit"
// the running copy keeps the connection until it has gone, so the asker can
// wait for the end.
#include <filesystem>
#include <string>

#include <QObject>

class QSocketNotifier;

namespace marumi {
class SingleInstance;
}

namespace marumi::running_copy {

enum class Request { Show, Quit };

// The socket of the copy whose lock file lies in `folder`.
std::filesystem::path socketPath(const std::filesystem::path &folder);

// Asks the running copy. Returns true when it answered (for Quit: and has
// ended, or at least closed its end, within a few seconds).
bool ask(const std::filesystem::path &folder, Request request);

// For a start that finds the lock held by another copy, or that was asked to
// --quit: asks the running copy, says in one line on stderr what came of it,
// and returns the exit status.
int answerLaterStart(const SingleInstance &instance, const std::string &display, bool quit);

// The well-known name on the session bus, and the path of the object that
// answers org.freedesktop.Application there.
inline constexpr char kBusName[] = "org.marumi2.Marumi2";
inline constexpr char kBusPath[] = "/org/marumi2/Marumi2";

// In the copy that holds the lock: listens for requests on the socket and,
// where there is a session bus, under kBusName as desktops ask one-copy
// programs (Activate shows, ActivateAction "Show" or "Quit"). Nothing runs
// until one comes: no timer, no polling. A connection's line is read as its
// bytes arrive, never waited for: one that sends too slowly (a second) or
// too much (16 bytes) without a line end is let go, and at most 8 wait at
// once, so that no peer holds up the mascot. The bus is joined a moment after
// the start, so that the first picture does not wait for it.
class Listener : public QObject {
    Q_OBJECT
public:
    explicit Listener(const std::filesystem::path &folder, QObject *parent = nullptr);
    ~Listener() override;
    bool listening() const { return fd_ >= 0; }

    // Takes kBusName on the session bus; false without a bus, or when the
    // name is someone else's.
    bool joinSessionBus();

signals:
    void showAsked();
    void quitAsked();

private:
    void takeConnection(); // every pending one, without waiting

    std::filesystem::path path_;
    int fd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace marumi::running_copy
