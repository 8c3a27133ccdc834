// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The mascot's menu shows every caption whole, at each screen resolution the
// tests run it at (QT_FONT_DPI 96, 120, 144 and 192), with the program's own
// choice of screen scaling, in the language the environment chooses, and
// each item has an access key of its own.
#include <QApplication>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextItem>

#include "app/window/mascot_window.h"
#include "app/startup/process_settings.h"
#include "i18n/language.h"

using namespace marumi;

namespace {

// A paint device that keeps the text drawn on it, in drawing order, and
// nothing else: what the style really draws for each caption, elided or not.
class TextRecorder : public QPaintDevice {
public:
    // Copies the menu's size, vertical logical dpi and device pixel ratio, so the style measures
    // fonts and lays out captions on this device as it would on the menu itself.
    explicit TextRecorder(const QWidget *like) : size_(like->size()), dpi_(like->logicalDpiY()),
                                                 ratio_(like->devicePixelRatio()) {}
    QString text() const { return engine_.text; }
    QPaintEngine *paintEngine() const override { return &engine_; }

protected:
    // Answers the size and resolution queries that painting makes; any metric not listed reads as
    // 0. Millimetres come from pixels and dpi, e.g. 1000 px wide at 96 dpi gives 1000 * 254 / 960
    // = 264 mm in integer arithmetic.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return dpi_;
        case PdmDevicePixelRatio: return ratio_;
        case PdmDevicePixelRatioScaled: return int(ratio_ * devicePixelRatioFScale());
        case PdmDepth: return 32;
        case PdmWidthMM: return size_.width() * 254 / (10 * dpi_);
        case PdmHeightMM: return size_.height() * 254 / (10 * dpi_);
        default: return 0;
        }
    }

private:
    // A paint engine that drops every kind of drawing except text, so the recorder ends up holding
    // only the strings the style painted. It reports every feature, so QPainter has nothing to
    // emulate for it.
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        // Each text item is appended in drawing order. An elided caption therefore arrives with
        // its ellipsis and no longer matches the caption it came from.
        void drawTextItem(const QPointF &, const QTextItem &item) override { text += item.text(); }
        Type type() const override { return User; }
        QString text;
    };
    // Mutable because paintEngine() is const yet has to hand out a non-const pointer to it.
    mutable Engine engine_;
    QSize size_;
    int dpi_;
    int ratio_;
};

} // namespace

class TestMenu : public QObject {
    Q_OBJECT
private slots:
    void captionsShowWhole();
    void captionsAndAccessKeys();
};

// Renders the real context menu at its own size hint and expects the drawn text to equal all
// captions run together in menu order, so any caption the style cut short fails the comparison at
// that dpi.
void TestMenu::captionsShowWhole()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    qInfo("%g dpi: device pixel ratio %g, logical %g dpi", screen->logicalDotsPerInchY() * screen->devicePixelRatio(),
          screen->devicePixelRatio(), screen->logicalDotsPerInchY());
    QTemporaryDir dir;
    // The settings file lives in a temporary directory that goes away with the test, so no user
    // settings are read or written.
    const settings::Settings settings{std::filesystem::path(dir.path().toStdString()) / "marumi2.ini"};
    MascotWindow mascot(settings);
    QMenu *menu = mascot.contextMenu();
    // Polished first so the style's font and margins are in place before sizeHint() is taken and
    // the menu resized to it.
    menu->ensurePolished();
    menu->resize(menu->sizeHint());

    QString captions;
    for (const QAction *item : menu->actions())
        captions += QString(item->text()).remove(QLatin1Char('&'));
    TextRecorder drawn(menu);
    menu->render(&drawn);
    QCOMPARE(drawn.text(), captions);
}

// Checks the non-separator captions word for word against the list for the chosen language, then
// checks that each has an access key that no other caption uses.
void TestMenu::captionsAndAccessKeys()
{
    QTemporaryDir dir;
    const settings::Settings settings{std::filesystem::path(dir.path().toStdString()) / "marumi2.ini"};
    MascotWindow mascot(settings);
    QStringList captions;
    for (const QAction *item : mascot.contextMenu()->actions())
        if (!item->isSeparator())
            captions << item->text();
    // Makes the same choice that main installs. Any language other than English is expected to
    // give the Japanese captions.
    const bool english = language::choose(language::fromEnvironment()) == language::Language::English;
    const QStringList expected = english
        ? QStringList{QStringLiteral("Always on &Top"), QStringLiteral("&Rabbit Settings..."),
                      QStringLiteral("&About Marumi2..."), QStringLiteral("E&xit")}
        : QStringList{QStringLiteral("常に手前に表示(&T)"), QStringLiteral("うさぎの設定(&U)..."),
                      QStringLiteral("バージョン情報(&A)..."), QStringLiteral("終了(&X)")};
    QCOMPARE(captions, expected);
    QSet<QChar> keys;
    for (const QString &caption : captions) {
        const qsizetype at = caption.indexOf(QLatin1Char('&'));
        // The '&' must exist and must not be the last character, or no key letter follows it.
        QVERIFY2(at >= 0 && at + 1 < caption.size(), qPrintable(caption));
        // Lowercased so that "X" and "x" count as the same key.
        const QChar key = caption.at(at + 1).toLower();
        QVERIFY2(!keys.contains(key), qPrintable(caption));
        keys.insert(key);
    }
}

int main(int argc, char *argv[])
{
    // Called before QApplication is constructed, so the program's scaling choice is already in
    // force when the screens are set up.
    chooseScreenScaling();
    QApplication app(argc, argv);
    // Installs the translation for the environment's language, which both tests rely on for the
    // captions they see.
    language::install(app, language::choose(language::fromEnvironment()));
    TestMenu tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_menu.moc"
