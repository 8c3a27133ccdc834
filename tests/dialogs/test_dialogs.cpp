// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The rabbit settings dialog and the about dialog on the offscreen platform:
// window, layout, fonts, captions, selection and storing, keys, focus, icons.
// Runs at 96, 120 and 144 dpi (QT_FONT_DPI) in Japanese (the C locale); the
// captions and layout also in English (LANG=en_US.UTF-8).
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QWindow>

#include <memory>

#include "app/startup/process_settings.h"
#include "build_info.h"
#include "dialogs/about_dialog.h"
#include "dialogs/rabbit_dialog.h"
#include "i18n/language.h"
#include "render/atlas.h"

using namespace marumi;

namespace {

// Point size the options, buttons and labels must have at this run's DPI.
int expectedFontSize()
{
    // 144, 120 and 96 dpi give 10, 12 and 15 twips per pixel, which become 6, 7 and 9 points. Any
    // other DPI yields -1, which fails the size > 0 check in fonts().
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    return dpi == 144 ? 6 : dpi == 120 ? 7 : dpi == 96 ? 9 : -1;
}

bool inEnglish()
{
    // This uses the same choice main() passes to language::install, so the expected captions match
    // the installed translation.
    return language::choose(language::fromEnvironment()) == language::Language::English;
}

template <typename T = QWidget>
T *child(QWidget *dialog, const char *name)
{
    // qFatal ends the whole test run, not just the current case, when a control name is not found.
    T *found = dialog->findChild<T *>(QString::fromUtf8(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

QRect clientRect(QWidget *dialog, const char *name)
{
    QWidget *control = child(dialog, name);
    // The control's origin is mapped up to the dialog, so controls inside Frame1 are compared in
    // client pixels like all the others.
    return QRect(control->mapTo(dialog, QPoint(0, 0)), control->size());
}

QImage atlasRegion(const atlas::Region &region)
{
    // The image is converted to RGB32, the same format grabbed() produces, so comparisons are not
    // thrown off by the image format.
    return atlas::image()
        .copy(int(region.x), int(region.y), int(region.w), int(region.h))
        .convertToFormat(QImage::Format_RGB32);
}

QImage grabbed(QWidget *widget, const QRect &area)
{
    return widget->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

void showAndActivate(QWidget *dialog)
{
    dialog->show();
    dialog->activateWindow();
    // The wait lets later clicks and keys reach a window that has focus.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
}

// A settings file in a folder of its own, with a known text.
struct SettingsFixture {
    // Members are initialised in declaration order: the folder exists before path is formed, and
    // path before settings is built from it. The folder and its file are removed when the fixture
    // is destroyed.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("marumi2.ini"));
    settings::Settings settings{path.toStdString()};

    void write(const QByteArray &text)
    {
        // WriteOnly replaces whatever the file held.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray text() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
};

// Stands in for the user's browser: QDesktopServices hands it the addresses
// the program opens.
class Browser : public QObject {
    Q_OBJECT
public:
    Browser()
    {
        // While this object lives, QDesktopServices::openUrl hands http and https addresses to
        // open() instead of an outside program.
        for (const char *scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QString::fromUtf8(scheme), this, "open");
    }
    ~Browser() override
    {
        // The handlers are removed again so they do not outlast this object.
        for (const char *scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromUtf8(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// What a label shows, whether its text is plain or a link.
QString shownText(const QLabel *label)
{
    // A rich-text label's text is HTML markup, so it is turned into the plain text the label
    // displays before being measured or compared.
    return label->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                               : label->text();
}

QByteArray fileWithKind(const QByteArray &kind)
{
    // Besides the kind, the file holds a comment, other keys and a second section with its own
    // Ushu. Comparing the whole file after OK shows that only the Ushu line of [settei] changes.
    return "; written by hand\n[settei]\nsx=15360\nux=7080.5\nuy=3000\nUshu=" + kind +
           "\n[other]\nUshu=9\n";
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void screenFollowsFontDpi();

    void windows_data();
    void windows();
    void centredOnScreen_data();
    void centredOnScreen();

    void rabbitPlaces_data();
    void rabbitPlaces();
    void aboutPlaces_data();
    void aboutPlaces();

    void fonts();
    void captions_data();
    void captions();
    void textsFitTheirBoxes();
    void accessKeysDiffer();

    void preselection_data();
    void preselection();
    void okStoresTheKind_data();
    void okStoresTheKind();
    void okCreatesAMissingFile();
    void cancelAndCloseStoreNothing_data();
    void cancelAndCloseStoreNothing();
    void aboutClosesOnOkAndCloseButton();

    void okHasFocusAndEscapeLeavesOpen_data();
    void okHasFocusAndEscapeLeavesOpen();
    void rabbitTabOrder();
    void keys_data();
    void keys();

    void rabbitIcons();
    void aboutIcon();

    void aboutHomePageLine_data();
    void aboutHomePageLine();

private:
    // This kind and settings file serve the tests that never press OK, so they are never written.
    std::int16_t kind_ = 1;
    SettingsFixture fixture_;
    std::unique_ptr<QWidget> make(const QString &which)
    {
        // "Form3" makes the rabbit dialog; any other name makes the about dialog.
        if (which == QLatin1String("Form3"))
            return std::make_unique<RabbitDialog>(kind_, fixture_.settings);
        return std::make_unique<AboutDialog>();
    }
};

void TestDialogs::screenFollowsFontDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The run must be started with QT_FONT_DPI set to 96, 120 or 144, or this check fails.
    const int wanted = qEnvironmentVariableIntValue("QT_FONT_DPI");
    QVERIFY(wanted == 96 || wanted == 120 || wanted == 144);
    QCOMPARE(screen->logicalDotsPerInchY(), qreal(wanted));
    QCOMPARE(screen->logicalDotsPerInchX(), qreal(wanted));
    // Whole pixels: the icons are copied one to one.
    QCOMPARE(screen->devicePixelRatio(), 1.0);
}

void TestDialogs::windows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("client");
    const bool english = inEnglish();
    QTest::newRow("rabbit") << "Form3" << (english ? QStringLiteral("Rabbit Settings") : QStringLiteral("うさぎの設定"))
                            << QSize(216, 244);
    QTest::newRow("about") << "Form2" << (english ? QStringLiteral("About Marumi2") : QStringLiteral("まるみ2バージョン情報"))
                           << QSize(366, 80);
}

void TestDialogs::windows()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QSize, client);
    auto dialog = make(name);
    QCOMPARE(dialog->objectName(), name);
    QCOMPARE(dialog->windowTitle(), title);
    QVERIFY(!dialog->isVisible()); // the caller shows it
    showAndActivate(dialog.get());
    // Equal minimum, maximum and actual sizes keep the dialog from being resized.
    QCOMPARE(dialog->size(), client);
    QCOMPARE(dialog->minimumSize(), client);
    QCOMPARE(dialog->maximumSize(), client);
    const Qt::WindowFlags flags = dialog->windowFlags();
    QVERIFY(dialog->isWindow());
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::FramelessWindowHint));
    QVERIFY(!dialog->parentWidget());
    // Having no parent widget and no transient parent, and being non-modal, the dialog stands
    // alone and blocks no other window.
    QVERIFY(!dialog->windowHandle()->transientParent());
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
    QVERIFY(!dialog->windowIcon().isNull());
    QCOMPARE(dialog->windowIcon().pixmap(32).toImage(), atlas::programIcon().pixmap(32).toImage());
}

void TestDialogs::centredOnScreen_data()
{
    // The same rows are reused; only the name column is read.
    windows_data();
}

void TestDialogs::centredOnScreen()
{
    QFETCH(QString, name);
    auto dialog = make(name);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect outer = dialog->frameGeometry();
    // Halves go up and left: the centres are at most one pixel apart.
    QVERIFY2(qAbs(2 * outer.left() + outer.width() - 2 * screen.left() - screen.width()) <= 1 &&
                 qAbs(2 * outer.top() + outer.height() - 2 * screen.top() - screen.height()) <= 1,
             qPrintable(QStringLiteral("window %1,%2 %3x%4 on %5x%6")
                            .arg(outer.left()).arg(outer.top()).arg(outer.width())
                            .arg(outer.height()).arg(screen.width()).arg(screen.height())));
}

// Places in client-area pixels, whatever the container.
void TestDialogs::rabbitPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::newRow("Frame1") << "Frame1" << QRect(16, 16, 184, 180);
    QTest::newRow("Picture1") << "Picture1" << QRect(146, 40, 40, 140);
    QTest::newRow("Option1") << "Option1" << QRect(32, 40, 100, 32);
    QTest::newRow("Option2") << "Option2" << QRect(32, 76, 100, 32);
    QTest::newRow("Option3") << "Option3" << QRect(32, 112, 100, 32);
    QTest::newRow("Option4") << "Option4" << QRect(32, 148, 100, 32);
    QTest::newRow("Command1") << "Command1" << QRect(16, 212, 80, 24);
    QTest::newRow("Command2") << "Command2" << QRect(120, 212, 80, 24);
}

void TestDialogs::rabbitPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    RabbitDialog dialog(kind_, fixture_.settings);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(clientRect(&dialog, name.toUtf8().constData()), place);
    // These controls must be children of Frame1 itself, not just placed over it.
    if (name.startsWith(QLatin1String("Option")) || name == QLatin1String("Picture1"))
        QCOMPARE(child(&dialog, name.toUtf8().constData())->parentWidget()->objectName(),
                 QStringLiteral("Frame1"));
}

void TestDialogs::aboutPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::newRow("Label1") << "Label1" << QRect(8, 8, 310, 16);
    QTest::newRow("Label2") << "Label2" << QRect(8, 30, 230, 16);
    QTest::newRow("Label3") << "Label3" << QRect(8, 50, 230, 16);
    QTest::newRow("Command1") << "Command1" << QRect(286, 48, 64, 20);
}

void TestDialogs::aboutPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    AboutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(clientRect(&dialog, name.toUtf8().constData()), place);
    QCOMPARE(child(&dialog, name.toUtf8().constData())->parentWidget(), &dialog);
}

