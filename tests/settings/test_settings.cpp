// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// Where the settings file lives and the typed access to its four keys.
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/numbers.h"
#include "settings/settings.h"

using namespace marumi::settings;

namespace {

std::string fileText(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path &path, std::string_view text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Restores an environment variable when the test leaves.
class EnvGuard {
public:
    explicit EnvGuard(const char *name) : name_(name)
    {
        if (const char *value = std::getenv(name))
            saved_ = value, had_ = true;
    }
    ~EnvGuard()
    {
        if (had_)
            ::setenv(name_, saved_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char *name_;
    std::string saved_;
    bool had_ = false;
};

// What the code under test writes to stderr, collected in a file.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile())
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        std::fclose(file_);
    }
    std::string text() const
    {
        std::fflush(stderr);
        std::string all;
        char buffer[4096];
        std::rewind(file_);
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file_))
            all.append(buffer, n);
        return all;
    }

private:
    std::FILE *file_;
    int saved_ = -1;
};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void defaultPath();
    void freshStart();
    void readsTheStoredValues();
    void screenWidthComparedAsRead_data();
    void screenWidthComparedAsRead();
    void otherLetterCase();
    void failedWritesSayItOnce_data();
    void failedWritesSayItOnce();
    void aWritePastTheCapSaysItOnce();
    void aFileWhereTheFolderShouldBeIsNamedSo();
};

void TestSettings::defaultPath()
{
    EnvGuard xdg("XDG_CONFIG_HOME");
    EnvGuard home("HOME");
    ::setenv("HOME", "/home/usagi", 1);

    ::setenv("XDG_CONFIG_HOME", "/xdg/conf", 1);
    QCOMPARE(defaultFilePath(), std::filesystem::path("/xdg/conf/marumi2.ini"));
    // A relative value is to be ignored, as is an empty one.
    ::setenv("XDG_CONFIG_HOME", "conf", 1);
    QCOMPARE(defaultFilePath(), std::filesystem::path("/home/usagi/.config/marumi2.ini"));
    ::setenv("XDG_CONFIG_HOME", "", 1);
    QCOMPARE(defaultFilePath(), std::filesystem::path("/home/usagi/.config/marumi2.ini"));
    ::unsetenv("XDG_CONFIG_HOME");
    QCOMPARE(defaultFilePath(), std::filesystem::path("/home/usagi/.config/marumi2.ini"));

    // Without a usable HOME, the password database still names a folder.
    ::unsetenv("HOME");
    const auto fromPasswd = defaultFilePath();
    QVERIFY(fromPasswd.is_absolute());
    QCOMPARE(fromPasswd.filename(), std::filesystem::path("marumi2.ini"));
    QCOMPARE(fromPasswd.parent_path().filename(), std::filesystem::path(".config"));
}

void TestSettings::freshStart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::filesystem::path path = dir.filePath("conf/marumi2.ini").toStdString();
    Settings settings(path);
    QCOMPARE(settings.screenWidth(15360), 15360);
    QCOMPARE(settings.rabbitKind(1), 1);
    QCOMPARE(settings.left(7080), 7080);
    QVERIFY(!std::filesystem::exists(path));

    QVERIFY(settings.setScreenWidth(15360.0f));
    QCOMPARE(fileText(path), std::string("[settei]\nsx=15360\n"));
    QVERIFY(settings.setPlace(-150.0f, 7080.5f));
    QVERIFY(settings.setRabbitKind(3));
    QVERIFY(settings.setScreenWidth(19200.0f));
    QCOMPARE(fileText(path), std::string("[settei]\nsx=19200\nux=-150\nuy=7080.5\nUshu=3\n"));
}

void TestSettings::readsTheStoredValues()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::filesystem::path path = dir.filePath("marumi2.ini").toStdString();
    Settings settings(path);
    QVERIFY(settings.setPlace(-150.0f, 7080.5f));
    QVERIFY(settings.setRabbitKind(-7));
    QCOMPARE(settings.left(0), -150);
    QCOMPARE(settings.top(0), 7080); // the fraction is dropped on reading
    QCOMPARE(settings.rabbitKind(1), -7);
    QCOMPARE(settings.screenWidth(15360), 15360); // never written
}

void TestSettings::screenWidthComparedAsRead_data()
{
    // Twips per pixel come out whole at 96, 120 and 144 dpi, and as 14.4 at
    // 100, where the width written has a fraction that a read drops.
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QString>("written");
    QTest::newRow("96 dpi, 1024") << 96 << 1024 << "15360";
    QTest::newRow("96 dpi, 1920") << 96 << 1920 << "28800";
    QTest::newRow("100 dpi, 1024") << 100 << 1024 << "14745.6";
    QTest::newRow("100 dpi, 1366") << 100 << 1366 << "19670.4";
    QTest::newRow("100 dpi, 1920") << 100 << 1920 << "27648";
    QTest::newRow("100 dpi, 1921") << 100 << 1921 << "27662.4";
    QTest::newRow("120 dpi, 1024") << 120 << 1024 << "12288";
    QTest::newRow("120 dpi, 1366") << 120 << 1366 << "16392";
    QTest::newRow("144 dpi, 1024") << 144 << 1024 << "10240";
    QTest::newRow("144 dpi, 2560") << 144 << 2560 << "25600";
}

