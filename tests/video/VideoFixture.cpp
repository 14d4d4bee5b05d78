/*
 * Runs programs with QProcess and reads an exported video through ffprobe and ffmpeg. probe asks
 * ffprobe for one bare value, which durationSeconds uses. frameAt and audio take raw RGB or 16-bit
 * PCM straight from ffmpeg's standard output. psnr compares two images one channel at a time. Each
 * call blocks until its child process finishes or its timeout passes. Program paths come from the
 * build-time macros ALBUM_KIT_DIR, FFMPEG_PROGRAM and FFPROBE_PROGRAM.
 */
#include "tests/video/VideoFixture.h"

#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace video::test {

Outcome run(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(timeoutMs);
    Outcome r;
    // A crash gives -1, so callers tell it apart from a normal exit code.
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

QString exporter() {
    return QStringLiteral(ALBUM_KIT_DIR "/album-video");
}

// The macros are empty, or end in CMake's "NOTFOUND", when the build found no such program.
bool haveFfmpeg() {
    return std::strlen(FFMPEG_PROGRAM) > 0 && std::strlen(FFPROBE_PROGRAM) > 0 &&
           !QString(FFMPEG_PROGRAM).endsWith("NOTFOUND") &&
           !QString(FFPROBE_PROGRAM).endsWith("NOTFOUND");
}

std::string probe(const std::filesystem::path& file, const std::string& entry,
                  const std::string& streams) {
    QStringList args{"-v", "error"};
    if (!streams.empty()) args << "-select_streams" << QString::fromStdString(streams);
    // noprint_wrappers and nokey make ffprobe print only the value, which is then trimmed.
    args << "-show_entries" << QString::fromStdString(entry) << "-of"
         << "default=noprint_wrappers=1:nokey=1" << QString::fromStdString(file.string());
    return run(FFPROBE_PROGRAM, args).out.trimmed().toStdString();
}

double durationSeconds(const std::filesystem::path& file) {
    // The leading "0" makes an empty answer parse as 0 instead of making stod throw. "12.04"
    // becomes "012.04", which is still 12.04.
    return std::stod("0" + probe(file, "format=duration"));
}

QImage frameAt(const std::filesystem::path& file, double seconds, QSize size) {
    QProcess process;
    process.start(FFMPEG_PROGRAM, {"-v", "error", "-ss", QString::number(seconds), "-i",
                                   QString::fromStdString(file.string()), "-frames:v", "1", "-f",
                                   "rawvideo", "-pix_fmt", "rgb24", "-"});
    process.waitForFinished(60000);
    const QByteArray bytes = process.readAllStandardOutput();
    // A failed decode, or a frame of another size, gives a null image. For example, 200x150 needs
    // exactly 90000 bytes.
    if (bytes.size() != qsizetype(size.width()) * size.height() * 3) return {};
    QImage image(reinterpret_cast<const uchar*>(bytes.constData()), size.width(), size.height(),
                 size.width() * 3, QImage::Format_RGB888);
    // The QImage only points into bytes, which is freed on return, so the pixels are copied into
    // an image that owns them.
    return image.copy();
}

testsupport::Pcm audio(const std::filesystem::path& file) {
    QProcess process;
    process.start(FFMPEG_PROGRAM,
                  {"-v", "error", "-i", QString::fromStdString(file.string()), "-f", "s16le",
                   "-acodec", "pcm_s16le", "-ac", "2", "-ar", "48000", "-"});
    process.waitForFinished(60000);
    const QByteArray bytes = process.readAllStandardOutput();
    testsupport::Pcm pcm;
    pcm.rate = 48000;
    pcm.channels = 2;
    // Two bytes per sample; an odd trailing byte is dropped. The s16le bytes are copied as they
    // are.
    pcm.samples.resize(std::size_t(bytes.size()) / 2);
    std::memcpy(pcm.samples.data(), bytes.constData(), pcm.samples.size() * 2);
    return pcm;
}

double Psnr::worst() const {
    return std::min({red, green, blue});
}

Psnr psnr(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    // Images of different sizes, or a null image, give 0 dB for all three channels.
    if (x.size() != y.size() || x.isNull()) return {};
    double sum[3] = {};
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i) {
            const double d = double(p[i]) - q[i];
            // i % 3 picks red, green or blue in RGB888 byte order.
            sum[i % 3] += d * d;
        }
    }
    const double n = double(x.width()) * x.height();
    // PSNR is 10·log10(255²·n / sum of squared differences). A channel with no difference reports
    // 99 dB instead of infinity. A mean squared error of 1 gives about 48.1 dB.
    auto db = [&](double s) { return s == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / s); };
    return {db(sum[0]), db(sum[1]), db(sum[2])};
}

std::vector<std::string> folderNames(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Sorted, so results do not depend on the order of directory entries.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace video::test
