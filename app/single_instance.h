#pragma once
// One copy of the program per user: an advisory lock on a file in the user's
// runtime folder. The kernel drops the lock when its holder exits, however it
// exits, so a lock left by a crashed copy never blocks the next start.
#include <filesystem>

namespace marumi {

class SingleInstance {
public:
    enum class State { Acquired, HeldByOther, Unavailable };

    // Tries to take the lock at `lockFile`, or at the default place when empty.
    explicit SingleInstance(std::filesystem::path lockFile = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    State state() const { return state_; }
    const std::filesystem::path &lockFile() const { return path_; }

    // $XDG_RUNTIME_DIR/marumi2.lock when that folder is usable, else a
    // private folder of this user under the temporary folder.
    static std::filesystem::path defaultLockFile();

private:
    std::filesystem::path path_;
    int fd_ = -1;
    State state_ = State::Unavailable;
};

} // namespace marumi
