#pragma once
// What the viewer's windows take from outside: the media, the message box and
// the program's own folder. Tests replace all three.
#include "media/Media.h"

#include "widgets/MessageBoxes.h"

#include <QIcon>
#include <QString>
#include <filesystem>

namespace viewer {

// Made in main; tests put doubles in.
struct ViewerContext {
    media::MediaPort& media;
    widgets::MessageBoxes& messages;       // modal, one OK button
    std::filesystem::path programDir = {}; // folder of the running program, where an album may lie
    bool prefetchPictures = true; // decode the next page's picture ahead, in the background
};

// The viewer's icon, on its windows and its message boxes.
QIcon programIcon();

// The window caption, also the message box title.
inline const QString kAlbumCaption = QStringLiteral("アルバムビューア");

} // namespace viewer
