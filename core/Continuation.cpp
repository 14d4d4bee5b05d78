#include "core/Continuation.h"

namespace core {

const std::string& carriedTune(const PageTable& table, int p) {
    while (p > 1 && table[p].music == kContinuationMarker)
        --p;
    return table[p].music;
}

void markContinuation(PageTable& table, int p) {
    if (p < 2) return;
    std::string& music = table[p].music;
    const std::string& previous = table[p - 1].music;
    // Compare with the tune page p-1 really carries, not with whichever tune was
    // marked last: going back over pages must not change the music the user chose.
    if (music == previous ||
        (previous == kContinuationMarker && music == carriedTune(table, p - 1)))
        music = kContinuationMarker;
}

MusicDecision musicDecision(const PageTable& table, int p) {
    if (p < 2) return MusicDecision::play;
    const std::string& previous = table[p - 1].music;
    const std::string& current = table[p].music;
    if (previous.empty())
        return current.empty() || current == kContinuationMarker ? MusicDecision::nothing
                                                                 : MusicDecision::play;
    if (current == kContinuationMarker) return MusicDecision::nothing;
    if (current.empty()) return MusicDecision::unload;
    return MusicDecision::unloadThenPlay;
}

} // namespace core
