/*
 * Encodes float samples as AAC in an MP4 container, entirely in memory, with FFmpeg. Output goes
 * through a custom AVIO context whose write and seek callbacks grow a Buffer and move within it,
 * so the muxer can go back and patch its index. Encoder owns the FFmpeg objects and frees them on
 * every return path. encodeM4a sets up the muxer, codec and stream, writes the header, feeds
 * codec-sized frames through Encoder::drain, flushes with a null frame, writes the trailer and
 * returns the buffer's bytes.
 */
#include "web/AudioFile.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

namespace web {
namespace {

// The MP4 muxer writes its index at the end and seeks back: a growing buffer
// that can be sought in.
struct Buffer {
    std::string bytes;
    std::int64_t at = 0;
};

int writeBuffer(void* opaque, std::uint8_t* data, int size) {
    Buffer& b = *static_cast<Buffer*>(opaque);
    // A write past the end grows the string; a write after a seek back overwrites in place. With
    // 100 bytes held and at 40, writing 16 leaves 100 bytes and at 56.
    if (std::size_t(b.at) + size > b.bytes.size()) b.bytes.resize(std::size_t(b.at) + size);
    std::memcpy(b.bytes.data() + b.at, data, std::size_t(size));
    b.at += size;
    return size;
}

std::int64_t seekBuffer(void* opaque, std::int64_t offset, int whence) {
    Buffer& b = *static_cast<Buffer*>(opaque);
    // AVSEEK_SIZE asks for the total size and does not move.
    if (whence == AVSEEK_SIZE) return std::int64_t(b.bytes.size());
    // AVSEEK_FORCE is only a hint; clearing it leaves a plain whence.
    whence &= ~AVSEEK_FORCE;
    if (whence == SEEK_CUR)
        offset += b.at;
    else if (whence == SEEK_END)
        offset += std::int64_t(b.bytes.size());
    // A seek past the end is accepted; a later write's resize fills the gap with zero bytes.
    if (offset < 0) return -1;
    b.at = offset;
    return offset;
}

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct Encoder {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Encoder() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        // avio_context_free leaves the I/O buffer alone, so the buffer the context holds now is
        // freed through io->buffer.
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
        avformat_free_context(format);
    }
    // Sends a frame, or null to flush, then writes every packet the codec has ready, rescaled from
    // the codec's 1/rate time base to the stream's. EAGAIN (needs more input) and EOF (fully
    // flushed) both end the loop as success.
    int drain(const AVFrame* f) {
        int r = avcodec_send_frame(codec, f);
        if (r < 0) return r;
        while ((r = avcodec_receive_packet(codec, packet)) >= 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if ((r = av_interleaved_write_frame(format, packet)) < 0) return r;
        }
        return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? 0 : r;
    }
};

} // namespace

std::optional<std::string> encodeM4a(const std::vector<float>& left,
                                     const std::vector<float>& right, int rate, int bitRate,
                                     std::string* error, const std::atomic<bool>* cancel) {
    auto fail = [&](const std::string& what, int code) -> std::optional<std::string> {
        if (error) *error = what + (code ? "（" + avError(code) + "）" : std::string());
        return std::nullopt;
    };
    // Equal channels are encoded as one, halving the samples sent to the codec.
    const bool mono = left == right;
    const int channels = mono ? 1 : 2;
    Buffer out;
    Encoder e;
    int r = avformat_alloc_output_context2(&e.format, nullptr, "mp4", nullptr);
    if (r < 0) return fail("音声を書けません", r);
    constexpr int kIoSize = 1 << 16;
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoSize));
    e.io = avio_alloc_context(ioBuffer, kIoSize, 1, &out, nullptr, writeBuffer, seekBuffer);
    e.format->pb = e.io;
    // Marks pb as the caller's own, so avformat_free_context leaves it to Encoder.
    e.format->flags |= AVFMT_FLAG_CUSTOM_IO;

    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) return fail("libavcodec に AAC の符号化がありません", 0);
    e.codec = avcodec_alloc_context3(aac);
    e.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e.codec->sample_rate = rate;
    av_channel_layout_default(&e.codec->ch_layout, channels);
    e.codec->bit_rate = bitRate;
    e.codec->time_base = {1, rate};
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((r = avcodec_open2(e.codec, aac, nullptr)) < 0) return fail("AAC の符号化", r);
    e.stream = avformat_new_stream(e.format, nullptr);
    // The stream starts with the codec's time base. Writing the header may change it, which is why
    // drain rescales every packet.
    e.stream->time_base = e.codec->time_base;
    avcodec_parameters_from_context(e.stream->codecpar, e.codec);
    if ((r = avformat_write_header(e.format, nullptr)) < 0) return fail("音声の見出し", r);

    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    e.frame->format = AV_SAMPLE_FMT_FLTP;
    e.frame->sample_rate = rate;
    av_channel_layout_default(&e.frame->ch_layout, channels);
    // frame_size is the encoder's frame length in samples. The buffer is sized for it, and only
    // the last frame carries fewer.
    e.frame->nb_samples = e.codec->frame_size;
    if ((r = av_frame_get_buffer(e.frame, 0)) < 0) return fail("音声の枠", r);
    // Only the shorter channel's length is encoded.
    const std::size_t total = std::min(left.size(), right.size());
    for (std::size_t at = 0; at < total; at += std::size_t(e.codec->frame_size)) {
        if (cancel && cancel->load()) return fail("中断しました", 0);
        // The encoder may still hold a reference to the last frame's buffer, so the frame is made
        // writable before it is refilled.
        if ((r = av_frame_make_writable(e.frame)) < 0) return fail("音声の枠", r);
        // With frame_size 1024 and 2500 samples, the frames hold 1024, 1024 and 452 samples, at
        // pts 0, 1024 and 2048.
        const int n = int(std::min<std::size_t>(e.codec->frame_size, total - at));
        e.frame->nb_samples = n;
        std::memcpy(e.frame->data[0], left.data() + at, sizeof(float) * n);
        if (!mono) std::memcpy(e.frame->data[1], right.data() + at, sizeof(float) * n);
        e.frame->pts = std::int64_t(at);
        if ((r = e.drain(e.frame)) < 0) return fail("AAC の符号化", r);
    }
    if ((r = e.drain(nullptr)) < 0) return fail("AAC の符号化", r);
    if ((r = av_write_trailer(e.format)) < 0) return fail("音声の索引", r);
    // Pushes whatever is left in the AVIO buffer through writeBuffer before the bytes are taken.
    avio_flush(e.io);
    return std::move(out.bytes);
}

} // namespace web
