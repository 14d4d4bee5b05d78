/*
 * Keeps one start folder's draft on disk. The constructor takes an exclusive flock on a lock file
 * beside the draft, and only a store holding it acts on find, save, flush or remove. save hands
 * bytes to one writer thread, which writes them atomically; bytes not yet taken are replaced by
 * newer ones. flush and remove wait on idle_ for that thread. Write results and folder syncs go
 * through changesWorking, so the working-changed callback fires once per change between failing
 * and working.
 */
#include "editor/DraftStore.h"

#include "files/NewFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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
constexpr const char* kSpoolSuffix = ".recording.wav";

// Read straight after the failing call, before another call can change errno.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Local time to the second, digits and one dash only, so it fits into a file name.
std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// A name in folder not taken yet: base, then base-2, base-3 ... before suffix.
fs::path freeName(const fs::path& folder, const std::string& base, const std::string& suffix) {
    fs::path name = folder / (base + suffix);
    // Only whether a name exists matters. With base.draft and base-2.draft taken, base-3.draft
    // comes back.
    for (int n = 2; ::access(name.c_str(), F_OK) == 0; ++n)
        name = folder / (base + "-" + std::to_string(n) + suffix);
    return name;
}

} // namespace

std::error_code copyWithoutOverwriting(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    files::NewFile copy = files::NewFile::create(
        target.parent_path(), {"." + target.filename().string() + ".", "", 6}, ec);
    if (!copy.valid()) return ec;
    if ((ec = copy.copyFrom(source))) return ec;
    // Set before linking, so target carries 0644 from the moment it appears.
    if (::fchmod(copy.fd(), 0644) != 0) return lastError();
    // Linking refuses a name already taken; that refusal is what keeps an existing target.
    return copy.link(target);
}

std::error_code writeFileAtomically(const fs::path& file, const std::string& bytes) {
    // One name for the new file: only the holder of the draft's lock writes it.
    std::error_code ec;
    files::NewFile temp = files::NewFile::createOwned(
        file.parent_path() / ("." + file.filename().string() + ".tmp"), ec, 0600);
    if (!temp.valid()) return ec;
    if ((ec = temp.write(bytes))) return ec;
    return temp.replace(file);
}

DraftStore::DraftStore(fs::path folder, const std::string& startDir)
    : folder_(std::move(folder)), stem_(core::draftStem(startDir)) {
    // Without a folder, file_ stays empty and lockFd_ stays -1, so the store is unusable.
    if (folder_.empty()) return;
    file_ = folder_ / (stem_ + kDraftSuffix);
    std::error_code ec;
    // A folder that cannot be made shows up as the open below failing.
    fs::create_directories(folder_, ec);
    const fs::path lock = folder_ / (stem_ + ".lock");
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // LOCK_NB refuses a second editor at once instead of waiting. EWOULDBLOCK tells that case
    // apart from other failures, which leave lockedByOther_ false.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        lockedByOther_ = errno == EWOULDBLOCK;
        ::close(fd);
        return;
    }
    // Held open for the store's life, since closing it would release the lock.
    lockFd_ = fd;
}

DraftStore::~DraftStore() {
    if (writer_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex so run cannot miss it; run still writes pending bytes before it
            // leaves.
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
    const fs::path kept = freeName(folder_, stem_ + "." + why + "-" + timeStamp(), kDraftSuffix);
    // With no draft to move, the rename fails and nothing is pruned.
    if (::rename(file_.c_str(), kept.c_str()) != 0) return {};
    folderSynced();
    pruneKept();
    return kept;
}

fs::path DraftStore::recordingSpool() const {
    return usable() ? folder_ / (stem_ + kSpoolSuffix) : fs::path();
}

fs::path DraftStore::keepRecordingAside() {
    const fs::path spool = recordingSpool();
    if (spool.empty() || ::access(spool.c_str(), F_OK) != 0) return {};
    const fs::path kept = freeName(folder_, stem_ + ".recording-" + timeStamp(), ".wav");
    if (::rename(spool.c_str(), kept.c_str()) != 0) return {};
    folderSynced();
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
        // Only this folder's copies: every stem is as long, so no other
        // folder's name starts with this one's.
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem_ + ".", 0) != 0 || !name.ends_with(kDraftSuffix)) continue;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) == 0) kept.push_back({entry.path(), st.st_ctim});
    }
    // With kKeptAside or fewer matches, nothing goes.
    if (kept.size() <= static_cast<std::size_t>(kKeptAside)) return;
    // Sorted newest status change first, with the name breaking ties. Everything from index
    // kKeptAside on is removed.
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
        // Only the newest bytes get written; earlier ones the writer has not taken are lost.
        pending_ = std::move(bytes);
    }
    // Started with the first draft, not with the window: a thread started
    // while the window is being made slows its first showing.
    if (!writer_.joinable()) writer_ = std::thread([this] { run(); });
    wake_.notify_one();
}

void DraftStore::flush() {
    if (!usable()) return;
    std::unique_lock lock(mutex_);
    // Both are needed, because an empty queue alone would pass while the writer still holds the
    // bytes.
    idle_.wait(lock, [this] { return !pending_ && !writing_; });
}

void DraftStore::remove() {
    if (!usable()) return;
    std::unique_lock lock(mutex_);
    // Queued bytes are dropped so no write lands after the removal; a write under way finishes
    // first.
    pending_.reset();
    idle_.wait(lock, [this] { return !writing_; });
    const bool removed = ::unlink(file_.c_str()) == 0;
    lock.unlock();
    if (removed) folderSynced();
}

bool DraftStore::changesWorking(const std::error_code& ec, bool failureOnly) {
    std::lock_guard lock(mutex_);
    // If failing_ is false, a success returns false and an error flips it and returns true. With
    // failureOnly set, a success never clears failing_.
    if (failing_ == static_cast<bool>(ec) || (failureOnly && !ec)) return false;
    failing_ = static_cast<bool>(ec);
    return true;
}

void DraftStore::folderSynced() {
    // A rename or removal that may not survive a power cut fails as a write
    // does; only a write that works says that writing works again.
    const std::error_code ec = files::syncFolder(folder_);
    if (!changesWorking(ec, true)) return;
    Written workingChanged;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called outside it, so the callback may call back into the
        // store.
        workingChanged = workingChanged_;
    }
    if (workingChanged) workingChanged(ec);
}

void DraftStore::setWritten(Written written) {
    std::lock_guard lock(mutex_);
    written_ = std::move(written);
}

void DraftStore::setWorkingChanged(Written changed) {
    std::lock_guard lock(mutex_);
    workingChanged_ = std::move(changed);
}

void DraftStore::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || pending_; });
        if (!pending_) break; // stopped with nothing left to write
        // Taken out before unlocking, so a save during the write queues the next bytes.
        const std::string bytes = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        const Written written = written_;
        const Written workingChanged = workingChanged_;
        lock.unlock();
        std::error_code ec;
        // Empty bytes remove the draft. The folder is synced only when the unlink worked, and a
        // draft already gone counts as success.
        if (bytes.empty()) {
            if (::unlink(file_.c_str()) == 0) ec = files::syncFolder(folder_);
        } else {
            ec = writeFileAtomically(file_, bytes);
        }
        if (written) written(ec);
        if (changesWorking(ec, false) && workingChanged) workingChanged(ec);
        lock.lock();
        writing_ = false;
        // flush and remove may both be waiting, so every waiter is woken.
        idle_.notify_all();
    }
}

} // namespace folvane
