// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// The settings file reader and writer: the reading rule, writes that keep a
// hand-edited file byte for byte, atomic replacement and its failures,
// files the user keeps from being written, links, FIFOs and other things
// found in the file's place, and the clean-up of temporary files a killed
// write left.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "settings/ini_file.h"

using marumi::IniFile;

namespace {

// Byte strings with embedded NULs survive this, unlike a plain const char *.
template <std::size_t N>
QByteArray bytes(const char (&text)[N])
{
    // N counts the literal's terminating NUL, so N - 1 is the length without it and every embedded
    // NUL is kept: bytes("a\0b") has N = 4 and gives the three bytes a, NUL, b.
    return QByteArray(text, int(N - 1));
}

// Truncates or creates the file and checks that every byte was written. A failed QVERIFY or
// QCOMPARE here marks the test failed but returns only from this helper, so the caller goes on and
// usually fails at its own comparison.
void putFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// On a failed open this returns a marker rather than an empty array, so a missing file can never
// equal expected content, not even an expected empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// Hidden brings in the dot-prefixed temporaries and System brings in FIFOs and broken links, so a
// leftover of any kind shows up. Sorting by name lets the result be compared with sorted literal
// lists.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                      | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Converts through toStdString, so the std::filesystem path is built from the UTF-8 bytes of the
// QString.
std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdString());
}

// stat follows links, so for a link this is the target's mode. The mask keeps the permission bits
// and the setuid, setgid and sticky bits. A failure gives 0, which no test expects, so it fails
// the comparison.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// lstat describes a link itself rather than its target. If lstat fails, the zero-filled struct is
// returned, with inode 0.
struct stat statOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// User and group id that asOrdinaryUser switches to and that files are chowned to when a test
// needs them to belong to someone else.
constexpr uid_t kNobody = 65534;

// Who performs the write in readOnlyFileLeftAsItIs. The data column stores it as an int.
enum Writer { ThisProcess, OrdinaryUser };

// Root is exempt from file modes; what they are meant to stop is an
// ordinary user, so such writes run in a child process as one. The result
// of `write`, or nothing when the switch of user failed.
std::optional<bool> asOrdinaryUser(const std::function<bool()> &write)
{
    // Forking keeps the loss of privilege in the child. The test process stays root for the steps
    // that come after.
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    // setgroups must come first, while still root. setgid must come before setuid, because after
    // setuid the process can no longer change its group. Exit code 2 means the switch failed, 1
    // means write() returned true and 0 means it returned false. _exit skips the exit handlers and
    // stdio buffers copied from the parent.
    if (child == 0) {
        const bool dropped =
            ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        ::_exit(!dropped ? 2 : write() ? 1 : 0);
    }
    // Waits for this one child only, so other children cannot confuse the result.
    int status = 0;
    // Ending by a signal, a failed wait or code 2 all give nullopt. Callers then QSKIP rather than
    // report a write result they never got.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2)
        return std::nullopt;
    // Code 1 is the only code mapped to true; 0 means the write ran and failed.
    return WEXITSTATUS(status) == 1;
}

// Sets a file's modification time `secondsAgo` back, links not followed.
void age(const QString &path, int secondsAgo)
{
    // Nanoseconds are zero. A negative secondsAgo, such as kAhead below, puts the time in the
    // future.
    const struct timespec when {std::time(nullptr) - secondsAgo, 0};
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    const struct timespec times[2] = {when, when};
    // With AT_SYMLINK_NOFOLLOW, aging a link entry changes the link's own time and leaves
    // marumi2.ini's time alone.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW),
             0);
}

} // namespace

// Qt Test fixture for IniFile. Each slot checks one behaviour against a fresh temporary folder,
// and each *_data slot supplies its table of rows.
class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and before each data row, so no row sees
    // another row's files.
    void init();

    void reading_data();
    void reading();
    void readingMissingFile();

    void writing_data();
    void writing();
    void freshFile();
    void keepsPermissionBits();
    void sameBytesAreNotRewritten();
    void unstorableNamesAndValues_data();
    void unstorableNamesAndValues();

    void failsOnFolderInPlaceOfFile();
    void failsUnderRegularFile();
    void failsInReadOnlyFolder();
    void failsWhenWriteIsCutShort();
    void fifoNeitherReadNorReplaced();
    void oversizeFileNeitherReadNorReplaced();
    void writeStopsAtTheReadersCap();
    void severalKeysInOneReplace_data();
    void severalKeysInOneReplace();
    void readOnlyFileLeftAsItIs_data();
    void readOnlyFileLeftAsItIs();
    void hardLinkedFileKeepsItsLinks();

    // These three tests exercise removeLeftoverTemporaries: which names and kinds it takes, where
    // it looks when the path is a link, and the temporary a killed write leaves.
    void leftoverTemporaries();
    void leftoverTemporariesBesideTheLinkTarget();
    void leftoverOfAKilledWrite();

    // Symlink cases: writes go through links to their final target and keep every link in place.
    // Loops and links to FIFOs are refused.
    void symlinkReadAndWrittenThrough();
    void symlinkChain();
    void danglingSymlinkCreatesTarget();
    void danglingSymlinkWithoutFolderFails();
    void symlinkLoop();
    void symlinkToFifo();

    void thousandsOfSections();
    void veryLongLine();

private:
    // Replacing the pointer in init destroys the previous QTemporaryDir, which removes its folder
    // and everything in it.
    std::unique_ptr<QTemporaryDir> dir_;
    // Only the path is set; no test finds a file there unless it creates one.
    QString file_; // marumi2.ini in a fresh folder for each test
};

void TestIniFile::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The file itself is not created here. Tests that need "no file" simply leave it absent.
    file_ = dir_->filePath("marumi2.ini");
}

