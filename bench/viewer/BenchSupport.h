#pragma once
// What the viewer benchmarks share: albums of camera-like photos, timing
// and the peak memory of a process.
#include "widgets/MessageBoxes.h"

#include <QSize>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// Message boxes nobody reads: a benchmark's albums are sound.
class UnseenMessages : public widgets::MessageBoxes {
  public:
    void message(const QString&) override {}
    bool confirm(const QString&) override { return true; }
    bool ask(const QString&) override { return false; }
};

// data.pgb of an album of pages with a JPEG photo and a few lines of text each,
// no tunes, as the editor writes it. Returns the names the photos are to be
// stored under in "sozai" ("1.jpg", "2.jpg", ...); the caller puts them there.
// Without pictures, the same album has only its texts.
std::vector<std::string> writeAlbum(const std::filesystem::path& dir, int pages,
                                    bool withPictures = true);

// The viewer trusts a prefetched picture only when the file was left alone
// for a while before: waits until every file in folder is that old.
void waitUntilSettled(const std::filesystem::path& folder);

// Wall-clock and this thread's CPU time of a stretch of work, in milliseconds.
// The machine may be shared: CPU time is what the work itself cost.
struct Span {
    double wall = 0, cpu = 0;
};
class Stopwatch {
  public:
    Stopwatch();
    Span elapsed() const;

  private:
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

// Medians of many spans, taken field by field.
struct Spans {
    std::vector<double> wall, cpu;
    void add(Span s) {
        wall.push_back(s.wall);
        cpu.push_back(s.cpu);
    }
    Span median() const;
};
double median(std::vector<double> values);

// Peak resident memory of this process so far, in MB (VmHWM).
double peakResidentMB();

// Starts the program file with args (its own name first), in folder unless it
// is empty, its standard output into a pipe. Returns the child's pid and the
// pipe's reading end in *output, or -1 when it could not be started.
int startWithOutputPipe(const std::string& file, std::vector<std::string> args,
                        const std::filesystem::path& folder, int* output);

// A program run to its end: wall time, the processor time of all its threads
// and its peak resident memory, from wait4.
struct ChildRun {
    double seconds = 0;
    double cpu = 0;
    double peakMB = 0;
};
// Runs args (the program's file first) to its end; throws when it fails.
ChildRun runChild(const std::vector<std::string>& args);

// "ok" or "NOT MET" for a ratio against its target.
const char* verdict(double ratio, double target);

// libjpeg-turbo's floor for a picture shown small: the JPEG decoded at 1/8 of
// its size, nothing more. Throws when the file cannot be read.
void decodeJpegEighth(const std::filesystem::path& file);

} // namespace bench
