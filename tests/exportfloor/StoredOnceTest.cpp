// Each file stored once: only the same bytes share an id, files the admission
// rule refuses are never read (a picture over its cap among them), and the
// cancel ends a long comparison.
#include "exportfloor/StoredOnce.h"
#include "tests/support/Files.h"

#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exportfloor {
namespace {

namespace fs = std::filesystem;
using media::MediaKind;

class StoredOnceTest : public ::testing::Test {
  protected:
    fs::path file(const std::string& name) const {
        return fs::path(dir.path().toStdString()) / name;
    }
    // The id each file gets, in order: an earlier one's, else its own ("f<i>").
    std::vector<std::string> ids(MediaKind kind, const std::vector<std::string>& names,
                                 const std::atomic<bool>* cancel = nullptr) {
        StoredOnce once(kind, cancel);
        std::vector<std::string> out;
        for (const std::string& name : names) {
            std::string id = once.find(file(name).string());
            if (id.empty()) {
                id = "f" + std::to_string(out.size());
                once.remember(id);
            }
            out.push_back(id);
        }
        return out;
    }
    void sparse(const std::string& name, off_t size, const std::string& head) {
        testsupport::writeFile(file(name), head);
        ASSERT_EQ(::truncate(file(name).c_str(), size), 0);
    }
    QTemporaryDir dir;
};

TEST_F(StoredOnceTest, OnlyTheSameBytesShareAnId) {
    std::string a;
    for (int i = 0; i < 5000; ++i)
        a += char('a' + i % 26);
    std::string b = a;
    b[4321] = 'b'; // the same size, one byte apart
    testsupport::writeFile(file("a.jpg"), a);
    testsupport::writeFile(file("copy.jpg"), a);
    testsupport::writeFile(file("b.jpg"), b);
    testsupport::writeFile(file("short.jpg"), a.substr(1));
    testsupport::writeFile(file("head.jpg"), a.substr(0, 3000));
    ASSERT_EQ(::link(file("a.jpg").c_str(), file("linked.jpg").c_str()), 0);
    struct Case {
        const char* what;
        std::vector<std::string> names, expected;
    } cases[] = {
        {"a copy", {"a.jpg", "copy.jpg"}, {"f0", "f0"}},
        {"the same size, other bytes", {"a.jpg", "b.jpg"}, {"f0", "f1"}},
        {"another size", {"a.jpg", "short.jpg"}, {"f0", "f1"}},
        {"the first bytes of another, met first", {"head.jpg", "a.jpg"}, {"f0", "f1"}},
        {"the first bytes of another, met after it", {"a.jpg", "head.jpg"}, {"f0", "f1"}},
        {"the same file twice and under a second name",
         {"a.jpg", "a.jpg", "linked.jpg", "b.jpg", "copy.jpg"},
         {"f0", "f0", "f0", "f3", "f0"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(MediaKind::picture, c.names), c.expected) << c.what;
}

TEST_F(StoredOnceTest, WhatTheRuleRefusesIsNeverRead) {
    ASSERT_EQ(::mkfifo(file("pipe.mid").c_str(), 0644), 0);
    testsupport::writeFile(file("a.mid"), "MThd");
    sparse("huge.mid", off_t(1) << 40, "MThd");
    const auto started = std::chrono::steady_clock::now();
    // A pipe with no writer would block a plain open for ever; reading a 1 TiB
    // tune would take minutes.
    EXPECT_EQ(ids(MediaKind::tune, {"pipe.mid", "pipe.mid", "huge.mid", "huge.mid", "gone.mid"}),
              (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4"}));
    EXPECT_EQ(ids(MediaKind::tune, {"a.mid", "a.mid"}), (std::vector<std::string>{"f0", "f0"}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(StoredOnceTest, APictureOverItsCapIsNeverRead) {
    // Past the picture cap nothing is read, not even to tell a file from itself.
    sparse("big1.jpg", off_t(1) << 40, "\xff\xd8\xff");
    sparse("big2.jpg", off_t(1) << 40, "\xff\xd8\xff");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ids(MediaKind::picture, {"big1.jpg", "big2.jpg", "big1.jpg"}),
              (std::vector<std::string>{"f0", "f1", "f2"}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(StoredOnceTest, TheCancelEndsAComparison) {
    // Two equal files of many steps: the cancel is looked at before each.
    sparse("a.wav", off_t(16) << 20, "RIFF");
    sparse("b.wav", off_t(16) << 20, "RIFF");
    const std::atomic<bool> cancel{true};
    EXPECT_EQ(ids(MediaKind::sound, {"a.wav", "b.wav"}, &cancel),
              (std::vector<std::string>{"f0", "f1"}));
    EXPECT_EQ(ids(MediaKind::sound, {"a.wav", "b.wav"}), (std::vector<std::string>{"f0", "f0"}));
}

} // namespace
} // namespace exportfloor
