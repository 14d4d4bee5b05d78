/*
 * Fits the editor's file dialog onto QFileDialog. qtFilter rewrites the "|"-separated filter into
 * Qt's form, and FileDialog runs one modal dialog per showing, offering the folder of the last
 * confirmed choice again.
 */
#include "editor/CommonDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace folvane {

QString qtFilter(const QString& filter) {
    // Pairs of description and patterns, all separated by "|".
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Steps over description and pattern pairs; a last description without patterns is dropped.
    // For example, "Sounds|wav;*.mp3" gives "Sounds (*.wav *.mp3)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            // A bare ending such as "wav" stands for every file with it; taken
            // as it is, it would match only a file named "wav".
            if (!pattern.contains(u'.') && !pattern.contains(u'*') && !pattern.contains(u'?') &&
                !pattern.contains(u'['))
                pattern = QStringLiteral("*.") + pattern;
        }
        filters << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    // A filter without one whole pair is passed on as it came.
    return filters.isEmpty() ? filter : filters.join(QStringLiteral(";;"));
}

std::optional<QString> FileDialog::ask(bool save) {
    // A single choice reports only the first selected path.
    if (auto chosen = run(save, false)) return chosen->constFirst();
    return std::nullopt;
}

std::optional<QStringList> FileDialog::askMany() {
    return run(false, true);
}

std::optional<QStringList> FileDialog::run(bool save, bool many) {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A save dialog allows a name that does not exist yet; open dialogs take only existing files.
    dialog.setFileMode(save   ? QFileDialog::AnyFile
                       : many ? QFileDialog::ExistingFiles
                              : QFileDialog::ExistingFile);
    dialog.setNameFilter(qtFilter(filter()));
    dialog.setDefaultSuffix(defaultExt());
    if (!directory_.isEmpty()) dialog.setDirectory(directory_);
    if (!fileName().isEmpty()) dialog.selectFile(fileName());
    // A cancel, or an accept with nothing selected, reports nothing and leaves directory_ as it
    // was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QStringList chosen = dialog.selectedFiles();
    // The folder of the first chosen file is shown at the next showing.
    directory_ = QFileInfo(chosen.constFirst()).absolutePath();
    return chosen;
}

} // namespace folvane
