// album-video on small albums, checked from the outside with ffprobe and ffmpeg:
// the streams, the timing, each page's picture against the page renderer's own
// drawing, the tune and the sound where a viewer would hear them, and what is
// left behind when the export fails or is interrupted.
#include "exportfloor/PageRenderer.h"
#include "samplemedia/SampleSounds.h"
#include "tests/video/VideoFixture.h"
#include "tests/viewer/ViewerFixture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace video::test {
namespace {

namespace fs = std::filesystem;
using viewer::test::AlbumFolder;
using viewer::test::Page;

constexpr double kToneHz = 1500; // the page sound; far from the tune's notes
const QSize kVideoSize(1060, 756);

// A picture with detail and colour, as a photo has.
void writePhoto(const AlbumFolder& album, const std::string& name) {
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 480);
    sky.setColorAt(0, QColor(40, 60, 160));
    sky.setColorAt(1, QColor(250, 170, 100));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(255, 220, 120));
    p.drawEllipse(QPoint(320, 260), 80, 80);
    p.fillRect(0, 300, 640, 180, QColor(20, 70, 120));
    p.end();
    ASSERT_TRUE(image.save(QString::fromStdString(album.sozai() + name), "JPEG", 92));
}

class ExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    }
    fs::path out(const std::string& name) const {
        return fs::path(outDir_.path().toStdString()) / name;
    }
    QString outDirPath() const { return outDir_.path(); }

  private:
    QTemporaryDir outDir_;
};

// Page 1: a photo with a tune; page 2 carries the tune on ("true") and has a
// sound of 2.5 s; page 3 has no tune; page 4's picture is missing.
struct SmallAlbum {
    AlbumFolder album;
    SmallAlbum() {
        writePhoto(album, "1.jpg");
        album.writePicture("2.png", QSize(300, 400), QColor(30, 160, 60));
        const int keys[] = {60, 64, 67, 72, 67, 64, 60, 64, 67, 72, 67, 64};
        samplemedia::writeTestMidi(album.sozai() + "1.mid", keys, 8.0, 73);
        samplemedia::writeToneWav(album.sozai() + "2.wav", kToneHz, 2.5, 44100, 1, 0.5);
        album.writeAlbum({{"1.jpg", "1.mid", "", {"一ページ目", "夕焼けの海"}},
                          {"2.png", "true", "2.wav", {"二ページ目"}},
                          {"", "", "", {"三ページ目は曲なし"}},
                          {"4.jpg", "", "", {"四ページ目"}}});
    }
    // Page starts and ends in seconds at --page-seconds 2.
    static constexpr double kStarts[] = {0, 2, 5.5, 7.5, 9.5};
};

