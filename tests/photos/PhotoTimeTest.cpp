// When a photo was taken, from its headers alone: the EXIF time of every phone
// format, in UTC where it has an offset and as local time where not; the
// file's time without one; broken headers are told apart from pictures.
#include "photos/PhotoTime.h"
#include "samplemedia/SamplePhotos.h"
#include "samplemedia/SamplePictures.h"
#include "tests/support/CraftedPhotos.h"
#include "tests/support/Files.h"
#include "tests/support/TakenTime.h"

#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace photos::test {
namespace {

namespace fs = std::filesystem;
using testsupport::writeTakenTime;

std::int64_t utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return std::int64_t(::timegm(&fields));
}

class PhotoTimes : public ::testing::Test {
  protected:
    fs::path file(const char* name) const { return fs::path(dir_.path().toStdString()) / name; }
    static QImage picture() { return samplemedia::halvesPicture({48, 32}); }

  private:
    QTemporaryDir dir_;
};

TEST_F(PhotoTimes, EveryFormatGivesTheTimeItsExifHolds) {
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> write;
    } cases[] = {
        {"photo.jpg", [](const fs::path& f) { return picture().save(f.c_str(), "JPEG"); }},
        {"photo.png", [](const fs::path& f) { return samplemedia::writePng(f, picture()); }},
        {"photo.webp", [](const fs::path& f) { return samplemedia::writeWebp(f, {picture()}); }},
        {"photo.heic", [](const fs::path& f) { return samplemedia::writeHeif(f, picture(), {}); }},
        {"photo.avif",
         [](const fs::path& f) { return samplemedia::writeHeif(f, picture(), {.av1 = true}); }},
        // An EXIF block there before, orientation and all.
        {"turned.heic",
         [](const fs::path& f) {
             return samplemedia::writeHeif(f, picture(), {.exifOrientation = 6});
         }},
        {"turned.webp",
         [](const fs::path& f) {
             return samplemedia::writeWebp(f, {picture()}, {.exifOrientation = 6});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path photo = file(c.name);
        ASSERT_TRUE(c.write(photo));
        ASSERT_TRUE(writeTakenTime(photo, "2024:05:03 10:20:30", "+09:00", "25"));
        const PhotoTime read = readPhotoTime(photo);
        EXPECT_TRUE(read.readable) << read.error;
        EXPECT_TRUE(read.fromMetadata);
        EXPECT_EQ(read.moment.seconds, utc(2024, 5, 3, 1, 20, 30));
        EXPECT_EQ(read.moment.nanoseconds, 250'000'000);
    }
}

TEST(PhotoTime, MomentsOnOneTimeline) {
    const testsupport::InZone zone("JST-9"); // nine hours ahead of UTC, no summer time
    const struct {
        ExifTime time;
        std::optional<std::int64_t> seconds;
        std::int32_t nanoseconds;
    } cases[] = {
        {{"2024:05:03 10:20:30", "+09:00", ""}, utc(2024, 5, 3, 1, 20, 30), 0},
        {{"2024:05:03 10:20:30", "-05:30", ""}, utc(2024, 5, 3, 15, 50, 30), 0},
        {{"2024:05:03 10:20:30", "+00:00", "5"}, utc(2024, 5, 3, 10, 20, 30), 500'000'000},
        // Without an offset: the local time of the machine.
        {{"2024:05:03 10:20:30", "", "123"}, utc(2024, 5, 3, 1, 20, 30), 123'000'000},
        {{"2024:05:03 10:20:30", "   :  ", ""}, utc(2024, 5, 3, 1, 20, 30), 0},
        {{"2024:12:31 23:59:59", "+01:00", "0000001"}, utc(2024, 12, 31, 22, 59, 59), 100},
        {{"0000:00:00 00:00:00", "", ""}, std::nullopt, 0}, // a camera without its clock set
        {{"2024-05-03 10:20:30", "", ""}, std::nullopt, 0},
        {{"2024:05:03", "", ""}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time.original + " " + c.time.offset + " " + c.time.subSec);
        const std::optional<Moment> moment = momentOf(c.time);
        ASSERT_EQ(moment.has_value(), c.seconds.has_value());
        if (!moment) continue;
        EXPECT_EQ(moment->seconds, *c.seconds);
        EXPECT_EQ(moment->nanoseconds, c.nanoseconds);
    }
}

// Under a zone with summer time, a local time without an offset is read in
// the time of year it names: a photo with only its local time and one with an
// offset keep the order they were taken in, in July and in January.
TEST(PhotoTime, ALocalTimeInSummerIsSummerTime) {
    const testsupport::InZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const struct {
        const char* local;      // no offset
        std::int64_t utcOfThat; // two hours behind in summer, one in winter
        const char* laterInUtc; // with an offset: taken half an hour after it
    } cases[] = {
        {"2024:07:01 12:00:00", utc(2024, 7, 1, 10, 0, 0), "2024:07:01 10:30:00"},
        {"2024:01:15 12:00:00", utc(2024, 1, 15, 11, 0, 0), "2024:01:15 11:30:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        const std::optional<Moment> local = momentOf({c.local, "", ""});
        const std::optional<Moment> zoned = momentOf({c.laterInUtc, "+00:00", ""});
        ASSERT_TRUE(local && zoned);
        EXPECT_EQ(local->seconds, c.utcOfThat);
        EXPECT_LT(*local, *zoned);
    }
}

TEST_F(PhotoTimes, WithoutExifTheFilesTimeCounts) {
    const fs::path plain = file("plain.jpg");
    ASSERT_TRUE(picture().save(plain.c_str(), "JPEG"));
    const fs::path png = file("plain.png");
    ASSERT_TRUE(samplemedia::writePng(png, picture(), 6)); // EXIF, but no time in it
    for (const fs::path& photo : {plain, png}) {
        SCOPED_TRACE(photo.filename().string());
        const timespec times[2] = {{1'700'000'000, 0}, {1'700'000'123, 456}};
        ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
        const PhotoTime read = readPhotoTime(photo);
        EXPECT_TRUE(read.readable) << read.error;
        EXPECT_FALSE(read.fromMetadata);
        EXPECT_EQ(read.moment, (Moment{1'700'000'123, 456}));
    }
}

TEST_F(PhotoTimes, BrokenHeadersAreNoPictureYetBrokenImageDataIsNotRead) {
    ASSERT_TRUE(samplemedia::writeHeif(file("whole.heic"), picture(), {}));
    const std::string heic = testsupport::readFile(file("whole.heic"));
    ASSERT_TRUE(picture().save(file("whole.jpg").c_str(), "JPEG"));
    ASSERT_TRUE(writeTakenTime(file("whole.jpg"), "2023:01:02 03:04:05", "+00:00"));
    const std::string jpeg = testsupport::readFile(file("whole.jpg"));
    const std::size_t scan = jpeg.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    const struct {
        const char* name;
        std::string bytes;
        bool readable;
    } cases[] = {
        {"text.jpg", "not a picture at all", false},
        {"header-only.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), false},
        {"no-frame.jpg", jpeg.substr(0, 2) + std::string("\xFF\xDA\x00\x02", 4), false},
        {"cut.heic", heic.substr(0, 40), false},
        {"signature.png", std::string("\x89PNG\r\n\x1A\n", 8), false},
        {"riff.webp", std::string("RIFF\x04\x00\x00\x00WEBP", 12), false},
        // The frame header is whole; what follows is never decoded here.
        {"garbled-scan.jpg", jpeg.substr(0, scan + 20) + std::string(4000, '\x5A'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(file(c.name), c.bytes);
        const PhotoTime read = readPhotoTime(file(c.name));
        EXPECT_EQ(read.readable, c.readable);
        EXPECT_EQ(read.error.empty(), c.readable);
        if (c.readable) {
            EXPECT_EQ(read.moment.seconds, utc(2023, 1, 2, 3, 4, 5));
        }
    }
    EXPECT_FALSE(readPhotoTime(file("missing.jpg")).readable);
}

// Sub-seconds of three digits fit, with their NUL, in the directory entry
// itself: two photos of the same second are told apart by them.
TEST_F(PhotoTimes, SubSecondsKeptInTheEntryOrderPhotosOfOneSecond) {
    const struct {
        const char* name;
        const char* subSec;
        std::int32_t nanoseconds;
    } cases[] = {{"later.jpg", "900", 900'000'000}, {"earlier.jpg", "123", 123'000'000}};
    std::vector<Moment> moments;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(picture().save(file(c.name).c_str(), "JPEG"));
        ASSERT_TRUE(writeTakenTime(file(c.name), "2024:05:03 10:20:30", "+09:00", c.subSec));
        const PhotoTime read = readPhotoTime(file(c.name));
        ASSERT_TRUE(read.fromMetadata);
        EXPECT_EQ(read.moment.nanoseconds, c.nanoseconds);
        moments.push_back(read.moment);
    }
    EXPECT_LT(moments[1], moments[0]);
}

// Runs read in a child whose address space may grow by no more than extra
// bytes: a reader that allocates what a header claims is killed by it.
bool readsWithin(std::size_t extra, const std::function<bool()>& read) {
    const pid_t child = ::fork();
    if (child == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t now = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE));
        const rlimit limit{now + extra, now + extra};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
        ::_exit(read() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A few bytes whose EXIF chunk claims 4 GB: read in a few megabytes, with no
// time from them, never a read of what they claim.
TEST_F(PhotoTimes, ACraftedLengthCostsNoLargeAllocation) {
    const struct {
        const char* name;
        std::string bytes;
        std::size_t size;
        bool readable;
    } cases[] = {
        {"crafted.png", testsupport::craftedPng(), 95, false},
        {"crafted.webp", testsupport::craftedWebp(), 52, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes.size(), c.size);
        testsupport::writeFile(file(c.name), c.bytes);
        const fs::path photo = file(c.name);
        const bool readable = c.readable;
        EXPECT_TRUE(readsWithin(std::size_t(16) << 20, [photo, readable] {
            const PhotoTime read = readPhotoTime(photo);
            return read.readable == readable && !read.fromMetadata;
        }));
    }
}

} // namespace
} // namespace photos::test
