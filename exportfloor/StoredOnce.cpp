/*
 * Looks for an earlier stored file with the same bytes as the given one. find() opens the file
 * through the admission rule, records its device, inode and size in last_, and then matches the
 * known entries by identity first and by size plus a byte comparison second. remember() appends
 * last_ under an id, so it must follow the find() for that same file. sameBytes() reopens both
 * files and compares them in fixed steps, checking the cancel flag before each step.
 */
#include "exportfloor/StoredOnce.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace exportfloor {
namespace {

// Bytes read per step in sameBytes(), which is 65536.
constexpr std::size_t kStep = 1 << 16;

// An open file that closes itself.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Up to count bytes at offset; fewer only at the file's end or on an error.
std::size_t readAt(int fd, char* into, std::size_t count, std::uintmax_t offset) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, into + got, count - got, off_t(offset + got));
        // A read interrupted by a signal is retried; a result of 0 means end of file and ends the
        // loop with a short count.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    return got;
}

} // namespace

std::string StoredOnce::find(const std::string& file) {
    // Reset first, so after a refused file admitted stays false; remembering it stores an entry
    // that neither loop below ever matches.
    last_ = Known();
    last_.file = file;
    Fd f{media::openAdmitted(file, kind_, nullptr)};
    struct stat st {};
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0) return {};
    last_.admitted = true;
    last_.device = std::uintmax_t(st.st_dev);
    last_.inode = std::uintmax_t(st.st_ino);
    last_.size = std::uintmax_t(st.st_size);
    // Same device and inode means the same file under another name, so no bytes are read.
    for (const Known& k : known_)
        if (k.admitted && k.device == last_.device && k.inode == last_.inode) return k.id;
    // A file above the cap is never read and is treated as new.
    if (last_.size > kMaxComparedBytes) return {};
    for (const Known& k : known_)
        if (k.admitted && k.size == last_.size && sameBytes(k, last_)) return k.id;
    return {};
}

void StoredOnce::remember(const std::string& id) {
    last_.id = id;
    known_.push_back(last_);
}

bool StoredOnce::sameBytes(const Known& a, const Known& b) const {
    // Both admitted again: a file may have been swapped since it was looked at.
    Fd x{media::openAdmitted(a.file, kind_, nullptr)},
        y{media::openAdmitted(b.file, kind_, nullptr)};
    if (x.fd < 0 || y.fd < 0) return false;
    std::vector<char> bx(kStep), by(kStep);
    // For a size of 150000 the steps start at 0, 65536 and 131072, and the last want is 150000 -
    // 131072 = 18464.
    for (std::uintmax_t at = 0; at < a.size; at += kStep) {
        if (cancel_ && cancel_->load()) return false;
        const std::size_t want = std::size_t(std::min<std::uintmax_t>(kStep, a.size - at));
        if (readAt(x.fd, bx.data(), want, at) != want ||
            readAt(y.fd, by.data(), want, at) != want ||
            !std::equal(bx.begin(), bx.begin() + std::ptrdiff_t(want), by.begin()))
            return false;
    }
    return true;
}

} // namespace exportfloor
