#include "builtins/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "codec/output_buffer.h"

namespace drav {

namespace {

// Bytes per read: small enough to stay in the cache between the read and
// the copy into the result.
constexpr size_t kChunk = size_t{64} << 10;

class OpenFile {
public:
    explicit OpenFile(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool is_open() const { return fd_ >= 0; }

    // The size of a regular file, 0 for anything else or when unknown.
    size_t regular_size() const {
        struct stat st;
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return 0;
        return static_cast<size_t>(st.st_size);
    }

    // Reads chunks until the end of the file, a failed read or `limit`
    // bytes, handing each to `take(data, size)`. A read interrupted by a
    // signal is repeated.
    template <typename Take>
    void read_chunks(size_t limit, Take&& take) {
        char chunk[kChunk];
        size_t done = 0;
        while (done < limit) {
            const ssize_t got = ::read(fd_, chunk, std::min(kChunk, limit - done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return;
            take(chunk, static_cast<size_t>(got));
            done += static_cast<size_t>(got);
        }
    }

private:
    int fd_;
};

}  // namespace

bool read_whole_file(const char* path, std::string& out) {
    OpenFile file(path);
    if (!file.is_open()) return false;
    // Room for the size the file system gives; a size beyond what a string
    // can hold is left to the appending, which runs out of memory then.
    const size_t expected = file.regular_size();
    if (expected > 0 && expected < out.max_size()) reserve_output(out, expected);
    file.read_chunks(std::numeric_limits<size_t>::max(),
                     [&](const char* data, size_t size) { out.append(data, size); });
    return true;
}

void read_file_start(const char* path, std::vector<uint8_t>& out, size_t limit) {
    OpenFile file(path);
    if (!file.is_open()) return;
    file.read_chunks(limit, [&](const char* data, size_t size) {
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(data),
                   reinterpret_cast<const uint8_t*>(data) + size);
    });
}

}  // namespace drav
