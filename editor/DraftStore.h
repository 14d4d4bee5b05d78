#pragma once
// The draft of one start folder on disk: written atomically on a thread of its
// own, locked against a second editor in the same folder, and kept aside when
// the user declines it or it cannot be read. Of the copies kept aside, the
// last three of this start folder stay; an older one of it goes, another
// folder's never. No widgets here.
#include "core/Draft.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace folvane {

// The whole file in place or the old one: a new file beside it, synced, renamed
// over it, then the folder synced so the rename itself survives a power cut.
std::error_code writeFileAtomically(const std::filesystem::path& file, const std::string& bytes);

// Copies source to target only when nothing is there, not even at the last
// moment: a temporary file beside target, synced, then linked under its name.
std::error_code copyWithoutOverwriting(const std::filesystem::path& source,
                                       const std::filesystem::path& target);

class DraftStore {
  public:
    // Kept-aside copies of this start folder's drafts beyond this many are
    // removed, the oldest first; other folders' copies neither count nor go.
    static constexpr int kKeptAside = 3;

    // Locks the draft of startDir in folder (made when missing). Writes are
    // refused while another editor holds the lock, or without a folder.
    DraftStore(std::filesystem::path folder, const std::string& startDir);
    ~DraftStore(); // waits for the write under way, then unlocks

    bool usable() const { return lockFd_ >= 0; }
    bool lockedByOther() const { return lockedByOther_; }
    const std::filesystem::path& file() const { return file_; }
    const std::filesystem::path& folder() const { return folder_; }

    // The draft left by an earlier run, when there is one.
    struct Found {
        core::DraftRead read;
    };
    std::optional<Found> find() const;

    // Renames the draft to a kept-aside name, "kept" or "broken" in it; returns
    // that name, or empty when it could not be moved. The oldest copies beyond
    // kKeptAside then go.
    std::filesystem::path keepAside(const std::string& why);

    // Where a recording under way keeps what it heard (media/RecordingSpool.h):
    // one per start folder, beside the draft; empty when the store is unusable.
    std::filesystem::path recordingSpool() const;
    // Renames the spool to a kept name ("recording-" and the time) and returns
    // it, or empty when there was none or it could not be moved. Kept
    // recordings are never removed.
    std::filesystem::path keepRecordingAside();

    // Queues bytes to be written; a later call replaces bytes not yet taken.
    // Empty bytes remove the draft instead.
    void save(std::string bytes);
    // Waits until everything queued is on disk.
    void flush();
    // Drops the queue and removes the draft, after the album was built.
    void remove();

    // Called on the writing thread after each write, with its result (tests
    // wait on it; the session driver prints it).
    using Written = std::function<void(const std::error_code&)>;
    void setWritten(Written written);
    // Called on the writing thread when writing the draft starts failing, with
    // the error, and when a write works again after that, with no error: once
    // for each change, not at every write, so the user is told without being
    // asked to confirm every keystroke.
    void setWorkingChanged(Written changed);

  private:
    void run();
    void pruneKept() const;
    // Whether ec turns writing from working to failing or back (only to
    // failing when failureOnly): each change is told once.
    bool changesWorking(const std::error_code& ec, bool failureOnly);
    // Syncs the folder after a rename or removal of the store's own.
    void folderSynced();

    std::filesystem::path folder_;
    std::filesystem::path file_;
    std::string stem_;
    int lockFd_ = -1;
    bool lockedByOther_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<std::string> pending_;
    bool writing_ = false;
    bool stop_ = false;
    Written written_;
    Written workingChanged_;
    bool failing_ = false; // the last write or folder sync failed; under mutex_
    std::thread writer_;
};

} // namespace folvane
