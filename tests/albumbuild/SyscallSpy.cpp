/*
 * Takes over fsync, write, open and open64, rename, link, unlink and remove in the test program.
 * Each version may record the call, fail it or kill the process, then makes the kernel call itself
 * through syscall, so it never calls back into these functions. All state is plain file-scope
 * data. recordSyncs points the pointers at function-local statics and only then switches recording
 * on. stopRecording and recordedCalls copy the results out under recordLock. The fault switches
 * are independent: a name part or exact path makes fsync fail with ENOSPC, a name part kills the
 * process during a write or after a create, and afterOpening runs an action after one particular
 * open.
 */
#include "tests/albumbuild/SyscallSpy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

// Plain data only: write may be called before any constructor has run.
std::atomic<bool> recording{false};
// Threads record one at a time; what a record reads or makes is not itself
// recorded.
std::mutex recordLock;
// Set while a record is made, because reading bytes or growing a vector inside a record can call
// open or fsync again. Those nested calls are then neither recorded nor made to lock the
// non-recursive recordLock a second time.
thread_local bool inRecord = false;
// Null until recordSyncs points them at its statics. recording is set only after that, so note and
// fsync never follow a null pointer while recording.
std::vector<spy::Sync>* syncs = nullptr;
std::filesystem::path* watched = nullptr;
std::vector<spy::Call>* calls = nullptr;
// An empty first byte switches the kill or failure off. strncpy with size minus one never writes
// the last byte, so the text always stays terminated.
char killPart[256] = {};
char failSyncPart[256] = {};
char createKillPart[256] = {};
// Set only once the tests run: open is called before any constructor.
std::filesystem::path* openedWatch = nullptr;
std::function<void()>* openedThen = nullptr;
std::filesystem::path* failSyncFile = nullptr;

// Reads the whole file. For /proc/self/fd/N that is the open file's contents, even after it has
// been renamed or unlinked.
std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// readlink does not add a terminator, so its length is used. A failure, or a path that does not
// fit the buffer, gives the name as empty or cut short.
std::filesystem::path nameOf(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// Skipped when not recording, or when called from inside another record.
void note(const char* what, std::filesystem::path file, const char* to = nullptr) {
    if (!recording || inRecord) return;
    std::lock_guard lock(recordLock);
    inRecord = true;
    calls->push_back(
        {what, std::move(file), to ? std::filesystem::path(to) : std::filesystem::path()});
    inRecord = false;
}

int openFile(const char* path, int flags, mode_t mode) {
    // Every open with O_CREAT is recorded as "create", before the call and whether or not the file
    // already existed.
    if ((flags & O_CREAT) != 0) note("create", path);
    const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
    // Fires only on a successful open that does not create, and only for the exact path. The watch
    // is cleared and the action moved out before it runs, so it runs once even if it opens the
    // same file itself.
    if (openedWatch && !openedWatch->empty() && fd >= 0 && (flags & O_CREAT) == 0 &&
        *openedWatch == path) {
        openedWatch->clear();
        const std::function<void()> then = std::move(*openedThen);
        then();
    }
    // Checked after the open succeeds, so the file exists when the process dies. Only the last
    // part of the path is matched.
    if (createKillPart[0] != '\0' && fd >= 0 && (flags & O_CREAT) != 0) {
        const char* slash = std::strrchr(path, '/');
        if (std::strstr(slash ? slash + 1 : path, createKillPart)) ::raise(SIGKILL);
    }
    return fd;
}

} // namespace

