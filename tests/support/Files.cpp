/*
 * Helpers that read and write whole files, list a folder, take a snapshot of a tree as a map from
 * path to content, and switch the current directory for a scope.
 */
#include "tests/support/Files.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace testsupport {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    // The error_code form turns an unreadable folder into an empty set instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

std::map<std::string, std::string> treeOf(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    std::error_code ec;
    // Stops at the first error and returns what was gathered up to then.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().lexically_relative(folder).string();
        std::error_code e;
        // The link check comes first, so a link to a folder is recorded as a link and not walked
        // into.
        if (it->is_symlink(e))
            tree[name] = "link to " + fs::read_symlink(it->path(), e).string();
        else if (it->is_directory(e))
            tree[name] = "folder";
        else
            tree[name] = readFile(it->path());
    }
    return tree;
}

CurrentDir::CurrentDir(const fs::path& dir) : previous_(fs::current_path()) {
    fs::current_path(dir);
}

CurrentDir::~CurrentDir() {
    std::error_code ignored;
    // Errors are ignored because a destructor must not throw, for instance when the earlier folder
    // has since been removed.
    fs::current_path(previous_, ignored);
}

} // namespace testsupport