void TestIniFile::reading_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("expected");
    // Must stay equal to the 4242 that reading() passes. A row expecting it means the key was not
    // found, while a row expecting 0 means the key was found but its value holds no digits.
    const int fallback = 4242; // what the caller passes

    // Rows from here show the number rule: an optional single minus, then decimal digits up to the
    // first other byte, with no digits reading 0. "7080.5" stops at '.' giving 7080; "-0.9" has
    // digits "0" giving 0; "1E+08" stops at 'E' giving 1.
    QTest::newRow("plain") << bytes("[settei]\nsx=15360\n") << "sx" << 15360;
    QTest::newRow("negative") << bytes("[settei]\nux=-150\n") << "ux" << -150;
    QTest::newRow("fraction dropped") << bytes("[settei]\nux=7080.5\n") << "ux" << 7080;
    QTest::newRow("negative fraction") << bytes("[settei]\nux=-0.9\n") << "ux" << 0;
    QTest::newRow("plus sign reads 0") << bytes("[settei]\nsx=+5\n") << "sx" << 0;
    QTest::newRow("letters read 0") << bytes("[settei]\nsx= x\n") << "sx" << 0;
    QTest::newRow("empty value reads 0") << bytes("[settei]\nsx=\n") << "sx" << 0;
    QTest::newRow("lone minus reads 0") << bytes("[settei]\nsx=-\n") << "sx" << 0;
    QTest::newRow("minus blank digit") << bytes("[settei]\nsx=- 5\n") << "sx" << 0;
    QTest::newRow("double minus") << bytes("[settei]\nsx=--5\n") << "sx" << 0;
    QTest::newRow("hex reads 0") << bytes("[settei]\nsx=0x10\n") << "sx" << 0;
    QTest::newRow("exponent dropped") << bytes("[settei]\nsx=1E+08\n") << "sx" << 1;
    QTest::newRow("digits then text") << bytes("[settei]\nsx=12abc\n") << "sx" << 12;
    QTest::newRow("digits blank digits") << bytes("[settei]\nsx=12 34\n") << "sx" << 12;
    QTest::newRow("leading zeros") << bytes("[settei]\nsx=007\n") << "sx" << 7;
    QTest::newRow("second equals") << bytes("[settei]\nsx==5\n") << "sx" << 0;
    QTest::newRow("no line end") << bytes("[settei]\nsx=9") << "sx" << 9;

    // Spaces and tabs around the key, the '=' and the value are ignored.
    QTest::newRow("blanks around equals")
        << bytes("[settei]\n  sx \t=\t 42 \n") << "sx" << 42;
    QTest::newRow("blanks around section name")
        << bytes("  [ \tsettei ]  \nsx=1\n") << "sx" << 1;
    // Whatever follows the closing bracket is ignored, and a missing bracket (the next row) still
    // names the section.
    QTest::newRow("text after closing bracket")
        << bytes("[settei] ; position\nsx=2\n") << "sx" << 2;
    QTest::newRow("no closing bracket") << bytes("[settei\nsx=3\n") << "sx" << 3;
    // Section and key names match regardless of letter case, in either direction.
    QTest::newRow("section upper case") << bytes("[SETTEI]\nsx=4\n") << "sx" << 4;
    QTest::newRow("key upper case") << bytes("[settei]\nSX=5\n") << "sx" << 5;
    QTest::newRow("USHU for Ushu") << bytes("[settei]\nUSHU=3\n") << "Ushu" << 3;
    QTest::newRow("ushu for Ushu") << bytes("[Settei]\nushu=2\n") << "Ushu" << 2;

    // CRLF line ends are accepted. The byte-order mark is skipped only at the very start of the
    // file; the last row shows one after a newline making the header line junk.
    QTest::newRow("CRLF") << bytes("[settei]\r\nsx=15360\r\n") << "sx" << 15360;
    QTest::newRow("CRLF empty value") << bytes("[settei]\r\nsx=\r\n") << "sx" << 0;
    QTest::newRow("byte-order mark")
        << bytes("\xEF\xBB\xBF[settei]\nsx=9\n") << "sx" << 9;
    QTest::newRow("byte-order mark and CRLF")
        << bytes("\xEF\xBB\xBF[settei]\r\nUshu=4\r\n") << "Ushu" << 4;

    // Values beyond the 32-bit range saturate to INT32_MAX or INT32_MIN rather than wrapping.
    QTest::newRow("int32 max") << bytes("[settei]\nsx=2147483647\n") << "sx" << 2147483647;
    QTest::newRow("int32 max + 1 saturates")
        << bytes("[settei]\nsx=2147483648\n") << "sx" << 2147483647;
    QTest::newRow("huge saturates")
        << bytes("[settei]\nsx=99999999999999999999999999999999\n") << "sx" << 2147483647;
    QTest::newRow("int32 min")
        << bytes("[settei]\nsx=-2147483648\n") << "sx" << int(-2147483647 - 1);
    QTest::newRow("int32 min - 1 saturates")
        << bytes("[settei]\nsx=-2147483649\n") << "sx" << int(-2147483647 - 1);
    QTest::newRow("huge negative saturates")
        << bytes("[settei]\nsx=-99999999999999999999999999999999\n") << "sx"
        << int(-2147483647 - 1);

    // Only keys inside a section named settei count. Keys before any section or in other sections
    // are not found, and neither are names that merely start with the wanted one.
    QTest::newRow("empty file") << bytes("") << "sx" << fallback;
    QTest::newRow("no section") << bytes("sx=5\n") << "sx" << fallback;
    QTest::newRow("key before any section")
        << bytes("sx=5\n[settei]\nux=1\n") << "sx" << fallback;
    QTest::newRow("key in another section")
        << bytes("[other]\nsx=5\n[settei]\nux=1\n") << "sx" << fallback;
    QTest::newRow("key after the section ends")
        << bytes("[settei]\nux=1\n[other]\nsx=5\n") << "sx" << fallback;
    QTest::newRow("longer section name") << bytes("[settei2]\nsx=5\n") << "sx" << fallback;
    QTest::newRow("longer key name") << bytes("[settei]\nsxx=5\n") << "sx" << fallback;
    QTest::newRow("key without equals") << bytes("[settei]\nsx\n") << "sx" << fallback;
    QTest::newRow("commented out") << bytes("[settei]\n;sx=5\n") << "sx" << fallback;
    // The first matching key wins over a later duplicate in the same section.
    QTest::newRow("first duplicate key wins")
        << bytes("[settei]\nsx=1\nSX=2\n") << "sx" << 1;
    // Only the first section of that name is searched. Here its first copy has no sx, so the sx=2
    // in the second copy is never seen and the fallback comes back.
    QTest::newRow("first duplicate section wins")
        << bytes("[settei]\nux=1\n[settei]\nsx=2\n") << "sx" << fallback;
    QTest::newRow("first duplicate section holds it")
        << bytes("[SETTEI]\nsx=1\n[settei]\nsx=2\n") << "sx" << 1;

    // Adjacent literals keep "12" and "34" apart around the NUL. The NUL ends the digits like any
    // other non-digit byte.
    QTest::newRow("NUL ends the number")
        << bytes("[settei]\nsx=12\0" "34\n") << "sx" << 12;
    // A NUL inside the name makes it a different key, not "sx".
    QTest::newRow("NUL in the key") << bytes("[settei]\ns\0x=1\n") << "sx" << fallback;
    QTest::newRow("binary around")
        << bytes("\x01\xff\0[\x80]\n[settei]\n\xfe=\xff\nsx=77\n\0\0") << "sx" << 77;
    // Only LF ends a line. Here "sx=5" stays on the header line, so settei has no sx.
    QTest::newRow("lone CR is not a line end")
        << bytes("[settei]\rsx=5\n") << "sx" << fallback;
    QTest::newRow("byte-order mark later is junk")
        << bytes("\n\xEF\xBB\xBF[settei]\nsx=5\n") << "sx" << fallback;
}

// Each row writes its bytes and reads through a fresh IniFile, so nothing carries over between
// rows.
void TestIniFile::reading()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(int, expected);
    putFile(file_, content);
    QCOMPARE(IniFile(fsPath(file_)).readInt("settei", key.toStdString(), 4242), expected);
}

