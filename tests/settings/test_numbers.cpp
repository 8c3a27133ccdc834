// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// Rounding helpers and the text forms of numbers stored in the settings file.
#include <QTest>

#include <algorithm>
#include <cfenv>
#include <clocale>
#include <cmath>
#include <limits>

#include "settings/numbers.h"

using namespace marumi;

// Each *_data slot fills a table of rows, and the slot of the same name without the suffix runs
// once per row, fetching its columns.
class TestNumbers : public QObject {
    Q_OBJECT
private slots:
    void halfEven_data();
    void halfEven();
    void halfEvenIgnoresRoundingMode();
    void halfEvenNarrowed_data();
    void halfEvenNarrowed();
    void down_data();
    void down();
    void int16Text_data();
    void int16Text();
    void singleText_data();
    void singleText();
    void singleTextIgnoresLocale();
};

void TestNumbers::halfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");
    // Exact halves go to the even neighbour for either sign: 2.5 gives 2, -2.5 gives -2, and 1.5
    // gives 2.
    QTest::newRow("0.5 to 0") << 0.5 << qint64(0);
    QTest::newRow("1.5 to 2") << 1.5 << qint64(2);
    QTest::newRow("2.5 to 2") << 2.5 << qint64(2);
    QTest::newRow("3.5 to 4") << 3.5 << qint64(4);
    QTest::newRow("-0.5 to 0") << -0.5 << qint64(0);
    QTest::newRow("-1.5 to -2") << -1.5 << qint64(-2);
    QTest::newRow("-2.5 to -2") << -2.5 << qint64(-2);
    QTest::newRow("-3.5 to -4") << -3.5 << qint64(-4);
    QTest::newRow("7080.5 to 7080") << 7080.5 << qint64(7080);
    QTest::newRow("7081.5 to 7082") << 7081.5 << qint64(7082);
    QTest::newRow("below half") << 2.4999999 << qint64(2);
    QTest::newRow("above half") << 2.5000001 << qint64(3);
    QTest::newRow("negative above half") << -2.5000001 << qint64(-3);
    // Both break floor(x + 0.5).
    QTest::newRow("largest double below 0.5") << 0.49999999999999994 << qint64(0);
    QTest::newRow("2^52 + 1") << 4503599627370497.0 << qint64(4503599627370497);
    QTest::newRow("tiny negative") << -1e-300 << qint64(0);
    QTest::newRow("whole") << -150.0 << qint64(-150);
    // NaN gives 0, and values at or beyond the qint64 range saturate. 2^63 is one past the largest
    // qint64, while -2^63 is exactly the smallest.
    QTest::newRow("NaN") << std::nan("") << qint64(0);
    QTest::newRow("+inf") << std::numeric_limits<double>::infinity()
                          << std::numeric_limits<qint64>::max();
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity()
                          << std::numeric_limits<qint64>::min();
    QTest::newRow("2^63") << 0x1p63 << std::numeric_limits<qint64>::max();
    QTest::newRow("-2^63") << -0x1p63 << std::numeric_limits<qint64>::min();
    QTest::newRow("-1e300") << -1e300 << std::numeric_limits<qint64>::min();
}

void TestNumbers::halfEven()
{
    QFETCH(double, value);
    QFETCH(qint64, expected);
    QCOMPARE(qint64(roundHalfEven(value)), expected);
}

void TestNumbers::halfEvenIgnoresRoundingMode()
{
    // The mode is restored before any QCOMPARE, since a failing compare returns from the slot and
    // would leave later tests in the changed mode.
    const int saved = std::fegetround();
    // Rounding that followed the upward mode would turn 2.5 into 3; the expected 2 requires the
    // mode to be ignored.
    std::fesetround(FE_UPWARD);
    const auto up = roundHalfEven(2.5);
    const auto downNeg = roundHalfEven(-3.5);
    // Rounding toward zero would turn -2.7 into -2, while nearest gives -3.
    std::fesetround(FE_TOWARDZERO);
    const auto zero = roundHalfEven(-2.7);
    std::fesetround(saved);
    QCOMPARE(up, 2);
    QCOMPARE(downNeg, -4);
    QCOMPARE(zero, -3);
}

void TestNumbers::halfEvenNarrowed_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected32");
    QTest::addColumn<int>("expected16");
    // Both helpers round half to even and then clamp to their width. For example, 32767.5 ties to
    // 32768, which fits 32 bits but becomes 32767 in 16 bits.
    QTest::newRow("1.5") << 1.5 << 2 << 2;
    QTest::newRow("-2.5") << -2.5 << -2 << -2;
    QTest::newRow("15360") << 15360.0 << 15360 << 15360;
    QTest::newRow("32766.5 to even") << 32766.5 << 32766 << 32766;
    QTest::newRow("32767.5 saturates 16") << 32767.5 << 32768 << 32767;
    QTest::newRow("-32768.5 to even") << -32768.5 << -32768 << -32768;
    QTest::newRow("-32769.5 saturates 16") << -32769.5 << -32770 << -32768;
    QTest::newRow("2147483647.5 saturates 32") << 2147483647.5 << 2147483647 << 32767;
    // Written as -2147483647 - 1 because 2147483648 does not fit an int, so its negation would not
    // be an int.
    QTest::newRow("-2147483648.5 to even") << -2147483648.5 << int(-2147483647 - 1) << -32768;
    QTest::newRow("1e12") << 1e12 << 2147483647 << 32767;
    QTest::newRow("-1e12") << -1e12 << int(-2147483647 - 1) << -32768;
    QTest::newRow("NaN") << std::nan("") << 0 << 0;
}