TEST_F(ExportTest, ASmallAlbumPlaysIntoAnMp4AsTheViewerShowsAndSoundsIt) {
    SmallAlbum small;
    const fs::path mp4 = out("album.mp4");
    const Outcome r =
        run(exporter(), {"--page-seconds", "2", QString::fromStdString(small.album.dir()),
                         QString::fromStdString(mp4)});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << "not a terminal, nothing went wrong: " << r.err.toStdString();

    EXPECT_EQ(probe(mp4, "stream=codec_name", "v:0"), "h264");
    EXPECT_EQ(probe(mp4, "stream=pix_fmt", "v:0"), "yuv420p");
    EXPECT_EQ(probe(mp4, "stream=color_space", "v:0"), "bt709");
    EXPECT_EQ(probe(mp4, "stream=avg_frame_rate", "v:0"), "25/1");
    EXPECT_EQ(probe(mp4, "stream=width,height", "v:0"), "1060\n756");
    EXPECT_EQ(probe(mp4, "stream=codec_name", "a:0"), "aac");
    EXPECT_EQ(probe(mp4, "stream=sample_rate,channels", "a:0"), "48000\n2");
    EXPECT_EQ(probe(mp4, "format=format_name"), "mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_NEAR(durationSeconds(mp4), SmallAlbum::kStarts[4], 1.0 / 25);
    EXPECT_NEAR(std::stod(probe(mp4, "stream=duration", "v:0")), SmallAlbum::kStarts[4], 1.0 / 25);
    // The index comes before the media data: playing starts while it downloads.
    std::ifstream file(mp4, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));

    // Each page's middle frame is the page renderer's own drawing at twice the size.
    exportfloor::PageRenderer renderer(core::readAlbumFolder(small.album.dir()));
    for (int p = 1; p <= 4; ++p) {
        const double middle = (SmallAlbum::kStarts[p - 1] + SmallAlbum::kStarts[p]) / 2;
        const QImage frame = frameAt(mp4, middle, kVideoSize);
        ASSERT_FALSE(frame.isNull()) << "page " << p;
        const QImage drawn = renderer.render(p, 2);
        const Psnr q = psnr(frame, drawn);
        EXPECT_GE(q.worst(), 35) << "page " << p << ": " << q.red << " " << q.green << " " << q.blue
                                 << " dB";
        if (p == 4) {
            EXPECT_FALSE(renderer.pictureNotice().isEmpty());
        }
    }
    // A wrong page is far off: the comparison tells pages apart.
    EXPECT_LT(psnr(frameAt(mp4, 1, kVideoSize), renderer.render(2, 2)).worst(), 25);

    // The tune on pages 1 and 2, silence on page 3; the sound from page 2's start.
    const testsupport::Pcm pcm = audio(mp4);
    auto at = [](double s) { return std::size_t(s * 48000); };
    EXPECT_NEAR(pcm.seconds(), SmallAlbum::kStarts[4], 1.0 / 25);
    EXPECT_GT(testsupport::rms(pcm, at(0.3), at(1.5)), 0.005) << "page 1";
    EXPECT_GT(testsupport::rms(pcm, at(3.4), at(1.5)), 0.005) << "page 2";
    EXPECT_LT(testsupport::rms(pcm, at(5.6), at(1.8)), 0.0005) << "page 3";
    EXPECT_LT(testsupport::toneLevel(pcm, kToneHz, at(1.85), at(0.1)), 0.02) << "before page 2";
    EXPECT_GT(testsupport::toneLevel(pcm, kToneHz, at(2.02), at(0.1)), 0.3)
        << "page 2 starts with its sound";
    EXPECT_LT(testsupport::toneLevel(pcm, kToneHz, at(4.7), at(0.5)), 0.02)
        << "after the 2.5 s sound";
    EXPECT_EQ(folderNames(outDirPath().toStdString()), std::vector<std::string>{"album.mp4"});
}

TEST_F(ExportTest, AnAlbumReadOnlyInPartExportsItsCompletePagesAfterTheReadersMessage) {
    AlbumFolder album;
    album.writeAlbumBytes(viewer::test::albumBytes({{"", "", "", {"一"}}, {"", "", "", {"二"}}}) +
                          "3.jpg\r\n\r\n");
    // Named as another container, it is an MP4 all the same.
    const fs::path mp4 = out("part.mkv");
    const Outcome r = run(exporter(), {"--page-seconds", "1.5", QString::fromStdString(album.dir()),
                                       QString::fromStdString(mp4)});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("data.pgb")) << r.err.toStdString();
    EXPECT_NEAR(durationSeconds(mp4), 3.0, 1.0 / 25);
    EXPECT_EQ(probe(mp4, "format_tags=major_brand"), "isom");
}

TEST_F(ExportTest, ABrokenTuneOrSoundIsSilenceWithOneWarningNamingTheFile) {
    AlbumFolder album;
    album.writeMedia("1.mid", "MThd but not a tune");
    album.writeMedia("2.wav", "RIFF but not a sound");
    album.writeAlbum(
        {{"", "1.mid", "2.wav", {"一"}}, {"", "true", "2.wav", {"二"}}, {"", "9.mid", "", {"三"}}});
    const fs::path mp4 = out("warn.mp4");
    const Outcome r = run(exporter(), {"--page-seconds", "1", QString::fromStdString(album.dir()),
                                       QString::fromStdString(mp4)});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 3) << r.err.toStdString();
    for (const char* name : {"「1.mid」", "「2.wav」", "「9.mid」"})
        EXPECT_EQ(lines.filter(QString::fromUtf8(name)).size(), 1) << name;
    EXPECT_NEAR(durationSeconds(mp4), 3.0, 1.0 / 25);
    EXPECT_LT(testsupport::rms(audio(mp4), 0, 3 * 48000), 0.0005);
}

