// album-web on small albums, read back as text: what the one file holds and
// in what order, each media file stored once, nothing from the album taken as
// markup or fetched from outside it, the fonts cut to the album's letters, and
// the program's exit status and what it leaves behind.
#include "samplemedia/SampleSounds.h"
#include "tests/support/Files.h"
#include "tests/viewer/ViewerFixture.h"
#include "web/FontSubset.h"
#include "web/Html.h"

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <hb.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace web::test {
namespace {

namespace fs = std::filesystem;
using viewer::test::AlbumFolder;
using viewer::test::Page;

struct Outcome {
    int status = -1;
    std::string err;
};

// fileSizeLimit: the largest file the program may write, as on a disk that
// fills up; none when 0.
Outcome runWeb(const QStringList& args, rlim_t fileSizeLimit = 0) {
    QProcess process;
    if (fileSizeLimit > 0)
        process.setChildProcessModifier([fileSizeLimit] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    process.start(QStringLiteral(ALBUM_KIT_DIR "/album-web"), args);
    process.waitForFinished(120000);
    Outcome r;
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.err = process.readAllStandardError().toStdString();
    return r;
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class WebExport : public ::testing::Test {
  protected:
    void SetUp() override {
        album.writePicture("1jpg", QSize(640, 480), QColor(200, 40, 40), "JPEG");
        const int keys[] = {60, 64, 67};
        ASSERT_TRUE(samplemedia::writeTestMidi(album.sozai() + "1mid", keys, 1.5));
        ASSERT_TRUE(samplemedia::writeToneWav(album.sozai() + "2wav", 440, 0.5));
    }
    fs::path out(const std::string& name) const {
        return fs::path(outDir.path().toStdString()) / name;
    }
    std::string exported(const std::vector<Page>& pages) {
        album.writeAlbum(pages);
        const fs::path file = out("album.html");
        const Outcome r = runWeb({"--quiet", QString::fromStdString(album.albumDir()),
                                  QString::fromStdString(file.string())});
        EXPECT_EQ(r.status, 0) << r.err;
        warnings = r.err;
        return testsupport::readFile(file);
    }

    AlbumFolder album;
    QTemporaryDir outDir;
    std::string warnings;
};

TEST(Html, AlbumTextNeverBecomesMarkup) {
    const std::pair<std::string, std::string> cases[] = {
        {"</script><img src=x onerror=alert(1)>",
         "&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt;"},
        {"a & b \"c\" 'd'", "a &amp; b &quot;c&quot; &#39;d&#39;"},
        {"日本語", "日本語"},
        {std::string("bad \xff byte"), "bad \xEF\xBF\xBD byte"},
        {std::string("nul \0 here", 10), "nul \xEF\xBF\xBD here"},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(escapeHtml(text), escaped) << text;
}

TEST_F(WebExport, OneFileWithThePolicyTheScriptHashAndTheMediaAfterThePage) {
    const std::string html = exported({
        {"1jpg", "1mid", "", {"一ページ目"}},
        {"", "true", "2wav", {"二ページ目"}},
        {"", "", "", {"</script><img src=x onerror=alert(1)>"}},
    });
    ASSERT_FALSE(html.empty());
    // The policy allows exactly the one script there is, by its hash.
    const QRegularExpression policy(
        QStringLiteral("content=\"default-src 'none'; img-src data: blob:; media-src data: "
                       "blob:; font-src data:; style-src 'unsafe-inline'; script-src "
                       "'(sha256-[A-Za-z0-9+/=]+)'\""));
    const QString text = QString::fromStdString(html);
    const auto match = policy.match(text);
    ASSERT_TRUE(match.hasMatch());
    // One script runs; the other block is the contract it reads, data only.
    EXPECT_EQ(count(html, "<script"), 2);
    EXPECT_EQ(count(html, "<script type=\"application/json\" id=\"contract\">"), 1);
    const std::size_t scriptStart = html.find("<script>") + 8;
    const std::string script =
        html.substr(scriptStart, html.find("</script>", scriptStart) - scriptStart);
    EXPECT_EQ(match.captured(1).toStdString(), scriptHash(script));
    // The script names no element or attribute of its own: it finds them
    // through the contract, which names every element it reads.
    EXPECT_EQ(count(script, "getElementById('"), 1);
    for (const char* name : {"Text1", "Label4", "Command1", "Image1", "notice", "cover", "auto",
                             "stage", "album", "bookRight"}) {
        EXPECT_EQ(count(script, std::string("'") + name + "'"), 0) << name;
        EXPECT_EQ(count(html, std::string("id=\"") + name + "\""), 1) << name;
        EXPECT_EQ(count(html, std::string("\"") + name + "\":\"" + name + "\""), 1) << name;
    }
    for (const char* name : {"tune", "heard", "sound", "start", "stop", "seconds", "picture"})
        EXPECT_EQ(count(script, std::string("data-") + name), 0) << name;
    // Nothing the browser would fetch from elsewhere.
    EXPECT_FALSE(
        QRegularExpression(QStringLiteral("(src|href)=\"(?!data:|#)")).match(text).hasMatch());
    EXPECT_EQ(count(html, "url("), count(html, "url(data:"));
    // The hostile text is characters only.
    EXPECT_EQ(count(html, "<img src=x"), 0);
    // (broken into two lines by the text box's width)
    EXPECT_EQ(count(html, "&lt;/script&gt;&lt;img src=x \nonerror=alert(1)&gt;"), 1);
    // Cover, fonts and script first; pictures and sounds after.
    const std::size_t firstMedia =
        std::min(html.find("data:image/jpeg"), html.find("data:audio/mp4"));
    EXPECT_LT(html.find("id=\"cover\""), firstMedia);
    EXPECT_LT(html.find("@font-face"), html.find("id=\"cover\""));
    EXPECT_LT(html.find("</script>"), firstMedia);
    // One tune, one sound, one picture.
    EXPECT_EQ(count(html, "data:audio/mp4"), 2);
    EXPECT_EQ(count(html, "data:image/jpeg"), 1);
    // Page 2 carries the tune on; page 3 stops it.
    EXPECT_NE(html.find("id=\"p1\" data-start=\"1\" data-tune=\"t0\" data-heard=\"t0\""),
              std::string::npos);
    EXPECT_NE(html.find("id=\"p2\" data-heard=\"t0\" data-sound=\"s1\""), std::string::npos);
    EXPECT_NE(html.find("id=\"p3\" data-stop=\"1\""), std::string::npos);
    // Reached from the last page, page 1 stops what plays and starts its own tune,
    // and only page 1 is ever reached that way.
    const std::size_t p1 = html.find("id=\"p1\""), p2 = html.find("id=\"p2\"");
    const std::size_t wrap = html.find("data-wrap-stop=\"1\" data-wrap-start=\"1\"");
    EXPECT_TRUE(p1 < wrap && wrap < p2);
    EXPECT_EQ(count(html, "data-wrap-stop="), 1);
}

TEST_F(WebExport, AFileUnderManyNamesIsStoredOnce) {
    // The editor copies a shared file under each page's name.
    for (const char* copy : {"3jpg", "4jpg"})
        fs::copy_file(album.sozai() + "1jpg", album.sozai() + copy);
    fs::copy_file(album.sozai() + "1mid", album.sozai() + "3mid");
    fs::copy_file(album.sozai() + "2wav", album.sozai() + "4wav");
    const std::string html = exported({
        {"1jpg", "1mid", "2wav", {"1"}},
        {"", "", "", {"2"}},
        {"3jpg", "3mid", "", {"3"}},
        {"4jpg", "", "4wav", {"4"}},
    });
    EXPECT_EQ(count(html, "data:image/jpeg"), 1);
    EXPECT_EQ(count(html, "data:audio/mp4"), 2);
    EXPECT_EQ(count(html, "data-picture=\"i0\""), 3);
    EXPECT_EQ(count(html, "data-tune=\"t0\""), 2);
}

TEST_F(WebExport, EachMediumHasOnePlayerForReadersWithoutScript) {
    fs::copy_file(album.sozai() + "1mid", album.sozai() + "3mid");
    const std::string html = exported({
        {"", "1mid", "2wav", {"1"}},
        {"", "true", "", {"2"}},
        {"", "3mid", "", {"3"}},
    });
    // The medium once, as the source of a player inside <noscript>, which a
    // browser running the script keeps as inert text; the script's audio
    // elements hold no source until played.
    EXPECT_EQ(count(html, "data:audio/mp4"), 2);
    EXPECT_EQ(count(html, "<noscript id=\"source-t0\"><p class=\"player\">音楽 <audio controls "
                          "preload=\"none\" src=\"data:audio/mp4;base64,"),
              1);
    EXPECT_EQ(count(html, "<noscript id=\"source-s1\"><p class=\"player\">WAV <audio controls"), 1);
    EXPECT_EQ(count(html, "<audio id=\"t0\" preload=\"none\"></audio>"), 1);
    EXPECT_EQ(count(html, "<audio id=\"s1\" preload=\"none\"></audio>"), 1);
    // Page 3's tune is page 1's: a link to its player there.
    const std::size_t page3 = html.find("<section class=\"page\" id=\"p3\"");
    ASSERT_NE(page3, std::string::npos);
    EXPECT_NE(html.find("<p class=\"player\">音楽 <a href=\"#p1\">1</a></p>", page3),
              std::string::npos);
    // The carried tune is no new player on page 2.
    const std::size_t page2 = html.find("id=\"p2\"");
    EXPECT_EQ(html.substr(page2, page3 - page2).find("class=\"player\""), std::string::npos);
}

TEST_F(WebExport, TextAndNoticeStayAsTheyAre) {
    const std::string html = exported({
        {"<b>x</b>.jpg", "", "", {"", "二行目"}},
    });
    // An HTML parser drops one newline right after <pre>: the page's own
    // first blank line follows it.
    EXPECT_EQ(count(html, "<pre class=\"text\">\n\n二行目"), 1);
    // The notice names the stored name, as text.
    EXPECT_EQ(count(html, "<b>x</b>"), 0);
    EXPECT_EQ(count(html, "画像ファイル「&lt;b&gt;x&lt;/b&gt;.jpg」を表示できません。"), 1)
        << warnings;
    EXPECT_EQ(count(html, "{{"), 0);
}

TEST_F(WebExport, MediaLinkedFromOutsideTheAlbumAreRefused) {
    QTemporaryDir elsewhere;
    const fs::path outside = fs::path(elsewhere.path().toStdString());
    fs::copy_file(album.sozai() + "1jpg", outside / "secret.jpg");
    fs::copy_file(album.sozai() + "1mid", outside / "secret.mid");
    fs::create_symlink(outside / "secret.jpg", album.sozai() + "5jpg");
    fs::create_symlink(outside / "secret.mid", album.sozai() + "5mid");
    const std::string html = exported({{"5jpg", "5mid", "", {"外のファイル"}}});
    EXPECT_EQ(count(html, "data:image/jpeg"), 0);
    EXPECT_EQ(count(html, "data:audio/mp4"), 0);
    EXPECT_NE(html.find("画像ファイル「5jpg」を表示できません。"), std::string::npos);
    EXPECT_EQ(count(warnings, "「5jpg」"), 1) << warnings;
}

TEST_F(WebExport, FontsHoldTheAlbumsLettersAndFewOthers) {
    const std::string html = exported({{"", "", "", {"薔薇の庭"}}});
    const std::string marker = "data:font/ttf;base64,";
    int fonts = 0;
    for (std::size_t at = html.find(marker); at != std::string::npos;
         at = html.find(marker, at + 1)) {
        ++fonts;
        const std::size_t start = at + marker.size();
        const QByteArray ttf = QByteArray::fromBase64(
            QByteArray::fromStdString(html.substr(start, html.find(')', start) - start)));
        hb_blob_t* blob = hb_blob_create(ttf.constData(), unsigned(ttf.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        hb_font_t* font = hb_font_create(face);
        hb_codepoint_t glyph = 0;
        for (char32_t c : {U'薔', U'薇', U'庭', U'次', U'再', U'A'})
            EXPECT_TRUE(hb_font_get_nominal_glyph(font, c, &glyph)) << int(c);
        EXPECT_FALSE(hb_font_get_nominal_glyph(font, U'鬱', &glyph));
        EXPECT_LT(ttf.size(), 200000);
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    EXPECT_EQ(fonts, 2);
}

TEST_F(WebExport, ExitStatusAndWhatIsLeftBehind) {
    album.writeAlbum({{"1jpg", "", "", {"1"}}});
    const QString albumDir = QString::fromStdString(album.albumDir());
    {
        SCOPED_TRACE("an unwritable folder is refused before any work");
        const fs::path locked = out("locked");
        fs::create_directory(locked);
        chmod(locked.c_str(), 0555);
        const Outcome r =
            runWeb({"--quiet", albumDir, QString::fromStdString((locked / "a.html").string())});
        chmod(locked.c_str(), 0755);
        if (geteuid() != 0) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("書き込めません"), std::string::npos) << r.err;
            EXPECT_TRUE(testsupport::namesIn(locked).empty());
        }
    }
    {
        SCOPED_TRACE("a folder that is not an album: no file under any name");
        const Outcome r = runWeb({"--quiet", QString::fromStdString(out("nothing").string()),
                                  QString::fromStdString(out("b.html").string())});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("album-web: "), std::string::npos);
        EXPECT_EQ(testsupport::namesIn(out("")), std::set<std::string>{"locked"});
    }
    {
        SCOPED_TRACE("usage errors");
        EXPECT_EQ(runWeb({albumDir}).status, 2);
        EXPECT_EQ(runWeb({"--page-seconds", "0", albumDir, "x.html"}).status, 2);
        const Outcome help = runWeb({"--help"});
        EXPECT_EQ(help.status, 0);
    }
    {
        SCOPED_TRACE("an incomplete album: its complete pages after the reader's message");
        album.writeAlbumBytes(viewer::test::albumBytes({{"", "", "", {"一"}}}) + "1jpg\r\n\r\n");
        const Outcome r = runWeb({albumDir, QString::fromStdString(out("c.html").string())});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("album-web: "), std::string::npos);
        EXPECT_NE(r.err.find("1 ページ"), std::string::npos) << r.err;
        const std::string html = testsupport::readFile(out("c.html"));
        EXPECT_EQ(count(html, "<section"), 1);
        EXPECT_EQ(testsupport::namesIn(out("")), (std::set<std::string>{"c.html", "locked"}));
    }
}

// An output that is one of the album's own files, under any name, is a usage
// error: the album stays as it was, and nothing is written anywhere. A new
// file in the album folder is an output like any other.
TEST_F(WebExport, TheAlbumsOwnFilesAreNoOutput) {
    album.writeAlbum({{"1jpg", "1mid", "2wav", {"一"}}});
    for (const auto& [what, file] : viewer::test::albumOwnFileNames(album, "1jpg", out("links"))) {
        const auto before = testsupport::treeOf(album.dir());
        const auto outside = testsupport::treeOf(out(""));
        const Outcome r = runWeb({"--quiet", QString::fromStdString(album.albumDir()),
                                  QString::fromStdString(file.string())});
        EXPECT_EQ(r.status, 2) << what << ": " << r.err;
        EXPECT_NE(r.err.find("書き出し先にできません"), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(testsupport::treeOf(album.dir()), before) << what;
        EXPECT_EQ(testsupport::treeOf(out("")), outside) << what;
    }
    const fs::path inAlbum = album.dir() / "アルバム.html";
    const Outcome r = runWeb({"--quiet", QString::fromStdString(album.albumDir()),
                              QString::fromStdString(inAlbum.string())});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testsupport::readFile(inAlbum).rfind("<!DOCTYPE html>", 0), 0u);
}

TEST_F(WebExport, TwoPhotosOfTheSameSizeAreBothShown) {
    // A BMP's size in bytes is its width and height alone: two colours, one size.
    album.writePicture("5bmp", QSize(64, 48), QColor(200, 40, 40), "BMP");
    album.writePicture("6bmp", QSize(64, 48), QColor(40, 40, 200), "BMP");
    ASSERT_EQ(fs::file_size(album.sozai() + "5bmp"), fs::file_size(album.sozai() + "6bmp"));
    const std::string html = exported({{"5bmp", "", "", {"赤"}}, {"6bmp", "", "", {"青"}}});
    EXPECT_EQ(count(html, "data:image/jpeg"), 2);
    EXPECT_EQ(count(html, "data-picture=\"i0\""), 1);
    EXPECT_EQ(count(html, "data-picture=\"i1\""), 1);
}

// Media no program may read: a pipe and a 1 TiB sparse file under a tune's
// name, and a 1 TiB picture shown on two pages. Nothing blocks on the pipe and
// nothing reads the giants (either would take minutes or for ever); each tune
// is named in one warning and the page is written.
TEST_F(WebExport, HostileMediaAreRefusedBeforeAnyReadWithOneWarningEach) {
    ASSERT_EQ(::mkfifo((album.sozai() + "7mid").c_str(), 0644), 0);
    testsupport::writeFile(album.sozai() + "8mid", "MThd");
    ASSERT_EQ(::truncate((album.sozai() + "8mid").c_str(), off_t(1) << 40), 0);
    for (const char* name : {"9jpg", "10jpg"}) {
        fs::copy_file(album.sozai() + "1jpg", album.sozai() + name);
        ASSERT_EQ(::truncate((album.sozai() + name).c_str(), off_t(1) << 40), 0);
    }
    const auto started = std::chrono::steady_clock::now();
    const std::string html = exported({{"9jpg", "7mid", "", {"1"}},
                                       {"10jpg", "8mid", "", {"2"}},
                                       {"9jpg", "7mid", "", {"3"}},
                                       {"", "true", "", {"4"}}});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_EQ(count(html, "<section"), 4);
    EXPECT_EQ(count(html, "data:audio/mp4"), 0);
    EXPECT_EQ(count(warnings, "「7mid」"), 1) << warnings;
    EXPECT_EQ(count(warnings, "「8mid」"), 1) << warnings;
    EXPECT_EQ(count(warnings, "「true」"), 0) << warnings;
}

// SIGTERM or Ctrl+C while a long tune is rendered and encoded: the program
// ends at once, and no file is left under any name.
TEST_F(WebExport, AnInterruptedExportLeavesNoFile) {
    const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    ASSERT_TRUE(samplemedia::writeTestMidi(album.sozai() + "3mid", keys, 900));
    album.writeAlbum({{"1jpg", "3mid", "", {"長い曲"}}});
    for (int signal : {SIGTERM, SIGINT}) {
        QProcess process;
        process.start(QStringLiteral(ALBUM_KIT_DIR "/album-web"),
                      {"--progress-lines", QString::fromStdString(album.albumDir()),
                       QString::fromStdString(out("long.html").string())});
        ASSERT_TRUE(process.waitForStarted());
        // Interrupted in the sound: past the pictures' part of the progress.
        bool sounding = false;
        while (!sounding && process.waitForReadyRead(60000))
            while (process.canReadLine())
                sounding |= process.readLine().startsWith("progress 1 1 600");
        ASSERT_TRUE(sounding);
        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10000)) << "the export went on after the signal";
        EXPECT_EQ(process.exitCode(), 130);
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains("中断"));
        EXPECT_TRUE(testsupport::namesIn(out("")).empty());
    }
}

// A page the disk takes only in part is an error, and the page exported
// before keeps its name and its bytes; nothing else is left behind.
TEST_F(WebExport, APageTheDiskTakesOnlyInPartLeavesTheEarlierOne) {
    album.writeAlbum({{"1jpg", "1mid", "2wav", {"一ページ目"}}});
    const fs::path file = out("album.html");
    testsupport::writeFile(file, "the page exported before");
    const Outcome r = runWeb({"--quiet", QString::fromStdString(album.albumDir()),
                              QString::fromStdString(file.string())},
                             16 * 1024);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("書き込めません"), std::string::npos) << r.err;
    EXPECT_EQ(testsupport::readFile(file), "the page exported before");
    EXPECT_EQ(testsupport::namesIn(out("")), std::set<std::string>{"album.html"});
}

} // namespace
} // namespace web::test
