// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// One copy of the program per user: an advisory lock on a file in a folder
// only this user can reach. The kernel drops the lock when its holder exits,
// however it exits, so a lock left by a crashed copy never blocks the next
// start.
//
// The lock goes in the first usable place of lockFolders():
//   $XDG_RUNTIME_DIR/marumi2.lock
//   <temp>/marumi2-<uid>/marumi2.lock, then marumi2-<uid>-1 … -<kSpareFolders>
// where <temp> is $TMPDIR when that is an absolute path, else /tmp. A place
// is usable when its folder is a real folder (not a link) owned by this user
// with mode 0700, and the lock file in it is a regular file owned by this
// user (made when missing). Anything else there (another owner, a link, a
// wider or narrower mode) may be a trap set by another user, or just broken:
// it is left as it is and the next place is tried. The list depends only on
// the environment, so two copies of one user with one environment always
// meet at the same lock file.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace marumi {

class SingleInstance {
public:
    enum class State {
        Acquired,    // this copy holds the lock
        HeldByOther, // another copy runs
        Unavailable, // no usable place at all: nothing to check against
    };

    // How many other names are tried under the temp folder when the first
    // one is someone else's.
    static constexpr int kSpareFolders = 8;

    struct LockFolder {
        std::filesystem::path path;
        bool make = false; // made when missing (the temp folders)
    };
    // Where the lock may go, in the order tried.
    static std::vector<LockFolder> lockFolders();

    // Takes the lock at the first usable place.
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    State state() const { return state_; }
    // The lock file taken or found held; empty when Unavailable.
    const std::filesystem::path &lockFile() const { return path_; }

    // The holder tells later starts where it shows by writing its display
    // name into the lock file. Only when Acquired; false when that fails.
    bool recordDisplay(std::string_view display) const;
    // When HeldByOther: the display the holder recorded, or empty when it
    // has not said (yet).
    std::string holderDisplay() const;

private:
    bool tryFolder(const LockFolder &folder);

    std::filesystem::path path_;
    int fd_ = -1;
    State state_ = State::Unavailable;
};

} // namespace marumi
