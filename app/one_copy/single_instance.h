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
//   $XDG_STATE_HOME/marumi2/marumi2.lock (~/.local/state/marumi2 by default)
//   $XDG_CACHE_HOME/marumi2/marumi2.lock (~/.cache/marumi2 by default)
// Never a name in a shared folder such as /tmp: another user could make it
// first, and every start would then find no place of its own. Every folder
// of the list is made (0700) when missing, the runtime folder too, as the
// toolkit makes it a moment later: the place must not depend on whether
// the toolkit has run yet; the home's folders with their parents. A place
// is usable when its folder is a real folder (not a link) owned by this
// user with mode 0700, and the lock file in it is a regular file owned by
// this user (made when missing). Anything else there (another owner, a
// link, a wider or narrower mode) may be a trap, or just broken: it is left
// as it is and the next place is tried. Where none is usable the state is
// Unavailable, and the program refuses to start (see main()).
//
// A copy that started while the folders were otherwise (the runtime folder
// could not be made then, or had another mode) may hold its lock at another
// place of the list. So a start also looks at every other place that holds
// a lock file of this user, in a folder of this user, whatever its mode, and
// leaves when one of them is held.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace marumi {

class SingleInstance {
public:
    enum class State {
        Acquired,    // this copy holds the lock
        HeldByOther, // another copy runs
        Unavailable, // no usable place at all: nothing to check against
    };

    struct LockFolder {
        std::filesystem::path path; // made (0700) when missing
        bool makeParents = false;   // and its missing parents too (0700)
    };
    // Where the lock may go, in the order tried.
    static std::vector<LockFolder> lockFolders();

    // Take: takes the lock at the first usable place. Look: only finds out
    // whether another copy holds it, making and locking nothing; the state
    // is then HeldByOther or Unavailable.
    enum class Mode { Take, Look };
    explicit SingleInstance(Mode mode = Mode::Take);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    State state() const { return state_; }
    // The lock file taken or found held; empty when Unavailable.
    const std::filesystem::path &lockFile() const { return path_; }

    // The holder tells later starts where it shows by writing its display
    // name into the lock file. Only when Acquired; false when that fails.
    bool recordDisplay(std::string_view display);
    // When HeldByOther: the display the holder recorded, or empty when it
    // has not said (yet).
    std::string holderDisplay() const;

    // A lock file deleted or moved away while its holder runs would let a
    // second copy start. The holder is told (readable when the lock file or
    // its folder is removed, moved or changed; -1 when not Acquired or the
    // kernel cannot watch it) and then calls reclaimIfLost(), which takes
    // the lock again where a new start would look for it. Calling it when
    // nothing happened costs one stat.
    int changeNotifier() const { return notifier_; }
    enum class Reclaim {
        Kept,      // still holding it (or never did: nothing to do)
        Retaken,   // the file was gone; a new one is locked in its place
        TakenOver, // a copy started in between holds it now
        Gone,      // no usable place is left; running on without a lock
    };
    Reclaim reclaimIfLost();

private:
    struct Place {
        State state = State::Unavailable;
        int fd = -1;
        std::filesystem::path path;
    };
    static Place choosePlace(Mode mode, const struct ::stat *ours);
    static bool tryFolder(const LockFolder &folder, Place &place);
    static bool heldElsewhere(const std::filesystem::path &folder, const struct ::stat *ours, Place &place);
    void settle(Place place);
    void watch();

    std::filesystem::path path_;
    int fd_ = -1;
    State state_ = State::Unavailable;
    std::string display_; // what recordDisplay wrote, written again when retaken
    int notifier_ = -1;
};

} // namespace marumi
