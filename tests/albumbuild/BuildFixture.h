#pragma once
// A start directory in a fresh temporary folder, with tool/album and a folder
// of media to choose from.
#include "albumbuild/AlbumBuild.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace fs = std::filesystem;

class BuildFixture : public ::testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;

    // A media file to choose, in the source folder; returns its path as the editor holds it.
    std::string media(const std::string& name, const std::string& content);
    // Stores page p as the editor does: source paths, text, its line count.
    void page(int p, const std::string& image, const std::string& music, const std::string& sound,
              const std::string& text = "");
    // The path of a file in the album's own media folder, as a page would hold it.
    std::string inSozai(const std::string& name) const;

    albumbuild::BuildResult build(const albumbuild::Progress& progress = {});

    fs::path root, start, sources;
    albumbuild::BuildRequest request{};
};

using testsupport::namesIn;
using testsupport::readFile;
using testsupport::writeFile;
std::string sjis(const std::string& utf8);

// Runs work in a child process and hands back what it returned; nullopt when
// the child did not end by itself.
std::optional<std::string> inChild(const std::function<std::string()>& work);
// Removes every privilege of a root process, so file modes hold for it too.
bool dropPrivileges();
std::string encode(const albumbuild::BuildResult& result);
albumbuild::BuildResult decode(const std::string& bytes);
