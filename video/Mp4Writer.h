#pragma once
// The MP4 file of an export: H.264 video of still pages and AAC audio, written
// through FFmpeg's libraries. One thread may feed the video while another
// feeds the audio; open and finish run alone.
#include "exportfloor/OfflineAudio.h"

#include <cstdint>
#include <memory>
#include <string>

namespace video {

inline constexpr int kFrameRate = 25;                      // frames per second, constant
inline constexpr int kAudioRate = exportfloor::kAudioRate; // Hz, stereo
inline constexpr int kAudioChannels = 2;

struct Mp4Settings {
    int width = 0, height = 0; // even
    // x264's preset and tuning; see Mp4Writer.cpp for the figures that chose them.
    std::string preset;
    std::string tune;
    int crf = 0;
    int audioBitRate = 0; // bits per second
    static Mp4Settings stills(int width, int height);
};

class Mp4Writer {
  public:
    Mp4Writer();
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // Opens file for writing as MP4 (whatever its name). False with error set
    // when FFmpeg refuses.
    bool open(const std::string& file, const Mp4Settings& settings, std::string* error);
    // The picture of the next frames: 32-bit 0xffRRGGBB pixels (QImage's RGB32)
    // of the settings' size, converted once.
    bool setPicture(const std::uint8_t* pixels, int bytesPerLine, std::string* error);
    // That picture for the next frames frames; the first is a key frame when keyFrame.
    bool writeFrames(std::int64_t frames, bool keyFrame, std::string* error);
    // frames samples of each channel, floats in [-1, 1].
    bool writeAudio(const float* left, const float* right, int frames, std::string* error);
    // Pads the audio to the video's end, flushes both encoders and writes the
    // index at the front of the file.
    bool finish(std::string* error);

    std::int64_t framesWritten() const;

  private:
    struct State;
    std::unique_ptr<State> s_;
};

} // namespace video