// Media the viewer would not open are not opened here either: nothing is read
// from a pipe or a device, nothing huge is read, only sounds the viewer plays
// are played. Each is silence with one warning, and the export finishes.
TEST_F(ExportTest, MediaTheViewerRefusesAreSilenceWithOneWarningAndTheExportFinishes) {
    AlbumFolder album;
    const fs::path sozai = album.sozai();
    ASSERT_EQ(::mkfifo((sozai / "1.mid").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", sozai / "2.mid");
    album.writeMedia("3.mid", "MThd");
    fs::resize_file(sozai / "3.mid", std::uintmax_t(2) << 30); // sparse
    album.writeMedia("4.wav", std::string("FORM\0\0\0 AIFFCOMM", 16) + std::string(32, '\0'));
    album.writeMedia("5.wav", "fLaC" + std::string(60, '\0'));
    ASSERT_TRUE(samplemedia::writeToneWav(sozai / "6.wav", 200, 1, 500, 1, 0.5)); // 500 Hz
    ASSERT_EQ(::mkfifo((sozai / "7.jpg").c_str(), 0644), 0);
    album.writeAlbum({{"", "1.mid", "", {"一"}},
                      {"", "2.mid", "", {"二"}},
                      {"", "3.mid", "4.wav", {"三"}},
                      {"", "", "5.wav", {"四"}},
                      {"7.jpg", "", "6.wav", {"五"}}});
    const fs::path mp4 = out("hostile.mp4");
    const Outcome r = run(exporter(), {"--page-seconds", "1", QString::fromStdString(album.dir()),
                                       QString::fromStdString(mp4)});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 6) << r.err.toStdString();
    for (const char* name :
         {"「1.mid」", "「2.mid」", "「3.mid」", "「4.wav」", "「5.wav」", "「6.wav」"})
        EXPECT_EQ(lines.filter(QString::fromUtf8(name)).size(), 1) << name;
    EXPECT_NEAR(durationSeconds(mp4), 5.0, 1.0 / 25);
    EXPECT_LT(testsupport::rms(audio(mp4), 0, 5 * 48000), 0.0005);
}

// What is shared is only what the album holds: a picture or a tune linked
// from outside the album folder is not read. The page shows the notice of a
// picture that cannot be shown, one warning names the picture, and the export
// finishes.
TEST_F(ExportTest, MediaLinkedFromOutsideTheAlbumAreRefused) {
    AlbumFolder album;
    QTemporaryDir elsewhere;
    const fs::path outside = fs::path(elsewhere.path().toStdString());
    writePhoto(album, "2.jpg");
    const int keys[] = {60, 64, 67, 72};
    ASSERT_TRUE(samplemedia::writeTestMidi(outside / "secret.mid", keys, 2.0));
    fs::copy_file(album.sozai() + "2.jpg", outside / "secret.jpg");
    fs::create_symlink(outside / "secret.jpg", album.sozai() + "1.jpg");
    fs::create_symlink(outside / "secret.mid", album.sozai() + "1.mid");
    album.writeAlbum(
        {{"1.jpg", "1.mid", "", {"外のファイル"}}, {"2.jpg", "", "", {"外のファイル"}}});
    const fs::path mp4 = out("linked.mp4");
    const Outcome r = run(exporter(), {"--page-seconds", "1", QString::fromStdString(album.dir()),
                                       QString::fromStdString(mp4)});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.err.split('\n', Qt::SkipEmptyParts).filter(QStringLiteral("「1.jpg」")).size(), 1)
        << r.err.toStdString();
    EXPECT_NEAR(durationSeconds(mp4), 2.0, 1.0 / 25);

    // Page 1 is drawn as a page whose picture is missing, not with the photo
    // that page 2 holds inside the album.
    AlbumFolder missing;
    missing.writeAlbum({{"1.jpg", "", "", {"外のファイル"}}});
    exportfloor::PageRenderer noPicture(core::readAlbumFolder(missing.dir()));
    const QImage notice = noPicture.render(1, 2);
    ASSERT_FALSE(noPicture.pictureNotice().isEmpty());
    exportfloor::PageRenderer inside(core::readAlbumFolder(album.dir()));
    const QImage photo = inside.render(2, 2);
    const QImage first = frameAt(mp4, 0.5, kVideoSize);
    EXPECT_GE(psnr(first, notice).worst(), 35);
    EXPECT_LT(psnr(first, photo).worst(), 25);
    EXPECT_GE(psnr(frameAt(mp4, 1.5, kVideoSize), photo).worst(), 35);
    // The tune is not heard.
    EXPECT_LT(testsupport::rms(audio(mp4), 0, 2 * 48000), 0.0005);
}