void TestSettings::screenWidthComparedAsRead()
{
    QFETCH(int, dpi);
    QFETCH(int, pixels);
    QFETCH(QString, written);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::filesystem::path path = dir.filePath("marumi2.ini").toStdString();
    Settings settings(path);
    // The width as the start-up works it out.
    const auto width = [&](int px) { return float(px * marumi::twipsPerPixel(dpi)); };
    QVERIFY(settings.setScreenWidth(width(pixels)));
    // The text stays as the writer gives it...
    QCOMPARE(fileText(path), "[settei]\nsx=" + written.toStdString() + "\n");
    // ...and the next start on the same screen finds the same width.
    QCOMPARE(settings.screenWidth(-1), Settings::screenWidthAsRead(width(pixels)));
    // One pixel wider or narrower is another screen.
    QVERIFY(settings.screenWidth(-1) != Settings::screenWidthAsRead(width(pixels + 1)));
    QVERIFY(settings.screenWidth(-1) != Settings::screenWidthAsRead(width(pixels - 1)));
}

void TestSettings::otherLetterCase()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::filesystem::path path = dir.filePath("marumi2.ini").toStdString();
    writeFile(path, "[SETTEI]\r\nSX=19200\r\nUX=10\r\nUY=20\r\nUSHU=4\r\n");
    Settings settings(path);
    QCOMPARE(settings.screenWidth(0), 19200);
    QCOMPARE(settings.left(0), 10);
    QCOMPARE(settings.top(0), 20);
    QCOMPARE(settings.rabbitKind(0), 4);
    QVERIFY(settings.setRabbitKind(2));
    QCOMPARE(fileText(path), std::string("[SETTEI]\r\nSX=19200\r\nUX=10\r\nUY=20\r\nUSHU=2\r\n"));
}

void TestSettings::failedWritesSayItOnce_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<QString>("reason"); // empty: the writes succeed
    QTest::newRow("writable") << 0644 << false << QString();
    QTest::newRow("read-only") << 0444 << false << QString::fromLocal8Bit(std::strerror(EACCES));
    QTest::newRow("hard-linked") << 0644 << true << QString("it has other hard links");
}

// A file that refuses every write costs one line on stderr, not one a drag;
// the program goes on and the file stays whole.
void TestSettings::failedWritesSayItOnce()
{
    QFETCH(int, mode);
    QFETCH(bool, hardLinked);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::filesystem::path path = dir.filePath("marumi2.ini").toStdString();
    writeFile(path, "[settei]\nsx=1\n");
    QCOMPARE(::chmod(path.c_str(), mode_t(mode)), 0);
    if (hardLinked)
        std::filesystem::create_hard_link(path, path.parent_path() / "backup.ini");

    const Settings settings(path);
    StderrCapture captured;
    const bool writable = reason.isEmpty();
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(settings.setScreenWidth(15360.0f), writable);
        QCOMPARE(settings.setPlace(-150.0f, 7080.5f), writable);
        QCOMPARE(settings.setRabbitKind(3), writable);
    }
    const std::string said = captured.text();
    if (writable) {
        QCOMPARE(said, std::string());
        QCOMPARE(fileText(path), std::string("[settei]\nsx=15360\nux=-150\nuy=7080.5\nUshu=3\n"));
    } else {
        QCOMPARE(said, "marumi2: cannot save the settings in " + path.string() + ": "
                           + reason.toStdString() + "\n");
        QCOMPARE(fileText(path), std::string("[settei]\nsx=1\n"));
    }
}

// The file is near the size reads accept: the writes that would take it
// past are refused with one line, and the file stays as it is.
void TestSettings::aWritePastTheCapSaysItOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::filesystem::path path = dir.filePath("marumi2.ini").toStdString();
    writeFile(path, "[settei]\nsx=1\nux=1\nuy=1\n");
    std::filesystem::resize_file(path, marumi::IniFile::kMaxFileSize);
    const Settings settings(path);
    StderrCapture captured;
    QVERIFY(!settings.setPlace(-150.0f, 7080.5f));
    QVERIFY(!settings.setPlace(300.0f, 300.0f));
    QVERIFY(!settings.setRabbitKind(3)); // a key not there yet: no room for its line
    QCOMPARE(captured.text(), "marumi2: cannot save the settings in " + path.string()
                                  + ": it would be larger than the 16777216 bytes it may have\n");
    QCOMPARE(settings.left(0), 1);
    QCOMPARE(std::filesystem::file_size(path), std::uintmax_t(marumi::IniFile::kMaxFileSize));
}

// The settings folder is a plain file, and its name (from the environment)
// holds an escape sequence: the line names the real reason, not a loop of
// links, and the name reaches the terminal escaped.
void TestSettings::aFileWhereTheFolderShouldBeIsNamedSo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::filesystem::path folder = dir.filePath("conf\x1b]0;pwn\x07").toStdString();
    writeFile(folder, "not a folder");
    const Settings settings(folder / "marumi2.ini");
    StderrCapture captured;
    QVERIFY(!settings.setPlace(1.0f, 2.0f));
    QCOMPARE(captured.text(), "marumi2: cannot save the settings in " + dir.path().toStdString()
                                  + "/conf\\x1b]0;pwn\\x07/marumi2.ini: " + std::strerror(ENOTDIR) + "\n");
    QCOMPARE(fileText(folder), std::string("not a folder"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