// A missing file, a missing folder and an empty path all give the caller's fallback.
void TestIniFile::readingMissingFile()
{
    QCOMPARE(IniFile(fsPath(file_)).readInt("settei", "sx", 15360), 15360);
    QCOMPARE(IniFile(fsPath(dir_->filePath("no/such/folder/marumi2.ini")))
                 .readInt("settei", "Ushu", 1),
             1);
    QCOMPARE(IniFile(std::filesystem::path()).readInt("settei", "sx", -3), -3);
    // Reading must not create the file or any folder.
    QVERIFY(!QFile::exists(file_)); // reading creates nothing
}

// A file as someone might have edited it by hand: a byte-order mark, CRLF,
// comments, blank lines, odd spacing and letter case, other sections.
static const QByteArray kHandEdited = bytes(
    "\xEF\xBB\xBF; marumi2, edited by hand\r\n"
    "[Other]\r\n"
    "sx=1\r\n"
    "\r\n"
    " [ Settei ]\r\n"
    "UX = 100 \r\n"
    "  ; keep me\r\n"
    "uy=200\r\n"
    "\r\n"
    "\t\r\n"
    "[tail]\r\n"
    "junk without equals\r\n");

// Each row gives the exact bytes after one write. Everything the write does not touch must survive
// byte for byte, including the byte-order mark, comments, blanks, case and other sections.
void TestIniFile::writing_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // An existing key keeps its spelling and the blanks around '='.
    QTest::newRow("replace in hand-edited file")
        << kHandEdited << "settei" << "ux" << "-150"
        << bytes("\xEF\xBB\xBF; marumi2, edited by hand\r\n"
                 "[Other]\r\n"
                 "sx=1\r\n"
                 "\r\n"
                 " [ Settei ]\r\n"
                 "UX = -150\r\n"
                 "  ; keep me\r\n"
                 "uy=200\r\n"
                 "\r\n"
                 "\t\r\n"
                 "[tail]\r\n"
                 "junk without equals\r\n");
    // A new key goes right after the section's last key line, before the trailing blank lines. The
    // tab-only line counts as blank, and the CRLF of the file is used.
    QTest::newRow("new key in hand-edited file")
        << kHandEdited << "settei" << "sx" << "15360"
        << bytes("\xEF\xBB\xBF; marumi2, edited by hand\r\n"
                 "[Other]\r\n"
                 "sx=1\r\n"
                 "\r\n"
                 " [ Settei ]\r\n"
                 "UX = 100 \r\n"
                 "  ; keep me\r\n"
                 "uy=200\r\n"
                 "sx=15360\r\n"
                 "\r\n"
                 "\t\r\n"
                 "[tail]\r\n"
                 "junk without equals\r\n");
    // A missing section is appended at the end of the file as a header plus one key, in the file's
    // own line-end style.
    QTest::newRow("new section in hand-edited file")
        << kHandEdited << "extra" << "Ushu" << "3"
        << kHandEdited + bytes("[extra]\r\nUshu=3\r\n");

    // Only the value is replaced, and the line keeps its own CRLF even in a file whose first line
    // ends in LF. The first row shows blanks before '=' kept but the trailing blank after the old
    // value dropped.
    QTest::newRow("replace keeps the line's own ending")
        << bytes("[settei]\nsx=1\r\nux=2\n") << "settei" << "sx" << "7080.5"
        << bytes("[settei]\nsx=7080.5\r\nux=2\n");
    QTest::newRow("replace empty value")
        << bytes("[settei]\nsx=\nux=2\n") << "settei" << "sx" << "15360"
        << bytes("[settei]\nsx=15360\nux=2\n");
    // A last line without a line end is replaced without gaining one.
    QTest::newRow("replace last line without line end")
        << bytes("[settei]\nsx=1") << "settei" << "sx" << "2"
        << bytes("[settei]\nsx=2");
    QTest::newRow("replace only the first duplicate key")
        << bytes("[settei]\nsx=1\nsx=2\n") << "settei" << "sx" << "3"
        << bytes("[settei]\nsx=3\nsx=2\n");
    // Appending after an unterminated last line first ends that line. With no line end anywhere in
    // the file, LF is used.
    QTest::newRow("new key after last line without line end")
        << bytes("[settei]\nsx=1") << "settei" << "Ushu" << "3"
        << bytes("[settei]\nsx=1\nUshu=3\n");
    QTest::newRow("new key after header only")
        << bytes("[settei]") << "settei" << "sx" << "15360"
        << bytes("[settei]\nsx=15360\n");
    // A new key goes into the first section of that name, before the blank line that follows it.
    QTest::newRow("new key goes to the first duplicate section")
        << bytes("[settei]\nux=1\n\n[settei]\nuy=2\n") << "settei" << "sx" << "5"
        << bytes("[settei]\nux=1\nsx=5\n\n[settei]\nuy=2\n");
    QTest::newRow("new key before next section, not in it")
        << bytes("[settei]\n[other]\nsx=1\n") << "settei" << "sx" << "5"
        << bytes("[settei]\nsx=5\n[other]\nsx=1\n");
    // With no line end in the file at all, LF is the style, and the unterminated text line is
    // ended first.
    QTest::newRow("new section after text without line end")
        << bytes("; note") << "settei" << "sx" << "15360"
        << bytes("; note\n[settei]\nsx=15360\n");
    QTest::newRow("new section in CRLF file")
        << bytes("[other]\r\nk=v\r\n") << "settei" << "sx" << "15360"
        << bytes("[other]\r\nk=v\r\n[settei]\r\nsx=15360\r\n");
    // The style comes from the first line end in the file: the LF after [other] wins over the
    // later CRLF.
    QTest::newRow("first line end decides the style")
        << bytes("[other]\nk=v\r\n") << "settei" << "sx" << "1"
        << bytes("[other]\nk=v\r\n[settei]\nsx=1\n");
    QTest::newRow("byte-order mark only")
        << bytes("\xEF\xBB\xBF") << "settei" << "sx" << "15360"
        << bytes("\xEF\xBB\xBF[settei]\nsx=15360\n");
    // A key before any section is left alone, and a settei section is added for the new one.
    QTest::newRow("key before any section is not the key")
        << bytes("sx=1\n") << "settei" << "sx" << "2"
        << bytes("sx=1\n[settei]\nsx=2\n");
    // NUL and high bytes on lines the write does not touch are copied through unchanged.
    QTest::newRow("binary bytes kept")
        << bytes("\0\xff\n[settei]\nsx=1\n\x80\0=\n") << "settei" << "sx" << "-7"
        << bytes("\0\xff\n[settei]\nsx=-7\n\x80\0=\n");
}

// Each row starts from its own file and must leave exactly the expected bytes.
void TestIniFile::writing()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    putFile(file_, before);
    IniFile ini(fsPath(file_));
    QVERIFY(ini.writeString(section.toStdString(), key.toStdString(), value.toStdString()));
    QCOMPARE(fileBytes(file_), after);
    // Only the settings file may remain beside it: no temporary is left after a good write.
    QCOMPARE(entries(dir_->path()), QStringList{"marumi2.ini"}); // no temporary left
}