// The viewer went away during its export: nobody reads the progress lines.
// That is a cancel, and leaves nothing behind.
TEST_F(ExportTest, AClosedProgressPipeCancelsAndLeavesNothing) {
    AlbumFolder album;
    album.writeAlbum({{"", "", "", {"一"}}, {"", "", "", {"二"}}});
    const fs::path mp4 = out("gone.mp4");
    QProcess process;
    process.setProgram(exporter());
    process.setArguments({"--progress-lines", "--page-seconds", "600",
                          QString::fromStdString(album.dir()), QString::fromStdString(mp4)});
    process.setStandardOutputFile(QProcess::nullDevice()); // replaced below by a closed pipe
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]); // no reader, ever
    process.setChildProcessModifier([&] { ::dup2(pipeEnds[1], STDOUT_FILENO); });
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    ::close(pipeEnds[1]);
    ASSERT_TRUE(process.waitForFinished(60000)) << "the export went on with nobody reading";
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "died of the broken pipe";
    EXPECT_TRUE(folderNames(outDirPath().toStdString()).empty());
}

// An export killed outright leaves its temporary file; the next export into
// the folder clears it, but not the file of an export still running.
TEST_F(ExportTest, TheNextExportClearsWhatAKilledOneLeftButNotARunningOnesFile) {
    AlbumFolder album;
    album.writeAlbum({{"", "", "", {"一"}}});
    auto start = [&](const std::string& name) {
        auto process = std::make_unique<QProcess>();
        process->start(exporter(),
                       {"--progress-lines", "--page-seconds", "600",
                        QString::fromStdString(album.dir()), QString::fromStdString(out(name))});
        EXPECT_TRUE(process->waitForStarted());
        EXPECT_TRUE(process->waitForReadyRead(60000)); // its file is made before it reports
        return process;
    };
    auto killed = start("killed.mp4");
    ::kill(pid_t(killed->processId()), SIGKILL);
    killed->waitForFinished();
    // Its temporary file, and the marker that names the file as the program's own.
    const std::vector<std::string> left = folderNames(outDirPath().toStdString());
    ASSERT_EQ(left.size(), 2u);
    auto running = start("running.mp4");
    const Outcome r = run(exporter(), {"--page-seconds", "0.2", QString::fromStdString(album.dir()),
                                       QString::fromStdString(out("done.mp4"))});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const std::vector<std::string> now = folderNames(outDirPath().toStdString());
    for (const std::string& name : left)
        EXPECT_EQ(std::count(now.begin(), now.end(), name), 0) << "the killed run's file stayed";
    EXPECT_EQ(std::count(now.begin(), now.end(), "done.mp4"), 1);
    EXPECT_EQ(now.size(), 3u) << "the running export's file went";
    running->terminate();
    running->waitForFinished(30000);
}

