// The files of one install in the run directory, kept safe from a second instance of the
// program and from whatever else was put there: one install at a time per run directory, the
// partial file and the target opened only as regular files, and the program started only while
// it is still the very file whose bytes were verified.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

// The lock file's name in the run directory (GBK).
constexpr const char* kInstallLockName = "岚舟update.lock";

// An exclusive flock on the lock file of dir (made 0600 when missing, close-on-exec), taken at
// once or not at all: it keeps out installs of other processes (and of other descriptors of this
// one) into the same directory until it goes.
class InstallLock {
public:
    explicit InstallLock(const std::string& dir);
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

enum class FileOpen { kOpened, kMissing, kNotRegular, kFailed };

// A descriptor of path opened with flags plus O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC: a link is not
// followed, a FIFO does not block, and anything but a regular file (fstat) is closed again and
// reported as kNotRegular. Closed with the object.
class RegularFile {
public:
    RegularFile(const std::string& path, int flags, mode_t mode = 0644);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    FileOpen result() const { return result_; }
    int fd() const { return fd_; }
    const struct stat& opened() const { return stat_; }  // fstat when it was opened
    // Hands the descriptor over to the caller, who closes it.
    int release();

private:
    int fd_ = -1;
    FileOpen result_ = FileOpen::kFailed;
    struct stat stat_ {};
};

// True while path still names the file fd was opened on, and it has the device, inode, size and
// modification time it had (verified), and no descriptor of this process can write it.
bool still_the_verified_file(const std::string& path, int fd, const struct stat& verified);
