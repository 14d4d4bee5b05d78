// Phone pictures go into the album as upright JPEGs made at the build, under
// the page number and ".jpg"; the user's own file never changes, and a picture
// that cannot be converted refuses the build before the album changes.
#include "tests/albumbuild/BuildFixture.h"

#include "samplemedia/SamplePhotos.h"
#include "samplemedia/SamplePictures.h"
#include "tests/support/Pictures.h"

#include <QImage>
#include <csignal>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <vector>

using namespace albumbuild;

namespace {

using PhoneBuild = BuildFixture;

// Decodes a stored file with Qt, to check its size and pixels.
QImage stored(const fs::path& file) {
    return QImage(QString::fromStdString(file.string()));
}

// A JPEG is recognised by its first three bytes, not by its name.
bool isJpeg(const std::string& bytes) {
    return bytes.starts_with("\xFF\xD8\xFF");
}

// data.pgb and every file in sozai by name, but the build's own work files.
std::map<std::string, std::string> albumContent(const fs::path& start) {
    std::map<std::string, std::string> content{{"data.pgb", readFile(albumFile(start))}};
    // Names starting with a dot are skipped, so the build's leftover work files do not count as
    // album content.
    for (const std::string& name : namesIn(mediaFolder(start)))
        if (!name.starts_with('.')) content[name] = readFile(mediaFolder(start) / name);
    return content;
}

} // namespace

// Five sources: a PNG, a JPEG named .heic, a HEIF with orientation 6, a PNG named .jpg, and a
// two-frame WebP with no extension. Only the real JPEG is copied as it is, under "2heic" (page 2
// plus the last four characters). Every other one becomes "N.jpg", so the choice follows the
// content, not the name.
TEST_F(PhoneBuild, PhonePicturesAreStoredAsUprightJpegsAndOthersAsTheyAre) {
    const QImage halves = samplemedia::halvesPicture({64, 32});
    ASSERT_TRUE(samplemedia::writePng(sources / "screen.png", halves));
    ASSERT_TRUE(samplemedia::writePng(sources / "png-named.jpg", halves));
    ASSERT_TRUE(
        halves.save(QString::fromStdString((sources / "jpeg-named.heic").string()), "JPEG"));
    // Orientation 6 turns the 64 x 32 picture upright as 32 x 64, and the stored page 3 picture is
    // checked at that size.
    ASSERT_TRUE(samplemedia::writeHeif(sources / "IMG_0412.HEIC", halves, {.orientation = 6}));
    ASSERT_TRUE(samplemedia::writeWebp(sources / "moving", {halves, halves.mirrored(true, false)}));
    const std::string heicBefore = readFile(sources / "IMG_0412.HEIC");
    page(1, (sources / "screen.png").string(), "", "");
    page(2, (sources / "jpeg-named.heic").string(), "", "");
    page(3, (sources / "IMG_0412.HEIC").string(), "", "");
    page(4, (sources / "png-named.jpg").string(), "", "");
    page(5, (sources / "moving").string(), "", "");

    std::vector<fs::path> progress;
    const BuildResult result = build([&](const fs::path& file) { progress.push_back(file); });

    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(readFile(albumFile(start)), "1.jpg\r\n\r\n\r\n1\r\n\r\n"
                                          "2heic\r\n\r\n\r\n1\r\n\r\n"
                                          "3.jpg\r\n\r\n\r\n1\r\n\r\n"
                                          "4.jpg\r\n\r\n\r\n1\r\n\r\n"
                                          "5.jpg\r\n\r\n\r\n1\r\n\r\n");
    const fs::path sozai = mediaFolder(start);
    EXPECT_EQ(namesIn(sozai), (std::set<std::string>{"1.jpg", "2heic", "3.jpg", "4.jpg", "5.jpg"}));
    EXPECT_EQ(readFile(sozai / "2heic"), readFile(sources / "jpeg-named.heic")); // copied as it is
    for (const char* name : {"1.jpg", "3.jpg", "4.jpg", "5.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(isJpeg(readFile(sozai / name)));
        const QImage picture = stored(sozai / name);
        const bool turned = std::string(name) == "3.jpg";
        ASSERT_EQ(picture.size(), turned ? QSize(32, 64) : QSize(64, 32));
        // The red of the picture is sought where an upright copy shows it: at x 16 in the 32-wide
        // turned copy, at x 10 in the others.
        EXPECT_TRUE(testsupport::near(picture.pixelColor(turned ? 16 : 10, 10), samplemedia::kRed));
    }
    // The user's HEIC is byte for byte as it was; only the album's copy is made.
    EXPECT_EQ(readFile(sources / "IMG_0412.HEIC"), heicBefore);
    // Every conversion is reported, in whichever order the two workers take them.
    const std::vector<fs::path> converted{sources / "screen.png", sources / "IMG_0412.HEIC",
                                          sources / "png-named.jpg", sources / "moving"};
    // Every converted source must reach the progress callback. The copied JPEG is not required to.
    for (const fs::path& file : converted)
        EXPECT_NE(std::find(progress.begin(), progress.end(), file), progress.end()) << file;
}

TEST_F(PhoneBuild, AConvertedPictureClashesWithATypedNameEndingInJpg) {
    ASSERT_TRUE(samplemedia::writeHeif(sources / "IMG_0412.HEIC",
                                       samplemedia::halvesPicture({32, 16}), {}));
    const std::string sound = media("voice.jpg", "RIFF a sound with a picture's ending");
    page(1, "", "", "");
    page(2, "", "", "");
    page(3, (sources / "IMG_0412.HEIC").string(), "", sound);

    const std::vector<Problem> problems = checkBuild(request);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].page, 3);
    EXPECT_NE(problems[0].message.find("「3.jpg」"), std::string::npos) << problems[0].message;
    const BuildResult result = build();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, problems[0].message);
    EXPECT_FALSE(fs::exists(albumFile(start)));
}

