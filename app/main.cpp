#include <QApplication>
#include <QLabel>

#include "render/atlas.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label;
    label.setObjectName(QStringLiteral("Form1"));
    label.setPixmap(QPixmap::fromImage(marumi::atlas::image().copy(0, 384, 80, 80)));
    label.show();
    return app.exec();
}
