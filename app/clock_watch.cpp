// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/clock_watch.h"

#include "settings/terminal_text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace marumi {

namespace {
// How far ahead of the clock the step timer is armed: only a step, which
// cancels it, can get there. A fixed date would not do: a clock set past it
// (a dead RTC battery, a mistyped year) would fire the timer at once after
// every arming, a core spun for nothing.
constexpr std::time_t kNeverSpan = std::time_t(100) * 366 * 24 * 60 * 60;
} // namespace

LocalMinute localMinuteAt(std::time_t seconds, long nanos)
{
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return {0, 0, std::chrono::minutes(1)};
    // A leap second reads as second 60: the next minute is a moment away.
    const int intoMinute = std::min(local.tm_sec, 59);
    return {local.tm_hour, local.tm_min, std::chrono::seconds(60 - intoMinute) - std::chrono::nanoseconds(nanos)};
}

LocalMinute localMinuteNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return localMinuteAt(now.tv_sec, now.tv_nsec);
}

namespace {

// While the zone file is no regular file, TZ holds a rule for UTC instead
// of what it said; this keeps what it said (unset: null).
struct Standin {
    bool active = false;
    std::optional<std::string> wanted;
    QString reported; // the file last said to be no regular file
} standin;

std::optional<std::string> environmentTz()
{
    const char *zone = std::getenv("TZ");
    return zone ? std::optional<std::string>(zone) : std::nullopt;
}

// The C library opens the zone file with a blocking open and reads it to
// the end: a FIFO there (or a device) would stop the program for good. A
// missing file is as safe as a regular one: the library falls back to UTC.
bool safeToOpen(const QString &file)
{
    struct stat info {};
    if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &info) != 0)
        return true;
    return S_ISREG(info.st_mode);
}

} // namespace

void reloadTimeZone()
{
    if (standin.active) {
        if (standin.wanted)
            setenv("TZ", standin.wanted->c_str(), 1);
        else
            unsetenv("TZ");
        standin.active = false;
    }
    const std::optional<std::string> zone = environmentTz();
    const QString file = ClockWatch::zoneFile();
    if (!safeToOpen(file)) {
        if (standin.reported != file)
            std::fprintf(stderr, "marumi2: the time zone file %s is not a regular file; showing UTC\n",
                         printable(QFile::encodeName(file).toStdString()).c_str());
        standin = {true, zone, file};
        setenv("TZ", "UTC0", 1);
        tzset();
        return;
    }
    standin.reported.clear();
    if (zone) {
        // The same TZ again would be taken as no change at all.
        setenv("TZ", "UTC0", 1);
        tzset();
        setenv("TZ", zone->c_str(), 1);
    }
    tzset();
}

QString ClockWatch::zoneFile()
{
    const std::optional<std::string> zone = standin.active ? standin.wanted : environmentTz();
    if (!zone)
        return QStringLiteral("/etc/localtime");
    const QByteArray tz = QByteArray::fromStdString(*zone);
    QString name = QString::fromLocal8Bit(tz.startsWith(':') ? tz.mid(1) : tz);
    if (name.isEmpty())
        return {}; // UTC
    if (name.startsWith(QLatin1Char('/')))
        return name;
    const QByteArray dir = qgetenv("TZDIR");
    const QString zones = dir.isEmpty() ? QStringLiteral("/usr/share/zoneinfo") : QString::fromLocal8Bit(dir);
    const QString file = zones + QLatin1Char('/') + name;
    // A rule like "JST-9" names no file.
    return QFileInfo::exists(file) ? file : QString();
}

ClockWatch::ClockWatch(QObject *parent) : QObject(parent)
{
    stepFd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (stepFd_ >= 0) {
        armStepTimer();
        steps_ = new QSocketNotifier(stepFd_, QSocketNotifier::Read, this);
        connect(steps_, &QSocketNotifier::activated, this, &ClockWatch::readSteps);
    }

    const QString file = zoneFile();
    if (file.isEmpty())
        return;
    zoneFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (zoneFd_ < 0)
        return;
    const QFileInfo info(file);
    zoneName_ = info.fileName();
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    if (inotify_add_watch(zoneFd_, folder.constData(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ATTRIB | IN_ONLYDIR) < 0) {
        ::close(zoneFd_);
        zoneFd_ = -1;
        return;
    }
    zone_ = new QSocketNotifier(zoneFd_, QSocketNotifier::Read, this);
    connect(zone_, &QSocketNotifier::activated, this, &ClockWatch::readZoneEvents);
}

ClockWatch::~ClockWatch()
{
    delete steps_;
    delete zone_;
    if (stepFd_ >= 0)
        ::close(stepFd_);
    if (zoneFd_ >= 0)
        ::close(zoneFd_);
}

void ClockWatch::armStepTimer()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    itimerspec never{};
    // The kernel takes any later moment as the last it can keep.
    never.it_value.tv_sec = now.tv_sec > std::numeric_limits<std::time_t>::max() - kNeverSpan
                                ? std::numeric_limits<std::time_t>::max()
                                : now.tv_sec + kNeverSpan;
    timerfd_settime(stepFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never, nullptr);
}

void ClockWatch::readSteps()
{
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(stepFd_, &expirations, sizeof expirations);
    if (n < 0 && errno == EAGAIN)
        return;
    // Cancelled by a step (ECANCELED), or, should the far moment ever
    // come, fired: either way the clock is somewhere new, and the timer is
    // armed afresh from there.
    armStepTimer();
    emit clockStepped();
}

void ClockWatch::readZoneEvents()
{
    alignas(inotify_event) char buffer[4096];
    bool ours = false;
    for (;;) {
        const ssize_t n = ::read(zoneFd_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->len > 0 && zoneName_ == QFile::decodeName(event->name))
                ours = true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    if (!ours)
        return;
    reloadTimeZone();
    emit zoneChanged();
}

} // namespace marumi
