// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// The local time the clock shows, and when it jumps.
//
// ClockWatch tells when the local time jumps: the system clock was set (by NTP, by
// hand, or on resume from suspend) or the time zone changed. Nothing is
// polled: the kernel wakes the program for either.
//
// - A clock step cancels a timer armed on the real-time clock with
//   TFD_TIMER_CANCEL_ON_SET; the timer is armed a century after the clock's
//   present, which only a step can reach, so it stands for the steps alone
//   wherever the clock was set.
// - The time zone is the file TZ names (":/path", "/path", or a name under
//   the zone folder), or /etc/localtime where TZ is unset. Its folder is
//   watched for that name (a new file moved in, a link replaced, the file
//   rewritten). A TZ that names no file (a rule such as "JST-9") cannot
//   change while the program runs.
#include <chrono>
#include <ctime>

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace marumi {

// The local minute at a moment, and how long until the next one begins.
struct LocalMinute {
    int hour = 0;
    int minute = 0;
    std::chrono::nanoseconds untilNext{0};
};

// For the moment `seconds` + `nanos` after the epoch, in the time zone as
// last loaded (see reloadTimeZone). Local minutes need not begin on UTC's:
// a zone may be offset by seconds.
LocalMinute localMinuteAt(std::time_t seconds, long nanos);

// The local minute now, by the system clock.
LocalMinute localMinuteNow();

// Loads the time zone afresh: the zone file may have been replaced, or TZ
// may name a file whose content changed. The C library rereads a zone only
// when TZ changes or the system's default zone file does; this makes it
// reread either way. It sets TZ for a moment, so call it from the main
// thread only, before any other thread could read the environment.
// A zone file that is no regular file (a FIFO would block the library's
// read for good) is not read: the zone is UTC, TZ says so until a reload
// finds the file regular again, and one line on stderr tells why.
// main() calls it once before any local time is asked for.
void reloadTimeZone();

class ClockWatch : public QObject {
    Q_OBJECT
public:
    explicit ClockWatch(QObject *parent = nullptr);
    ~ClockWatch() override;

    // The file the time zone comes from, or empty when TZ is a rule.
    static QString zoneFile();

signals:
    void clockStepped();
    void zoneChanged(); // the zone is loaded afresh before this is sent

private:
    void armStepTimer();
    void readSteps();
    void readZoneEvents();

    int stepFd_ = -1;
    int zoneFd_ = -1;
    QString zoneName_; // the zone file's name in the watched folder
    QSocketNotifier *steps_ = nullptr;
    QSocketNotifier *zone_ = nullptr;
};

} // namespace marumi
