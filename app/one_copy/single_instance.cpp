// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/one_copy/single_instance.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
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

bool isOurLockFile(const struct stat &info)
{
    // A lock file of another owner was put there by someone else (only root
    // could have); a FIFO or a device is no lock file either.
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::vector<SingleInstance::LockFolder> SingleInstance::lockFolders()
{
    std::vector<LockFolder> folders;
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        folders.push_back({runtime, false});
    std::filesystem::path home;
    if (const char *variable = std::getenv("HOME"); variable && variable[0] == '/') {
        home = variable;
    } else {
        const passwd *user = ::getpwuid(::geteuid());
        if (user && user->pw_dir && user->pw_dir[0] == '/')
            home = user->pw_dir;
    }
    // As freedesktop's XDG base directories are read: an absolute path, or
    // the default under the home folder.
    const auto base = [&](const char *name, const char *underHome) -> std::filesystem::path {
        const char *variable = std::getenv(name);
        if (variable && variable[0] == '/')
            return variable;
        return home.empty() ? std::filesystem::path() : home / underHome;
    };
    for (const std::filesystem::path &folder :
         {base("XDG_STATE_HOME", ".local/state"), base("XDG_CACHE_HOME", ".cache")}) {
        if (!folder.empty())
            folders.push_back({folder / "marumi2", true});
    }
    return folders;
}

SingleInstance::SingleInstance(Mode mode)
{
    settle(choosePlace(mode, nullptr));
}

// The lock at the first usable place, unless a lock at any other place of
// the list is held. `ours`: a lock file this copy holds already, which is
// no other copy's.
SingleInstance::Place SingleInstance::choosePlace(Mode mode, const struct stat *ours)
{
    Place place;
    const std::vector<LockFolder> folders = lockFolders();
    std::filesystem::path home;
    for (const LockFolder &folder : folders) {
        if (mode == Mode::Take && tryFolder(folder, place)) {
            home = folder.path;
            break;
        }
    }
    if (place.state == State::HeldByOther)
        return place;
    for (const LockFolder &folder : folders) {
        Place other;
        if (folder.path != home && heldElsewhere(folder.path, ours, other)) {
            if (place.fd >= 0)
                ::close(place.fd); // lets go of the lock taken above
            return other;
        }
    }
    return place;
}

// Settles on `folder` when it is usable (whether or not the lock is free
// there); false to go on to the next. Works through descriptors so that
// what was checked is what gets used.
bool SingleInstance::tryFolder(const LockFolder &folder, Place &place)
{
    // A runtime folder is not made recursively: one whose parent is missing
    // is the session's business, and the toolkit would not make it either.
    // The home's folders are the user's own to make, private (0700), as
    // XDG base directories are made.
    if (folder.makeParents) {
        std::filesystem::path parent;
        for (const std::filesystem::path &part : folder.path.parent_path()) {
            parent /= part;
            ::mkdir(parent.c_str(), 0700);
        }
    }
    const bool made = ::mkdir(folder.path.c_str(), 0700) == 0;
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
    if (::fstat(fd, &info) != 0 || !isOurLockFile(info)) {
        ::close(fd);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        place.state = State::Acquired;
    } else if (errno == EWOULDBLOCK) {
        place.state = State::HeldByOther;
    } else {
        ::close(fd);
        return false;
    }
    place.fd = fd;
    place.path = folder.path / kLockName;
    return true;
}

// Whether a lock file of ours in `folder` is held by another copy; then
// `place` gets it, to read the holder's display from. Makes nothing, and
// takes the folder's mode as it is: the holder may have started when it
// was otherwise.
bool SingleInstance::heldElsewhere(const std::filesystem::path &folder, const struct stat *ours,
                                   Place &place)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    struct stat info {};
    int fd = -1;
    if (::fstat(dir, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
        fd = ::openat(dir, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    ::close(dir);
    if (fd < 0)
        return false;
    bool held = false;
    if (::fstat(fd, &info) == 0 && isOurLockFile(info) && !(ours && sameFile(info, *ours))) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::flock(fd, LOCK_UN);
        else
            held = errno == EWOULDBLOCK;
    }
    if (!held) {
        ::close(fd);
        return false;
    }
    place.state = State::HeldByOther;
    place.fd = fd;
    place.path = folder / kLockName;
    return true;
}

void SingleInstance::settle(Place place)
{
    if (fd_ >= 0)
        ::close(fd_);
    state_ = place.state;
    fd_ = place.fd;
    path_ = std::move(place.path);
    watch();
}

// Watches the lock file and its folder for their own removal, moves and
// changes of owner or mode, never for what else happens in the folder: at
// rest nothing there wakes the program.
void SingleInstance::watch()
{
    if (state_ != State::Acquired) {
        if (notifier_ >= 0)
            ::close(notifier_);
        notifier_ = -1;
        return;
    }
    // Watches of a file that was replaced go with a fresh descriptor.
    if (notifier_ >= 0)
        ::close(notifier_);
    notifier_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notifier_ < 0)
        return;
    const bool watched =
        ::inotify_add_watch(notifier_, path_.c_str(),
                            IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW) >= 0
        && ::inotify_add_watch(notifier_, path_.parent_path().c_str(),
                               IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR) >= 0;
    if (!watched) {
        ::close(notifier_);
        notifier_ = -1;
    }
}

SingleInstance::Reclaim SingleInstance::reclaimIfLost()
{
    if (notifier_ >= 0) {
        std::array<char, 4096> events;
        while (::read(notifier_, events.data(), events.size()) > 0) {
        }
    }
    if (state_ != State::Acquired)
        return Reclaim::Kept;
    struct stat held {}, named {};
    if (::fstat(fd_, &held) != 0)
        return Reclaim::Kept;
    if (::lstat(path_.c_str(), &named) == 0 && sameFile(held, named)) {
        // Still there; a watch the change took away (a folder moved back)
        // is set again.
        if (notifier_ < 0)
            watch();
        return Reclaim::Kept;
    }
    Place place = choosePlace(Mode::Take, &held);
    switch (place.state) {
    case State::Acquired:
        settle(std::move(place));
        if (!display_.empty())
            recordDisplay(display_);
        return Reclaim::Retaken;
    case State::HeldByOther:
        ::close(place.fd);
        return Reclaim::TakenOver;
    case State::Unavailable:
        break;
    }
    // The old lock stays held; no later start can find it.
    if (notifier_ >= 0)
        ::close(notifier_);
    notifier_ = -1;
    return Reclaim::Gone;
}

SingleInstance::~SingleInstance()
{
    if (notifier_ >= 0)
        ::close(notifier_);
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

bool SingleInstance::recordDisplay(std::string_view display)
{
    if (state_ != State::Acquired)
        return false;
    display_ = display;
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
