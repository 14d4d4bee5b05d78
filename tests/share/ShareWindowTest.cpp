// The share's page kept in the cache by the album's contents, and its window:
// the code on the screen read back by a QR reader, the chooser of addresses,
// the message when there is none, and the port closed when the window closes
// or the sharing ends by itself.
#include "share/ShareWindow.h"
#include "share/PageCache.h"
#include "tests/support/Files.h"
#include "tests/viewer/ViewerFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <arpa/inet.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace share::test {
namespace {

namespace fs = std::filesystem;
using viewer::test::AlbumFolder;
using viewer::test::Page;

const std::vector<Page> kPages = {{"", "", "", {"一ページ目"}}, {"", "", "", {"二ページ目"}}};

// Whether something accepts connections on 127.0.0.x:port.
bool listening(const char* address, unsigned port) {
    // Connect succeeds only when a listener is there; the socket is closed either way.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address, &to.sin_addr);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    close(fd);
    return connected;
}

// The status code of a GET from that loopback address, the whole answer read.
std::string fetch(const char* source, unsigned port, const std::string& path) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from = {}, to = {};
    from.sin_family = to.sin_family = AF_INET;
    // Binding the source to a chosen 127.0.0.x address lets the server see a different peer for
    // each address, which is how the counting test poses as two phones.
    inet_pton(AF_INET, source, &from.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    std::string answer;
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        // The loop below reads until the other side closes, so the whole answer is gathered.
        const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
        if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[65536];
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
                answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    // The status is the text after the first space: "HTTP/1.1 200 OK" gives "200". No answer gives
    // an empty string.
    const std::size_t space = answer.find(' ');
    return space == std::string::npos ? std::string() : answer.substr(space + 1, 3);
}

// Returns the first .html file or an empty path; the tests take an empty path to mean no page was
// kept.
fs::path pageIn(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".html") return e.path();
    return {};
}

class ShareCache : public ::testing::Test {
  protected:
    void SetUp() override { album.writeAlbum(kPages); }
    fs::path cache() const { return fs::path(cacheDir.path().toStdString()); }
    // Asks preparePage for the album's page with the temporary folder as the cache.
    PreparedPage prepare() {
        web::ExportRequest request;
        request.album = album.dir();
        return preparePage(request, cache());
    }
    AlbumFolder album;
    QTemporaryDir cacheDir;
};

TEST_F(ShareCache, TheKeyFollowsTheAlbumFileAndEachMediaFilesSizeAndTime) {
    album.writeMedia("1.wav", "RIFF");
    const auto first = albumKey(album.dir());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 64u);
    EXPECT_EQ(albumKey(album.dir()), first) << "unchanged, the same name";

    const fs::path media = album.dir() / "sozai" / "1.wav";
    const auto time = fs::last_write_time(media);
    // The same size with the time put back keeps the key, which shows that media files count only
    // by size and time and their bytes are not read.
    album.writeMedia("1.wav", "RIFX"); // same size, same time: the bytes are not read
    fs::last_write_time(media, time);
    EXPECT_EQ(albumKey(album.dir()), first);

    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"a media file's time", [&] { fs::last_write_time(media, time - std::chrono::hours(1)); }},
        {"a media file's size", [&] { album.writeMedia("1.wav", "RIFF and more"); }},
        {"a media file added", [&] { album.writeMedia("2.jpg", "x"); }},
        {"the album file",
         [&] {
             album.writeAlbum({{"", "", "", {"一ページ目!"}}});
         }},
    };
    // The changes build on one another, and each key must be new to the set, so no change may
    // bring back an earlier name.
    std::set<std::string> seen = {*first};
    for (const auto& c : changes) {
        c.make();
        const auto key = albumKey(album.dir());
        ASSERT_TRUE(key);
        EXPECT_TRUE(seen.insert(*key).second) << c.change << " did not change the name";
    }
    // Without data.pgb there is no key.
    fs::remove(album.dir() / "data.pgb");
    EXPECT_FALSE(albumKey(album.dir()));
}

TEST_F(ShareCache, APageIsWrittenOnceAndAChangedAlbumAgain) {
    const PreparedPage first = prepare();
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_FALSE(first.fromCache);
    // The policy must begin with default-src 'none'; and appear in the page's own bytes.
    EXPECT_EQ(first.policy.rfind("default-src 'none';", 0), 0u) << first.policy;
    const std::string bytes = testsupport::readFile(first.file);
    EXPECT_NE(bytes.find(first.policy), std::string::npos);

    const PreparedPage second = prepare();
    ASSERT_TRUE(second.ok);
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(second.file, first.file);
    EXPECT_EQ(second.policy, first.policy);

    // Rewriting the album changes the key, so a new file is written with the new text.
    album.writeAlbum({{"", "", "", {"書き換えたページ"}}});
    const PreparedPage third = prepare();
    ASSERT_TRUE(third.ok);
    EXPECT_FALSE(third.fromCache);
    EXPECT_NE(third.file, first.file);
    EXPECT_NE(testsupport::readFile(third.file).find("書き換えたページ"), std::string::npos);
}

