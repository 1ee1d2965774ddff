#pragma once

// An exclusive claim on a folder for as long as the object lives: one process at a time may
// hold it. The claim is an advisory lock on a small file in the folder; the system lets it go
// when the process ends in any way, so a crash never leaves the folder claimed.

#include <string>

#include "engine/core/error.h"

namespace engine {

// Another process holds the claim.
class FolderInUseError : public Error {
public:
    using Error::Error;
};

class FolderLock {
public:
    static constexpr const char* kFileName = ".lock";

    // Claims `folder` (which must exist) without waiting. Throws FolderInUseError when another
    // process holds it, Error when the lock file cannot be made.
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace engine
