/*
 * Carries out the low-level file steps of installing an update. It takes an exclusive lock file in
 * the run directory, opens files only as regular files without following links, and checks that a
 * verified file is unchanged and not held open for writing by this process. It also renames
 * without replacing. The link and rename calls go through two swappable function pointers.
 * rename_no_replace falls back to link-and-unlink where renameat2 is not offered, and check_naming
 * probes which of these works by using a scratch partial file.
 */
#include "update/install_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <atomic>

#include "common/paths.h"
#include "platform/codepage.h"
#include "shell/log_box.h"
#include "web/decode.h"

namespace {
int real_link(const char* from, const char* to) { return ::link(from, to); }
int real_rename_no_replace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
std::atomic<NamingCall> g_link{real_link};
std::atomic<NamingCall> g_rename_no_replace{real_rename_no_replace};

// The errors of a file system that does not offer the call at all (rather than refusing this
// one use of it).
bool unsupported(int error, bool link) {
    // ENOSYS and EOPNOTSUPP/ENOTSUP mean the call is not offered. For link, EPERM also means the
    // file system refuses hard links; for renameat2, EINVAL means the flag is not understood.
    if (error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP) return true;
    return link ? error == EPERM : error == EINVAL;
}

bool same_state(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The access mode descriptor fd was opened with, from its fdinfo; -1 when it cannot be read.
int access_mode_of(const std::string& fd) {
    // The fdinfo text holds a line such as "flags:\t0100002" with the open flags in octal.
    const int info = ::open(("/proc/self/fdinfo/" + fd).c_str(), O_RDONLY | O_CLOEXEC);
    if (info < 0) return -1;
    char buf[512];
    const ssize_t n = ::read(info, buf, sizeof buf - 1);
    ::close(info);
    if (n <= 0) return -1;
    buf[n] = '\0';
    const char* flags = std::strstr(buf, "flags:");
    // Parsed in base 8 and masked: 0100002 gives O_RDWR, 01 gives O_WRONLY, and 0 gives O_RDONLY.
    return flags ? static_cast<int>(std::strtol(flags + 6, nullptr, 8)) & O_ACCMODE : -1;
}

// Also true when the descriptors cannot be listed: nothing shows that none writes it. Every
// descriptor is looked at through /proc by name, never used itself: it may belong to another
// thread and be closed or reused meanwhile.
bool written_by_this_process(const struct stat& file) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return true;
    // The listing's own descriptor appears in the directory and is skipped.
    const std::string own = std::to_string(::dirfd(dir));
    bool written = false;
    while (dirent* e = ::readdir(dir)) {
        const std::string fd = e->d_name;
        // Skips the "." and ".." entries.
        if (fd[0] == '.' || fd == own) continue;
        struct stat st {};
        if (::stat(("/proc/self/fd/" + fd).c_str(), &st) != 0 || st.st_dev != file.st_dev || st.st_ino != file.st_ino)
            continue;
        // A mode of -1 (fdinfo unreadable) is also not O_RDONLY, so it counts as writing.
        if (access_mode_of(fd) != O_RDONLY) written = true;
    }
    ::closedir(dir);
    return written;
}
}  // namespace