// Writing to a path whose folders and file do not exist yet.
void TestIniFile::freshFile()
{
    // umask is process-wide, so it is set for the first write only and restored before any check
    // that could return early.
    const mode_t saved = ::umask(022);
    // Neither "config" nor "deeper" exists yet; the write must create both levels.
    const QString path = dir_->filePath("config/deeper/marumi2.ini");
    IniFile ini(fsPath(path));
    const bool first = ini.writeString("settei", "sx", "15360");
    ::umask(saved);
    QVERIFY(first);
    QCOMPARE(fileBytes(path), bytes("[settei]\nsx=15360\n"));
    // The expected mode holds only under the umask set above.
    QCOMPARE(modeOf(path), mode_t(0644));

    QVERIFY(ini.writeString("settei", "ux", "-150"));
    QVERIFY(ini.writeString("settei", "uy", "7080.5"));
    QVERIFY(ini.writeString("settei", "Ushu", "3"));
    QVERIFY(ini.writeString("settei", "sx", "19200"));
    // New keys follow in the order they were written, and the later sx write replaces its line in
    // place rather than adding a second one.
    QCOMPARE(fileBytes(path), bytes("[settei]\nsx=19200\nux=-150\nuy=7080.5\nUshu=3\n"));
    // The value is stored as the text 7080.5 and reads back truncated to 7080.
    QCOMPARE(ini.readInt("settei", "uy", 0), 7080);
    // After five writes the folder still holds only the settings file.
    QCOMPARE(entries(dir_->filePath("config/deeper")), QStringList{"marumi2.ini"});
}

void TestIniFile::keepsPermissionBits()
{
    putFile(file_, "[settei]\nsx=1\n");
    // Each mode is set and then written over, so a replacement file must take on the mode the file
    // had just before.
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
        QVERIFY(::chmod(QFile::encodeName(file_).constData(), mode) == 0);
        QVERIFY(IniFile(fsPath(file_)).writeString("settei", "sx", "2"));
        QCOMPARE(modeOf(file_), mode);
    }
}

void TestIniFile::sameBytesAreNotRewritten()
{
    putFile(file_, "[settei]\nsx=19200\nux=300\n");
    // Setting the time an hour back makes any rewrite show a changed second, even one in the same
    // second as putFile.
    age(file_, 3600);
    const struct stat before = statOf(file_);
    IniFile ini(fsPath(file_));
    // With Skip and identical resulting bytes, nothing is written: the inode and modification time
    // stay the same.
    QVERIFY(ini.writeString("settei", "sx", "19200", IniFile::Unchanged::Skip));
    const struct stat after = statOf(file_);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

    // Without Skip the same bytes are written again, as a new file.
    QVERIFY(ini.writeString("settei", "sx", "19200"));
    // Without Skip the same bytes still produce a new file and a new time.
    QVERIFY(statOf(file_).st_mtim.tv_sec != before.st_mtim.tv_sec);

    // The same number in another form is written in the program's own.
    putFile(file_, "[settei]\nsx=019200\n");
    // "019200" reads as the same number but differs as bytes, so Skip still writes and the value
    // takes the form passed in.
    QVERIFY(ini.writeString("settei", "sx", "19200", IniFile::Unchanged::Skip));
    QCOMPARE(fileBytes(file_), bytes("[settei]\nsx=19200\n"));
}

// Names and values that could not be stored on one line of this format. Each row must be refused.
void TestIniFile::unstorableNamesAndValues_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("line break in value") << "settei" << "sx" << bytes("1\n[x]");
    QTest::newRow("CR in value") << "settei" << "sx" << bytes("1\r");
    QTest::newRow("NUL in value") << "settei" << "sx" << bytes("1\0");
    QTest::newRow("empty key") << "settei" << "" << bytes("1");
    QTest::newRow("equals in key") << "settei" << "s=x" << bytes("1");
    QTest::newRow("bracket starts key") << "settei" << "[sx" << bytes("1");
    QTest::newRow("blank around key") << "settei" << " sx" << bytes("1");
    QTest::newRow("empty section") << "" << "sx" << bytes("1");
    QTest::newRow("bracket in section") << "set]tei" << "sx" << bytes("1");
    QTest::newRow("line break in section") << "set\ntei" << "sx" << bytes("1");
}

// Each refusal must return false and leave the file exactly as it was.
void TestIniFile::unstorableNamesAndValues()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    putFile(file_, "[settei]\nsx=1\n");
    // The string_view carries the explicit size, so the NUL row's NUL reaches writeString instead
    // of ending the string early.
    QVERIFY(!IniFile(fsPath(file_))
                 .writeString(section.toStdString(), key.toStdString(),
                              std::string_view(value.constData(), size_t(value.size()))));
    QCOMPARE(fileBytes(file_), QByteArray("[settei]\nsx=1\n"));
}

void TestIniFile::failsOnFolderInPlaceOfFile()
{
    // mkpath makes a folder under the settings file's own name, with a file inside it that must
    // survive.
    QVERIFY(QDir().mkpath(file_));
    putFile(file_ + "/inside", "keep");
    IniFile ini(fsPath(file_));
    QCOMPARE(ini.readInt("settei", "sx", 11), 11);
    QVERIFY(!ini.writeString("settei", "sx", "15360"));
    QVERIFY(QFileInfo(file_).isDir());
    QCOMPARE(fileBytes(file_ + "/inside"), QByteArray("keep"));
    // Nothing else appears beside the folder: no temporary from the failed write.
    QCOMPARE(entries(dir_->path()), QStringList{"marumi2.ini"});
}

// A regular file stands where a folder of the settings path should be.
void TestIniFile::failsUnderRegularFile()
{
    const QString blocker = dir_->filePath("config");
    putFile(blocker, "a file where the folder should be");
    IniFile ini(fsPath(blocker + "/marumi2.ini"));
    QCOMPARE(ini.readInt("settei", "sx", 11), 11);
    // The reason is the file in the way, not a loop of links.
    errno = 0;
    QVERIFY(!ini.writeString("settei", "sx", "15360"));
    QCOMPARE(errno, ENOTDIR);
    QCOMPARE(fileBytes(blocker), QByteArray("a file where the folder should be"));

    // Two levels below the blocking file, the failure is still ENOTDIR, and no folder is created
    // anywhere.
    IniFile deeper(fsPath(blocker + "/sub/marumi2.ini"));
    errno = 0;
    QVERIFY(!deeper.writeString("settei", "sx", "15360"));
    QCOMPARE(errno, ENOTDIR);
    QCOMPARE(entries(dir_->path()), QStringList{"config"});
}