void TestDialogs::fonts()
{
    const int size = expectedFontSize();
    QVERIFY(size > 0);
    RabbitDialog rabbit(kind_, fixture_.settings);
    AboutDialog about;
    QCOMPARE(rabbit.fontSize(), size);
    QCOMPARE(about.fontSize(), size);
    QCOMPARE(rabbit.font().pointSize(), size);
    QCOMPARE(about.font().pointSize(), size);
    // The captioned controls take the size that depends on DPI, from expectedFontSize().
    for (const char *name : {"Option1", "Option2", "Option3", "Option4", "Command1", "Command2"})
        QCOMPARE(child(&rabbit, name)->font().pointSize(), size);
    for (const char *name : {"Label1", "Label2", "Label3", "Command1"})
        QCOMPARE(child(&about, name)->font().pointSize(), size);
    // The frame caption keeps 9 points at every resolution.
    QCOMPARE(child(&rabbit, "Frame1")->font().pointSize(), 9);

    for (QWidget *control : rabbit.findChildren<QWidget *>() + about.findChildren<QWidget *>()) {
        const QFont font = control->font();
        // Every child widget of both dialogs, containers included, must use this family, in normal
        // weight and upright.
        QCOMPARE(font.families().value(0), QStringLiteral("ＭＳ ゴシック"));
        QCOMPARE(font.weight(), QFont::Normal);
        QVERIFY(!font.italic());
    }
}

