#include "tests/albumbuild/SyscallSpy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Plain data only: write may be called before any constructor has run.
bool recording = false;
std::vector<spy::Sync>* syncs = nullptr;
std::filesystem::path* watched = nullptr;
char killPart[256] = {};
char createKillPart[256] = {};

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path nameOf(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

int openFile(const char* path, int flags, mode_t mode) {
    const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
    if (createKillPart[0] != '\0' && fd >= 0 && (flags & O_CREAT) != 0) {
        const char* slash = std::strrchr(path, '/');
        if (std::strstr(slash ? slash + 1 : path, createKillPart)) ::raise(SIGKILL);
    }
    return fd;
}

} // namespace

namespace spy {

void recordSyncs(const std::filesystem::path& albumFile) {
    static std::vector<Sync> recorded;
    static std::filesystem::path album;
    recorded.clear();
    album = albumFile;
    syncs = &recorded;
    watched = &album;
    recording = true;
}

std::vector<Sync> stopRecording() {
    recording = false;
    return syncs ? *syncs : std::vector<Sync>{};
}

void killInsideWriteTo(const std::string& part) {
    std::strncpy(killPart, part.c_str(), sizeof killPart - 1);
}

void killAfterCreating(const std::string& part) {
    std::strncpy(createKillPart, part.c_str(), sizeof createKillPart - 1);
}

} // namespace spy

extern "C" int fsync(int fd) {
    if (recording) {
        recording = false; // what the record reads is not itself recorded
        struct stat st {};
        ::fstat(fd, &st);
        const bool folder = S_ISDIR(st.st_mode);
        const std::filesystem::path file = nameOf(fd);
        syncs->push_back({file, folder,
                          folder ? std::string() : bytesOf("/proc/self/fd/" + std::to_string(fd)),
                          bytesOf(*watched)});
        recording = true;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    if (killPart[0] != '\0' && size > 1 &&
        nameOf(fd).filename().string().find(killPart) != std::string::npos) {
        ::syscall(SYS_write, fd, data, size / 2);
        ::raise(SIGKILL);
    }
    return ::syscall(SYS_write, fd, data, size);
}

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return openFile(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));
