#include "app/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marumi {

namespace {
// A folder only this user can write: owned by us, a real folder (not a link),
// no access for group or others.
bool isPrivateFolder(const std::filesystem::path &dir)
{
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}
} // namespace

std::filesystem::path SingleInstance::defaultLockFile()
{
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && runtime[0] == '/' && isPrivateFolder(runtime))
        return std::filesystem::path(runtime) / "marumi2.lock";
    const char *tmp = std::getenv("TMPDIR");
    std::filesystem::path base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    const auto dir = base / ("marumi2-" + std::to_string(geteuid()));
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // Someone else's folder, or a link planted in our name: do not use it.
    if (!isPrivateFolder(dir))
        return {};
    return dir / "marumi2.lock";
}

SingleInstance::SingleInstance(std::filesystem::path lockFile)
    : path_(lockFile.empty() ? defaultLockFile() : std::move(lockFile))
{
    if (path_.empty())
        return;
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        return;
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Acquired;
    } else if (errno == EWOULDBLOCK) {
        state_ = State::HeldByOther;
    }
}

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0)
        close(fd_); // releases the lock
}

} // namespace marumi