void TestDialogs::captions_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    if (inEnglish()) {
        QTest::newRow("Frame1") << "Form3" << "Frame1" << QStringLiteral("Rabbit Settings");
        // '&' marks the access key, which is shown underlined and not as a character.
        QTest::newRow("Option1") << "Form3" << "Option1" << QStringLiteral("&Yuki");
        QTest::newRow("Option2") << "Form3" << "Option2" << QStringLiteral("&Romi");
        QTest::newRow("Option3") << "Form3" << "Option3" << QStringLiteral("&Coco");
        QTest::newRow("Option4") << "Form3" << "Option4" << QStringLiteral("&Hana");
        QTest::newRow("Form3 OK") << "Form3" << "Command1" << QStringLiteral("OK");
        QTest::newRow("Command2") << "Form3" << "Command2" << QStringLiteral("Cancel");
        QTest::newRow("Label1") << "Form2" << "Label1"
                                << QStringLiteral("Marumi2, the rabbit clock, version %1")
                                       .arg(QString::fromUtf8(build::kVersion));
        QTest::newRow("Label2") << "Form2" << "Label2" << QString::fromUtf8(AboutDialog::kCopyrightLine);
        QTest::newRow("Form2 OK") << "Form2" << "Command1" << QStringLiteral("OK");
        return;
    }
    QTest::newRow("Frame1") << "Form3" << "Frame1" << QStringLiteral("うさぎの設定");
    QTest::newRow("Option1") << "Form3" << "Option1" << QStringLiteral("ゆきちゃん(&Y)");
    QTest::newRow("Option2") << "Form3" << "Option2" << QStringLiteral("ろみちゃん(&R)");
    QTest::newRow("Option3") << "Form3" << "Option3" << QStringLiteral("ココくん(&C)");
    QTest::newRow("Option4") << "Form3" << "Option4" << QStringLiteral("はなちゃん(&H)");
    QTest::newRow("Form3 OK") << "Form3" << "Command1" << QStringLiteral("OK");
    QTest::newRow("Command2") << "Form3" << "Command2" << QStringLiteral("キャンセル");
    QTest::newRow("Label1") << "Form2" << "Label1"
                            << QStringLiteral("うさぎ時計「まるみ2」 Ver 1.00 for Win95/98");
    QTest::newRow("Label2") << "Form2" << "Label2" << QString::fromUtf8(AboutDialog::kCopyrightLine);
    QTest::newRow("Form2 OK") << "Form2" << "Command1" << QStringLiteral("OK");
}

