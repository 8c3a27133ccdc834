// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/one_copy/one_copy.h"

#include <cstdio>
#include <cstdlib>

#include <QObject>
#include <QSocketNotifier>

#include "app/one_copy/running_copy.h"
#include "settings/terminal_text.h"

namespace marumi::one_copy {

// Looks without taking the lock, so it can run before anything else. With --quit it always hands
// over to answerLaterStart, which reports "not running" when no copy holds the lock.
std::optional<int> answerIfRunning(const std::string &display, bool quit)
{
    const SingleInstance running(SingleInstance::Mode::Look);
    if (running.state() == SingleInstance::State::HeldByOther || quit)
        return running_copy::answerLaterStart(running, display, quit);
    return std::nullopt;
}

std::optional<int> take(SingleInstance &instance, const std::string &display)
{
    if (instance.state() == SingleInstance::State::HeldByOther) // started at the same moment
        return running_copy::answerLaterStart(instance, display, false);
    if (instance.state() == SingleInstance::State::Unavailable) {
        // Without a lock a second start could not tell that this copy runs:
        // two rabbits, and --quit would end neither. Refused, with the
        // places tried, so the user can make one of them right.
        std::string tried;
        // Joins the printable path of each folder tried with ", " for the terminal; with no
        // folders the message says "none".
        for (const SingleInstance::LockFolder &folder : SingleInstance::lockFolders())
            tried += (tried.empty() ? "" : ", ") + printable(folder.path.native());
        std::fprintf(stderr, "marumi2: no folder of this user's alone for the single-copy lock (tried: %s); "
                             "not starting\n", tried.empty() ? "none" : tried.c_str());
        return EXIT_FAILURE;
    }
    // The display is recorded only once the lock is held, so that a later start can say which
    // display the running copy is on.
    instance.recordDisplay(display);
    return std::nullopt;
}

void keepTheLock(SingleInstance &instance, QObject *context, std::function<void()> giveWay)
{
    // A negative descriptor means there is nothing to watch, so the lock is then not watched at
    // all.
    if (instance.changeNotifier() < 0)
        return;
    // Parented to `context`, so the notifier and its connection end with it. The lambda holds
    // `instance` by reference, so `instance` must outlive `context`.
    auto *watch = new QSocketNotifier(instance.changeNotifier(), QSocketNotifier::Read, context);
    QObject::connect(watch, &QSocketNotifier::activated, context, [&instance, giveWay, watch] {
        switch (instance.reclaimIfLost()) {
        case SingleInstance::Reclaim::Kept:
        case SingleInstance::Reclaim::Retaken:
            break;
        case SingleInstance::Reclaim::TakenOver:
            std::fprintf(stderr, "marumi2: its lock file was removed and another copy has started; "
                                 "leaving the desktop to that one\n");
            giveWay();
            break;
        case SingleInstance::Reclaim::Gone:
            std::fprintf(stderr, "marumi2: its lock file was removed and cannot be made again; "
                                 "not checking for another copy\n");
            // Turning the notifier off stops any further activations, so this message is printed
            // once and the copy runs on unchecked.
            watch->setEnabled(false);
            break;
        }
    });
}

} // namespace marumi::one_copy