void TestIniFile::failsInReadOnlyFolder()
{
    const QString folder = dir_->filePath("locked");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/marumi2.ini";
    putFile(path, "[settei]\nsx=1\n");
    // QTemporaryDir folders are created private to their owner. 0755 lets the unprivileged child
    // of asOrdinaryUser reach the locked folder.
    QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0755) == 0);
    // Without write permission on the folder, no temporary can be created beside the file and no
    // rename can replace it.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);

    // The probe shows whether this process can create files in a 0555 folder anyway, as root
    // usually can.
    const QString probe = folder + "/probe";
    const bool overridesModes = QFile(probe).open(QIODevice::WriteOnly);
    QFile::remove(probe);
    bool written = true;
    // An ordinary user: the folder's mode binds, so the write can run directly.
    if (!overridesModes) {
        written = IniFile(fsPath(path)).writeString("settei", "sx", "2");
    } else if (::geteuid() == 0) {
        const auto result =
            asOrdinaryUser([&] { return IniFile(fsPath(path)).writeString("settei", "sx", "2"); });
        if (!result)
            QSKIP("cannot switch to an unprivileged user to honour the folder's mode");
        written = *result;
    } else {
        // A non-root user who bypasses modes cannot be tested here.
        QSKIP("this user writes into read-only folders without being root");
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The folder's mode was restored just above, before these checks, so a failing check still
    // leaves a folder that can be removed.
    QVERIFY(!written);
    QCOMPARE(fileBytes(path), QByteArray("[settei]\nsx=1\n"));
    QCOMPARE(entries(folder), QStringList{"marumi2.ini"});
}

// A file-size limit makes the write fail part way, as a full disk does.
void TestIniFile::failsWhenWriteIsCutShort()
{
    // The padding takes the file well past the 64 KiB limit set below, so writing the new file
    // must hit the limit.
    QByteArray before("[settei]\nsx=1\n");
    before += "; " + QByteArray(256 * 1024, 'x') + "\n";
    putFile(file_, before);

    struct rlimit saved {};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the saved limits can be restored afterwards.
    small.rlim_cur = 64 * 1024;
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of the signal
    // killing the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    const bool written = IniFile(fsPath(file_)).writeString("settei", "sx", "2");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    // QVERIFY rather than QCOMPARE keeps a failure from printing the quarter-megabyte arrays.
    QVERIFY(fileBytes(file_) == before);
    QCOMPARE(entries(dir_->path()), QStringList{"marumi2.ini"});
}

void TestIniFile::fifoNeitherReadNorReplaced()
{
    // A FIFO takes the settings file's place.
    QVERIFY(::mkfifo(QFile::encodeName(file_).constData(), 0644) == 0);
    IniFile ini(fsPath(file_));
    QCOMPARE(ini.readInt("settei", "sx", 11), 11); // returns at once, no writer needed
    QVERIFY(!ini.writeString("settei", "sx", "15360"));
    struct stat info {};
    QVERIFY(::lstat(QFile::encodeName(file_).constData(), &info) == 0);
    // The FIFO is still there as a FIFO, not replaced by a regular file.
    QVERIFY(S_ISFIFO(info.st_mode));
    QCOMPARE(entries(dir_->path()), QStringList{"marumi2.ini"});
}

void TestIniFile::oversizeFileNeitherReadNorReplaced()
{
    const QByteArray head("[settei]\nsx=5\n");
    putFile(file_, head);
    IniFile ini(fsPath(file_));

    // Exactly at the cap (the rest is a sparse run of NULs): still read.
    QVERIFY(::truncate(QFile::encodeName(file_).constData(), IniFile::kMaxFileSize) == 0);
    // A file exactly kMaxFileSize long is still read.
    QCOMPARE(ini.readInt("settei", "sx", 11), 5);

    // One byte past the cap, the file is neither read nor written.
    QVERIFY(::truncate(QFile::encodeName(file_).constData(), IniFile::kMaxFileSize + 1) == 0);
    QCOMPARE(ini.readInt("settei", "sx", 11), 11);
    QVERIFY(!ini.writeString("settei", "sx", "6"));
    // The refused write leaves the size and the first bytes as they were.
    QCOMPARE(QFileInfo(file_).size(), qint64(IniFile::kMaxFileSize + 1));
    QFile file(file_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(head.size()), head);
}

// A write may take the file up to the size the reader accepts, and not one
// byte further: past it, every later start would ignore the file.
void TestIniFile::writeStopsAtTheReadersCap()
{
    const QByteArray head("[settei]\nux=1\n; padding follows\n");
    putFile(file_, head);
    const QByteArray path = QFile::encodeName(file_);
    // The file starts one byte below the cap.
    QVERIFY(::truncate(path.constData(), IniFile::kMaxFileSize - 1) == 0);
    IniFile ini(fsPath(file_));

    // Replacing "1" with "12" adds one byte, which takes the file exactly to kMaxFileSize.
    QVERIFY(ini.writeString("settei", "ux", "12")); // one byte more: at the cap
    QCOMPARE(QFileInfo(file_).size(), qint64(IniFile::kMaxFileSize));
    QCOMPARE(ini.readInt("settei", "ux", 0), 12);

    const struct stat before = statOf(file_);
    errno = 0;
    // "123" would add another byte, one past the cap, so the write is refused with EFBIG.
    QVERIFY(!ini.writeString("settei", "ux", "123")); // one past it
    QCOMPARE(errno, EFBIG);
    // Changing ux from "12" to "1" saves one byte, but "uy=2\n" adds five, so the file would end
    // four bytes past the cap and the batch is refused.
    QVERIFY(!ini.writeStrings("settei", {{"ux", "1"}, {"uy", "2"}})); // the new key would not fit
    const struct stat after = statOf(file_);
    // Neither refusal replaced the file: same inode, same size.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(ini.readInt("settei", "ux", 0), 12);
    QCOMPARE(entries(dir_->path()), QStringList{"marumi2.ini"});

    // A write that makes it smaller again is fine.
    QVERIFY(ini.writeString("settei", "ux", "5"));
    // Changing "12" to "5" takes one byte off, back to kMaxFileSize - 1.
    QCOMPARE(QFileInfo(file_).size(), qint64(IniFile::kMaxFileSize - 1));
}

void TestIniFile::severalKeysInOneReplace_data()
{
    QTest::addColumn<QByteArray>("before");
    // A null array means no file is created at all; the test tells it from an empty file by
    // isNull.
    QTest::newRow("no file") << QByteArray();
    QTest::newRow("no section") << bytes("; notes\n[other]\nux=1\n");
    QTest::newRow("neither key") << bytes("[settei]\nsx=19200\nUshu=2\n\n[other]\nk=v\n");
    QTest::newRow("one key") << bytes("[settei]\r\nsx=19200\r\nuy = 7\r\nUshu=2\r\n");
    QTest::newRow("both, other order, hand spelled")
        << bytes("\xEF\xBB\xBF[Settei]\nUY =  40\n; x\nUx=300\nUshu=2");
}