TEST_F(ExportTest, ErrorsAreOneLineBeforeAnyWorkAndLeaveNoFile) {
    AlbumFolder album;
    album.writeAlbum({{"", "", "", {"一"}}});
    AlbumFolder empty; // no data.pgb
    // A folder that cannot be written: root writes anywhere but under /proc.
    QTemporaryDir locked;
    chmod(locked.path().toLocal8Bit().constData(), 0555);
    const std::string lockedDir = geteuid() == 0 ? "/proc" : locked.path().toStdString();
    struct Case {
        const char* what;
        QStringList args;
        const char* message;
    };
    const Case cases[] = {
        {"no album folder",
         {outDirPath() + "/nothing", outDirPath() + "/a.mp4"},
         "アルバムのフォルダがありません"},
        {"no album file",
         {QString::fromStdString(empty.dir()), outDirPath() + "/b.mp4"},
         "data.pgb"},
        {"no output folder",
         {QString::fromStdString(album.dir()), outDirPath() + "/no/c.mp4"},
         "出力先のフォルダがありません"},
        {"output folder not writable",
         {QString::fromStdString(album.dir()), QString::fromStdString(lockedDir + "/d.mp4")},
         "書き込めません"},
        {"output is a folder",
         {QString::fromStdString(album.dir()), outDirPath()},
         "出力ファイルの名前"},
        {"one path", {QString::fromStdString(album.dir())}, "--help"},
        {"bad page time",
         {"--page-seconds", "0", QString::fromStdString(album.dir()), outDirPath() + "/e.mp4"},
         "--page-seconds"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(exporter(), c.args);
        EXPECT_NE(r.status, 0) << c.what;
        EXPECT_EQ(r.err.count('\n'), 1) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message)))
            << c.what << ": " << r.err.toStdString();
    }
    EXPECT_TRUE(folderNames(outDirPath().toStdString()).empty());
    EXPECT_TRUE(folderNames(locked.path().toStdString()).empty());
    chmod(locked.path().toLocal8Bit().constData(), 0755);
}

// An output that is one of the album's own files, under any name, is a usage
// error: the album stays as it was, and nothing is written anywhere. A new
// file in the album folder is an output like any other.
TEST_F(ExportTest, TheAlbumsOwnFilesAreNoOutput) {
    AlbumFolder album;
    writePhoto(album, "1.jpg");
    album.writeAlbum({{"1.jpg", "", "", {"一"}}});
    for (const auto& [what, file] : viewer::test::albumOwnFileNames(album, "1.jpg", out("links"))) {
        const auto before = testsupport::treeOf(album.dir());
        const auto outside = testsupport::treeOf(out(""));
        const Outcome r = run(exporter(), {"--quiet", QString::fromStdString(album.albumDir()),
                                           QString::fromStdString(file.string())});
        EXPECT_EQ(r.status, 2) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("書き出し先にできません"))) << what;
        EXPECT_EQ(testsupport::treeOf(album.dir()), before) << what;
        EXPECT_EQ(testsupport::treeOf(out("")), outside) << what;
    }
    const fs::path inAlbum = album.dir() / "アルバム.mp4";
    const Outcome r = run(exporter(), {"--quiet", "--page-seconds", "0.5",
                                       QString::fromStdString(album.albumDir()),
                                       QString::fromStdString(inAlbum.string())});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_GT(fs::file_size(inAlbum), 0u);
}

TEST_F(ExportTest, AnInterruptedExportLeavesTheOldFileAsItWasAndNothingElse) {
    AlbumFolder album;
    writePhoto(album, "1.jpg");
    album.writeAlbum({{"1.jpg", "", "", {"一"}}, {"", "", "", {"二"}}, {"", "", "", {"三"}}});
    const fs::path mp4 = out("kept.mp4");
    std::ofstream(mp4) << "the video of last week";
    for (int signal : {SIGTERM, SIGINT}) {
        QProcess process;
        process.start(exporter(),
                      {"--progress-lines", "--page-seconds", "300",
                       QString::fromStdString(album.dir()), QString::fromStdString(mp4)});
        ASSERT_TRUE(process.waitForStarted());
        // Interrupted once it is writing: a progress line past the start.
        bool writing = false;
        while (!writing && process.waitForReadyRead(30000))
            while (process.canReadLine())
                writing |= !process.readLine().startsWith("progress 0 3 0\n");
        ASSERT_TRUE(writing);
        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(process.exitCode(), 0);
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains("中断"));
        std::ifstream in(mp4);
        std::string kept((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(kept, "the video of last week");
        EXPECT_EQ(folderNames(outDirPath().toStdString()), std::vector<std::string>{"kept.mp4"});
    }
    // Finished, the export replaces it.
    const Outcome r = run(exporter(), {"--page-seconds", "1", QString::fromStdString(album.dir()),
                                       QString::fromStdString(mp4)});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_NEAR(durationSeconds(mp4), 3.0, 1.0 / 25);
    EXPECT_EQ(folderNames(outDirPath().toStdString()), std::vector<std::string>{"kept.mp4"});
}

} // namespace
} // namespace video::test
