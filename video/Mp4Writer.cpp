#include "video/Mp4Writer.h"

#include <algorithm>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace video {
namespace {

std::string describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool fail(std::string* error, const std::string& what, int code = 0) {
    if (error) *error = code ? what + ": " + describe(code) : what;
    return false;
}

constexpr int kSamplesPerFrame = kAudioRate / kFrameRate; // 1920 audio samples to a video frame

} // namespace

Mp4Settings Mp4Settings::stills(int width, int height) {
    Mp4Settings s;
    s.width = width;
    s.height = height;
    // x264 at CRF 18 on four pages of 11 s (a 24 MP photo, text) at 1060 x 756
    // on 2 cores (bench/video, --settings), wall s / kB: ultrafast 3.2 / 2610,
    // superfast 4.4 / 1497, veryfast 6.6 / 1202, faster 9.9 / 1312, medium
    // 12.0 / 1417 with tune stillimage; tune film 1211 kB at veryfast. The
    // slower presets spend their time on pages that stand still and gain
    // nothing; veryfast with stillimage gives the smallest file at about seven
    // times the video's speed. CRF 18 keeps text pages above 36 dB on every
    // channel (4:2:0 alone allows about 37 on blue text on green).
    s.preset = "veryfast";
    s.tune = "stillimage";
    s.crf = 18;
    s.audioBitRate = 160000;
    return s;
}

struct Mp4Writer::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* videoCodec = nullptr;
    AVCodecContext* audioCodec = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* videoPacket = nullptr;
    AVPacket* audioPacket = nullptr;
    std::mutex muxer; // the two encoders hand their packets over from their own threads
    std::vector<float> pendingLeft, pendingRight;
    std::int64_t frames = 0;
    std::int64_t samples = 0; // audio samples sent to the encoder
    bool headerWritten = false;
    bool ioOpen = false;
    Mp4Settings settings;

    ~State() {
        // An export given up is closed without its index: the file is removed anyway.
        if (format && ioOpen) avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&videoCodec);
        avcodec_free_context(&audioCodec);
        sws_freeContext(scaler);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&videoPacket);
        av_packet_free(&audioPacket);
    }

    bool drain(AVCodecContext* codec, AVStream* stream, std::string* error) {
        AVPacket* packet = codec == videoCodec ? videoPacket : audioPacket;
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return fail(error, "encoding failed", r);
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            std::lock_guard lock(muxer);
            const int w = av_interleaved_write_frame(format, packet);
            if (w < 0) return fail(error, "writing failed", w);
        }
    }

    bool send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string* error) {
        const int r = avcodec_send_frame(codec, frame);
        if (r < 0) return fail(error, "encoding failed", r);
        return drain(codec, stream, error);
    }

    // Sends whole encoder frames of the pending audio; with all, the rest too.
    bool sendAudio(bool all, std::string* error) {
        const int size = audioCodec->frame_size;
        std::size_t done = 0;
        while (pendingLeft.size() - done >= std::size_t(size) ||
               (all && done < pendingLeft.size())) {
            const int n = int(std::min<std::size_t>(size, pendingLeft.size() - done));
            const int w = av_frame_make_writable(sound);
            if (w < 0) return fail(error, "audio frame", w);
            sound->nb_samples = n;
            std::copy_n(pendingLeft.data() + done, n, reinterpret_cast<float*>(sound->data[0]));
            std::copy_n(pendingRight.data() + done, n, reinterpret_cast<float*>(sound->data[1]));
            sound->pts = samples;
            samples += n;
            done += n;
            if (!send(audioCodec, audioStream, sound, error)) return false;
        }
        pendingLeft.erase(pendingLeft.begin(), pendingLeft.begin() + std::ptrdiff_t(done));
        pendingRight.erase(pendingRight.begin(), pendingRight.begin() + std::ptrdiff_t(done));
        return true;
    }
};

Mp4Writer::Mp4Writer() : s_(std::make_unique<State>()) {}
Mp4Writer::~Mp4Writer() = default;

std::int64_t Mp4Writer::framesWritten() const {
    return s_->frames;
}

