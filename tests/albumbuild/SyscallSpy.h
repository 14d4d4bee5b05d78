#pragma once
// Stands in for fsync, write and open in this test program: the build library
// calls them by their plain names, so the test sees what is synced and when, and
// can stop a build in the middle of writing a file or right after making one.
#include <filesystem>
#include <string>
#include <vector>

namespace spy {

struct Sync {
    std::filesystem::path file; // what was synced, as the process named it then
    bool folder;
    std::string content;   // the synced file's bytes; empty for a folder
    std::string albumFile; // the bytes of the watched album file at that moment
};

// Records every fsync from now on, with the album file's bytes at each.
void recordSyncs(const std::filesystem::path& albumFile);
std::vector<Sync> stopRecording();

// The first write of more than one byte to a file whose name contains part
// writes half its bytes, then the process is killed. For a child process.
void killInsideWriteTo(const std::string& part);

// The first file created whose name contains part is made, then the process is
// killed before it does anything else. For a child process.
void killAfterCreating(const std::string& part);

} // namespace spy