TEST_F(ShareCache, AnAlbumThatCannotBeReadIsToldAndNothingIsKept) {
    fs::remove(album.dir() / "data.pgb");
    const PreparedPage page = prepare();
    EXPECT_FALSE(page.ok);
    EXPECT_FALSE(page.error.empty());
    // A failed preparation leaves no .html in the cache.
    EXPECT_TRUE(pageIn(cache()).empty());
}

TEST_F(ShareCache, OnlyTheMostRecentlyUsedPagesAreKept) {
    // Each name is 63 'a's and one digit, 64 characters like a key. The digit table holds ten, so
    // this needs kKeptPages + 3 <= 10.
    const std::string hex(63, 'a');
    std::vector<fs::path> pages;
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < kKeptPages + 3; ++i) {
        pages.push_back(cache() / (hex + std::string(1, "0123456789"[i]) + ".html"));
        std::ofstream(pages.back()) << "page";
        // Page i is i minutes old, so pages 0 to kKeptPages - 1 are the newest and the rest must
        // go.
        fs::last_write_time(pages.back(), now - std::chrono::minutes(i));
    }
    // Older than every page, but its name is not shaped like a key, so keepRecent must leave it.
    const fs::path other = cache() / "notes.html";
    std::ofstream(other) << "not ours";
    fs::last_write_time(other, now - std::chrono::hours(5));
    keepRecent(cache());
    for (int i = 0; i < static_cast<int>(pages.size()); ++i)
        EXPECT_EQ(fs::exists(pages[static_cast<std::size_t>(i)]), i < kKeptPages) << i;
    EXPECT_TRUE(fs::exists(other)) << "a file the cache did not make is left alone";
}

class ShareWindowRun : public ::testing::Test {
  protected:
    void SetUp() override { album.writeAlbum(kPages); }
    ShareSettings settings() const {
        ShareSettings s;
        s.album = album.dir();
        s.cache = cacheDir.path().toStdString();
        // A fixed loopback address, so no network is looked up.
        s.address = QHostAddress("127.0.0.1");
        return s;
    }
    // Runs the event loop in 20 ms slices until done holds or ms pass. It never fails by itself;
    // the check that follows does.
    static void waitFor(const std::function<bool()>& done, int ms = 3000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    AlbumFolder album;
    QTemporaryDir cacheDir;
};

TEST_F(ShareWindowRun, TheCodeOnTheScreenReadsAsTheAddressShown) {
    ShareWindow window(settings());
    window.show();
    // The page is ready and the server is up by the time begin returns, as the assert right after
    // shows.
    window.begin();
    ASSERT_TRUE(window.server()) << window.message().toStdString();
    const QString shown = window.shownAddress();
    EXPECT_TRUE(shown.startsWith("http://127.0.0.1:")) << shown.toStdString();
    EXPECT_EQ(window.windowTitle(), "スマートフォンで見る");

    QTemporaryDir shot;
    const QString png = shot.filePath("window.png");
    ASSERT_TRUE(window.grab().save(png));
    QProcess zbar;
    // zbarimg decodes the QR code in the screenshot; --raw prints only its text, which must equal
    // the address shown.
    zbar.start("zbarimg", {"--raw", "-q", png});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    EXPECT_EQ(zbar.exitCode(), 0) << zbar.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), shown);

    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == "コピー") b->click();
    EXPECT_EQ(QApplication::clipboard()->text(), shown);
}

TEST_F(ShareWindowRun, ThePhonesThatOpenedThePageAreCounted) {
    ShareWindow window(settings());
    window.show();
    window.begin();
    ASSERT_TRUE(window.server());
    const unsigned port = window.server()->port();
    const std::string path = "/" + window.shownAddress().section('/', 3, 3).toStdString() + "/";
    EXPECT_EQ(window.phonesShown(), "まだどのスマートフォンでも開かれていません");
    EXPECT_EQ(fetch("127.0.0.2", port, "/nothing/"), "404");
    EXPECT_EQ(fetch("127.0.0.2", port, path), "200");
    // A second request from the same address must not be counted again.
    EXPECT_EQ(fetch("127.0.0.2", port, path), "200"); // the same phone again
    // The count reaches the window through events, so the test waits for it.
    waitFor([&] { return window.phonesShown().startsWith("1 "); });
    EXPECT_EQ(window.phonesShown(), "1 台のスマートフォンで開かれました");
    EXPECT_EQ(fetch("127.0.0.3", port, path), "200");
    waitFor([&] { return window.phonesShown().startsWith("2 "); });
    EXPECT_EQ(window.phonesShown(), "2 台のスマートフォンで開かれました");
}

