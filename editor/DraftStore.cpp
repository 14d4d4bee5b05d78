#include "editor/DraftStore.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace folvane {
namespace {

constexpr const char* kDraftSuffix = ".draft";

std::error_code lastError() {
    return {errno, std::generic_category()};
}

void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

} // namespace

std::error_code writeFileAtomically(const fs::path& file, const std::string& bytes) {
    const fs::path temp = file.parent_path() / ("." + file.filename().string() + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return lastError();
    std::error_code ec;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = lastError();
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!ec && ::fsync(fd) != 0) ec = lastError();
    if (::close(fd) != 0 && !ec) ec = lastError();
    if (!ec && ::rename(temp.c_str(), file.c_str()) != 0) ec = lastError();
    if (ec) {
        ::unlink(temp.c_str());
        return ec;
    }
    syncFolder(file.parent_path());
    return {};
}

DraftStore::DraftStore(fs::path folder, const std::string& startDir)
    : folder_(std::move(folder)), stem_(core::draftStem(startDir)) {
    if (folder_.empty()) return;
    file_ = folder_ / (stem_ + kDraftSuffix);
    std::error_code ec;
    fs::create_directories(folder_, ec);
    const fs::path lock = folder_ / (stem_ + ".lock");
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        lockedByOther_ = errno == EWOULDBLOCK;
        ::close(fd);
        return;
    }
    lockFd_ = fd;
    writer_ = std::thread([this] { run(); });
}

DraftStore::~DraftStore() {
    if (writer_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        writer_.join();
    }
    if (lockFd_ >= 0) ::close(lockFd_);
}

std::optional<DraftStore::Found> DraftStore::find() const {
    if (!usable()) return std::nullopt;
    std::ifstream in(file_, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return Found{core::readDraft(bytes)};
}

fs::path DraftStore::keepAside(const std::string& why) {
    const std::string base = stem_ + "." + why + "-" + timeStamp();
    fs::path kept = folder_ / (base + kDraftSuffix);
    for (int n = 2; ::access(kept.c_str(), F_OK) == 0; ++n)
        kept = folder_ / (base + "-" + std::to_string(n) + kDraftSuffix);
    if (::rename(file_.c_str(), kept.c_str()) != 0) return {};
    syncFolder(folder_);
    pruneKept();
    return kept;
}

void DraftStore::pruneKept() const {
    struct Kept {
        fs::path file;
        struct timespec changed;
    };
    std::vector<Kept> kept;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem_ + ".", 0) != 0 || !name.ends_with(kDraftSuffix)) continue;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) == 0) kept.push_back({entry.path(), st.st_ctim});
    }
    if (kept.size() <= static_cast<std::size_t>(kKeptAside)) return;
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (a.changed.tv_sec != b.changed.tv_sec) return a.changed.tv_sec > b.changed.tv_sec;
        if (a.changed.tv_nsec != b.changed.tv_nsec) return a.changed.tv_nsec > b.changed.tv_nsec;
        return a.file > b.file;
    });
    for (std::size_t i = kKeptAside; i < kept.size(); ++i)
        ::unlink(kept[i].file.c_str());
}

void DraftStore::save(std::string bytes) {
    if (!usable()) return;
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(bytes);
    }
    wake_.notify_one();
}

void DraftStore::flush() {
    if (!usable()) return;
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !writing_; });
}

void DraftStore::remove() {
    if (!usable()) return;
    std::unique_lock lock(mutex_);
    pending_.reset();
    idle_.wait(lock, [this] { return !writing_; });
    ::unlink(file_.c_str());
    syncFolder(folder_);
}

void DraftStore::setWritten(Written written) {
    std::lock_guard lock(mutex_);
    written_ = std::move(written);
}

void DraftStore::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || pending_; });
        if (!pending_) break; // stopped with nothing left to write
        const std::string bytes = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        const Written written = written_;
        lock.unlock();
        std::error_code ec;
        if (bytes.empty()) {
            if (::unlink(file_.c_str()) == 0) syncFolder(folder_);
        } else {
            ec = writeFileAtomically(file_, bytes);
        }
        if (written) written(ec);
        lock.lock();
        writing_ = false;
        idle_.notify_all();
    }
}

} // namespace folvane
