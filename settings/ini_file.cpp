// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "settings/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marumi {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Following more links than this means a loop; the kernel gives up at 40 too.
constexpr int kMaxLinkHops = 40;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// ASCII only: the names are ASCII, and folding other bytes by the C locale
// would make the match depend on the user's environment.
char foldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return foldCase(x) == foldCase(y); });
}

// One line of the file: [begin, end) is its text without the line ending,
// `next` is where the following line starts (the end of the file for the
// last line, which may lack a line ending).
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;

    bool hasLineEnd() const { return next > end; }
};

class LineReader {
public:
    explicit LineReader(std::string_view content) : content_(content)
    {
        if (content_.substr(0, kByteOrderMark.size()) == kByteOrderMark)
            pos_ = kByteOrderMark.size();
    }

    bool next(Line &line)
    {
        if (pos_ >= content_.size())
            return false;
        line.begin = pos_;
        const std::size_t lf = content_.find('\n', pos_);
        if (lf == std::string_view::npos) {
            line.end = line.next = content_.size();
        } else {
            line.end = (lf > pos_ && content_[lf - 1] == '\r') ? lf - 1 : lf;
            line.next = lf + 1;
        }
        pos_ = line.next;
        return true;
    }

private:
    std::string_view content_;
    std::size_t pos_ = 0;
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;      // section or key name, blanks trimmed
    std::size_t valueBegin = 0; // keys: file offset of the value text
};

ParsedLine parseLine(std::string_view content, const Line &line)
{
    const std::string_view text = content.substr(line.begin, line.end - line.begin);
    ParsedLine parsed;
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return parsed;
    if (text[first] == '[') {
        std::string_view name = text.substr(first + 1);
        name = name.substr(0, name.find(']'));
        parsed.kind = LineKind::Section;
        parsed.name = trimBlanks(name);
        return parsed;
    }
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return parsed;
    std::size_t value = eq + 1;
    while (value < text.size() && isBlank(text[value]))
        ++value;
    parsed.kind = LineKind::Key;
    parsed.name = trimBlanks(text.substr(0, eq));
    parsed.valueBegin = line.begin + value;
    return parsed;
}

bool isBlankLine(std::string_view content, const Line &line)
{
    return trimBlanks(content.substr(line.begin, line.end - line.begin)).empty();
}

// Where a key is, or where it would go.
struct Location {
    bool sectionFound = false;
    Line lastFilledLine;        // the section's last non-blank line so far
    bool keyFound = false;
    Line keyLine;
    std::size_t valueBegin = 0;
};

Location locate(std::string_view content, std::string_view section, std::string_view key)
{
    Location where;
    LineReader reader(content);
    Line line;
    while (reader.next(line)) {
        const ParsedLine parsed = parseLine(content, line);
        if (parsed.kind == LineKind::Section) {
            if (where.sectionFound)
                break; // only the first section of that name counts
            if (sameName(parsed.name, section)) {
                where.sectionFound = true;
                where.lastFilledLine = line;
            }
            continue;
        }
        if (!where.sectionFound)
            continue;
        if (parsed.kind == LineKind::Key && sameName(parsed.name, key)) {
            where.keyFound = true;
            where.keyLine = line;
            where.valueBegin = parsed.valueBegin;
            return where;
        }
        if (!isBlankLine(content, line))
            where.lastFilledLine = line;
    }
    return where;
}

enum class FileState { Missing, Regular, Unusable };

struct FileData {
    FileState state = FileState::Unusable;
    std::string bytes;
    struct stat info {};
};

class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() { if (fd_ >= 0) ::close(fd_); }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;

private:
    int fd_;
};

// Opens without blocking (a FIFO with no writer would otherwise hang the
// start-up) and reads only regular files up to the size cap.
FileData loadFile(const std::filesystem::path &path)
{
    FileData data;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        data.state = errno == ENOENT ? FileState::Missing : FileState::Unusable;
        return data;
    }
    FdCloser closer(fd);
    if (::fstat(fd, &data.info) != 0)
        return data;
    if (!S_ISREG(data.info.st_mode)) {
        errno = S_ISDIR(data.info.st_mode) ? EISDIR : EINVAL;
        return data;
    }
    if (data.info.st_size < 0
        || static_cast<std::uint64_t>(data.info.st_size) > IniFile::kMaxFileSize) {
        errno = EFBIG;
        return data;
    }
    data.bytes.reserve(static_cast<std::size_t>(data.info.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return data;
        }
        if (n == 0)
            break;
        // The file may have grown since fstat; the cap still holds.
        if (data.bytes.size() + static_cast<std::size_t>(n) > IniFile::kMaxFileSize) {
            errno = EFBIG;
            return data;
        }
        data.bytes.append(buf, static_cast<std::size_t>(n));
    }
    data.state = FileState::Regular;
    return data;
}

