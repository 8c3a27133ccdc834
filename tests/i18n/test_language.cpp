// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The language shown for the user's language settings, and the English
// translation that the program carries.
#include <QCoreApplication>
#include <QTest>

#include "i18n/language.h"

using marumi::language::Language;

// A QtTest object whose private slots each run as one test; choice_data fills the table of rows
// that choice then runs once per row.
class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
    void englishTranslationIsBuiltIn();
};

// The columns stand for LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in that order, and a default
// QByteArray stands for a setting that is not given.
void TestLanguage::choice_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcMessages");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<Language>("shown");
    const auto ja = Language::Japanese;
    const auto en = Language::English;
    QTest::newRow("ja_JP.UTF-8") << QByteArray() << QByteArray() << QByteArray() << QByteArray("ja_JP.UTF-8") << ja;
    QTest::newRow("ja_JP.eucJP") << QByteArray() << QByteArray() << QByteArray() << QByteArray("ja_JP.eucJP") << ja;
    // C, C.UTF-8, POSIX and no setting at all each show Japanese, so Japanese is what is shown
    // when no real language is named.
    QTest::newRow("C") << QByteArray() << QByteArray() << QByteArray() << QByteArray("C") << ja;
    QTest::newRow("C.UTF-8") << QByteArray() << QByteArray() << QByteArray() << QByteArray("C.UTF-8") << ja;
    QTest::newRow("POSIX") << QByteArray() << QByteArray() << QByteArray() << QByteArray("POSIX") << ja;
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << ja;
    QTest::newRow("en_US.UTF-8") << QByteArray() << QByteArray() << QByteArray() << QByteArray("en_US.UTF-8") << en;
    QTest::newRow("de_DE.UTF-8") << QByteArray() << QByteArray() << QByteArray() << QByteArray("de_DE.UTF-8") << en;
    // jv_ID gives English: the whole language code must be ja, not just its first letter.
    QTest::newRow("jv (not ja)") << QByteArray() << QByteArray() << QByteArray() << QByteArray("jv_ID.UTF-8") << en;
    // LANGUAGE is a colon-separated list that outranks LANG, and its first entry that the program
    // carries decides.
    QTest::newRow("LANGUAGE=ja:en, LANG=en_US") << QByteArray("ja:en") << QByteArray() << QByteArray()
                                                << QByteArray("en_US.UTF-8") << ja;
    QTest::newRow("LANGUAGE=en:ja, LANG=ja_JP") << QByteArray("en:ja") << QByteArray() << QByteArray()
                                                << QByteArray("ja_JP.UTF-8") << en;
    // A language we lack is passed over for the next one in the list.
    QTest::newRow("LANGUAGE=fr:ja, LANG=en_US") << QByteArray("fr:ja") << QByteArray() << QByteArray()
                                                << QByteArray("en_US.UTF-8") << ja;
    // German in LANGUAGE is passed over, not taken as English, so the choice falls through to
    // LANG; the next row shows the same fall-through for an empty list, where LANG=de_DE gives
    // English.
    QTest::newRow("LANGUAGE=de, LANG=ja_JP") << QByteArray("de") << QByteArray() << QByteArray()
                                             << QByteArray("ja_JP.UTF-8") << ja;
    QTest::newRow("LANGUAGE=:, LANG=de_DE") << QByteArray(":") << QByteArray() << QByteArray()
                                            << QByteArray("de_DE.UTF-8") << en;
    // LC_ALL over LC_MESSAGES over LANG.
    QTest::newRow("LC_ALL=C, LANG=en_US") << QByteArray() << QByteArray("C") << QByteArray()
                                          << QByteArray("en_US.UTF-8") << ja;
    // LC_ALL=en_GB beats LC_MESSAGES=ja_JP, even though LANG is not given.
    QTest::newRow("LC_ALL=en_GB, LC_MESSAGES=ja_JP") << QByteArray() << QByteArray("en_GB.UTF-8")
                                                     << QByteArray("ja_JP.UTF-8") << QByteArray() << en;
    QTest::newRow("LC_MESSAGES=ja_JP, LANG=en_US") << QByteArray() << QByteArray() << QByteArray("ja_JP.UTF-8")
                                                   << QByteArray("en_US.UTF-8") << ja;
    QTest::newRow("LC_MESSAGES=de_DE, LANG=ja_JP") << QByteArray() << QByteArray() << QByteArray("de_DE.UTF-8")
                                                   << QByteArray("ja_JP.UTF-8") << en;
}

// The four settings go to choose as one braced list, in the same order as the table's columns.
void TestLanguage::choice()
{
    QFETCH(QByteArray, language);
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcMessages);
    QFETCH(QByteArray, lang);
    QFETCH(Language, shown);
    QCOMPARE(marumi::language::choose({language.toStdString(), lcAll.toStdString(),
                                       lcMessages.toStdString(), lang.toStdString()}),
             shown);
}

// Japanese is the source language: the Japanese text is the lookup key, and installing English
// must succeed without any translation file from outside the program.
void TestLanguage::englishTranslationIsBuiltIn()
{
    QVERIFY(marumi::language::install(*QCoreApplication::instance(), Language::English));
    QCOMPARE(QCoreApplication::translate("MascotWindow", "終了(&X)"), QStringLiteral("E&xit"));
    QCOMPARE(QCoreApplication::translate("RabbitDialog", "キャンセル"), QStringLiteral("Cancel"));
}

// QTEST_GUILESS_MAIN creates the QCoreApplication that QCoreApplication::instance() needs in
// englishTranslationIsBuiltIn.
QTEST_GUILESS_MAIN(TestLanguage)
#include "test_language.moc"