void TestDialogs::captions()
{
    QFETCH(QString, dialog);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    auto form = make(dialog);
    QWidget *control = child(form.get(), name.toUtf8().constData());
    QString text;
    // A group box keeps its caption as a title, buttons and labels as text, so each kind is read
    // in its own way.
    if (auto *box = qobject_cast<QGroupBox *>(control))
        text = box->title();
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        text = button->text();
    else if (auto *label = qobject_cast<QLabel *>(control))
        text = label->text();
    QCOMPARE(text.toUtf8(), caption.toUtf8());

    // Every character has a glyph in the font actually used: no empty boxes.
    const QRawFont font = QRawFont::fromFont(control->font(), QFontDatabase::Japanese);
    QVERIFY(font.isValid());
    for (const uint character : QString(caption).remove(QLatin1Char('&')).toUcs4())
        QVERIFY2(font.supportsCharacter(character),
                 qPrintable(QStringLiteral("%1 lacks U+%2").arg(font.familyName()).arg(character, 4, 16)));
}

void TestDialogs::textsFitTheirBoxes()
{
    AboutDialog about;
    for (const char *name : {"Label1", "Label2", "Label3"}) {
        auto *label = child<QLabel>(&about, name);
        // One line at 9 points as at 96 dpi (12 pixels), and at
        // the size in use.
        QFont nineAt96 = dialogFont(9);
        nineAt96.setPixelSize(12);
        for (const QFont &font : {nineAt96, label->font()}) {
            const QFontMetrics metrics(font);
            QVERIFY2(metrics.horizontalAdvance(shownText(label)) <= label->width(), name);
            QVERIFY2(metrics.height() <= label->height(), name);
        }
    }
    RabbitDialog rabbit(kind_, fixture_.settings);
    for (const char *name : {"Option1", "Option2", "Option3", "Option4", "Command1", "Command2"}) {
        auto *control = child<QAbstractButton>(&rabbit, name);
        // The part of the control the style draws the caption in.
        QStyleOptionButton option;
        option.initFrom(control);
        option.text = control->text();
        const bool isOption = qobject_cast<QRadioButton *>(control);
        const QRect contents = control->style()->subElementRect(
            isOption ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option,
            control);
        // TextShowMnemonic measures the caption as drawn, without the '&' taking any width.
        const QSize text = control->fontMetrics().size(Qt::TextShowMnemonic, control->text());
        QVERIFY2(text.width() <= contents.width() && text.height() <= contents.height(),
                 qPrintable(QStringLiteral("%1: text %2x%3 in %4x%5")
                                .arg(name).arg(text.width()).arg(text.height())
                                .arg(contents.width()).arg(contents.height())));
    }
    QWidget *ok = child(&about, "Command1");
    // "OK" must leave more than 8 pixels of the about dialog's button free.
    QVERIFY(QFontMetrics(ok->font()).horizontalAdvance(QStringLiteral("OK")) < ok->width() - 8);

    // The frame's caption, at its own 9 points, inside the frame's width.
    auto *frame = child<QGroupBox>(&rabbit, "Frame1");
    QStyleOptionGroupBox box;
    box.initFrom(frame);
    box.text = frame->title();
    // Asking the style for the label rectangle of a group box that has both label and frame shows
    // where the caption is drawn.
    box.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = frame->style()->subControlRect(QStyle::CC_GroupBox, &box, QStyle::SC_GroupBoxLabel, frame);
    QVERIFY2(label.right() < frame->width() && frame->fontMetrics().horizontalAdvance(frame->title()) <= label.width(),
             qPrintable(frame->title()));
}

