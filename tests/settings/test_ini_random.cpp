// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// Random file contents against the settings file: reads agree with a plain
// line-by-line reading of the rule, and a write changes only the one key
// while every other line survives.
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "settings/ini_file.h"

using marumi::IniFile;

namespace {

// Folds only 'A' to 'Z', so bytes above 0x7F from the random content compare byte for byte.
std::string lowerAscii(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Trims spaces and tabs only; any other byte, such as '\r' or NUL, stays part of the text. An
// all-blank string gives empty.
std::string stripBlanks(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Splits after each '\n', keeping it; a last piece without one is a line too.
std::vector<std::string> splitKeepingEnds(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A lone '\r' does not end a piece, so "a\rb\n" is one line. An empty text gives no lines at
    // all.
    while (start < text.size()) {
        const auto lf = text.find('\n', start);
        const auto end = lf == std::string::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Reads an optional '-' and then digits, stopping at the first other byte. So "7080.5" gives 7080,
// while "+7" and "" give 0, and the result saturates to the int range.
int leadingNumberOf(const std::string &value)
{
    std::size_t i = 0;
    const bool negative = !value.empty() && value[0] == '-';
    if (negative)
        i = 1;
    std::string digits;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9')
        digits += value[i++];
    // Leading zeros go before the length test, so a padded "000000000007" still reads 7 instead of
    // saturating.
    digits.erase(0, digits.find_first_not_of('0'));
    // More than 11 significant digits cannot fit an int, so they take 2^40, which the clamp below
    // turns into an int limit. Eleven digits such as "-99999999999" go through stoll and clamp to
    // -2147483648.
    long long magnitude = digits.size() > 11 ? (1LL << 40) : (digits.empty() ? 0 : std::stoll(digits));
    if (negative)
        return int(std::max(-magnitude, -2147483648LL));
    return int(std::min(magnitude, 2147483647LL));
}

// The reading rule, spelled out the slow way.
int expectedRead(const std::string &content, const std::string &section, const std::string &key,
                 int fallback)
{
    std::string body = content;
    // The three-byte mark is skipped only at the very start; the same bytes anywhere later are
    // ordinary text.
    if (body.compare(0, 3, "\xEF\xBB\xBF") == 0)
        body.erase(0, 3);
    bool inSection = false;
    for (std::string line : splitKeepingEnds(body)) {
        // The '\n' goes first, then at most one '\r'. So "sx=1\r\r\n" keeps one '\r' after the
        // digits, where leadingNumberOf stops anyway.
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string stripped = stripBlanks(line);
        // Headers are recognised after trimming blanks, while key lines below are searched in the
        // raw line.
        if (!stripped.empty() && stripped[0] == '[') {
            // Once inside the wanted section, the next header ends the search, so a later repeat
            // of the same section is never read.
            if (inSection)
                return fallback;
            // Without a ']', find gives npos and the length npos - 1 takes everything after '['.
            // So "[settei" names the section "settei".
            const std::string name = stripBlanks(stripped.substr(1, stripped.find(']') - 1));
            inSection = lowerAscii(name) == lowerAscii(section);
            continue;
        }
        // The first '=' splits key from value, and the first matching line in the section wins.
        // The key side is trimmed and case-folded, so "Ushu=" and " ushu =" both match key "Ushu".
        const auto eq = line.find('=');
        if (inSection && eq != std::string::npos
            && lowerAscii(stripBlanks(line.substr(0, eq))) == lowerAscii(key)) {
            const std::string value = line.substr(eq + 1);
            const auto start = value.find_first_not_of(" \t");
            // Only blanks right after '=' are skipped: "ux = -150" reads -150, "sx=+7" reads 0.
            return leadingNumberOf(start == std::string::npos ? std::string() : value.substr(start));
        }
    }
    return fallback;
}

// Builds up to 59 pieces, and a quarter of the files start with the mark. Most pieces are
// fragments of headers, keys and numbers, so real matches occur often among the odd bytes.
std::string randomContent(std::mt19937 &random)
{
    static const std::vector<std::string> pieces = {
        "[", "]", "=", "\n", "\n", "\r\n", "\r", " ", "\t", "-", "+", ";", ".",
        "settei", "SETTEI", "Settei", "other", "sx", "SX", "ux", "uy", "Ushu", "USHU",
        "[settei]\n", "[ Settei ]\r\n", "[other]\n", "[settei", "sx=", "ux = ", "Ushu=",
        "uy\t=\t", "0", "7", "-150", "7080.5", "2147483648", "-99999999999",
        std::string("\0", 1), "\xEF\xBB\xBF", "\xff", "\x80",
    };
    std::string content;
    if (random() % 4 == 0)
        content += "\xEF\xBB\xBF";
    const int count = int(random() % 60);
    for (int i = 0; i < count; ++i) {
        switch (random() % 20) {
        case 0:
            // About one piece in 20 is a random byte, NUL included.
            content += char(random() % 256);
            break;
        case 1:
            // One piece in 400 is a run of 20000 to 69999 copies of '[', '=', 'x' or NUL; index 3
            // of the literal is its embedded NUL.
            if (random() % 20 == 0)
                content += std::string(20000 + random() % 50000, "[=x\0"[random() % 4]);
            break;
        default:
            content += pieces[random() % pieces.size()];
        }
    }
    return content;
}

// Reads the whole file in binary mode so '\r', NUL and every other byte compare exactly.
std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

class TestIniRandom : public QObject {
    Q_OBJECT
private slots:
    void randomFiles();
};

void TestIniRandom::randomFiles()
{
    // Every write syncs to disk; on a memory file system the rounds stay
    // quick, and the logic under test is the same.
    const bool inMemory = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    QTemporaryDir dir(inMemory ? QStringLiteral("/dev/shm/marumi-ini-XXXXXX") : QString());
    QVERIFY(dir.isValid());
    const std::string path = dir.filePath("marumi2.ini").toStdString();
    IniFile ini(path);
    const std::vector<std::string> sections = {"settei", "other"};
    const std::vector<std::string> keys = {"sx", "ux", "uy", "Ushu"};
    // A fixed seed makes every run produce the same 2000 files, so a failing round repeats with
    // the same number.
    std::mt19937 random(20240601);

    for (int round = 0; round < 2000; ++round) {
        const std::string before = randomContent(random);
        {
            // The stream closes at the end of the block, so the bytes are in the file before
            // IniFile reads it.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(before.data(), std::streamsize(before.size()));
        }
        // Failure messages carry the round and the first 300 bytes percent-encoded, since the
        // content may hold NUL and control bytes.
        const QByteArray context = "round " + QByteArray::number(round) + ": "
            + QByteArray(before.data(), int(std::min<std::size_t>(before.size(), 300))).toPercentEncoding();

        // All eight section and key pairs must agree with the slow rule before anything is
        // written; -77 marks a key that was not found.
        for (const auto &section : sections)
            for (const auto &key : keys)
                QVERIFY2(ini.readInt(section, key, -77) == expectedRead(before, section, key, -77),
                         context.constData());

        const std::string section = sections[random() % sections.size()];
        const std::string key = keys[random() % keys.size()];
        // The value spans the whole int range, so both limits and negative text get written.
        const int value = std::uniform_int_distribution<int>(
            std::numeric_limits<int>::min(), std::numeric_limits<int>::max())(random);
        const std::string valueText = std::to_string(value);
        QVERIFY2(ini.writeString(section, key, valueText), context.constData());
        const std::string after = fileText(path);

        // Only the written pair may read the new value; the other seven must still read as the old
        // content did.
        QVERIFY2(ini.readInt(section, key, -77) == value, context.constData());
        for (const auto &otherSection : sections)
            for (const auto &otherKey : keys)
                if (otherSection != section || otherKey != key)
                    QVERIFY2(ini.readInt(otherSection, otherKey, -77)
                                 == expectedRead(before, otherSection, otherKey, -77),
                             context.constData());

        // Apart from a common head and tail of whole lines, at most one old
        // line changed, and what is new is that key's line, its section
        // header, or a line end given to a last line that had none.
        const auto oldLines = splitKeepingEnds(before);
        const auto newLines = splitKeepingEnds(after);
        // head counts equal leading lines, and tail counts equal trailing lines within what head
        // left. So the two never overlap, and lost and added are the differing middles.
        std::size_t head = 0;
        while (head < oldLines.size() && head < newLines.size() && oldLines[head] == newLines[head])
            ++head;
        std::size_t tail = 0;
        while (tail < oldLines.size() - head && tail < newLines.size() - head
               && oldLines[oldLines.size() - 1 - tail] == newLines[newLines.size() - 1 - tail])
            ++tail;
        std::vector<std::string> lost(oldLines.begin() + long(head), oldLines.end() - long(tail));
        std::vector<std::string> added(newLines.begin() + long(head), newLines.end() - long(tail));
        QVERIFY2(lost.size() <= 1, context.constData());

        // The expected line end follows the first '\n' of the old content: "\r\n" if a '\r'
        // precedes it, otherwise "\n". Content without any '\n' also gets "\n".
        const auto firstLf = before.find('\n');
        const std::string eol =
            firstLf != std::string::npos && firstLf > 0 && before[firstLf - 1] == '\r' ? "\r\n" : "\n";
        if (lost.size() == 1) {
            QVERIFY2(!added.empty(), context.constData());
            const std::string &old = lost.front();
            const std::string &now = added.front();
            // A last line without a line end may gain one before new lines are appended; this
            // branch requires that it really had no '\n'.
            if (now == old + eol) {
                QVERIFY2(old.find('\n') == std::string::npos, context.constData());
            } else if (old == "\xEF\xBB\xBF") {
                // A file of nothing but the mark: the section follows it.
                QVERIFY2(now == old + "[" + section + "]" + eol, context.constData());
            } else {
                // Replaced in place: same text up to '=', same line end.
                const auto eq = old.find('=');
                QVERIFY2(eq != std::string::npos && now.compare(0, eq + 1, old, 0, eq + 1) == 0,
                         context.constData());
                // oldEnd is "\r\n", "\n" or empty. The new line must end with the value text and
                // that same ending, e.g. "ux = 5\r\n" becoming "ux = -12\r\n".
                const std::string oldEnd = old.size() >= 2 && old.compare(old.size() - 2, 2, "\r\n") == 0
                    ? "\r\n" : (!old.empty() && old.back() == '\n' ? "\n" : "");
                QVERIFY2(now.size() >= oldEnd.size() + valueText.size()
                             && now.compare(now.size() - oldEnd.size() - valueText.size(),
                                            std::string::npos, valueText + oldEnd) == 0,
                         context.constData());
                // A replacement in place adds no other line.
                QCOMPARE(added.size(), std::size_t(1));
            }
            // The first added line is checked above, so only the rest face the loop below.
            added.erase(added.begin());
        }
        // Each remaining line is the key as passed, with its case, plus the value, or the section
        // header, both with the file's line end, e.g. "Ushu=-5\n" or "[settei]\n".
        for (const auto &line : added)
            QVERIFY2(line == key + "=" + valueText + eol || line == "[" + section + "]" + eol,
                     context.constData());
    }
}

QTEST_GUILESS_MAIN(TestIniRandom)
#include "test_ini_random.moc"
