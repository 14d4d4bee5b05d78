#pragma once
// Small albums written into temporary folders, and an album window opened in
// one over the recording media, with its message boxes kept instead of shown.
#include "media/RecordingMedia.h"
#include "tests/support/CapturedMessages.h"
#include "tests/support/Clicks.h"
#include "tests/support/Files.h"
#include "viewer/Album.h"
#include "viewer/ExportRunner.h"

#include <QColor>
#include <QPointer>
#include <QSize>
#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <vector>

namespace viewer::test {

struct Page {
    std::string image, music, sound;
    std::vector<std::string> lines; // text lines, UTF-8
};

// A temporary album folder with its "sozai".
class AlbumFolder {
  public:
    AlbumFolder();
    std::filesystem::path dir() const;
    std::string albumDir() const; // the folder with its trailing separator
    std::string sozai() const;    // albumDir() + "sozai/"

    void writeAlbum(const std::vector<Page>& pages) const; // data.pgb in CP932 with CR LF
    void writeAlbumBytes(const std::string& bytes) const;
    void writeMedia(const std::string& name, const std::string& bytes) const;
    // A picture of one colour, in the format given (by content, whatever the name).
    void writePicture(const std::string& name, QSize size, QColor colour,
                      const char* format = "PNG") const;

  private:
    QTemporaryDir temp_;
};

// Names that lead to the album's own files, made in scratch (a folder outside
// the album) where they need a link: data.pgb, the viewer copy (written here),
// a file in sozai, page 1's picture, the album folder, and data.pgb by a hard
// link, a symbolic link and "..". page1Picture is in sozai.
struct OwnFileName {
    const char* what;
    std::filesystem::path file;
};
std::vector<OwnFileName> albumOwnFileNames(const AlbumFolder& album,
                                           const std::string& page1Picture,
                                           const std::filesystem::path& scratch);

// The export of kind from the album window's menu, its save dialog answered
// first with the album's data.pgb, then with the album folder by "..", then
// with a file elsewhere: the first two are refused with a message each and the
// dialog comes again, the third is exported; the album stays as it was.
void expectOwnFilesRefusedThenExported(const ExportKind& kind,
                                       const std::filesystem::path& exporter);

// The album file of the pages, as the editor writes it.
std::string albumBytes(const std::vector<Page>& pages);

using testsupport::CurrentDir;
using testsupport::doubleClick;

// The album window opened in a folder. Keeps what the window sent (unless it
// is given other media) and what it said.
class ViewerRun {
  public:
    explicit ViewerRun(const std::filesystem::path& currentDir,
                       const std::filesystem::path& programDir = {},
                       media::MediaPort* port = nullptr);
    ~ViewerRun();
    ViewerContext context();

    ALBUM& album() { return *album_; }
    bool open() const { return !album_.isNull(); }
    std::vector<std::string> take() { return media.take(); }

    void clickNext(); // one click on "次"
    void close();     // the close button

    media::RecordingMedia media;
    testsupport::CapturedMessages said;
    std::vector<QString>& messages = said.messages;

  private:
    CurrentDir cwd_;
    std::filesystem::path programDir_;
    media::MediaPort* port_;
    QPointer<ALBUM> album_;
};

// The command texts, as the album window sends them.
std::string openTune(const std::string& sozai, const std::string& name);
inline const std::string kPlay = "play ongaku notify";
inline const std::string kStop = "stop ongaku";
inline const std::string kClose = "close ongaku";
inline const std::string kSoundOff = "sndPlaySound(null, 3)";
std::string soundOn(const std::string& path);

} // namespace viewer::test