namespace spy {

// The statics outlive each recording. A new recording clears the last one's syncs and calls, and
// the flag is turned on last, under the lock.
void recordSyncs(const std::filesystem::path& albumFile) {
    static std::vector<Sync> recorded;
    static std::filesystem::path album;
    static std::vector<Call> made;
    std::lock_guard lock(recordLock);
    recorded.clear();
    made.clear();
    calls = &made;
    album = albumFile;
    syncs = &recorded;
    watched = &album;
    recording = true;
}

// Turned off before taking the lock, so a record already under way finishes before the copy is
// made.
std::vector<Sync> stopRecording() {
    recording = false;
    std::lock_guard lock(recordLock);
    return syncs ? *syncs : std::vector<Sync>{};
}

// The calls stay readable after stopRecording, until the next recordSyncs clears them.
std::vector<Call> recordedCalls() {
    std::lock_guard lock(recordLock);
    return calls ? *calls : std::vector<Call>{};
}

// The whole buffer is zeroed first, so a shorter part leaves nothing behind of a longer one. An
// empty part switches the failure off.
void failSyncOf(const std::string& part) {
    std::memset(failSyncPart, 0, sizeof failSyncPart);
    std::strncpy(failSyncPart, part.c_str(), sizeof failSyncPart - 1);
}

void failSyncOfExactly(const std::filesystem::path& file) {
    static std::filesystem::path failing;
    failing = file;
    failSyncFile = &failing;
}

// strncpy pads the rest of the buffer with zeros, so an empty part switches the kill off.
void killInsideWriteTo(const std::string& part) {
    std::strncpy(killPart, part.c_str(), sizeof killPart - 1);
}

// The watched path and action live in statics. openedWatch is set last, after the action is in
// place.
void afterOpening(const std::filesystem::path& file, std::function<void()> then) {
    static std::filesystem::path watched;
    static std::function<void()> action;
    watched = file;
    action = std::move(then);
    openedThen = &action;
    openedWatch = &watched;
}

void killAfterCreating(const std::string& part) {
    std::strncpy(createKillPart, part.c_str(), sizeof createKillPart - 1);
}

} // namespace spy

extern "C" int fsync(int fd) {
    // Recorded as a call even when the fsync is then made to fail. A failed fsync adds no Sync,
    // because the failure returns before that.
    if (recording) note("fsync", nameOf(fd));
    if ((failSyncPart[0] != '\0' &&
         nameOf(fd).filename().string().find(failSyncPart) != std::string::npos) ||
        (failSyncFile && !failSyncFile->empty() && nameOf(fd) == *failSyncFile)) {
        errno = ENOSPC;
        return -1;
    }
    if (recording && !inRecord) {
        std::lock_guard lock(recordLock);
        inRecord = true;
        struct stat st {};
        ::fstat(fd, &st);
        const bool folder = S_ISDIR(st.st_mode);
        const std::filesystem::path file = nameOf(fd);
        // Together with the path, each Sync holds the file's bytes read through its descriptor
        // (none for a folder) and the watched album file's bytes at that moment.
        syncs->push_back({file, folder,
                          folder ? std::string() : bytesOf("/proc/self/fd/" + std::to_string(fd)),
                          bytesOf(*watched)});
        inRecord = false;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    // Single-byte writes pass through. A larger write to a matching file writes only its first
    // half, then SIGKILL ends the process, leaving the file cut off partway.
    if (killPart[0] != '\0' && size > 1 &&
        nameOf(fd).filename().string().find(killPart) != std::string::npos) {
        ::syscall(SYS_write, fd, data, size / 2);
        ::raise(SIGKILL);
    }
    return ::syscall(SYS_write, fd, data, size);
}

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    // The variadic mode argument is read only when the flags say one was passed. O_TMPFILE
    // includes the directory bit, so all its bits must match.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return openFile(path, flags, mode);
}

// open64 is the same function, so large-file callers are caught too.
extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));

extern "C" int rename(const char* from, const char* to) {
    // Recorded before the call, so a rename that fails is still in the list.
    note("rename", from, to);
    return static_cast<int>(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

extern "C" int link(const char* from, const char* to) {
    note("link", from, to);
    return static_cast<int>(::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

extern "C" int unlink(const char* path) {
    note("unlink", path);
    return static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

// remove on a file is recorded as "unlink", and only when it succeeds. When the path is a folder,
// the EISDIR error leads to removing the folder, and that is not recorded.
extern "C" int remove(const char* path) {
    const int done = static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, 0));
    if (done == 0) {
        note("unlink", path);
        return 0;
    }
    if (errno != EISDIR) return done;
    return static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, AT_REMOVEDIR));
}