struct Target {
    bool ok = false;
    int error = 0;              // why not, as errno says it
    std::filesystem::path path; // the file to replace, never a link
    bool viaLink = false;       // the given path was a link to it
};

// Follows a chain of links by hand rather than with realpath so that a
// dangling link still names the file to create.
Target resolveLinks(const std::filesystem::path &start)
{
    Target target;
    std::filesystem::path path = start;
    for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            // A plain file where a folder of the path should be is ENOTDIR,
            // not a loop: the message must name what is wrong.
            if (errno != ENOENT) {
                target.error = errno;
                return target;
            }
            break;
        }
        if (!S_ISLNK(info.st_mode))
            break;
        if (hops == kMaxLinkHops) {
            target.error = ELOOP;
            return target;
        }
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error || link.empty()) {
            target.error = error ? error.value() : ENOENT;
            return target;
        }
        path = link.is_absolute() ? link : path.parent_path() / link;
        target.viaLink = true;
    }
    target.ok = true;
    target.path = std::move(path);
    return target;
}

mode_t currentUmask()
{
    // Read it without setting it: the toolkit runs threads of its own, and a
    // file created by one of them while the mask was 0 would be world-writable.
    if (FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask & 0777);
    }
    return 022;
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), std::min<std::size_t>(data.size(), 1 << 20));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void syncFolder(const std::filesystem::path &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Some file systems refuse fsync on folders; the rename has happened
    // either way, so there is nothing to undo.
    (void)::fsync(fd);
    ::close(fd);
}