bool Mp4Writer::open(const std::string& file, const Mp4Settings& settings, std::string* error) {
    State& s = *s_;
    s.settings = settings;
    int r = avformat_alloc_output_context2(&s.format, nullptr, "mp4", file.c_str());
    if (r < 0 || !s.format) return fail(error, "MP4 muxer", r);
    const bool globalHeader = s.format->oformat->flags & AVFMT_GLOBALHEADER;

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) return fail(error, "no libx264 encoder in libavcodec");
    s.videoCodec = avcodec_alloc_context3(h264);
    AVCodecContext& v = *s.videoCodec;
    v.width = settings.width;
    v.height = settings.height;
    v.time_base = {1, kFrameRate};
    v.framerate = {kFrameRate, 1};
    v.pix_fmt = AV_PIX_FMT_YUV420P;
    v.sample_aspect_ratio = {1, 1};
    // Tagged as what the conversion below writes: BT.709, limited range.
    v.colorspace = AVCOL_SPC_BT709;
    v.color_primaries = AVCOL_PRI_BT709;
    v.color_trc = AVCOL_TRC_BT709;
    v.color_range = AVCOL_RANGE_MPEG;
    if (globalHeader) v.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", settings.preset.c_str(), 0);
    av_dict_set(&options, "tune", settings.tune.c_str(), 0);
    av_dict_set(&options, "crf", std::to_string(settings.crf).c_str(), 0);
    av_dict_set(&options, "forced-idr", "1", 0); // a page's first frame is a point to seek to
    r = avcodec_open2(&v, h264, &options);
    av_dict_free(&options);
    if (r < 0) return fail(error, "H.264 encoder", r);
    s.videoStream = avformat_new_stream(s.format, nullptr);
    s.videoStream->time_base = v.time_base;
    avcodec_parameters_from_context(s.videoStream->codecpar, &v);
    s.videoStream->avg_frame_rate = v.framerate;

    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) return fail(error, "no AAC encoder in libavcodec");
    s.audioCodec = avcodec_alloc_context3(aac);
    AVCodecContext& a = *s.audioCodec;
    a.sample_fmt = AV_SAMPLE_FMT_FLTP;
    a.sample_rate = kAudioRate;
    av_channel_layout_default(&a.ch_layout, kAudioChannels);
    a.bit_rate = settings.audioBitRate;
    a.time_base = {1, kAudioRate};
    if (globalHeader) a.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(&a, aac, nullptr);
    if (r < 0) return fail(error, "AAC encoder", r);
    s.audioStream = avformat_new_stream(s.format, nullptr);
    s.audioStream->time_base = a.time_base;
    avcodec_parameters_from_context(s.audioStream->codecpar, &a);

    // Area averaging keeps the most of blue text on green through 4:2:0: on
    // the sample's text page 37.0 dB of blue against 36.7 (bicubic) and 36.2
    // (bilinear) before any encoding.
    s.scaler = sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGB32, settings.width,
                              settings.height, AV_PIX_FMT_YUV420P, SWS_AREA | SWS_ACCURATE_RND,
                              nullptr, nullptr, nullptr);
    if (!s.scaler) return fail(error, "colour conversion");
    sws_setColorspaceDetails(s.scaler, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);

    s.picture = av_frame_alloc();
    s.picture->format = AV_PIX_FMT_YUV420P;
    s.picture->width = settings.width;
    s.picture->height = settings.height;
    s.picture->colorspace = AVCOL_SPC_BT709;
    s.picture->color_range = AVCOL_RANGE_MPEG;
    if ((r = av_frame_get_buffer(s.picture, 0)) < 0) return fail(error, "video frame", r);
    s.sound = av_frame_alloc();
    s.sound->format = AV_SAMPLE_FMT_FLTP;
    s.sound->sample_rate = kAudioRate;
    av_channel_layout_default(&s.sound->ch_layout, kAudioChannels);
    s.sound->nb_samples = a.frame_size;
    if ((r = av_frame_get_buffer(s.sound, 0)) < 0) return fail(error, "audio frame", r);
    s.videoPacket = av_packet_alloc();
    s.audioPacket = av_packet_alloc();

    if ((r = avio_open(&s.format->pb, file.c_str(), AVIO_FLAG_WRITE)) < 0)
        return fail(error, "cannot write " + file, r);
    s.ioOpen = true;
    options = nullptr;
    // The index at the front: the video starts playing while it downloads.
    av_dict_set(&options, "movflags", "+faststart", 0);
    r = avformat_write_header(s.format, &options);
    av_dict_free(&options);
    if (r < 0) return fail(error, "MP4 header", r);
    s.headerWritten = true;
    return true;
}

bool Mp4Writer::setPicture(const std::uint8_t* pixels, int bytesPerLine, std::string* error) {
    State& s = *s_;
    // The encoder may still hold the previous picture; it then gets a copy.
    const int r = av_frame_make_writable(s.picture);
    if (r < 0) return fail(error, "video frame", r);
    const std::uint8_t* source[1] = {pixels};
    const int stride[1] = {bytesPerLine};
    sws_scale(s.scaler, source, stride, 0, s.settings.height, s.picture->data, s.picture->linesize);
    return true;
}

bool Mp4Writer::writeFrames(std::int64_t frames, bool keyFrame, std::string* error) {
    State& s = *s_;
    for (std::int64_t i = 0; i < frames; ++i) {
        s.picture->pts = s.frames++;
        s.picture->pict_type = keyFrame && i == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (!s.send(s.videoCodec, s.videoStream, s.picture, error)) return false;
    }
    return true;
}

bool Mp4Writer::writeAudio(const float* left, const float* right, int frames, std::string* error) {
    State& s = *s_;
    s.pendingLeft.insert(s.pendingLeft.end(), left, left + frames);
    s.pendingRight.insert(s.pendingRight.end(), right, right + frames);
    return s.sendAudio(false, error);
}

bool Mp4Writer::finish(std::string* error) {
    State& s = *s_;
    const std::int64_t wanted = s.frames * kSamplesPerFrame;
    const std::int64_t have = s.samples + std::int64_t(s.pendingLeft.size());
    if (have < wanted) {
        s.pendingLeft.resize(s.pendingLeft.size() + std::size_t(wanted - have), 0.f);
        s.pendingRight.resize(s.pendingRight.size() + std::size_t(wanted - have), 0.f);
    }
    if (!s.sendAudio(true, error)) return false;
    if (!s.send(s.videoCodec, s.videoStream, nullptr, error)) return false;
    if (!s.send(s.audioCodec, s.audioStream, nullptr, error)) return false;
    s.headerWritten = false;
    int r = av_write_trailer(s.format);
    if (r < 0) return fail(error, "MP4 index", r);
    s.ioOpen = false;
    r = avio_closep(&s.format->pb);
    if (r < 0) return fail(error, "closing the file", r);
    return true;
}

} // namespace video
