#pragma once
// Inside the web export: one run of it. The run (web/Run.cpp) plans the pages
// on the export floor, lays each out with the floor's page renderer, stores
// every picture, tune and sound once, then has the page's markup, style and
// font faces written (web/Export.cpp) and the file written in steps.
#include "exportfloor/OfflineAudio.h"
#include "exportfloor/PagePlan.h"
#include "exportfloor/StoredOnce.h"
#include "web/Export.h"

#include <QRect>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace viewer {
class PageView;
}

namespace web {

// Words of the page itself, besides the album's: their letters go into the fonts.
inline constexpr const char* kPageWords =
    "ダブルクリックして下さい。アルバムビューア自動再生音楽停止次WAV"
    "画像ファイル「」を表示できません。…0123456789";

using PageSound = exportfloor::PagePlan;

struct PageOut {
    std::string pictureId; // of the img holding the picture; empty when none
    bool pictureHere = false;
    std::string pictureData;
    QRect fit; // in the frame, window pixels
    std::string notice;
    std::string text; // the lines as the text box breaks them, joined by newlines
    std::string tuneId, heardId, soundId;
};

class Exporter {
  public:
    explicit Exporter(const ExportRequest& request) : request_(request) {}
    ExportResult run();

  private:
    void warn(const std::string& text) { request_.warnOf(text); }
    bool cancelled() const { return request_.cancelled(); }
    std::string audioId(const std::string& file, bool tune, const std::string& name);
    std::string layoutCss(const viewer::PageView& w) const;
    std::string fontFaces(const viewer::PageView& w, std::string* error) const;
    std::string document(const viewer::PageView& w, const std::vector<PageSound>& plans,
                         const std::vector<PageOut>& pages, std::string* error) const;

    const ExportRequest& request_;
    std::unique_ptr<exportfloor::OfflineAudio> offline_;
    std::set<char32_t> characters_;
    exportfloor::StoredOnce tunes_{media::MediaKind::tune, request_.cancel};
    exportfloor::StoredOnce sounds_{media::MediaKind::sound, request_.cancel};
    std::vector<std::pair<std::string, std::string>> audio_; // id, data address
};

} // namespace web