// The bytes are those two writes in turn would leave, in one replace: the
// file holds both new values or neither.
void TestIniFile::severalKeysInOneReplace()
{
    // writeStrings on one file must give the same bytes as two writeString calls on a copy.
    QFETCH(QByteArray, before);
    const QString twice = dir_->filePath("twice.ini");
    if (!before.isNull()) {
        putFile(file_, before);
        putFile(twice, before);
    }
    IniFile one(fsPath(file_)), two(fsPath(twice));
    QVERIFY(two.writeString("settei", "ux", "-150"));
    QVERIFY(two.writeString("settei", "uy", "7080.5"));
    // With no file there is no old inode, and 0 stands in for it.
    const ino_t old = before.isNull() ? 0 : statOf(file_).st_ino;
    QVERIFY(one.writeStrings("settei", {{"ux", "-150"}, {"uy", "7080.5"}}));
    QCOMPARE(fileBytes(file_), fileBytes(twice));
    // A new inode shows the file was replaced rather than written in place.
    QVERIFY(statOf(file_).st_ino != old); // replaced, not written in place
    // One key that cannot be stored refuses the whole batch, and the empty list is refused too.
    // The file keeps the earlier bytes, as checked after.
    QVERIFY(!one.writeStrings("settei", {{"ux", "1"}, {"u\ny", "2"}}));
    QVERIFY(!one.writeStrings("settei", {}));
    QCOMPARE(fileBytes(file_), fileBytes(twice));
}

void TestIniFile::readOnlyFileLeftAsItIs_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("throughLink");
    // Only root can give a file to another user, so rows with this set are skipped otherwise.
    QTest::addColumn<bool>("ownedByOther"); // the file, as root made it for another user
    QTest::addColumn<int>("writer");
    QTest::addColumn<bool>("written");

    QTest::newRow("0444") << 0444 << false << false << int(ThisProcess) << false;
    QTest::newRow("0400") << 0400 << false << false << int(ThisProcess) << false;
    QTest::newRow("0464, only the group may write") << 0464 << false << false << int(ThisProcess) << false;
    QTest::newRow("0444 through a link") << 0444 << true << false << int(ThisProcess) << false;
    QTest::newRow("0644 through a link") << 0644 << true << false << int(ThisProcess) << true;
    // Root writes as the file's owner would.
    QTest::newRow("another user's 0644, as root") << 0644 << false << true << int(ThisProcess) << true;
    QTest::newRow("another user's 0444, as root") << 0444 << false << true << int(ThisProcess) << false;
    // The user's own file, written by the user.
    QTest::newRow("0444, as a user") << 0444 << false << false << int(OrdinaryUser) << false;
    QTest::newRow("0444 through a link, as a user") << 0444 << true << false << int(OrdinaryUser) << false;
    QTest::newRow("0644, as a user") << 0644 << false << false << int(OrdinaryUser) << true;
}

// A file the user made read-only stays as it is: not replaced, not
// re-moded, the link to it kept, no temporary left. A writable one is
// written as ever, its mode and owner kept.
void TestIniFile::readOnlyFileLeftAsItIs()
{
    QFETCH(int, mode);
    QFETCH(bool, throughLink);
    QFETCH(bool, ownedByOther);
    QFETCH(int, writer);
    QFETCH(bool, written);
    const bool asRoot = ::geteuid() == 0;
    if (ownedByOther && !asRoot)
        QSKIP("only root can make a file of another user");

    // Through a link, the real file lives in dotfiles and marumi2.ini is a relative link to it.
    const QString folder = throughLink ? dir_->filePath("dotfiles") : dir_->path();
    const QString target = folder + "/marumi2.ini";
    QVERIFY(QDir().mkpath(folder));
    const QByteArray before("[settei]\nsx=1\n");
    putFile(target, before);
    if (throughLink)
        QVERIFY(::symlink("dotfiles/marumi2.ini", QFile::encodeName(file_).constData()) == 0);
    QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(mode)) == 0);
    // Only root needs to switch users; a non-root runner is already an ordinary user.
    const bool switchUser = writer == OrdinaryUser && asRoot;
    // Giving the folders and the file to kNobody lets the switched child write them as their
    // owner. For ownedByOther, root then writes a file that is not its own.
    if (ownedByOther || switchUser) {
        // The file and its folders, as another user would have them.
        for (const QString &path : {dir_->path(), folder, target})
            QVERIFY(::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0);
    }
    const struct stat old = statOf(target);

    IniFile ini(fsPath(file_));
    bool result = false;
    if (switchUser) {
        const auto child = asOrdinaryUser([&] { return ini.writeString("settei", "sx", "2"); });
        if (!child)
            QSKIP("cannot switch to an unprivileged user");
        result = *child;
    } else {
        errno = 0;
        result = ini.writeString("settei", "sx", "2");
        if (!result)
            QCOMPARE(errno, EACCES);
    }
    QCOMPARE(result, written);
    QCOMPARE(fileBytes(target), written ? QByteArray("[settei]\nsx=2\n") : before);
    const struct stat now = statOf(target);
    // Mode and owner are kept whether the file was written or not.
    QCOMPARE(now.st_mode, old.st_mode);
    QCOMPARE(now.st_uid, old.st_uid);
    // A refused write must leave the same inode: the file was not replaced.
    if (!written)
        QCOMPARE(now.st_ino, old.st_ino);
    // The link remains a link.
    QCOMPARE(QFileInfo(file_).isSymLink(), throughLink);
    // The target's folder holds no temporary afterwards.
    QCOMPARE(entries(folder), QStringList{"marumi2.ini"});
}

// A rename would part the links; writing in place could leave a half file.
// So the write is refused and both names keep the same, whole file.
void TestIniFile::hardLinkedFileKeepsItsLinks()
{
    const QByteArray before("[settei]\nsx=1\n");
    putFile(file_, before);
    const QString other = dir_->filePath("backup.ini");
    // A second hard link makes the file's link count 2.
    QVERIFY(::link(QFile::encodeName(file_).constData(), QFile::encodeName(other).constData()) == 0);
    IniFile ini(fsPath(file_));
    errno = 0;
    QVERIFY(!ini.writeString("settei", "sx", "2"));
    // The write is refused with EMLINK, and both names still share one inode with a link count of
    // 2.
    QCOMPARE(errno, EMLINK);
    QCOMPARE(fileBytes(file_), before);
    QCOMPARE(statOf(file_).st_ino, statOf(other).st_ino);
    QCOMPARE(statOf(file_).st_nlink, nlink_t(2));
    QCOMPARE(entries(dir_->path()), (QStringList{"backup.ini", "marumi2.ini"}));

    // Once the other name is gone the file is written as ever.
    QVERIFY(QFile::remove(other));
    // With the link count back to 1, the same write succeeds.
    QVERIFY(ini.writeString("settei", "sx", "2"));
    QCOMPARE(fileBytes(file_), QByteArray("[settei]\nsx=2\n"));
}

