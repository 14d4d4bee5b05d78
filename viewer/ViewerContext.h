#pragma once
// What the viewer's windows take from outside: the media, the message box and
// the program's own folder. Tests replace all three.
#include "media/Media.h"

#include "widgets/MessageBoxes.h"

#include <QIcon>
#include <QString>
#include <filesystem>
#include <functional>

class QWidget;

namespace viewer {

// Made in main; tests put doubles in.
struct ViewerContext {
    media::MediaPort& media;
    widgets::MessageBoxes& messages;       // modal, one OK button
    std::filesystem::path programDir = {}; // folder of the running program, where an album may lie
    bool prefetchPictures = true;        // decode the next page's picture ahead, in the background
    std::filesystem::path albumDir = {}; // read the album from here rather than choose the folder
    // The album-video program behind "動画に書き出す…"; none: the menu item is not offered.
    std::filesystem::path videoExporter = {};
    // The album-web program behind "ウェブページに書き出す…"; none: not offered.
    std::filesystem::path webExporter = {};
    // The album-pdf program behind "PDF に書き出す…"; none: not offered.
    std::filesystem::path pdfExporter = {};
    // The album-share program behind "スマートフォンで見る…"; none: not offered.
    std::filesystem::path shareProgram = {};
    // The save dialogs of the exports, given the suggested file; the file dialog when empty.
    std::function<QString(QWidget* parent, const QString& suggested)> askVideoFile = {};
    std::function<QString(QWidget* parent, const QString& suggested)> askWebFile = {};
    std::function<QString(QWidget* parent, const QString& suggested)> askPdfFile = {};
};

} // namespace viewer