void TestDialogs::accessKeysDiffer()
{
    RabbitDialog rabbit(kind_, fixture_.settings);
    QSet<QChar> keys;
    for (auto *control : rabbit.findChildren<QAbstractButton *>()) {
        const QString text = control->text();
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        if (at < 0)
            continue;
        // The letter after '&' is lower-cased, so 'Y' and 'y' count as the same key.
        const QChar key = text.at(at + 1).toLower();
        QVERIFY2(!keys.contains(key), qPrintable(text));
        keys.insert(key);
    }
    // Only the four options carry an access key; OK and Cancel have none.
    QCOMPARE(keys.size(), 4); // one for each rabbit
}

void TestDialogs::preselection_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("selected"); // option number, 0 for none
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("3") << 3 << 3;
    QTest::newRow("4") << 4 << 4;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("5") << 5 << 0;
    // Kinds outside 1..4, including negative ones and the 16-bit maximum, leave all four options
    // unchecked.
    QTest::newRow("-1") << -1 << 0;
    QTest::newRow("32767") << 32767 << 0;
}

void TestDialogs::preselection()
{
    QFETCH(int, kind);
    QFETCH(int, selected);
    RabbitDialog dialog(std::int16_t(kind), fixture_.settings);
    for (int k = 1; k <= 4; ++k)
        QCOMPARE(child<QRadioButton>(&dialog, qPrintable(QStringLiteral("Option%1").arg(k)))->isChecked(),
                 k == selected);
}

void TestDialogs::okStoresTheKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("choose"); // option to click first, 0 for none
    QTest::addColumn<int>("stored");
    QTest::newRow("another rabbit") << 1 << 3 << 3;
    QTest::newRow("same rabbit") << 2 << 0 << 2;
    QTest::newRow("same rabbit clicked again") << 4 << 4 << 4;
    // With no option clicked, OK stores the kind the dialog was opened with, even when it is out
    // of range.
    QTest::newRow("out of range, no choice") << 5 << 0 << 5;
    QTest::newRow("negative, no choice") << -1 << 0 << -1;
    QTest::newRow("out of range, then a choice") << 0 << 2 << 2;
}

void TestDialogs::okStoresTheKind()
{
    QFETCH(int, kind);
    QFETCH(int, choose);
    QFETCH(int, stored);
    SettingsFixture fixture;
    fixture.write(fileWithKind(QByteArray::number(kind)));
    RabbitDialog dialog(std::int16_t(kind), fixture.settings);
    // The spy counts kindChosen signals, each of which carries the stored kind as its first
    // argument.
    QSignalSpy told(&dialog, &RabbitDialog::kindChosen);
    showAndActivate(&dialog);
    if (choose)
        QTest::mouseClick(child(&dialog, qPrintable(QStringLiteral("Option%1").arg(choose))),
                          Qt::LeftButton);
    QVERIFY(told.isEmpty()); // choosing alone changes nothing
    QCOMPARE(int(dialog.kind()), kind);
    QTest::mouseClick(child(&dialog, "Command1"), Qt::LeftButton);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).at(0).toInt(), stored);
    QCOMPARE(fixture.text(), fileWithKind(QByteArray::number(stored)));
    // -100 is the fallback to use when no value is present. No row stores it, so a match shows the
    // stored value was read back from the file.
    QCOMPARE(fixture.settings.rabbitKind(-100), stored);
    QVERIFY(!dialog.isVisible());
}

// No file exists beforehand; OK must create it.
void TestDialogs::okCreatesAMissingFile()
{
    SettingsFixture fixture;
    RabbitDialog dialog(1, fixture.settings);
    QSignalSpy told(&dialog, &RabbitDialog::kindChosen);
    showAndActivate(&dialog);
    QTest::mouseClick(child(&dialog, "Option4"), Qt::LeftButton);
    QTest::mouseClick(child(&dialog, "Command1"), Qt::LeftButton);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).at(0).toInt(), 4);
    QVERIFY(QFile::exists(fixture.path));
    QCOMPARE(fixture.settings.rabbitKind(-100), 4);
}

void TestDialogs::cancelAndCloseStoreNothing_data()
{
    QTest::addColumn<bool>("closeButton");
    QTest::addColumn<bool>("withFile");
    QTest::newRow("Cancel") << false << true;
    QTest::newRow("close button") << true << true;
    QTest::newRow("Cancel, no file") << false << false;
    QTest::newRow("close button, no file") << true << false;
}

