#pragma once
// What a page is, decided once for every way of showing an album: the album
// window, the video and the web page. Each of them carries these decisions out
// in its own medium; none of them decides again.
#include "core/Continuation.h"
#include "core/PageTable.h"

#include <optional>
#include <string>
#include <vector>

namespace core {

// What reaching a page does to the tune, in this order: the tune that plays
// stops and is closed; then the page's own tune starts from its beginning.
// Neither: the tune that plays (if any) goes on.
struct TuneAction {
    bool stop = false;
    bool start = false;
    friend bool operator==(const TuneAction&, const TuneAction&) = default;
};

// The one meaning of a decision.
TuneAction tuneAction(MusicDecision decision);

// How a page is reached: shown first, by "次" from the page before, or by "次"
// from the last page back to page 1, which also stops the tune.
enum class Arrival { opened, next, wrap };
TuneAction tuneActionOn(const PageTable& table, int page, Arrival arrival);

// One page of a run of pages shown in order.
struct PageTune {
    int page = 0;
    TuneAction onArrival;
    // The page after it in the run stops the tune (or the run ends here): a
    // tune heard on this page ends with it.
    bool stopsAfter = false;
    // The stored name of the tune that plays on the page: its own when it
    // starts one, the one carried on otherwise; empty when none plays. A name
    // that names no file is still given: whether it plays is the file's matter.
    std::string heard;
};

// Pages 1 to pageCount shown in order from the first. With wrapToFirst the run
// goes on to page 1 reached again after the last page, as "次" does: one more
// entry, which stops the tune and starts page 1's. Without it the run ends
// after the last page, which stops the tune.
std::vector<PageTune> tuneRun(const PageTable& table, int pageCount, bool wrapToFirst);

// A page that turns by itself lasts at least minimumSeconds, and long enough to
// hear its sound out with kSoundTailSeconds to spare.
inline constexpr double kDefaultPageSeconds = 6;
inline constexpr double kSoundTailSeconds = 1;
double pageSeconds(double minimumSeconds, std::optional<double> soundSeconds);

} // namespace core