TEST_F(ShareWindowRun, StoppingTheWritingClosesTheWindowAndKeepsNoPage) {
    ShareWindow window(settings());
    window.show();
    QPushButton* stop = nullptr;
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == "中止") stop = b;
    ASSERT_TRUE(stop);
    EXPECT_TRUE(stop->isVisible());
    // Pressed while the page is written: the window is kept alive between its steps.
    QTimer::singleShot(0, stop, &QPushButton::click);
    window.begin();
    EXPECT_FALSE(window.server());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(pageIn(cacheDir.path().toStdString()).empty());
}

TEST_F(ShareWindowRun, ClosingTheWindowClosesThePortAtOnce) {
    ShareWindow window(settings());
    window.show();
    window.begin();
    ASSERT_TRUE(window.server());
    const unsigned port = window.server()->port();
    // The port is checked straight after close, without running events, so the server must stop
    // inside close.
    EXPECT_TRUE(listening("127.0.0.1", port));
    window.close();
    EXPECT_FALSE(window.server());
    EXPECT_FALSE(listening("127.0.0.1", port));
}

TEST_F(ShareWindowRun, WithSeveralAddressesTheUserChoosesOne) {
    ShareSettings s = settings();
    // With no fixed address the window asks lanAddresses. Two answers give a chooser of two, with
    // the first one used at the start.
    s.address.reset();
    s.lanAddresses = [] {
        return std::vector<QHostAddress>{QHostAddress("127.0.0.1"), QHostAddress("127.0.0.2")};
    };
    ShareWindow window(s);
    window.show();
    window.begin();
    auto* choice = window.findChild<QComboBox*>();
    ASSERT_TRUE(choice);
    EXPECT_TRUE(choice->isVisible());
    EXPECT_EQ(choice->count(), 2);
    const QString first = window.shownAddress();
    EXPECT_TRUE(first.startsWith("http://127.0.0.1:")) << first.toStdString();
    const unsigned firstPort = window.server()->port();

    choice->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the test emits it as a user's choice would.
    emit choice->activated(1);
    const QString second = window.shownAddress();
    EXPECT_TRUE(second.startsWith("http://127.0.0.2:")) << second.toStdString();
    // The text after the host holds the token, and a new server must get a new one.
    EXPECT_NE(first.section('/', 3), second.section('/', 3)) << "a new token";
    // The old listener must be gone and the new one bound to the chosen address.
    EXPECT_FALSE(listening("127.0.0.1", firstPort));
    EXPECT_TRUE(listening("127.0.0.2", window.server()->port()));
}

TEST_F(ShareWindowRun, WithoutAHomeNetworkItSaysSoAndServesNothing) {
    ShareSettings s = settings();
    s.address.reset();
    // No home address gives no server, no address shown and a message instead.
    s.lanAddresses = [] { return std::vector<QHostAddress>{}; };
    ShareWindow window(s);
    window.show();
    window.begin();
    EXPECT_FALSE(window.server());
    EXPECT_TRUE(window.shownAddress().isEmpty());
    EXPECT_TRUE(window.message().contains("家庭のネットワーク")) << window.message().toStdString();
}

TEST_F(ShareWindowRun, SharingEndsByItselfWhenNobodyComesAndTheWindowSaysSo) {
    ShareSettings s = settings();
    // With 300 ms and no requests the server must stop within waitFor's three seconds.
    s.idleEnd = std::chrono::milliseconds(300);
    ShareWindow window(s);
    window.show();
    window.begin();
    ASSERT_TRUE(window.server());
    const unsigned port = window.server()->port();
    waitFor([&] { return !window.server(); });
    EXPECT_FALSE(window.server());
    EXPECT_FALSE(listening("127.0.0.1", port));
    EXPECT_TRUE(window.message().contains("共有を終えました")) << window.message().toStdString();
    EXPECT_TRUE(window.shownAddress().isEmpty());
}

TEST_F(ShareWindowRun, TheSignalClosesTheWindow) {
    std::atomic<bool> interrupt{false};
    ShareSettings s = settings();
    s.interrupt = &interrupt;
    ShareWindow window(s);
    window.show();
    window.begin();
    ASSERT_TRUE(window.server());
    const unsigned port = window.server()->port();
    // Only the flag is set; the window must notice it within a second, close, and free the port.
    interrupt = true;
    waitFor([&] { return !window.isVisible(); }, 1000);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(listening("127.0.0.1", port));
}

} // namespace
} // namespace share::test