void TestDialogs::cancelAndCloseStoreNothing()
{
    QFETCH(bool, closeButton);
    QFETCH(bool, withFile);
    SettingsFixture fixture;
    if (withFile)
        fixture.write(fileWithKind("2"));
    const QByteArray before = fixture.text();
    RabbitDialog dialog(2, fixture.settings);
    QSignalSpy told(&dialog, &RabbitDialog::kindChosen);
    showAndActivate(&dialog);
    QTest::mouseClick(child(&dialog, "Option3"), Qt::LeftButton);
    QVERIFY(child<QRadioButton>(&dialog, "Option3")->isChecked());
    // Closing the window handle acts like the close button in the title bar.
    if (closeButton)
        dialog.windowHandle()->close();
    else
        QTest::mouseClick(child(&dialog, "Command2"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QVERIFY(told.isEmpty());
    QCOMPARE(fixture.text(), before);
    // When there was no file, Cancel or closing must not create one.
    QCOMPARE(QFile::exists(fixture.path), withFile);
}

void TestDialogs::aboutClosesOnOkAndCloseButton()
{
    AboutDialog byOk;
    showAndActivate(&byOk);
    QTest::mouseClick(child(&byOk, "Command1"), Qt::LeftButton);
    QVERIFY(!byOk.isVisible());

    AboutDialog byCloseButton;
    showAndActivate(&byCloseButton);
    byCloseButton.windowHandle()->close();
    QVERIFY(!byCloseButton.isVisible());
}

void TestDialogs::okHasFocusAndEscapeLeavesOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("rabbit") << "Form3";
    QTest::newRow("about") << "Form2";
}

void TestDialogs::okHasFocusAndEscapeLeavesOpen()
{
    QFETCH(QString, name);
    auto dialog = make(name);
    showAndActivate(dialog.get());
    QWidget *ok = child(dialog.get(), "Command1");
    QCOMPARE(QApplication::focusWidget(), ok);
    for (auto *button : dialog->findChildren<QPushButton *>()) {
        // No button is a default one, so Return and Enter act only on the focused button.
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
    // Escape, whether sent to OK or to the dialog, must not close it.
    QTest::keyClick(ok, Qt::Key_Escape);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
}

void TestDialogs::rabbitTabOrder()
{
    // Of the options only the checked one is a tab stop (each of them when
    // none is checked): Tab enters the group where the choice is.
    for (const int kind : {0, 1, 3}) {
        RabbitDialog dialog(std::int16_t(kind), fixture_.settings);
        QStringList order;
        QWidget *widget = child(&dialog, "Command1");
        do {
            if (widget->focusPolicy() & Qt::TabFocus)
                order << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != child(&dialog, "Command1"));
        QStringList expected{"Command1", "Command2"};
        for (int k = 1; k <= 4; ++k)
            if (kind == 0 || kind == k)
                expected << QStringLiteral("Option%1").arg(k);
        QCOMPARE(order, expected);
    }
}

void TestDialogs::keys_data()
{
    // Keys typed into a freshly opened dialog (OK holds the focus), one
    // letter each: t Tab, b Shift+Tab, s Space, r Return, e keypad Enter,
    // x Escape, d Down.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("focus");  // after the keys, when still open
    QTest::addColumn<int>("stored");     // -1: closed with nothing stored, 0: still open

    // The "focus" column is only read while the dialog is still open.
    QTest::newRow("return on OK") << "Form3" << 2 << "r" << "" << 2;
    QTest::newRow("keypad enter on OK") << "Form3" << 2 << "e" << "" << 2;
    QTest::newRow("return on cancel") << "Form3" << 2 << "tr" << "" << -1;
    QTest::newRow("keypad enter on cancel") << "Form3" << 2 << "te" << "" << -1;
    QTest::newRow("escape stays") << "Form3" << 2 << "xtx" << "Command2" << 0;
    QTest::newRow("tab enters at the checked option") << "Form3" << 3 << "tt" << "Option3" << 0;
    QTest::newRow("shift-tab enters at the checked option") << "Form3" << 2 << "b" << "Option2" << 0;
    QTest::newRow("tab leaves the group") << "Form3" << 3 << "ttt" << "Command1" << 0;
    // From OK, t reaches Cancel and t reaches Option3. s presses the already checked option, t
    // moves to OK and s presses it, so 3 is stored.
    QTest::newRow("space on the option, then OK") << "Form3" << 3 << "ttsts" << "" << 3;
    QTest::newRow("arrow moves the choice") << "Form3" << 3 << "ttdtr" << "" << 4;
    // Worked case: from OK, t goes to Cancel, t to Option1, and d moves the check to Option2. Then
    // t, t, t go through OK and Cancel and back into the group, where Tab stops at the newly
    // checked Option2.
    QTest::newRow("tab enters at the moved choice") << "Form3" << 1 << "ttdttt" << "Option2" << 0;
    QTest::newRow("return on an option does nothing") << "Form3" << 1 << "ttr" << "Option1" << 0;
    QTest::newRow("none checked: tab lands on the first") << "Form3" << 0 << "tt" << "Option1" << 0;
    QTest::newRow("none checked: shift-tab on the last") << "Form3" << 0 << "b" << "Option4" << 0;
    QTest::newRow("about: return on OK") << "Form2" << 1 << "r" << "" << -1;
    QTest::newRow("about: keypad enter on OK") << "Form2" << 1 << "e" << "" << -1;
    QTest::newRow("about: escape stays") << "Form2" << 1 << "x" << "Command1" << 0;
}

void TestDialogs::keys()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, keys);
    QFETCH(QString, focus);
    QFETCH(int, stored);
    SettingsFixture fixture;
    fixture.write(fileWithKind(QByteArray::number(kind)));
    const QByteArray before = fixture.text();
    std::unique_ptr<QWidget> dialog;
    QSignalSpy *told = nullptr;
    std::unique_ptr<QSignalSpy> spy;
    if (name == QLatin1String("Form3")) {
        auto rabbit = std::make_unique<RabbitDialog>(std::int16_t(kind), fixture.settings);
        spy = std::make_unique<QSignalSpy>(rabbit.get(), &RabbitDialog::kindChosen);
        told = spy.get();
        dialog = std::move(rabbit);
    } else {
        dialog = std::make_unique<AboutDialog>();
    }
    showAndActivate(dialog.get());
    for (const QChar letter : keys) {
        // Each key goes to whatever holds the focus at that moment, or to the dialog if nothing
        // does.
        QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get();
        switch (letter.toLatin1()) {
        case 't': QTest::keyClick(to, Qt::Key_Tab); break;
        case 'b': QTest::keyClick(to, Qt::Key_Backtab, Qt::ShiftModifier); break;
        case 's': QTest::keyClick(to, Qt::Key_Space); break;
        case 'r': QTest::keyClick(to, Qt::Key_Return); break;
        case 'e': QTest::keyClick(to, Qt::Key_Enter, Qt::KeypadModifier); break;
        case 'x': QTest::keyClick(to, Qt::Key_Escape); break;
        case 'd': QTest::keyClick(to, Qt::Key_Down); break;
        default: QFAIL("unknown key letter");
        }
    }
    // 0 means the dialog is still open, -1 means it closed without storing anything, and any other
    // value is the kind that OK must have stored.
    if (stored == 0) {
        QVERIFY(dialog->isVisible());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(fixture.text(), before);
        if (told)
            QVERIFY(told->isEmpty());
        return;
    }
    QVERIFY(!dialog->isVisible());
    if (stored < 0) {
        QCOMPARE(fixture.text(), before);
        if (told)
            QVERIFY(told->isEmpty());
        return;
    }
    QCOMPARE(told->size(), 1);
    QCOMPARE(told->at(0).at(0).toInt(), stored);
    QCOMPARE(fixture.text(), fileWithKind(QByteArray::number(stored)));
}

