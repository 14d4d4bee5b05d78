#pragma once
// Stands in for fsync, write, open, rename, link and unlink in this test
// program: the libraries call them by their plain names, so the test sees what
// is synced and when, in which order with the renames, links and removals, and
// can stop a program in the middle of writing a file or right after making one,
// or have a sync fail as a full disk makes it.
#include <filesystem>
#include <functional>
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

// One call, in the order made while syncs were recorded: "create" (an open
// that may create), "fsync", "rename", "link", "unlink" (remove too).
struct Call {
    std::string what;
    std::filesystem::path file; // for fsync, as the process named the file then
    std::filesystem::path to;   // where a rename or link puts it
};
// The calls of the last recording, stopped or not.
std::vector<Call> recordedCalls();

// Every fsync of a file whose name contains part fails as on a full disk,
// until called with an empty part.
void failSyncOf(const std::string& part);

// Every fsync of this one file or folder (its real path) fails as on a full
// disk, until called with an empty path.
void failSyncOfExactly(const std::filesystem::path& file);

// The first write of more than one byte to a file whose name contains part
// writes half its bytes, then the process is killed. For a child process.
void killInsideWriteTo(const std::string& part);

// The first file created whose name contains part is made, then the process is
// killed before it does anything else. For a child process.
void killAfterCreating(const std::string& part);

// The first time the file is opened without being created, then runs (once);
// with an empty file, nothing more. For a change made between a program's
// look at a file and what it does next.
void afterOpening(const std::filesystem::path& file, std::function<void()> then);

} // namespace spy
