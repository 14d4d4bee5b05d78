#pragma once
// Each media file an export stores once, however many names it has (the editor
// copies a shared file under each page's name). Only files the admission rule
// lets be read are compared: the same file (device and inode) first, then the
// sizes, then the bytes, and only up to kMaxComparedBytes, so a pipe or a
// sparse giant under a media name is never read here. The bytes are compared
// in steps that look at the cancel flag.
#include "media/MediaFiles.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace exportfloor {

// The largest file compared byte for byte: the rule's largest cap. A larger
// file (only a picture can be one) is stored as often as it is named.
inline constexpr std::uintmax_t kMaxComparedBytes = media::kMaxSoundBytes;

class StoredOnce {
  public:
    StoredOnce(media::MediaKind kind, const std::atomic<bool>* cancel)
        : kind_(kind), cancel_(cancel) {}

    // The id remembered for an earlier file of the same bytes; empty when none,
    // when the file is refused, or when the cancel came.
    std::string find(const std::string& file);
    // Gives the file last looked for its id.
    void remember(const std::string& id);

  private:
    struct Known {
        std::string file;
        std::uintmax_t device = 0, inode = 0, size = 0;
        bool admitted = false;
        std::string id;
    };
    bool sameBytes(const Known& a, const Known& b) const;

    media::MediaKind kind_;
    const std::atomic<bool>* cancel_;
    std::vector<Known> known_;
    Known last_;
};

} // namespace exportfloor
