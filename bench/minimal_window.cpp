// The references for bench/run: a Qt Widgets program that shows one 80 x 80
// frameless window and does nothing else (start-up), and with --tick MS the
// same window woken by a timer every MS milliseconds that draws nothing: the
// least a Qt program drawing on an 8-per-second timer can cost, with the
// event-loop settings marumi2 makes for itself.
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "app/process_settings.h"

int main(int argc, char *argv[])
{
    int tick = 0;
    if (argc == 3 && std::strcmp(argv[1], "--tick") == 0)
        tick = std::atoi(argv[2]);
    if (tick > 0)
        marumi::leaveOutUnusedServices();
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setFixedSize(80, 80);
    window.show();
    QTimer timer;
    if (tick > 0) {
        QObject::connect(&timer, &QTimer::timeout, [] {});
        timer.start(tick);
    }
    return app.exec();
}
