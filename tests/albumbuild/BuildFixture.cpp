#include "tests/albumbuild/BuildFixture.h"

#include "core/AlbumFile.h"
#include "core/Cp932.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

void BuildFixture::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "albumbuild-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    start = root / "start";
    sources = root / "media";
    fs::create_directories(start / "tool");
    fs::create_directories(sources);
    writeFile(albumbuild::viewerSource(start), "#!/bin/sh\necho viewer 1\n");
    fs::permissions(albumbuild::viewerSource(start), fs::perms(0755));
    request.startDir = start;
    request.viewerProgram = albumbuild::viewerSource(start);
    request.pageCount = 0;
}

void BuildFixture::TearDown() {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
}

std::string BuildFixture::media(const std::string& name, const std::string& content) {
    writeFile(sources / name, content);
    return (sources / name).string();
}

void BuildFixture::page(int p, const std::string& image, const std::string& music,
                        const std::string& sound, const std::string& text) {
    request.table[p] = {image, music, sound, text, core::countLines(text)};
    request.pageCount = std::max(request.pageCount, p);
}

std::string BuildFixture::inSozai(const std::string& name) const {
    return (albumbuild::mediaFolder(start) / name).string();
}

albumbuild::BuildResult BuildFixture::build(const albumbuild::Progress& progress) {
    return albumbuild::runBuild(request, progress);
}

std::string sjis(const std::string& utf8) {
    return core::encodeCp932(utf8).bytes;
}

std::optional<std::string> inChild(const std::function<std::string()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string out = work();
        for (std::size_t done = 0; done < out.size();) {
            ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return got;
}

bool dropPrivileges() {
    if (::geteuid() != 0) return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    return ::syscall(SYS_capset, &header, data) == 0;
}

std::string encode(const albumbuild::BuildResult& result) {
    return std::string(result.ok ? "1" : "0") + '\0' + result.failedFile + '\0' + result.message;
}

albumbuild::BuildResult decode(const std::string& bytes) {
    albumbuild::BuildResult result{false, {}, {}};
    std::size_t a = bytes.find('\0'), b = bytes.find('\0', a + 1);
    if (a == std::string::npos || b == std::string::npos)
        return {false, "?", "no result: " + bytes};
    result.ok = bytes.substr(0, a) == "1";
    result.failedFile = bytes.substr(a + 1, b - a - 1);
    result.message = bytes.substr(b + 1);
    return result;
}
