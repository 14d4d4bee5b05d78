#pragma once
// The album launcher: a file manager hands it an album folder or its data.pgb,
// and it starts the viewer in that folder, since the viewer finds its album
// only through the current folder.
#include "widgets/MessageBoxes.h"

#include <QIcon>
#include <QString>
#include <QStringList>
#include <functional>

namespace launcher {

// The album folder the arguments name, or the Japanese message saying why
// there is none. Relative paths count from the current folder.
struct AlbumTarget {
    QString folder;  // absolute, empty when refused
    QString message; // empty when found
    bool found() const { return !folder.isEmpty(); }
};
AlbumTarget findAlbum(const QStringList& arguments);

// Starts program in folder and leaves it running; false when it cannot start.
using Starter = std::function<bool(const QString& program, const QString& folder)>;

// The real starter: a detached process, outliving the launcher.
bool startDetached(const QString& program, const QString& folder);

// Starts the viewer in the album folder the arguments name, or shows the
// message and starts nothing. Returns whether the viewer was started.
bool openAlbum(const QStringList& arguments, const QString& viewer, widgets::MessageBoxes& messages,
               const Starter& start = startDetached);

// The viewer the launcher starts: the one installed beside it, never a copy
// lying in the album folder, which may come from anywhere.
QString viewerBeside(const QString& launcherDir);

inline const QString kNeedOnePath =
    QStringLiteral("開くアルバムのフォルダか data.pgb を一つだけ指定して下さい。");
inline const QString kNoAlbum = QStringLiteral("アルバムが見つかりません。\n%1");
inline const QString kViewerFailed = QStringLiteral("アルバムビューアを起動できません。\n%1");

} // namespace launcher
