#include "MediaFiles.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace media {

namespace fs = std::filesystem;

bool isMidiData(std::span<const unsigned char> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "MThd", 4) == 0;
}

bool isWaveData(std::span<const unsigned char> bytes) {
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
}

std::vector<unsigned char> readHead(const fs::path& file, std::size_t count) {
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> head(count);
    if (!in) return {};
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(count));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

std::optional<std::vector<unsigned char>> readAll(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::optional<fs::path> findSoundFile(std::string_view name, const fs::path& currentDir,
                                      const fs::path& programDir) {
    if (name.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path given(name);
    if (given.has_parent_path() || given.is_absolute()) {
        if (fs::is_regular_file(given, ec)) return given;
        return std::nullopt;
    }
    for (const auto& dir : {currentDir, programDir}) {
        if (dir.empty()) continue;
        const auto candidate = dir / given;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

fs::path programDir() {
    std::error_code ec;
    const auto exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

const std::vector<fs::path>& soundFontCandidates() {
    static const std::vector<fs::path> candidates{
        "/usr/share/sounds/sf2/default-GM.sf2",     "/usr/share/sounds/sf3/default-GM.sf3",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",       "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3", "/usr/share/soundfonts/default.sf2",
        "/usr/share/soundfonts/FluidR3_GM.sf2",
    };
    return candidates;
}

std::optional<fs::path> findSoundFont(std::span<const fs::path> candidates) {
    std::error_code ec;
    for (const auto& file : candidates)
        if (fs::is_regular_file(file, ec)) return file;
    return std::nullopt;
}

} // namespace media
