#pragma once
// The real backend on SDL's file-backed audio driver, one temporary folder per
// test: what it plays is read back from the driver's output file.
#include "media/SdlMedia.h"
#include "tests/support/DiskAudio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

class DiskAudioFixture : public testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("media-audio-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        port.reset();
        disk.reset();
        std::filesystem::remove_all(dir);
    }
    // delayMs between buffers: small runs faster than real time, negative keeps
    // the real-time pace. input is the capture device's file.
    void startAudio(int delayMs = 2, const std::filesystem::path& input = {}) {
        disk = std::make_unique<testsupport::DiskAudio>(dir / "out.raw", input, delayMs);
        port = std::make_unique<media::SdlMedia>();
    }
    media::Result send(const std::string& text) { return port->mciSendString(text); }

    std::filesystem::path dir;
    std::unique_ptr<testsupport::DiskAudio> disk;
    std::unique_ptr<media::SdlMedia> port;
};
