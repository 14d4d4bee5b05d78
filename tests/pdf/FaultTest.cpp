// album-pdf when its writes fail and when it is cancelled: a failure at any
// byte of either file it writes, and a cancel during the pages, the copy of the
// photos and the wait for the disk, each end the export with nothing left
// behind and any earlier output as it was.
#include "exportfloor/CommandLine.h"
#include "pdf/Export.h"
#include "tests/pdf/PdfFixture.h"
#include "tests/support/Files.h"

#include <QPainter>
#include <atomic>
#include <csignal>
#include <random>
#include <sys/resource.h>

namespace pdf::test {
namespace {

// A photo of about bytes bytes: a small JPEG, then noise after its end, which
// decoders ignore and the PDF carries as part of the file.
std::string bulkyJpeg(QColor colour, std::size_t bytes, unsigned seed) {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    std::string jpeg = jpegOf(image);
    std::mt19937 random(seed);
    while (jpeg.size() < bytes)
        jpeg += char(random());
    return jpeg;
}

// For the child: a file may grow to limit bytes and no more, as on a disk
// that fills up; a write past it fails.
std::function<void()> fileSizeLimit(std::uintmax_t limit) {
    return [limit] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit cap{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &cap);
    };
}

// A write anywhere past a limit fails as on a full disk: the limit runs from
// the first kilobytes of the draft to the last byte of the finished document.
TEST_F(PdfExport, AWriteThatFailsAtAnyByteLeavesTheEarlierOutputAndNothingElse) {
    album.writeMedia("1.jpg", bulkyJpeg(QColor(200, 40, 40), 3 << 20, 1));
    album.writeMedia("2.jpg", halvesJpeg({640, 480}, 6));
    album.writePicture("3.bmp", QSize(300, 200), QColor(40, 160, 40), "BMP");
    const std::vector<Page> pages{{"1.jpg", "", "", {"一"}},
                                  {"2.jpg", "", "", {"二"}},
                                  {"3.bmp", "", "", {std::string(4000, 'x')}}};
    const fs::path earlier = exported(pages);
    const std::string earlierBytes = testsupport::readFile(earlier);
    const std::uintmax_t size = earlierBytes.size();
    ASSERT_GT(size, 3u << 20);

    std::vector<std::uintmax_t> limits;
    constexpr int kPoints = 12;
    for (int i = 0; i < kPoints; ++i)
        limits.push_back(4096 + (size - 4096) * std::uintmax_t(i) / kPoints);
    // The last bytes go out when the writer finishes.
    for (std::uintmax_t last : {std::uintmax_t(1), std::uintmax_t(100), std::uintmax_t(5000)})
        limits.push_back(size - last);
    for (const std::uintmax_t limit : limits) {
        SCOPED_TRACE("at most " + std::to_string(limit) + " bytes a file");
        const Outcome r = runPdf({"--quiet", QString::fromStdString(album.albumDir()), q(earlier)},
                                 fileSizeLimit(limit));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("album-pdf: PDF を書き込めません"), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::namesIn(out("")), std::set<std::string>{"album.pdf"});
        EXPECT_TRUE(testsupport::readFile(earlier) == earlierBytes);
    }
    SCOPED_TRACE("a limit the document fits");
    const Outcome r = runPdf({"--quiet", QString::fromStdString(album.albumDir()), q(earlier)},
                             fileSizeLimit(size + 4096));
    EXPECT_EQ(r.status, 0) << r.err;
}

// The export run in this process, cancelled when the progress first reaches a
// point: what it told of its progress, and how it ended.
struct Cancelled {
    ExportResult result;
    std::vector<core::Progress> told;
    std::size_t cancelledAt = 0; // the index in told of the progress that cancelled
};

Cancelled cancelledWhen(const AlbumFolder& album, const fs::path& output,
                        const std::function<bool(const core::Progress&)>& now) {
    Cancelled run;
    std::atomic<bool> cancel{false};
    ExportRequest request;
    request.album = album.albumDir();
    request.output = output;
    request.cancel = &cancel;
    request.progress = [&](const core::Progress& p) {
        run.told.push_back(p);
        if (!cancel && now(p)) {
            cancel = true;
            run.cancelledAt = run.told.size() - 1;
        }
    };
    run.result = exportAlbum(request);
    return run;
}

// The cancel is looked at between pages, and between chunks of the copy of
// the photos and of the wait for the disk: no work is told after it, nothing
// is left behind, and the export ends as cancelled (the program's 130).
TEST_F(PdfExport, ACancelStopsTheExportWhereItIs) {
    std::vector<Page> pages;
    for (int i = 1; i <= 5; ++i) {
        const std::string name = std::to_string(i) + ".jpg";
        album.writeMedia(name, bulkyJpeg(QColor(40 * i, 80, 120), 3 << 20, unsigned(i)));
        pages.push_back({name, "", "", {name}});
    }
    album.writeAlbum(pages);
    const struct {
        const char* name;
        std::function<bool(const core::Progress&)> when;
    } cases[] = {
        {"while the second page is drawn",
         [](const core::Progress& p) { return p.pagesDone == 2; }},
        {"while the photos are copied",
         [](const core::Progress& p) { return p.steps > 900 && p.steps < 950; }},
        {"while the disk is waited for",
         [](const core::Progress& p) { return p.steps > 950 && p.steps < 1000; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Cancelled run = cancelledWhen(album, out("c.pdf"), c.when);
        EXPECT_TRUE(run.result.cancelled) << run.result.error;
        EXPECT_FALSE(run.result.ok);
        ASSERT_FALSE(run.told.empty());
        EXPECT_EQ(run.cancelledAt, run.told.size() - 1) << "told after the cancel";
        EXPECT_TRUE(testsupport::namesIn(out("")).empty());
    }
}

// What a library throws out of an export is the export's failure to write its
// output, with why where it says; never the program's end.
TEST(CaughtExport, AnExceptionIsAFailureToWriteTheOutput) {
    const fs::path output = "/tmp/本.pdf";
    const struct {
        const char* name;
        std::function<ExportResult()> run;
        bool ok;
        std::string error;
    } cases[] = {
        {"finished",
         [] {
             ExportResult r;
             r.ok = true;
             return r;
         },
         true, ""},
        {"a library's error", []() -> ExportResult { throw std::runtime_error("No space left"); },
         false, "PDF を書き込めません: /tmp/本.pdf（No space left）"},
        {"memory ran out", []() -> ExportResult { throw std::bad_alloc(); }, false,
         "PDF を書き込めません: /tmp/本.pdf（メモリが足りません）"},
        {"not a standard exception", []() -> ExportResult { throw 1; }, false,
         "PDF を書き込めません: /tmp/本.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportResult result = exportfloor::runCaught(c.run, kCannotWrite, output);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(result.error, c.error);
    }
}

} // namespace
} // namespace pdf::test