// What the start-up clean-up takes from the settings folder: only names of
// exactly the form writes use, only old regular files of this user.
void TestIniFile::leftoverTemporaries()
{
    enum Kind { File, Link, Folder, Fifo, OthersFile };
    // kOld is two minutes, kNew five seconds and kAhead an hour in the future. The zzzzzz row sits
    // one second past kLeftoverAge, so that age counts as old enough.
    constexpr int kOld = 2 * 60, kNew = 5, kAhead = -3600;
    struct Entry {
        const char *name;
        Kind kind;
        int secondsAgo;
        bool removed;
    };
    // The rows show the removed form: a leading dot, the exact file name, a dot, then six letters
    // or digits. A different length, a dash or a blank, a missing dot, a changed case or a
    // different name is kept. So is an entry that is not a regular file of this user, or one that
    // is too new or in the future.
    const Entry table[] = {
        {".marumi2.ini.Ab3xYz", File, kOld, true},
        {".marumi2.ini.000000", File, kOld, true},
        {".marumi2.ini.zzzzzz", File, int(IniFile::kLeftoverAge.count()) + 1, true},
        {".marumi2.ini.fresh1", File, kNew, false},      // a write may be going on
        {".marumi2.ini.ahead1", File, kAhead, false},    // clock set back since
        {".marumi2.ini.Ab3xY", File, kOld, false},       // five letters
        {".marumi2.ini.Ab3xYzz", File, kOld, false},     // seven
        {".marumi2.ini.Ab-xYz", File, kOld, false},
        {".marumi2.ini.Ab xYz", File, kOld, false},
        {".marumi2.ini.", File, kOld, false},
        {"marumi2.ini.Ab3xYz", File, kOld, false},       // no leading dot
        {".MARUMI2.INI.Ab3xYz", File, kOld, false},
        {".marumi2.ini~.Ab3xY", File, kOld, false},
        {".other.ini.Ab3xYz", File, kOld, false},
        {".marumi2.ini.link01", Link, kOld, false},
        {".marumi2.ini.fold01", Folder, kOld, false},
        {".marumi2.ini.fifo01", Fifo, kOld, false},
        {".marumi2.ini.other1", OthersFile, kOld, false},
        {"marumi2.ini", File, kOld, false},
    };
    const bool asRoot = ::geteuid() == 0;
    QStringList kept;
    for (const Entry &entry : table) {
        const QString path = dir_->filePath(entry.name);
        const QByteArray name = QFile::encodeName(path);
        switch (entry.kind) {
        case File:
            putFile(path, "[settei]\n");
            break;
        case OthersFile:
            // Without root the row is skipped before it can be added to kept, so it is left out of
            // the expected list too.
            if (!asRoot)
                continue; // only root can make one
            putFile(path, "[settei]\n");
            QVERIFY(::chown(name.constData(), kNobody, kNobody) == 0);
            break;
        case Link:
            // The link points at the real settings file. Removing it must not touch that file.
            QVERIFY(::symlink("marumi2.ini", name.constData()) == 0);
            break;
        case Folder:
            QVERIFY(QDir().mkdir(path));
            break;
        case Fifo:
            QVERIFY(::mkfifo(name.constData(), 0600) == 0);
            break;
        }
        // Every kind is aged, links too, since age does not follow links.
        age(path, entry.secondsAgo);
        if (!entry.removed)
            kept << entry.name;
    }
    // Clean-up runs on a fresh IniFile that has written nothing.
    IniFile(fsPath(file_)).removeLeftoverTemporaries();
    kept.sort();
    QCOMPARE(entries(dir_->path()), kept);
    // The real settings file keeps its bytes.
    QCOMPARE(fileBytes(file_), QByteArray("[settei]\n"));
}

// Writes go to the link's target, and so do their leftovers; names longer
// than the temporary prefix keeps are cut as writes cut them.
void TestIniFile::leftoverTemporariesBesideTheLinkTarget()
{
    // The name is 74 characters, longer than a temporary's prefix keeps.
    const QString name = QString(70, 'n') + ".ini";
    // Temporaries of this file start with a dot, the first 64 characters of the name and a dot.
    const QString cut = "." + name.left(64) + ".";
    QVERIFY(QDir().mkpath(dir_->filePath("dotfiles")));
    const QString target = dir_->filePath("dotfiles/" + name);
    putFile(target, "[settei]\nsx=1\n");
    QVERIFY(::symlink(QFile::encodeName("dotfiles/" + name).constData(),
                      QFile::encodeName(file_).constData()) == 0);
    // The same three leftovers go into both folders: one with the cut name, one with the full name
    // and one named after the link.
    const QStringList leftovers{cut + "Ab3xYz", "." + name + ".Ab3xYz", ".marumi2.ini.Ab3xYz"};
    for (const QString &folder : {dir_->path(), dir_->filePath("dotfiles")}) {
        for (const QString &leftover : leftovers) {
            putFile(folder + "/" + leftover, "x");
            age(folder + "/" + leftover, 3600);
        }
    }

    IniFile ini(fsPath(file_));
    // The write through the link makes its temporary beside the target.
    QVERIFY(ini.writeString("settei", "sx", "2")); // its temporary has the cut name too
    ini.removeLeftoverTemporaries();
    // In the target's folder, only the cut-name leftover is taken. The full-name form and the
    // link's form are kept.
    QStringList inTargetFolder{"." + name + ".Ab3xYz", ".marumi2.ini.Ab3xYz", name};
    // The link's folder is left entirely as it was: clean-up looks only beside the target.
    QStringList inLinkFolder = leftovers + QStringList{"dotfiles", "marumi2.ini"};
    inTargetFolder.sort();
    inLinkFolder.sort();
    QCOMPARE(entries(dir_->filePath("dotfiles")), inTargetFolder);
    QCOMPARE(entries(dir_->path()), inLinkFolder);
}

// A write killed part way (here by the file-size limit's signal) leaves its
// temporary beside a whole old file; the next start takes it away once it
// is old enough that no write can still be going on.
void TestIniFile::leftoverOfAKilledWrite()
{
    QByteArray before("[settei]\nsx=1\n");
    before += "; " + QByteArray(256 * 1024, 'x') + "\n";
    putFile(file_, before);
    // Forking lets SIGXFSZ kill the child alone.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The default action for SIGXFSZ ends the process, whatever the parent had set.
        std::signal(SIGXFSZ, SIG_DFL);
        // Both the soft and hard limits are 64 KiB, so the write cannot finish.
        struct rlimit small {64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &small);
        IniFile(fsPath(file_)).writeString("settei", "sx", "2");
        ::_exit(0);
    }
    int status = 0;
    QVERIFY(::waitpid(child, &status, 0) == child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGXFSZ);
    const QStringList litter = entries(dir_->path());
    // The file plus exactly one temporary remain, and the old file is still whole.
    QCOMPARE(litter.size(), 2);
    QVERIFY(fileBytes(file_) == before);

    IniFile ini(fsPath(file_));
    ini.removeLeftoverTemporaries();
    // The temporary is only just made, so clean-up leaves it.
    QCOMPARE(entries(dir_->path()), litter); // too new: it may be a write going on
    for (const QString &entry : litter)
        if (entry != "marumi2.ini")
            age(dir_->filePath(entry), 2 * 60);
    // Once the temporary is two minutes old, clean-up takes it.
    ini.removeLeftoverTemporaries();
    QCOMPARE(entries(dir_->path()), QStringList{"marumi2.ini"});
    QVERIFY(fileBytes(file_) == before);
}

