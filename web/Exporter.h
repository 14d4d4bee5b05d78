#pragma once
// Inside the web export: one run of it. The run (web/Export.cpp) plans the pages
// on the export floor, lays each out with the floor's page renderer, stores
// every picture, tune and sound once, then has the page's markup, style and
// font faces written (web/PageDocument.h) and the file written in steps.
#include "exportfloor/OfflineAudio.h"
#include "exportfloor/PagePlan.h"
#include "exportfloor/StoredOnce.h"
#include "web/Export.h"
#include "web/PageDocument.h"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace web {

class Exporter {
  public:
    explicit Exporter(const ExportRequest& request) : request_(request) {}
    ExportResult run();

  private:
    void warn(const std::string& text) { request_.warnOf(text); }
    bool cancelled() const { return request_.cancelled(); }
    std::string audioId(const std::string& file, bool tune, const std::string& name);

    const ExportRequest& request_;
    std::unique_ptr<exportfloor::OfflineAudio> offline_;
    std::set<char32_t> characters_;
    exportfloor::StoredOnce tunes_{media::MediaKind::tune, request_.cancel};
    exportfloor::StoredOnce sounds_{media::MediaKind::sound, request_.cancel};
    std::vector<std::pair<std::string, std::string>> audio_; // id, data address
};

} // namespace web
