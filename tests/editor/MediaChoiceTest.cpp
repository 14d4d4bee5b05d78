// The three browse buttons and the preview of the chosen picture.
#include "samplemedia/SamplePhotos.h"
#include "samplemedia/SamplePictures.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/Pictures.h"
#include "widgets/PictureBox.h"

#include <QImage>
#include <fstream>

namespace folvane::test {
namespace {

struct BrowseCase {
    const char* button;
    const char* box;
    std::optional<const char*> chosen; // nullopt: the dialog is cancelled
    bool accepted;
};

// The filters are label and pattern pairs joined by "|", with several patterns of one pair joined
// by ";". Each case compares the filter handed to the dialog with these strings exactly.
const char* const kPictureFilter =
    "画像(bmp,jpg,gif)|*.bmp;*.jpg;*.gif|"
    "写真(png,heic,heif,avif,webp)|*.png;*.heic;*.heif;*.avif;*.webp";
const char* const kTuneFilter = "MIDファイル(mid)|*.mid";
const char* const kSoundFilter = "WAVファイル(wav)|*.wav";

// Taken together, these cases show that only the end of the name decides, whatever its case.
// "JPG", "Bmp", "HEIC" and "WebP" pass, "/pics/seajpeg" and "/tunes/amid" pass without a dot, and
// "jpe", "heics", "midi" and "wave" are refused. A cancelled choice is marked accepted because no
// refusal is expected for it.
const BrowseCase kBrowseCases[] = {
    {"Command1", "Text1", "/pics/sea.JPG", true},
    {"Command1", "Text1", "/pics/sea.Bmp", true},
    {"Command1", "Text1", "/pics/sea.gif", true},
    {"Command1", "Text1", "/pics/sea.jpeg", true},
    {"Command1", "Text1", "/pics/seajpeg", true}, // only the ending counts
    {"Command1", "Text1", "/pics/sea.jpe", false},
    {"Command1", "Text1", "/pics/sea.png", true},
    {"Command1", "Text1", "/pics/IMG_0412.HEIC", true},
    {"Command1", "Text1", "/pics/a.Heif", true},
    {"Command1", "Text1", "/pics/a.avif", true},
    {"Command1", "Text1", "/pics/a.WebP", true},
    {"Command1", "Text1", "/pics/sea.tif", false},
    {"Command1", "Text1", "/pics/a.heics", false},
    {"Command1", "Text1", "/pics/sea_jpg", false}, // four characters: "_jpg"
    {"Command1", "Text1", "gif", false},           // shorter than four: the whole name
    {"Command1", "Text1", std::nullopt, true},
    {"Command2", "Text2", "/tunes/a b.MID", true},
    {"Command2", "Text2", "/tunes/amid", true},
    {"Command2", "Text2", "mid", true},
    {"Command2", "Text2", "/tunes/a.midi", false},
    {"Command2", "Text2", "id", false},
    {"Command2", "Text2", std::nullopt, true},
    {"Command3", "Text3", "/sounds/a.Wav", true},
    {"Command3", "Text3", "/sounds/awav", true},
    {"Command3", "Text3", "/sounds/a.wave", false},
    {"Command3", "Text3", "/sounds/a.mid", false},
    {"Command3", "Text3", std::nullopt, true},
};

// The behaviour expected of one browse button: the filter given to the dialog, the single message
// shown when an ending is refused, and the calls recorded after the click.
struct ButtonRule {
    const char* filter;
    const char* refusal;
    std::vector<std::string> followUp;
};

// Any button other than Command1 or Command2 falls through to the sound rule, so only "Command3"
// should reach the last return.
ButtonRule ruleOf(const std::string& button) {
    if (button == "Command1") return {kPictureFilter, "画像ファイルではありません", {}};
    // The two calls are expected after every Command2 click, whether it was a choice, a refusal or
    // a cancel, because the test compares calls() with followUp in every case.
    if (button == "Command2")
        return {kTuneFilter, "midファイルではありません", {"stop myum", "close myum"}};
    return {kSoundFilter, "wavファイルではありません", {}};
}

using Browse = EditorTest;

TEST_F(Browse, EndingsAreCheckedAndTheBoxTakesTheChoiceOrIsEmptied) {
    for (const BrowseCase& c : kBrowseCases) {
        SCOPED_TRACE(std::string(c.button) + " " + (c.chosen ? *c.chosen : "(cancel)"));
        const ButtonRule rule = ruleOf(c.button);
        // The box holds "/old/choice" before the click, so an empty box afterwards shows that a
        // cancel or refusal clears it rather than keeping the earlier text.
        type(c.box, QStringLiteral("/old/choice"));
        // The captured messages and dialog showings are cleared so that each case's checks see
        // only its own click.
        messages.messages.clear();
        dialog.showings.clear();
        // The dialog gets one queued answer, where nullopt plays the part of Cancel.
        dialog.answers = {c.chosen ? std::optional(QString::fromUtf8(*c.chosen)) : std::nullopt};

        click(c.button);

        // Every click must open exactly one open dialog, not a save dialog, with the button's
        // filter and an empty starting name. The dialog's own file name stays empty afterwards.
        ASSERT_EQ(dialog.showings.size(), 1u);
        EXPECT_FALSE(dialog.showings[0].save);
        EXPECT_EQ(dialog.showings[0].filter, QString::fromUtf8(rule.filter));
        EXPECT_TRUE(dialog.showings[0].fileName.isEmpty());
        EXPECT_TRUE(dialog.fileName().isEmpty());
        // The chosen path is expected only when it was given and accepted. A cancel or a refused
        // ending expects the empty QString.
        const QString expected = c.accepted && c.chosen ? QString::fromUtf8(*c.chosen) : QString();
        EXPECT_EQ(text(c.box), expected);
        const std::vector<QString> refusal{QString::fromUtf8(rule.refusal)};
        EXPECT_EQ(messages.messages, c.accepted ? std::vector<QString>{} : refusal);
        EXPECT_EQ(calls(), rule.followUp);
    }
}

// The first showing is answered with a file and the second with Cancel. The second showing must
// still start with an empty name instead of the first choice.
TEST_F(Browse, EachShowingStartsWithAnEmptyNameAfterAChoice) {
    dialog.answers = {QStringLiteral("/tunes/a.mid"), std::nullopt};
    click("Command2");
    click("Command2");
    ASSERT_EQ(dialog.showings.size(), 2u);
    EXPECT_TRUE(dialog.showings[1].fileName.isEmpty());
    EXPECT_TRUE(text("Text2").isEmpty()); // the cancel reports the empty name
}

// A picture file of a solid colour, saved as BMP.
std::string writePicture(const std::filesystem::path& file, int width, int height,
                         QColor colour = Qt::red) {
    // A solid RGB32 image saved as BMP. The helper uses EXPECT instead of ASSERT because it
    // returns a value.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "BMP"));
    return file.string();
}

struct FitCase {
    int width, height;                    // pixels
    float left, top, fitWidth, fitHeight; // twips in the 3495 x 2655 frame
};

using Preview = EditorTest;

TEST_F(Preview, ChosenPictureIsFittedIntoThePreviewFrame) {
    // Each case scales by the smaller of the two ratios and centres the result. For 640x480 the
    // ratios are 3495/640 = 5.46 and 2655/480 = 5.53, so the width is 3495, the height is
    // 480*3495/640 = 2621.25 and the top is (2655-2621.25)/2 = 16.875. For 1x1 the scale is 2655,
    // so the left is (3495-2655)/2 = 420. The size 233x177 times 15 gives exactly 3495x2655.
    const FitCase cases[] = {
        {640, 480, 0, 16.875f, 3495, 2621.25f},
        {480, 640, 751.875f, 0, 1991.25f, 2655},
        {233, 177, 0, 0, 3495, 2655}, // the frame's own proportions fill it
        {1, 1, 420, 0, 2655, 2655},   // enlarged
    };
    auto* image1 = control<widgets::PictureBox>("Image1");
    for (const FitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string path =
            writePicture(root() / (std::to_string(c.width) + ".bmp"), c.width, c.height);
        dialog.answers = {QString::fromStdString(path)};
        click("Command1");
        ASSERT_TRUE(image1->hasPicture());
        EXPECT_FLOAT_EQ(image1->twipsLeft(), c.left);
        EXPECT_FLOAT_EQ(image1->twipsTop(), c.top);
        EXPECT_FLOAT_EQ(image1->twipsWidth(), c.fitWidth);
        EXPECT_FLOAT_EQ(image1->twipsHeight(), c.fitHeight);
        // The box must stretch the picture to the fitted size rather than draw it at its own pixel
        // size.
        EXPECT_TRUE(image1->stretch());
        EXPECT_TRUE(image1->isVisible());
        EXPECT_TRUE(messages.messages.empty());
    }
}

TEST_F(Preview, FittedPictureIsDrawnCentredInTheGreyFrame) {
    const QColor grey(128, 128, 128), red(255, 0, 0);
    dialog.answers = {QString::fromStdString(writePicture(root() / "tall.bmp", 480, 640))};
    click("Command1");
    QImage shown = control("Frame1")->grab().toImage();
    // 1991.25 twips wide, 751.875 from the left: pixels 50 to 182.
    EXPECT_EQ(shown.pixelColor(20, 88), grey);
    // The tall picture fills the frame's height, so the centre column is red in both the first row
    // and the last row (176).
    EXPECT_EQ(shown.pixelColor(116, 0), red);
    EXPECT_EQ(shown.pixelColor(116, 176), red);
    EXPECT_EQ(shown.pixelColor(210, 88), grey);

    dialog.answers = {QString::fromStdString(writePicture(root() / "wide.bmp", 640, 480))};
    click("Command1");
    shown = control("Frame1")->grab().toImage();
    // The wide picture spans the frame from column 0 to column 232. Its bottom edge is at
    // (16.875+2621.25)/15 = 175.9 pixels, so row 176 is still grey frame.
    EXPECT_EQ(shown.pixelColor(0, 88), red);
    EXPECT_EQ(shown.pixelColor(232, 88), red);
    EXPECT_EQ(shown.pixelColor(116, 176), grey);
}

TEST_F(Preview, EmptyOrUnloadablePathLeavesThePreviewEmpty) {
    auto* image1 = control<widgets::PictureBox>("Image1");
    auto* notice = label("pictureNotice");
    const std::string picture = writePicture(root() / "a.bmp", 64, 48);
    // This file has an accepted ".jpg" ending but its bytes are not a picture, so it gets past the
    // ending check and then fails to load.
    std::ofstream(root() / "broken.jpg") << "not a picture";

    struct Case {
        const char* name;
        std::optional<QString> chosen;
        bool notice;
    } cases[] = {
        {"cancelled", std::nullopt, false},
        {"missing file", QStringLiteral("/no/such/picture.jpg"), true},
        {"not a picture", QString::fromStdString((root() / "broken.jpg").string()), true},
        {"refused ending", QStringLiteral("/pics/a.tif"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first loads a good picture and then makes the bad choice. This proves the
        // second click removes a picture already shown, not merely that nothing was loaded.
        dialog.answers = {QString::fromStdString(picture), c.chosen};
        click("Command1");
        ASSERT_TRUE(image1->hasPicture());
        click("Command1");
        EXPECT_FALSE(image1->hasPicture());
        EXPECT_EQ(image1->twipsWidth(), 0.0f);
        EXPECT_EQ(image1->twipsHeight(), 0.0f);
        // The notice appears only for a path that was accepted but could not be loaded. A cancel
        // or a refused ending leaves it hidden.
        EXPECT_EQ(notice->isVisible(), c.notice);
        const QImage shown = control("Frame1")->grab().toImage();
        // After clearing, the frame's centre pixel shows the grey background.
        EXPECT_EQ(shown.pixelColor(116, 88), QColor(128, 128, 128));
    }
}

// The picture is decoded off the window's thread: choosing it returns before
// it is shown, and the preview follows. A decode that ends after the user
// chose another picture, or cancelled the choice, is dropped.
TEST_F(Preview, APictureIsDecodedOffTheWindowsThreadAndALateOneIsDropped) {
    auto* image1 = control<widgets::PictureBox>("Image1");
    auto* notice = label("pictureNotice");
    const QString wide = QString::fromStdString(writePicture(root() / "wide.bmp", 640, 480));
    const QString tall = QString::fromStdString(writePicture(root() / "tall.bmp", 480, 640));
    dialog.answers = {wide};
    button("Command1")->click(); // without waiting for the preview
    // Right after the click the picture is not yet there. It appears only once settlePreview has
    // run.
    EXPECT_FALSE(image1->hasPicture());
    window->settlePreview();
    ASSERT_TRUE(image1->hasPicture());
    EXPECT_FLOAT_EQ(image1->twipsWidth(), 3495);

    // The second click cancels while the first decode may still be running. After settling, the
    // empty box, the missing picture and the hidden notice show that the late result was dropped.
    dialog.answers = {wide, std::nullopt}; // chosen, then the choice cancelled
    button("Command1")->click();
    button("Command1")->click();
    window->settlePreview();
    EXPECT_TRUE(text("Text1").isEmpty());
    EXPECT_FALSE(image1->hasPicture());
    EXPECT_FALSE(notice->isVisible());

    dialog.answers = {wide, tall}; // the later choice is the one shown
    button("Command1")->click();
    button("Command1")->click();
    window->settlePreview();
    ASSERT_TRUE(image1->hasPicture());
    // A width of 1991.25 is the tall picture's fit, so the wide decode, whenever it finished, was
    // not the one kept.
    EXPECT_FLOAT_EQ(image1->twipsWidth(), 1991.25f);
}

// Phone pictures are previewed as the album will show them: a HEIC stored
// turned stands upright (red on top), whether browsed or typed and shown
// again on coming back to the page; one that cannot be decoded gets the notice.
TEST_F(Preview, PhonePicturesAreShownUprightOrGetTheNotice) {
    const std::filesystem::path turned = root() / "IMG_0412.HEIC";
    // Orientation 6 marks the stored 64x32 halves picture as turned, so shown upright it is 32
    // wide and 64 high with red on top.
    ASSERT_TRUE(
        samplemedia::writeHeif(turned, samplemedia::halvesPicture({64, 32}), {.orientation = 6}));
    const std::string whole = testsupport::readFile(turned);
    // Only the first half of the valid file's bytes is kept, which gives a HEIC that the test
    // expects to fail decoding and get the notice.
    testsupport::writeFile(root() / "cut.heic", whole.substr(0, whole.size() / 2));
    // This file holds PNG bytes under a ".jpg" name and is expected to be shown. Its ending passes
    // the check, and the content is still decoded and turned.
    ASSERT_TRUE(
        samplemedia::writePng(root() / "png-named.jpg", samplemedia::halvesPicture({64, 32}), 6));
    auto* image1 = control<widgets::PictureBox>("Image1");
    auto* notice = label("pictureNotice");
    struct Case {
        const char* name;
        bool typed; // typed into Text1, then shown again by leaving the page and coming back
        bool shown;
    } cases[] = {
        {"IMG_0412.HEIC", false, true},
        {"IMG_0412.HEIC", true, true},
        {"png-named.jpg", false, true},
        {"cut.heic", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.typed ? " typed" : " browsed"));
        const QString path = QString::fromStdString((root() / c.name).string());
        messages.messages.clear();
        if (c.typed) {
            type("Text1", path);
            click("Command9");
            click("Command11");
        } else {
            dialog.answers = {path};
            click("Command1");
        }
        EXPECT_EQ(text("Text1"), path);
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_EQ(image1->hasPicture(), c.shown);
        EXPECT_EQ(notice->isVisible(), !c.shown);
        if (!c.shown) continue;
        // 2655 * 32 / 64 = 1327.5.
        EXPECT_FLOAT_EQ(image1->twipsWidth(), 1327.5f); // 32 x 64 fitted to the frame's height
        EXPECT_FLOAT_EQ(image1->twipsHeight(), 2655);
        const QImage frame = control("Frame1")->grab().toImage();
        // Rows 40 and 140 lie in the upper and lower halves of the 177-pixel frame at its centre
        // column, so red must be above blue.
        EXPECT_TRUE(testsupport::near(frame.pixelColor(116, 40), samplemedia::kRed));
        EXPECT_TRUE(testsupport::near(frame.pixelColor(116, 140), samplemedia::kBlue));
    }
}

} // namespace
} // namespace folvane::test
