// The start-up reference for bench/run: a Qt Widgets program that shows one
// 80 x 80 frameless window and does nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setFixedSize(80, 80);
    window.show();
    return app.exec();
}