std::filesystem::path folderOf(const std::filesystem::path &file)
{
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// Temporary files are named this prefix and six letters or digits, the
// suffix mkostemp makes of "XXXXXX". The name is cut short so that the
// whole stays within NAME_MAX.
std::string temporaryPrefix(const std::filesystem::path &target)
{
    std::string prefix = ".";
    prefix.append(target.filename().string(), 0, 64).append(".");
    return prefix;
}

constexpr std::size_t kTemporarySuffixSize = 6;

bool isTemporaryName(std::string_view name, std::string_view prefix)
{
    const auto isAlnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    return name.size() == prefix.size() + kTemporarySuffixSize && name.starts_with(prefix)
        && std::all_of(name.begin() + prefix.size(), name.end(), isAlnum);
}

// Whether the user may change the file, judged as the user would from its
// mode and owner. For root the kernel allows everything, so root is taken to
// write as the file's owner would: a 0444 file stays read-only even to root.
bool writableByUser(const std::filesystem::path &file, const struct stat &info)
{
    if (::geteuid() == 0) {
        if (info.st_mode & S_IWUSR)
            return true;
        errno = EACCES;
        return false;
    }
    return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

// Writes `bytes` to a fresh file beside `target` and renames it into place,
// so readers (and a crash at any moment) see the old file or the new one,
// never a mix or an empty file.
bool replaceFile(const std::filesystem::path &target, std::string_view bytes, mode_t mode,
                 const struct stat *owner)
{
    const std::filesystem::path folder = folderOf(target);
    std::string temp = (folder / (temporaryPrefix(target) + "XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0;
    if (ok && owner && (owner->st_uid != ::geteuid() || owner->st_gid != ::getegid())) {
        // Someone else's file (say, edited as root): keep it theirs where we
        // may. Failing to is no reason to lose the write.
        (void)!::fchown(fd, owner->st_uid, owner->st_gid);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    syncFolder(folder);
    return true;
}

bool storableName(std::string_view name)
{
    return !name.empty() && trimBlanks(name) == name
        && name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The text of the file after the write.
std::string withValue(std::string_view content, std::string_view section, std::string_view key,
                      std::string_view value)
{
    const std::size_t firstLf = content.find('\n');
    const std::string_view eol =
        (firstLf != std::string_view::npos && firstLf > 0 && content[firstLf - 1] == '\r')
        ? "\r\n" : "\n";
    const Location where = locate(content, section, key);

    std::string result;
    result.reserve(content.size() + section.size() + key.size() + value.size() + 8);
    if (where.keyFound) {
        result.append(content.substr(0, where.valueBegin));
        result.append(value);
        result.append(content.substr(where.keyLine.end));
        return result;
    }
    std::string keyLine;
    keyLine.append(key).append("=").append(value).append(eol);
    if (where.sectionFound) {
        const Line &after = where.lastFilledLine;
        result.append(content.substr(0, after.next));
        if (!after.hasLineEnd())
            result.append(eol);
        result.append(keyLine);
        result.append(content.substr(after.next));
        return result;
    }
    result.append(content);
    const std::string_view body =
        content.substr(0, kByteOrderMark.size()) == kByteOrderMark
        ? content.substr(kByteOrderMark.size()) : content;
    if (!body.empty() && body.back() != '\n')
        result.append(eol);
    result.append("[").append(section).append("]").append(eol);
    result.append(keyLine);
    return result;
}

} // namespace

// The leading whole number: '-'?, digits; anything else ends it. Overlong
// digit runs stop growing once past the 32-bit range.
std::int32_t IniFile::leadingNumber(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        if (magnitude <= kLimit)
            magnitude = magnitude * 10 + (c - '0');
    }
    if (negative)
        return static_cast<std::int32_t>(-std::min(magnitude, kLimit));
    return static_cast<std::int32_t>(std::min(magnitude, kLimit - 1));
}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

std::int32_t IniFile::readInt(std::string_view section, std::string_view key,
                              std::int32_t fallback) const
{
    try {
        if (path_.empty())
            return fallback;
        const FileData file = loadFile(path_);
        if (file.state != FileState::Regular)
            return fallback;
        const std::string_view content = file.bytes;
        const Location where = locate(content, section, key);
        if (!where.keyFound)
            return fallback;
        return leadingNumber(content.substr(where.valueBegin, where.keyLine.end - where.valueBegin));
    } catch (...) {
        // Out of memory for a large file: as if it were unreadable.
        return fallback;
    }
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value,
                          Unchanged unchanged) const
{
    return writeStrings(section, {{key, value}}, unchanged);
}

bool IniFile::writeStrings(std::string_view section, std::initializer_list<KeyValue> values,
                           Unchanged unchanged) const
{
    const auto storable = [](const KeyValue &kv) {
        const auto &[key, value] = kv;
        return storableName(key) && key.find('=') == std::string_view::npos && key.front() != '['
            && value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
    };
    if (path_.empty() || !storableName(section) || section.find(']') != std::string_view::npos
        || values.size() == 0 || !std::all_of(values.begin(), values.end(), storable)) {
        errno = EINVAL;
        return false;
    }
    try {
        const Target target = resolveLinks(path_);
        if (!target.ok) {
            errno = target.error;
            return false;
        }
        FileData file = loadFile(target.path);
        mode_t mode = 0;
        const struct stat *owner = nullptr;
        switch (file.state) {
        case FileState::Unusable:
            return false;
        case FileState::Regular:
            if (!writableByUser(target.path, file.info))
                return false;
            // A rename would leave the other links with the old content and
            // this name with a new file: the links would part without a
            // word. Writing in place keeps them together but can leave a
            // half-written file on a crash or a full disk, which no write may
            // do. So a linked file is refused, as a read-only one is.
            if (file.info.st_nlink > 1) {
                errno = EMLINK;
                return false;
            }
            mode = file.info.st_mode & 0777;
            owner = &file.info;
            break;
        case FileState::Missing:
            mode = 0666 & ~currentUmask();
            // A link's target folder is the link owner's business: write
            // there only when it exists.
            if (!target.viaLink && target.path.has_parent_path()) {
                std::error_code error;
                std::filesystem::create_directories(target.path.parent_path(), error);
                if (error) {
                    errno = error.value();
                    return false;
                }
            }
            break;
        }
        std::string updated = file.bytes;
        for (const auto &[key, value] : values)
            updated = withValue(updated, section, key, value);
        if (unchanged == Unchanged::Skip && file.state == FileState::Regular && updated == file.bytes)
            return true;
        // The reader would turn the file away from then on, and every later
        // write with it: the file stays as it is instead.
        if (updated.size() > kMaxFileSize) {
            errno = EFBIG;
            return false;
        }
        return replaceFile(target.path, updated, mode, owner);
    } catch (...) {
        errno = ENOMEM;
        return false;
    }
}

void IniFile::removeLeftoverTemporaries() const
{
    try {
        if (path_.empty())
            return;
        const Target target = resolveLinks(path_);
        if (!target.ok)
            return;
        const std::string prefix = temporaryPrefix(target.path);
        DIR *folder = ::opendir(folderOf(target.path).c_str());
        if (!folder)
            return;
        const int folderFd = ::dirfd(folder);
        const std::time_t now = std::time(nullptr);
        while (const dirent *entry = ::readdir(folder)) {
            if (!isTemporaryName(entry->d_name, prefix))
                continue;
            struct stat info {};
            if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
                continue;
            // A write in progress changes its file within milliseconds; a
            // time ahead of the clock counts as new.
            if (now - info.st_mtime >= kLeftoverAge.count())
                ::unlinkat(folderFd, entry->d_name, 0);
        }
        ::closedir(folder);
    } catch (...) {
        // Out of memory for a name: the litter stays for another start.
    }
}

} // namespace marumi