void TestNumbers::halfEvenNarrowed()
{
    QFETCH(double, value);
    QFETCH(int, expected32);
    QFETCH(int, expected16);
    QCOMPARE(int(roundHalfEven32(value)), expected32);
    QCOMPARE(int(roundHalfEven16(value)), expected16);
}

void TestNumbers::down_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("2.9") << 2.9 << qint64(2);
    QTest::newRow("2.5") << 2.5 << qint64(2);
    // roundDown goes toward minus infinity, not toward zero: -0.5 gives -1 and -2.1 gives -3.
    QTest::newRow("-0.5") << -0.5 << qint64(-1);
    QTest::newRow("-2") << -2.0 << qint64(-2);
    QTest::newRow("-2.1") << -2.1 << qint64(-3);
    QTest::newRow("40000.7") << 40000.7 << qint64(40000);
    QTest::newRow("NaN") << std::nan("") << qint64(0);
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity()
                          << std::numeric_limits<qint64>::min();
}

void TestNumbers::down()
{
    QFETCH(double, value);
    QFETCH(qint64, expected);
    QCOMPARE(qint64(roundDown(value)), expected);
}

void TestNumbers::int16Text_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("3") << 3 << "3";
    QTest::newRow("-7") << -7 << "-7";
    QTest::newRow("0") << 0 << "0";
    QTest::newRow("max") << 32767 << "32767";
    QTest::newRow("min") << -32768 << "-32768";
}

void TestNumbers::int16Text()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    // The column holds int; every row is within int16 range, so the cast keeps the value.
    QCOMPARE(QString::fromStdString(formatInt16(static_cast<std::int16_t>(value))), text);
}

void TestNumbers::singleText_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    // At most seven significant digits with trailing zeros dropped. From 1E+07 upward the exponent
    // form is used, with a sign and at least two digits.
    QTest::newRow("screen width") << 15360.0f << "15360";
    QTest::newRow("left of the screen") << -150.0f << "-150";
    QTest::newRow("fraction") << 7080.5f << "7080.5";
    QTest::newRow("half") << 0.5f << "0.5";
    QTest::newRow("zero") << 0.0f << "0";
    // Negative zero prints without a sign, and infinities and NaN below print "0" as well.
    QTest::newRow("negative zero") << -0.0f << "0";
    QTest::newRow("seven digits plain") << 9999999.0f << "9999999";
    QTest::newRow("1E+07") << 10000000.0f << "1E+07";
    QTest::newRow("1E+08") << 1e8f << "1E+08";
    QTest::newRow("rounded mantissa") << 12345678.0f << "1.234568E+07";
    QTest::newRow("rounds up into exponent") << 9999999.5f << "1E+07";
    QTest::newRow("negative exponent form") << -2.5e9f << "-2.5E+09";
    // Small values stay plain down to 0.0001, while 1.5e-5 switches to the exponent form.
    QTest::newRow("0.0001 plain") << 0.0001f << "0.0001";
    QTest::newRow("1.5E-05") << 1.5e-5f << "1.5E-05";
    QTest::newRow("seven significant") << 1.2345678f << "1.234568";
    // 0.1f is not exactly one tenth, and rounding to seven significant digits hides the
    // difference.
    QTest::newRow("float noise hidden") << 0.1f << "0.1";
    QTest::newRow("large exponent") << 3e38f << "3E+38";
    QTest::newRow("+inf") << std::numeric_limits<float>::infinity() << "0";
    QTest::newRow("-inf") << -std::numeric_limits<float>::infinity() << "0";
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << "0";
}

void TestNumbers::singleText()
{
    QFETCH(float, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(formatSingle(value)), text);
}

void TestNumbers::singleTextIgnoresLocale()
{
    // Both locales use a decimal comma, so a formatter that followed LC_NUMERIC would write
    // "7080,5". If neither locale is installed, the test is skipped.
    const char *applied = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!applied)
        applied = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    if (!applied)
        QSKIP("no locale with a decimal comma is installed");
    const std::string text = formatSingle(7080.5f);
    // LC_NUMERIC goes back to "C" before comparing, so a failure does not leave the process in the
    // comma locale.
    std::setlocale(LC_NUMERIC, "C");
    QCOMPARE(QString::fromStdString(text), QStringLiteral("7080.5"));
}

// Generates a main that runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestNumbers)
#include "test_numbers.moc"