void TestDialogs::rabbitIcons()
{
    RabbitDialog dialog(kind_, fixture_.settings);
    auto *picture = child<PictureBox>(&dialog, "Picture1");
    const QImage &image = picture->picture().image();
    QCOMPARE(image.size(), QSize(40, 140));
    // The top-left pixel lies in the left margin, outside every icon, so it gives the fill colour.
    const QRgb fill = image.pixel(0, 0);
    auto check = [&](const QImage &shown) {
        for (int k = 1; k <= 4; ++k)
            QCOMPARE(shown.copy(2, 34 * (k - 1), 32, 32), atlasRegion(atlas::rabbitIcon(k)));
        // Outside the icons only the fill: the left margin, the gaps, the
        // right margin and the rows below the last icon.
        for (const QRect &blank : {QRect(0, 0, 2, 140), QRect(34, 0, 6, 140), QRect(0, 32, 40, 2),
                                   QRect(0, 66, 40, 2), QRect(0, 100, 40, 2), QRect(0, 134, 40, 6)})
            for (int y = blank.top(); y <= blank.bottom(); ++y)
                for (int x = blank.left(); x <= blank.right(); ++x)
                    QCOMPARE(shown.pixel(x, y), fill);
    };
    // The stored image is checked first, then the painted widget.
    check(image.convertToFormat(QImage::Format_RGB32));
    showAndActivate(&dialog);
    check(grabbed(picture, picture->rect()));
    // Covered and uncovered: the next paint shows the same picture.
    dialog.hide();
    showAndActivate(&dialog);
    picture->repaint();
    check(grabbed(picture, picture->rect()));
}

