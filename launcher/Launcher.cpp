/*
 * Turns the launcher's arguments into an album folder and starts the viewer there. findAlbum
 * accepts a folder, or a file or link whose name is exactly kAlbumFile. Either way the folder must
 * then hold a regular kAlbumFile. openAlbum shows findAlbum's message, or starts the viewer
 * through the given Starter, by default a detached process with the folder as its working
 * directory.
 */
#include "launcher/Launcher.h"

#include "core/AlbumLayout.h"
#include "widgets/Artwork.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace launcher {
namespace {

const QString kAlbumFile = QString::fromUtf8(core::kAlbumFileName);
const QString kViewerName = QStringLiteral("album");

} // namespace

AlbumTarget findAlbum(const QStringList& arguments) {
    // Anything but exactly one non-empty argument is refused, with no path in the message.
    if (arguments.size() != 1 || arguments.front().isEmpty()) return {{}, kNeedOnePath};
    const QFileInfo given(arguments.front());
    QString folder;
    if (given.isDir())
        folder = given.absoluteFilePath();
    else if (given.fileName() == kAlbumFile) { // the viewer reads that name only, case and all
        // A link to an album file stands for the album where the file lies,
        // with its sozai beside it.
        const QFileInfo real(given.canonicalFilePath());
        if (real.fileName() == kAlbumFile) folder = real.absolutePath();
    }
    // A folder passes only if kAlbumFile lies directly inside it.
    if (folder.isEmpty() || !QFileInfo(QDir(folder).filePath(kAlbumFile)).isFile())
        return {{}, kNoAlbum.arg(QDir::toNativeSeparators(arguments.front()))};
    // cleanPath drops any . and .. left in an absolute folder path.
    return {QDir::cleanPath(folder), {}};
}

bool startDetached(const QString& program, const QString& folder) {
    // The viewer gets no arguments. It learns its album only from the working directory, which is
    // set to folder.
    return QProcess::startDetached(program, {}, folder);
}

bool openAlbum(const QStringList& arguments, const QString& viewer, widgets::MessageBoxes& messages,
               const Starter& start) {
    const AlbumTarget target = findAlbum(arguments);
    if (!target.found()) {
        messages.message(target.message);
        return false;
    }
    // The viewer is shown with native separators when it fails to start.
    if (!start(viewer, target.folder)) {
        messages.message(kViewerFailed.arg(QDir::toNativeSeparators(viewer)));
        return false;
    }
    return true;
}

QString viewerBeside(const QString& launcherDir) {
    return QDir(launcherDir).filePath(kViewerName);
}

} // namespace launcher
