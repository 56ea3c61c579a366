#include "builtins/file_write.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace drav {

namespace file_write_detail {

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string link_destination(const std::string& link, const std::string& target) {
    if (!target.empty() && target.front() == '/') return target;
    if (link.find('/') == std::string::npos) return target;
    const std::string folder = folder_of(link);
    return folder.back() == '/' ? folder + target : folder + "/" + target;
}

std::string temporary_name(const std::string& name, std::string_view tag) {
    // Two dots and ".tmp" around the name and the tag.
    const size_t room = NAME_MAX - 6 - std::min<size_t>(tag.size(), NAME_MAX - 7);
    std::string result = ".";
    result.append(name, 0, std::min(name.size(), room));
    result += '.';
    result.append(tag);
    result += ".tmp";
    return result;
}

}  // namespace file_write_detail

namespace {

using namespace file_write_detail;

// Symbolic links followed at most this often before ELOOP, as the system
// does itself.
constexpr int kMaxLinks = 40;

// Follows symbolic links at the end of `path` until it names something
// that is not a link or nothing at all. Returns 0 or an errno value.
int follow_links(std::string& path) {
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        std::string target(std::max<size_t>(static_cast<size_t>(st.st_size) + 1, 256), '\0');
        for (;;) {
            const ssize_t got = ::readlink(path.c_str(), target.data(), target.size());
            if (got < 0) return errno;
            if (static_cast<size_t>(got) < target.size()) {
                target.resize(static_cast<size_t>(got));
                break;
            }
            target.resize(target.size() * 2);
        }
        path = link_destination(path, target);
    }
    return ELOOP;
}

// Writes every byte; a write interrupted by a signal goes on.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd, bytes.data(), std::min<size_t>(bytes.size(), size_t{1} << 30));
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return errno;
        if (done == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<size_t>(done));
    }
    return 0;
}

// fsync, where the file can be flushed at all (a device such as /dev/null
// cannot, and has nothing to lose).
int flush_fd(int fd) {
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
    return errno;
}

int close_fd(int fd) {
    // A close interrupted by a signal has closed the file on Linux.
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return errno;
}

// A folder flushed after a rename in it, so that the rename survives a
// power cut.
int flush_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int flushed = flush_fd(fd);
    const int closed = close_fd(fd);
    return flushed != 0 ? flushed : closed;
}

// The old way, for what cannot be renamed over: truncate, then write.
int write_in_place(const std::string& path, std::string_view bytes, Durability durability) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int error = write_all(fd, bytes);
    if (error == 0 && durability == Durability::Flush) error = flush_fd(fd);
    const int closed = close_fd(fd);
    return error != 0 ? error : closed;
}

// A random tag for a temporary name; the names are made with O_EXCL, so a
// tag already taken only costs another try.
std::string random_tag() {
    static uint64_t counter = 0;
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        bits = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (static_cast<uint64_t>(::getpid()) << 32);
    }
    bits ^= ++counter * 0x9E3779B97F4A7C15ULL;
    char tag[13];
    std::snprintf(tag, sizeof tag, "%012llx", static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFULL));
    return tag;
}

// Whether an unnamed file can be given a name later: that goes through
// /proc/self/fd.
bool can_name_unnamed_files() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// The new content's file in the target's folder. Unless committed, it is
// closed and removed when it goes out of scope.
class NewFile {
public:
    NewFile(std::string folder, std::string target_name)
        : folder_(std::move(folder)), target_name_(std::move(target_name)) {}
    ~NewFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!name_.empty()) ::unlink(name_.c_str());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int fd() const { return fd_; }

    int create(bool unnamed) {
        if (unnamed && can_name_unnamed_files()) {
            fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            if (fd_ >= 0) return 0;
            // Only a file system without unnamed files falls back to names.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
        }
        for (;;) {
            std::string name = folder_ + "/" + temporary_name(target_name_, random_tag());
            fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                name_ = std::move(name);
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
    }

    // Gives an unnamed file its temporary name, closes it and renames it
    // over `target`.
    int commit(const std::string& target) {
        if (name_.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            for (;;) {
                std::string name = folder_ + "/" + temporary_name(target_name_, random_tag());
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    name_ = std::move(name);
                    break;
                }
                if (errno != EEXIST) return errno;
            }
        }
        const int closed = close_fd(fd_);
        fd_ = -1;
        if (closed != 0) return closed;
        if (::rename(name_.c_str(), target.c_str()) != 0) return errno;
        name_.clear();
        return 0;
    }

private:
    std::string folder_;
    std::string target_name_;
    int fd_ = -1;
    std::string name_;
};

// Gives the new file the old one's owner and group; false where that
// cannot be done (a file of another user's).
bool keep_owner(int fd, const struct stat& old) {
    struct stat now;
    if (::fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid) return true;
    return ::fchown(fd, old.st_uid, old.st_gid) == 0;
}

}  // namespace

namespace file_write_detail {

int replace_file(const std::string& path, std::string_view bytes, Durability durability, bool unnamed) {
    std::string target = path;
    if (const int error = follow_links(target)) return error;
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return errno;
    const std::string name = name_of(target);
    if ((exists && !S_ISREG(old.st_mode)) || name.empty()) return write_in_place(target, bytes, durability);
    // A file that may not be written stays refused, whatever its folder
    // allows.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;

    const std::string folder = folder_of(target);
    NewFile file(folder, name);
    if (const int error = file.create(unnamed)) {
        // A writable file in a folder that takes no new file.
        if (exists && (error == EACCES || error == EPERM)) return write_in_place(target, bytes, durability);
        return error;
    }
    // The old file's owner and permission bits; a file whose owner cannot
    // be kept is written in place.
    if (exists) {
        if (!keep_owner(file.fd(), old)) return write_in_place(target, bytes, durability);
        if (::fchmod(file.fd(), old.st_mode & 07777) != 0) return errno;
    }
    if (const int error = write_all(file.fd(), bytes)) return error;
    if (durability == Durability::Flush) {
        if (const int error = flush_fd(file.fd())) return error;
    }
    if (const int error = file.commit(target)) return error;
    return durability == Durability::Flush ? flush_folder(folder) : 0;
}

}  // namespace file_write_detail

int replace_file(const std::string& path, std::string_view bytes, Durability durability) {
    return file_write_detail::replace_file(path, bytes, durability, true);
}

}  // namespace drav
