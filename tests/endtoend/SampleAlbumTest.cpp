// The sample album the run script opens: make_sample_album run as a program
// into a fresh folder, its album read back as the viewer reads it.
#include "albumbuild/AlbumBuild.h"
#include "core/AlbumFile.h"
#include "media/MediaFiles.h"
#include "tests/support/ToneMeasure.h"

#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

namespace endtoend {
namespace {

namespace fs = std::filesystem;

// Runs the program; its exit code, or -1 when it did not finish.
int makeSampleAlbum(const fs::path& folder, QString* errors) {
    // The program gets two arguments: the folder to build into and the path of the viewer named
    // album under the kit's tool folder.
    QProcess run;
    run.start(QStringLiteral(MAKE_SAMPLE_ALBUM),
              {QString::fromStdString(folder.string()),
               QString::fromStdString((fs::path(ALBUM_KIT_DIR) / "tool" / "album").string())});
    // A run that is not done within 60 s, or that ends by a crash, gives -1, so the caller's
    // expectation of 0 fails. Standard error is kept only for finished runs, to print beside a
    // failing exit code.
    if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit) return -1;
    *errors = QString::fromUtf8(run.readAllStandardError());
    return run.exitCode();
}

// The format is taken from the reader before decoding. A file that cannot be decoded gives the
// size of a null image, which differs from every size expected below.
QSize pictureSize(const fs::path& file, QByteArray* format) {
    QImageReader reader(QString::fromStdString(file.string()));
    *format = reader.format();
    return reader.read().size();
}

TEST(SampleAlbum, FourPagesWithTwoPicturesACarriedTuneASoundAndJapaneseText) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // The folder does not exist yet. The first run creates it, and the second meets the album the
    // first one left there.
    const fs::path folder = fs::path(temp.path().toStdString()) / "sample";
    QString errors;
    // Run twice: the script builds the sample again on every start.
    for (int run = 1; run <= 2; ++run)
        ASSERT_EQ(makeSampleAlbum(folder, &errors), 0)
            << "run " << run << ": " << errors.toStdString();

    const fs::path album = albumbuild::albumFolder(folder);
    const core::AlbumRead read = core::readAlbumFile(album / "data.pgb");
    // On failure, the message is worded by the same reader and names data.pgb.
    ASSERT_TRUE(read.ok()) << core::describeReadProblem(read, "data.pgb");
    // Page rows are indexed from 1, so pages[1] to pages[4] are the four pages.
    ASSERT_EQ(read.pageCount, 4);
    const core::PageTable& pages = read.pages;
    EXPECT_EQ(pages[1].image, "1.bmp");
    EXPECT_EQ(pages[1].music, "1.mid");
    EXPECT_EQ(pages[2].image, "2.jpg");
    // A music field of "true" carries the tune from the page before. The empty field on page 3 is
    // what stops it.
    EXPECT_EQ(pages[2].music, "true") << "the tune goes on over page 2";
    EXPECT_EQ(pages[3].sound, "3.wav");
    EXPECT_EQ(pages[3].music, "") << "the tune stops on page 3";
    for (int p = 1; p <= 4; ++p) {
        // SCOPED_TRACE tags each failure with its page number.
        SCOPED_TRACE(p);
        EXPECT_NE(pages[p].text.find("\r\n"), std::string::npos) << "more than one line";
        // The floor is the byte size of three "。" in this source's encoding. It is not a count of
        // characters.
        EXPECT_GE(pages[p].text.size(), 3 * std::string("。").size());
        EXPECT_EQ(pages[p].text.find("\xef\xbf\xbd"), std::string::npos) << "all of it is CP932";
    }

    const fs::path sozai = album / "sozai";
    QByteArray format;
    // Sizes come from decoding the files, so a file with the right name but another size or format
    // fails. Page 1 is landscape 640x480, and page 2 is portrait 480x640.
    EXPECT_EQ(pictureSize(sozai / "1.bmp", &format), QSize(640, 480));
    EXPECT_EQ(format, "bmp");
    EXPECT_EQ(pictureSize(sozai / "2.jpg", &format), QSize(480, 640));
    EXPECT_EQ(format, "jpeg");
    // Only the first 4 bytes are checked against the MIDI signature.
    EXPECT_TRUE(media::isMidiData(media::readHead(sozai / "1.mid", 4)));
    const auto bell = testsupport::readWav(sozai / "3.wav");
    ASSERT_TRUE(bell);
    // A silent, empty or overlong bell fails: its length must lie between 0.2 and 2 s, and its RMS
    // over all frames must exceed 0.1.
    EXPECT_GT(bell->pcm.seconds(), 0.2);
    EXPECT_LT(bell->pcm.seconds(), 2.0);
    EXPECT_GT(testsupport::rms(bell->pcm, 0, bell->pcm.frames()), 0.1);
    const fs::path viewer = albumbuild::viewerCopy(folder);
    // The copied viewer must match the kit's file in size and be executable by its owner.
    EXPECT_EQ(fs::file_size(viewer), fs::file_size(fs::path(ALBUM_KIT_DIR) / "tool" / "album"));
    EXPECT_NE(fs::status(viewer).permissions() & fs::perms::owner_exec, fs::perms::none);
}

} // namespace
} // namespace endtoend
