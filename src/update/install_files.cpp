#include "update/install_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/paths.h"
#include "platform/codepage.h"

namespace {
bool same_state(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The access mode descriptor fd was opened with, from its fdinfo; -1 when it cannot be read.
int access_mode_of(const std::string& fd) {
    const int info = ::open(("/proc/self/fdinfo/" + fd).c_str(), O_RDONLY | O_CLOEXEC);
    if (info < 0) return -1;
    char buf[512];
    const ssize_t n = ::read(info, buf, sizeof buf - 1);
    ::close(info);
    if (n <= 0) return -1;
    buf[n] = '\0';
    const char* flags = std::strstr(buf, "flags:");
    return flags ? static_cast<int>(std::strtol(flags + 6, nullptr, 8)) & O_ACCMODE : -1;
}

// Also true when the descriptors cannot be listed: nothing shows that none writes it. Every
// descriptor is looked at through /proc by name, never used itself: it may belong to another
// thread and be closed or reused meanwhile.
bool written_by_this_process(const struct stat& file) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return true;
    const std::string own = std::to_string(::dirfd(dir));
    bool written = false;
    while (dirent* e = ::readdir(dir)) {
        const std::string fd = e->d_name;
        if (fd[0] == '.' || fd == own) continue;
        struct stat st {};
        if (::stat(("/proc/self/fd/" + fd).c_str(), &st) != 0 || st.st_dev != file.st_dev || st.st_ino != file.st_ino)
            continue;
        if (access_mode_of(fd) != O_RDONLY) written = true;
    }
    ::closedir(dir);
    return written;
}
}  // namespace

InstallLock::InstallLock(const std::string& dir) {
    const std::string path = join_path(dir, gbk_to_utf8(kInstallLockName));
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    struct stat st {};
    int rc;
    while ((rc = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
    }
}

InstallLock::~InstallLock() {
    if (fd_ >= 0) ::close(fd_);
}

RegularFile::RegularFile(const std::string& path, int flags, mode_t mode) {
    fd_ = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd_ < 0) {
        const int error = errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) result_ = S_ISREG(st.st_mode) ? FileOpen::kFailed : FileOpen::kNotRegular;
        else result_ = error == ENOENT ? FileOpen::kMissing : FileOpen::kFailed;
        return;
    }
    if (::fstat(fd_, &stat_) != 0 || !S_ISREG(stat_.st_mode)) {
        result_ = ::fstat(fd_, &stat_) == 0 ? FileOpen::kNotRegular : FileOpen::kFailed;
        ::close(fd_);
        fd_ = -1;
        return;
    }
    result_ = FileOpen::kOpened;
}

int RegularFile::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool still_the_verified_file(const std::string& path, int fd, const struct stat& verified) {
    struct stat named {}, held {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(named.st_mode) &&
           same_state(named, verified) && same_state(held, verified) && !written_by_this_process(verified);
}