void TestDialogs::aboutIcon()
{
    AboutDialog dialog;
    // The icon ends at x = 350, the same right edge as the OK button at 286 + 64.
    const QRect place(318, 8, 32, 32);
    // The dialog keeps a client-sized image, and the icon is drawn into it at the same place the
    // check reads.
    QCOMPARE(dialog.image().size(), QSize(366, 80));
    QCOMPARE(dialog.image().copy(place).convertToFormat(QImage::Format_RGB32),
             atlasRegion(atlas::kAboutIcon));
    showAndActivate(&dialog);
    QCOMPARE(grabbed(&dialog, place), atlasRegion(atlas::kAboutIcon));
    dialog.hide();
    showAndActivate(&dialog);
    dialog.repaint();
    QCOMPARE(grabbed(&dialog, place), atlasRegion(atlas::kAboutIcon));
}

// The third line: the home page the build names, as a link that opens in the
// browser; without one, the version (where the title does not name it) and
// the Qt it runs on.
void TestDialogs::aboutHomePageLine_data()
{
    QTest::addColumn<QString>("homePage");
    QTest::newRow("none") << QString();
    QTest::newRow("this build's") << QString::fromUtf8(build::kHomePage);
    QTest::newRow("an address") << QStringLiteral("https://marumi2.example/");
    // The '&' in the address must survive the label's markup, so the address handed to the browser
    // equals the one passed in.
    QTest::newRow("an ampersand") << QStringLiteral("http://example.org/?p=marumi2&v=1");
    QTest::newRow("too long for the line")
        << QStringLiteral("https://a-rather-long-host-name.example.org/with/a/deep/path/to/the/marumi2/page/");
}

void TestDialogs::aboutHomePageLine()
{
    QFETCH(QString, homePage);
    Browser browser;
    AboutDialog dialog(homePage);
    auto *label = child<QLabel>(&dialog, "Label3");
    const QString shown = shownText(label);
    QVERIFY2(label->fontMetrics().horizontalAdvance(shown) <= label->width(), qPrintable(shown));
    showAndActivate(&dialog);
    // The click lands 3 pixels in from the left, halfway down the label, on the start of the line,
    // which is where the link text begins.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, label->height() / 2));

    if (homePage.isEmpty()) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // The version once: in the English title, else on this line.
        const QString qt = QStringLiteral("Qt %1").arg(QString::fromUtf8(qVersion()));
        // The English title already shows the version, so the line shows only the Qt version. The
        // Japanese title does not, so the line adds the program's own.
        QCOMPARE(shown, inEnglish() ? qt
                                    : QStringLiteral("marumi2 %1 (%2)").arg(QString::fromUtf8(build::kVersion), qt));
        QCOMPARE(browser.opened, QList<QUrl>());
        return;
    }
    QCOMPARE(label->textFormat(), Qt::RichText);
    QCOMPARE(label->toolTip(), homePage);
    if (label->fontMetrics().horizontalAdvance(homePage) <= label->width())
        QCOMPARE(shown, homePage);
    else
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown)); // shortened in the middle
    QCOMPARE(browser.opened, QList<QUrl>{QUrl(homePage)});
    // A link, yet OK keeps the focus to itself.
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    QCOMPARE(QApplication::focusWidget(), child(&dialog, "Command1"));
}

int main(int argc, char *argv[])
{
    // As the program does: whole device pixel ratios, the rest as logical DPI.
    chooseScreenScaling();
    QApplication app(argc, argv);
    // Closing a test dialog must not make the application quit while later tests still run.
    QApplication::setQuitOnLastWindowClosed(false);
    // windows() compares each dialog's icon against this program icon.
    QApplication::setWindowIcon(atlas::programIcon());
    language::install(app, language::choose(language::fromEnvironment()));
    TestDialogs tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_dialogs.moc"
