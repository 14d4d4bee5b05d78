/*
 * Renders MIDI tunes offline on FluidSynth. The constructor makes the settings and the synth and
 * loads the SoundFont. start admits the file through the media layer, checks its chunk layout and
 * gives the bytes to a new player. render writes the synth's samples, or silence when nothing
 * plays. stop deletes the player and resets the synth, and render calls it itself once the player
 * no longer reports playing.
 */
#include "audio/TuneSynth.h"

#include "media/MediaFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fluidsynth.h>
#include <vector>

namespace audio {
namespace {

// Reads an unsigned big-endian number, for example 00 00 00 06 gives 6.
std::uint32_t bigEndian(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// A Standard MIDI File whose header and track chunks are whole. FluidSynth
// takes any file that starts with "MThd" and plays a broken one as silence,
// with nothing to tell the user.
bool wholeMidiFile(const std::vector<unsigned char>& bytes) {
    // 14 bytes is the 8-byte chunk head plus the 6 header bytes: format, track count and division.
    if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0) return false;
    const std::uint32_t headerLength = bigEndian(&bytes[4], 4);
    const std::uint32_t tracks = bigEndian(&bytes[10], 2);
    // The format at offset 8 must be 0, 1 or 2, and at least one track must be declared.
    if (headerLength < 6 || bigEndian(&bytes[8], 2) > 2 || tracks == 0) return false;
    // A header longer than 6 bytes has its extra bytes skipped.
    std::size_t at = 8 + std::size_t(headerLength);
    std::uint32_t found = 0;
    while (at + 8 <= bytes.size()) {
        const std::size_t length = bigEndian(&bytes[at + 4], 4);
        // Written as a subtraction so a huge length cannot wrap the sum; the loop condition
        // already ensures at + 8 fits.
        if (length > bytes.size() - at - 8) return false;
        if (std::memcmp(&bytes[at], "MTrk", 4) == 0) ++found;
        at += 8 + length;
    }
    // Fewer than 8 trailing bytes are ignored, and chunks of other types are skipped; only one
    // MTrk chunk is needed.
    return found >= 1;
}

} // namespace

TuneSynth::TuneSynth(const std::filesystem::path& soundFont, float gain, int sampleRate) {
    // FluidSynth's log output is turned off at every level.
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, nullptr, nullptr);
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate);
    fluid_settings_setnum(settings_, "synth.gain", gain);
    // The player advances with the samples rendered, not with the clock.
    fluid_settings_setstr(settings_, "player.timing-source", "sample");
    fluid_settings_setint(settings_, "synth.lock-memory", 0);
    synth_ = new_fluid_synth(settings_);
    // False when the synth could not be made or the font did not load; start then refuses every
    // tune.
    fontLoaded_ = synth_ && fluid_synth_sfload(synth_, soundFont.c_str(), 1) != FLUID_FAILED;
}

TuneSynth::~TuneSynth() {
    stop();
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
}

bool TuneSynth::start(const std::filesystem::path& file, std::string* why) {
    stop();
    if (!fontLoaded_) {
        if (why) *why = "SoundFont を読み込めません";
        return false;
    }
    media::AdmittedFile tune = media::admitMediaFile(file, media::MediaKind::tune);
    if (!tune.ok()) {
        if (why) *why = tune.why;
        return false;
    }
    if (!wholeMidiFile(tune.bytes)) {
        if (why) *why = "MIDI ファイルが壊れています";
        return false;
    }
    player_ = new_fluid_player(synth_);
    // The player copies the bytes it is given.
    if (!player_ ||
        fluid_player_add_mem(player_, tune.bytes.data(), tune.bytes.size()) != FLUID_OK ||
        fluid_player_play(player_) != FLUID_OK) {
        // stop deletes a player that was made but could not be loaded or started.
        stop();
        if (why) *why = "曲を再生できません";
        return false;
    }
    return true;
}

void TuneSynth::stop() {
    if (!player_) return;
    fluid_player_stop(player_);
    delete_fluid_player(player_);
    player_ = nullptr;
    // Resetting the synth silences notes still sounding from the stopped tune.
    fluid_synth_system_reset(synth_);
}

bool TuneSynth::playing() const {
    return player_ && fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING;
}

void TuneSynth::render(float* left, float* right, int frames) {
    // A finished player is dropped here, so this call and later ones give silence until the next
    // start.
    if (player_ && !playing()) stop();
    if (!player_) {
        std::fill_n(left, frames, 0.f);
        std::fill_n(right, frames, 0.f);
        return;
    }
    // Left and right are separate buffers, each written from offset 0 with a stride of 1.
    fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1);
}

} // namespace audio