// After a good first build, page 1's source changes, page 2 is a sound HEIF, and page 3 is the
// same HEIF cut in half. The build fails on page 3, and data.pgb and sozai stay exactly as the
// first build left them, including page 1's old copy.
TEST_F(PhoneBuild, APictureThatCannotBeConvertedRefusesTheBuildBeforeTheAlbumChanges) {
    const std::string first = media("first.jpg", "the first album's picture");
    page(1, first, "", "");
    ASSERT_TRUE(build().ok);
    const auto before = albumContent(start);

    ASSERT_TRUE(
        samplemedia::writeHeif(sources / "whole.heic", samplemedia::halvesPicture({64, 32}), {}));
    const std::string whole = readFile(sources / "whole.heic");
    writeFile(sources / "cut.heic", whole.substr(0, whole.size() / 2));
    writeFile(first, "a changed picture");
    page(1, first, "", "");
    page(2, (sources / "whole.heic").string(), "", "");
    page(3, (sources / "cut.heic").string(), "", "");
    // Set explicitly, so the album has exactly these three pages.
    request.pageCount = 3;

    const BuildResult result = build();
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(result.failedFile, (sources / "cut.heic").string());
    EXPECT_NE(
        result.message.find("3 ページの画像ファイル「" + (sources / "cut.heic").string() + "」"),
        std::string::npos)
        << result.message;
    EXPECT_NE(result.message.find("途中で切れています"), std::string::npos) << result.message;
    EXPECT_EQ(albumContent(start), before);
}

// After a HEIC is converted, the reopened album points page 1 at its own sozai/1.jpg. The rebuild
// must keep that file: same inode, same bytes, and no progress report for it.
TEST_F(PhoneBuild, ReopenedAlbumOfAConvertedPictureRebuildsWithoutWritingItAgain) {
    ASSERT_TRUE(samplemedia::writeHeif(sources / "IMG_0412.HEIC",
                                       samplemedia::halvesPicture({64, 32}), {}));
    page(1, (sources / "IMG_0412.HEIC").string(), "", "");
    ASSERT_TRUE(build().ok);
    const fs::path jpeg = mediaFolder(start) / "1.jpg";
    struct stat before {};
    ASSERT_EQ(::stat(jpeg.c_str(), &before), 0);
    const std::string bytes = readFile(jpeg);

    page(1, inSozai("1.jpg"), "", ""); // as the editor reopens the album
    std::vector<fs::path> progress;
    ASSERT_TRUE(build([&](const fs::path& file) { progress.push_back(file); }).ok);

    struct stat after {};
    ASSERT_EQ(::stat(jpeg.c_str(), &after), 0);
    // The same inode shows the JPEG was not replaced by a new file, not even by a rename over it.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(jpeg), bytes);
    EXPECT_EQ(readFile(albumFile(start)), "1.jpg\r\n\r\n\r\n1\r\n\r\n");
    EXPECT_EQ(std::count(progress.begin(), progress.end(), jpeg), 0);
}

// Killed while converting, with one JPEG already made: the album is the old
// one, and the next build clears what the killed one left.
TEST_F(PhoneBuild, ABuildKilledWhileConvertingLeavesTheOldAlbum) {
    const std::string first = media("first.jpg", "the first album's picture");
    page(1, first, "", "");
    ASSERT_TRUE(build().ok);
    const auto before = albumContent(start);

    // Four HEIC pages replace the first album's single JPEG page. Each one needs converting.
    for (int p = 1; p <= 4; ++p) {
        const fs::path photo = sources / ("IMG_" + std::to_string(p) + ".HEIC");
        ASSERT_TRUE(samplemedia::writeHeif(photo, samplemedia::halvesPicture({64, 32}), {}));
        page(p, photo.string(), "", "");
    }
    // The child kills itself on the third progress report. inChild then gives nullopt, since the
    // child did not end by itself.
    const auto outcome = inChild([&] {
        int reports = 0;
        build([&](const fs::path&) {
            if (++reports == 3) ::raise(SIGKILL); // two conversions begun, at least one done
        });
        return std::string("not killed");
    });
    EXPECT_FALSE(outcome.has_value());
    // Although a JPEG may already be done, data.pgb and every visible sozai file are those of the
    // first album.
    EXPECT_EQ(albumContent(start), before);

    // The next build finishes and leaves no dot-named work files from the killed one.
    ASSERT_TRUE(build().ok);
    for (const std::string& name : namesIn(mediaFolder(start)))
        EXPECT_FALSE(name.starts_with('.')) << "left in sozai: " << name;
    EXPECT_EQ(namesIn(mediaFolder(start)),
              (std::set<std::string>{"1.jpg", "2.jpg", "3.jpg", "4.jpg"}));
}