void TestIniFile::symlinkReadAndWrittenThrough()
{
    QVERIFY(QDir().mkpath(dir_->filePath("dotfiles")));
    const QString target = dir_->filePath("dotfiles/marumi2.ini");
    putFile(target, "[settei]\r\nsx=1\r\n");
    // The target's own mode must survive the write through the link.
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
    QVERIFY(::symlink("dotfiles/marumi2.ini", QFile::encodeName(file_).constData()) == 0);

    IniFile ini(fsPath(file_));
    QCOMPARE(ini.readInt("settei", "sx", 0), 1);
    QVERIFY(ini.writeString("settei", "sx", "15360"));
    // The link still points at the same target.
    QCOMPARE(QFileInfo(file_).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    // The CRLF style of the target is kept.
    QCOMPARE(fileBytes(target), QByteArray("[settei]\r\nsx=15360\r\n"));
    QCOMPARE(modeOf(target), mode_t(0600));
    // Neither folder holds a temporary afterwards.
    QCOMPARE(entries(dir_->filePath("dotfiles")), QStringList{"marumi2.ini"});
    QCOMPARE(entries(dir_->path()), (QStringList{"dotfiles", "marumi2.ini"}));
}

void TestIniFile::symlinkChain()
{
    QVERIFY(QDir().mkpath(dir_->filePath("a/b")));
    const QString target = dir_->filePath("a/b/real.ini");
    putFile(target, "[settei]\nux=1\n");
    // marumi2.ini -> a/link (relative), a/link -> absolute path of a/b/real.ini
    QVERIFY(::symlink(QFile::encodeName(target).constData(),
                      QFile::encodeName(dir_->filePath("a/link")).constData()) == 0);
    QVERIFY(::symlink("a/link", QFile::encodeName(file_).constData()) == 0);

    IniFile ini(fsPath(file_));
    QVERIFY(ini.writeString("settei", "uy", "2"));
    // The write lands in the final file at the end of a relative link and then an absolute one.
    QCOMPARE(fileBytes(target), QByteArray("[settei]\nux=1\nuy=2\n"));
    // Both links stay links.
    QVERIFY(QFileInfo(file_).isSymLink());
    QVERIFY(QFileInfo(dir_->filePath("a/link")).isSymLink());
    QCOMPARE(ini.readInt("settei", "uy", 0), 2);
}

void TestIniFile::danglingSymlinkCreatesTarget()
{
    QVERIFY(QDir().mkpath(dir_->filePath("dotfiles")));
    QVERIFY(::symlink("dotfiles/marumi2.ini", QFile::encodeName(file_).constData()) == 0);
    IniFile ini(fsPath(file_));
    QCOMPARE(ini.readInt("settei", "sx", 7), 7);
    // With the target's folder present, writing through the dangling link creates the target.
    QVERIFY(ini.writeString("settei", "sx", "15360"));
    QVERIFY(QFileInfo(file_).isSymLink());
    QCOMPARE(fileBytes(dir_->filePath("dotfiles/marumi2.ini")), QByteArray("[settei]\nsx=15360\n"));
}

void TestIniFile::danglingSymlinkWithoutFolderFails()
{
    QVERIFY(::symlink("dotfiles/marumi2.ini", QFile::encodeName(file_).constData()) == 0);
    IniFile ini(fsPath(file_));
    // Unlike a plain path, as in freshFile, the missing folder under a dangling link is not
    // created and the write fails.
    QVERIFY(!ini.writeString("settei", "sx", "15360"));
    QVERIFY(QFileInfo(file_).isSymLink());
    QVERIFY(!QFileInfo::exists(dir_->filePath("dotfiles")));
    QCOMPARE(entries(dir_->path()), QStringList{"marumi2.ini"});
}

void TestIniFile::symlinkLoop()
{
    const QString other = dir_->filePath("other.ini");
    QVERIFY(::symlink("other.ini", QFile::encodeName(file_).constData()) == 0);
    QVERIFY(::symlink("marumi2.ini", QFile::encodeName(other).constData()) == 0);
    IniFile ini(fsPath(file_));
    QCOMPARE(ini.readInt("settei", "sx", 7), 7);
    errno = 0;
    // A loop of two links is refused with ELOOP, and both links are left in place.
    QVERIFY(!ini.writeString("settei", "sx", "15360"));
    QCOMPARE(errno, ELOOP);
    QVERIFY(QFileInfo(file_).isSymLink());
    QVERIFY(QFileInfo(other).isSymLink());
}

void TestIniFile::symlinkToFifo()
{
    const QString fifo = dir_->filePath("pipe");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
    QVERIFY(::symlink("pipe", QFile::encodeName(file_).constData()) == 0);
    IniFile ini(fsPath(file_));
    // A link to a FIFO is neither read nor written, and the FIFO stays a FIFO.
    QCOMPARE(ini.readInt("settei", "sx", 7), 7);
    QVERIFY(!ini.writeString("settei", "sx", "15360"));
    QVERIFY(QFileInfo(file_).isSymLink());
    struct stat info {};
    QVERIFY(::lstat(QFile::encodeName(fifo).constData(), &info) == 0);
    QVERIFY(S_ISFIFO(info.st_mode));
}

void TestIniFile::thousandsOfSections()
{
    QByteArray content;
    // Twenty thousand sections, each with its own sx, come before settei.
    for (int i = 0; i < 20000; ++i)
        content += "[s" + QByteArray::number(i) + "]\nsx=" + QByteArray::number(i) + "\n";
    content += "[settei]\nux=3\n";
    putFile(file_, content);
    IniFile ini(fsPath(file_));
    QCOMPARE(ini.readInt("s19999", "sx", -1), 19999);
    // The sx keys of the other sections never count for settei.
    QCOMPARE(ini.readInt("settei", "sx", -1), -1);
    QVERIFY(ini.writeString("settei", "sx", "15360"));
    // settei is the last section, so the new key goes at the very end.
    QCOMPARE(fileBytes(file_), content + "sx=15360\n");
}

void TestIniFile::veryLongLine()
{
    // Four MiB of '[' on one line, with no bracket closing it.
    const QByteArray longLine(4 * 1024 * 1024, '[');
    // The content is about 8 MiB. The read and write below succeed only if kMaxFileSize is at
    // least that.
    const QByteArray content = longLine + "\n[settei]\nsx=4\n" + longLine;
    putFile(file_, content);
    IniFile ini(fsPath(file_));
    QCOMPARE(ini.readInt("settei", "sx", -1), 4);
    QVERIFY(ini.writeString("settei", "sx", "5"));
    // The last long line has no line end and must stay that way.
    QVERIFY(fileBytes(file_) == longLine + "\n[settei]\nsx=5\n" + longLine);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestIniFile)
#include "test_ini_file.moc"
