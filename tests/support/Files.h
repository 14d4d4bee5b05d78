#pragma once
// Files and folders as the tests set them up and read them back.
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace testsupport {

std::string readFile(const std::filesystem::path& file); // empty when it cannot be read
void writeFile(const std::filesystem::path& file, const std::string& bytes);
// The names in a folder, hidden ones included; empty when it cannot be read.
std::set<std::string> namesIn(const std::filesystem::path& folder);

// Everything under folder, hidden names included, by its path there: a file's
// bytes, a link's target, a folder's mark. Equal before and after, nothing
// under folder changed.
std::map<std::string, std::string> treeOf(const std::filesystem::path& folder);

// Makes a folder the current directory for the life of this object.
class CurrentDir {
  public:
    explicit CurrentDir(const std::filesystem::path& dir);
    ~CurrentDir();
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

  private:
    std::filesystem::path previous_;
};

} // namespace testsupport
