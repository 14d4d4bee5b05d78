#pragma once
// Runs album-video and reads what it wrote with Debian's ffprobe and ffmpeg.
#include "tests/support/ToneMeasure.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>

namespace video::test {

struct Outcome {
    int status = -1; // exit code; -1 when it crashed
    QString out, err;
};

// Runs program with args and waits for it.
Outcome run(const QString& program, const QStringList& args, int timeoutMs = 120000);
// The built album-video.
QString exporter();
bool haveFfmpeg(); // ffmpeg and ffprobe are installed

// One ffprobe entry, e.g. ("stream=codec_name", "v:0") -> "h264".
std::string probe(const std::filesystem::path& file, const std::string& entry,
                  const std::string& streams = {});
double durationSeconds(const std::filesystem::path& file);
// The video frame shown at seconds, as RGB.
QImage frameAt(const std::filesystem::path& file, double seconds, QSize size);
// The whole audio track at 48 kHz stereo.
testsupport::Pcm audio(const std::filesystem::path& file);

// Peak signal-to-noise ratio of each of the red, green and blue channels, in dB.
struct Psnr {
    double red = 0, green = 0, blue = 0;
    double worst() const;
};
Psnr psnr(const QImage& a, const QImage& b);

// The names in a folder.
std::vector<std::string> folderNames(const std::filesystem::path& dir);

} // namespace video::test
