/*
 * Claims a folder by holding an flock on a file inside it, from constructor to destructor; the
 * open descriptor is the claim.
 */
#include "engine/platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace engine {

FolderLock::FolderLock(const std::string& folder) {
    const std::string path = (std::filesystem::path(folder) / kFileName).string();
    // The lock goes with the open file, so O_CLOEXEC keeps a program started from here from
    // inheriting the claim and outliving it.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd_ < 0) throw Error("cannot make the lock file '" + path + "': " + std::strerror(errno));
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Saved first because close may overwrite errno; a throwing constructor gets no destructor
        // call, so the descriptor is closed here.
        const int e = errno;
        ::close(fd_);
        fd_ = -1;
        if (e == EWOULDBLOCK)
            throw FolderInUseError("the folder '" + folder + "' is in use by another game");
        throw Error("cannot lock '" + path + "': " + std::strerror(e));
    }
}

FolderLock::~FolderLock() {
    // Closing drops the lock; the file itself stays for the next claim.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace engine
