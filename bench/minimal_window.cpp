// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The references for bench/run: a Qt Widgets program that shows one 80 x 80
// frameless window and does nothing else (start-up), and with --tick MS the
// same window woken by a timer every MS milliseconds that draws nothing: the
// least a Qt program drawing on an 8-per-second timer can cost, with the
// event-loop settings marumi2 makes for itself. With --thread-tick MS a
// plain thread of its own is woken instead (a timerfd and poll, nothing
// else), and Qt's loop sleeps throughout: what a wake-up costs a process of
// this size when it leaves Qt out (bench/wake_floor).
#include <cstdlib>
#include <cstring>
#include <thread>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "app/startup/process_settings.h"
#include "bench/wake_every.h"

int main(int argc, char *argv[])
{
    int tick = 0;
    bool ownThread = false;
    if (argc == 3 && std::strcmp(argv[1], "--tick") == 0)
        tick = std::atoi(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--thread-tick") == 0) {
        tick = std::atoi(argv[2]);
        ownThread = true;
    }
    if (tick > 0)
        marumi::leaveOutUnusedServices();
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setFixedSize(80, 80);
    window.show();
    QTimer timer;
    if (tick > 0 && !ownThread) {
        QObject::connect(&timer, &QTimer::timeout, [] {});
        timer.start(tick);
    }
    if (tick > 0 && ownThread)
        std::thread([tick] { wakeEvery(tick); }).detach();
    return app.exec();
}