InstallLock::InstallLock(const std::string& dir) {
    const std::string path = join_path(dir, gbk_to_utf8(kInstallLockName));
    // O_NOFOLLOW refuses a symlink at the name, and O_NONBLOCK keeps a FIFO there from blocking
    // the open.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    struct stat st {};
    int rc;
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting; only EINTR is retried.
    while ((rc = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    // The lock counts as held only for a regular file owned by the effective user; otherwise fd_
    // is -1.
    if (rc != 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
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
        // After a failed open, lstat decides the result. An existing regular file gives kFailed,
        // anything else at the name (a symlink refused by O_NOFOLLOW, say) gives kNotRegular, and
        // no entry at all gives kMissing.
        if (::lstat(path.c_str(), &st) == 0) result_ = S_ISREG(st.st_mode) ? FileOpen::kFailed : FileOpen::kNotRegular;
        else result_ = error == ENOENT ? FileOpen::kMissing : FileOpen::kFailed;
        return;
    }
    if (::fstat(fd_, &stat_) != 0 || !S_ISREG(stat_.st_mode)) {
        // The repeated fstat tells a non-regular file apart from an fstat that failed.
        result_ = ::fstat(fd_, &stat_) == 0 ? FileOpen::kNotRegular : FileOpen::kFailed;
        ::close(fd_);
        fd_ = -1;
        return;
    }
    result_ = FileOpen::kOpened;
}

// After release the destructor no longer closes the descriptor; the caller owns it.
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
    // Both the name and the held descriptor must match the verified device, inode, size and
    // modification time. A swapped name or a rewritten file therefore fails, as does any
    // descriptor of this process that may write it.
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(named.st_mode) &&
           same_state(named, verified) && same_state(held, verified) && !written_by_this_process(verified);
}

Text item_in_the_way(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return "符号链接";
    if (S_ISFIFO(st.st_mode)) return "命名管道";
    if (S_ISDIR(st.st_mode)) return "目录";
    if (!S_ISREG(st.st_mode)) return "特殊文件";
    // Empty text means nothing is in the way, which also covers a missing path.
    return st.st_uid != ::geteuid() ? Text("其他用户的文件") : Text();
}

bool log_item_in_the_way(const std::string& path) {
    const Text what = item_in_the_way(path);
    if (what.empty()) return false;
    append_log_line("[自动更新] " + utf8_to_gbk(path) + " 是" + what + "，更新未改动它");
    return true;
}

bool rename_no_replace(const std::string& from, const std::string& to) {
    // With RENAME_NOREPLACE the rename fails with EEXIST rather than replace an existing target.
    if (g_rename_no_replace.load()(from.c_str(), to.c_str()) == 0) return true;
    if (!unsupported(errno, false)) return false;
    // link also fails on an existing target, so the fallback never replaces either; the old name
    // is then removed.
    if (g_link.load()(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

Naming check_naming(const std::string& partial, const std::string& target) {
    struct stat st {};
    // made is true when no partial file exists yet; one is created for the probe and removed at
    // the end.
    const bool made = ::lstat(partial.c_str(), &st) != 0;
    if (made) {
        RegularFile file(partial, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (file.result() != FileOpen::kOpened) return Naming::kFailed;
    }
    Naming result = Naming::kPossible;
    // A link that succeeds leaves a second name for the partial file, which is removed at once.
    if (g_link.load()(partial.c_str(), target.c_str()) == 0) {
        ::unlink(target.c_str());
    } else if (errno == EEXIST) {
        // EEXIST here means the target name is already taken.
        result = Naming::kTaken;
    } else if (!unsupported(errno, true)) {
        result = Naming::kFailed;
    } else if (g_rename_no_replace.load()(partial.c_str(), target.c_str()) == 0) {
        // The probe rename is undone. If moving the file back fails, the result is kFailed.
        if (g_rename_no_replace.load()(target.c_str(), partial.c_str()) != 0) result = Naming::kFailed;
    } else {
        const int error = errno;
        // EEXIST gives kTaken, a rename that is not offered gives kUnsupported (after link was
        // also unsupported), and anything else gives kFailed.
        result = error == EEXIST ? Naming::kTaken : unsupported(error, false) ? Naming::kUnsupported : Naming::kFailed;
    }
    if (made) ::unlink(partial.c_str());
    if (result == Naming::kUnsupported)
        append_log_line("[自动更新] 运行目录的文件系统既不能不覆盖地改名，也不能建立硬链接，无法安装更新");
    return result;
}

void set_naming_calls_for_tests(NamingCall link, NamingCall rename_no_replace) {
    // A null argument restores the real call.
    g_link = link ? link : real_link;
    g_rename_no_replace = rename_no_replace ? rename_no_replace : real_rename_no_replace;
}
