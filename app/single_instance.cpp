// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/single_instance.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marumi {

namespace {

constexpr const char *kLockName = "marumi2.lock";

// Only this user may enter, list or change it. The mode is compared
// exactly, so a folder the user cannot write (0500) is refused as well as a
// shared one; root would get past the former's mode, and two copies must
// judge a place alike whoever runs them. Set-id bits inherited from the
// parent do not matter.
bool isPrivateFolder(const struct stat &info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

} // namespace

std::vector<SingleInstance::LockFolder> SingleInstance::lockFolders()
{
    std::vector<LockFolder> folders;
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        folders.push_back({runtime, false});
    const char *tmp = std::getenv("TMPDIR");
    const std::filesystem::path base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    const std::string name = "marumi2-" + std::to_string(::geteuid());
    folders.push_back({base / name, true});
    for (int spare = 1; spare <= kSpareFolders; ++spare)
        folders.push_back({base / (name + "-" + std::to_string(spare)), true});
    return folders;
}

SingleInstance::SingleInstance()
{
    for (const LockFolder &folder : lockFolders())
        if (tryFolder(folder))
            return;
}

// Settles on `folder` when it is usable (whether or not the lock is free
// there); false to go on to the next. Works through descriptors so that
// what was checked is what gets used.
bool SingleInstance::tryFolder(const LockFolder &folder)
{
    const bool made = folder.make && ::mkdir(folder.path.c_str(), 0700) == 0;
    const int dir = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    struct stat info {};
    bool usable = ::fstat(dir, &info) == 0;
    // A folder just made under an unusual umask: ours, so set it right.
    if (usable && made && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 0777) != 0700)
        usable = ::fchmod(dir, 0700) == 0 && ::fstat(dir, &info) == 0;
    int fd = -1;
    if (usable && isPrivateFolder(info))
        fd = ::openat(dir, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                      0600);
    ::close(dir);
    if (fd < 0)
        return false;
    // A lock file of another owner was put there by someone else (only root
    // could have); a FIFO or a device is no lock file either.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Acquired;
    } else if (errno == EWOULDBLOCK) {
        state_ = State::HeldByOther;
    } else {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = folder.path / kLockName;
    return true;
}

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

bool SingleInstance::recordDisplay(std::string_view display) const
{
    if (state_ != State::Acquired)
        return false;
    std::string line(display.substr(0, display.find('\n')));
    line += '\n';
    // The reader takes the text up to the line end, so a shorter name over
    // a longer one is right before the truncate as well.
    return ::pwrite(fd_, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size())
        && ::ftruncate(fd_, static_cast<off_t>(line.size())) == 0;
}

std::string SingleInstance::holderDisplay() const
{
    if (state_ != State::HeldByOther)
        return {};
    char buffer[256];
    const ssize_t size = ::pread(fd_, buffer, sizeof buffer, 0);
    if (size <= 0)
        return {};
    const std::string_view text(buffer, static_cast<std::size_t>(size));
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return {};
    const std::string_view display = text.substr(0, end);
    // It is going to a terminal: no control characters.
    if (std::any_of(display.begin(), display.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return {};
    return std::string(display);
}

} // namespace marumi
