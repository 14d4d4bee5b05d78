/*
 * Turns the table's music decisions into tune actions and walks them over a whole album. tuneRun
 * calls tuneActionOn for each page reached and tracks the tune that plays in a local string, so
 * every medium follows one sequence.
 */
#include "core/PageModel.h"

#include <algorithm>

namespace core {

TuneAction tuneAction(MusicDecision decision) {
    switch (decision) {
    case MusicDecision::nothing:
        return {};
    case MusicDecision::play:
        return {.start = true};
    case MusicDecision::unload:
        return {.stop = true};
    case MusicDecision::unloadThenPlay:
        return {.stop = true, .start = true};
    }
    return {};
}

TuneAction tuneActionOn(const PageTable& table, int page, Arrival arrival) {
    TuneAction action = tuneAction(musicDecision(table, page));
    if (arrival == Arrival::wrap) action.stop = true;
    return action;
}

std::vector<PageTune> tuneRun(const PageTable& table, int pageCount, bool wrapToFirst) {
    const int last = std::clamp(pageCount, 0, kLastRow);
    std::vector<PageTune> run;
    std::string playing;
    auto reach = [&](int page, Arrival arrival) {
        PageTune tune;
        tune.page = page;
        tune.onArrival = tuneActionOn(table, page, arrival);
        if (tune.onArrival.stop) playing.clear();
        // Page 1's marker or empty field names no tune: its start plays nothing.
        const std::string& own = table[page].music;
        if (tune.onArrival.start) playing = own == kContinuationMarker ? std::string() : own;
        tune.heard = playing;
        // An entry learns whether its tune ends only when the next arrival is known, from that
        // arrival's stop.
        if (!run.empty()) run.back().stopsAfter = tune.onArrival.stop;
        run.push_back(std::move(tune));
    };
    for (int p = 1; p <= last; ++p)
        reach(p, p == 1 ? Arrival::opened : Arrival::next);
    if (last > 0 && wrapToFirst) {
        reach(1, Arrival::wrap);
        // After page 1 comes page 2 again, as after the first page 1; or the wrap
        // once more in an album of one page.
        run.back().stopsAfter = last > 1 ? run.front().stopsAfter : true;
    } else if (!run.empty()) {
        run.back().stopsAfter = true;
    }
    return run;
}

double pageSeconds(double minimumSeconds, std::optional<double> soundSeconds) {
    if (!soundSeconds) return minimumSeconds;
    // Example: a minimum of 6 and a 7.5-second sound give 8.5; a 3-second sound gives 6.
    return std::max(minimumSeconds, *soundSeconds + kSoundTailSeconds);
}

} // namespace core
