// Folvane: recording a new sound. The caption of Command8 is the state:
// "録音" when idle, anything else while recording.
#include "core/AlbumLayout.h"
#include "editor/CommonDialog.h"
#include "editor/DraftStore.h"
#include "editor/Folvane.h"
#include "editor/TextBox.h"
#include "media/Media.h"
#include "media/RecordingSpool.h"
#include "widgets/MessageBoxes.h"

#include <QPushButton>

namespace folvane {
namespace {

constexpr qreal kRecordingPoints = 8;
constexpr qreal kIdlePoints = 10;

void setPointSize(QPushButton* button, qreal points) {
    QFont font = button->font();
    font.setPointSizeF(points);
    button->setFont(font);
}

} // namespace

bool Folvane::recording() const {
    return Command8->text() != kRecordCaption;
}

void Folvane::Command8_Click() {
    if (recording())
        stopRecording(Text3->text());
    else
        startRecording();
}

void Folvane::startRecording() {
    CommonDialog1.setDefaultExt(QStringLiteral("wav"));
    CommonDialog1.setFilter(QStringLiteral("WAVEファイル(wav)|wav"));
    CommonDialog1.showSave();
    const QString name = CommonDialog1.fileName();
    CommonDialog1.setFileName({});
    if (name.isEmpty()) return;
    Text3->setText(name);
    recordingFile_ = name;
    media_.mciSendString("open new alias roku type waveaudio");
    // Kept on disk as it records, so a crash takes at most its last second.
    const std::filesystem::path spool = recordingSpool();
    if (!spool.empty()) media_.spoolRecording("roku", spool.string());
    // Synchronous: the recording starts only when the beep has ended.
    media_.sndPlaySound(core::kBeepFileName, media::SND_NODEFAULT);
    media_.sndPlaySound(std::nullopt, media::SND_NODEFAULT);
    media_.mciSendString("record roku");
    setPointSize(Command8, kRecordingPoints);
    Command8->setText(kStopSaveCaption);
    Command6->setEnabled(false);
    Command7->setEnabled(false);
    draftNow(); // the draft names the recording's file from now on
}

void Folvane::stopRecording(const QString& file) {
    const std::string save = "save roku " + file.toStdString();
    media_.mciSendString("stop roku");
    const media::Result saved = media_.mciSendString(save);
    media_.mciSendString("close roku");
    setRecordIdle();
    // The spool has served its purpose once the file is written; when it was
    // not, the spool is the only copy left of what was heard.
    const std::filesystem::path spool = recordingSpool();
    std::filesystem::path kept;
    if (!spool.empty()) {
        std::error_code ignored;
        if (saved.ok())
            std::filesystem::remove(spool, ignored);
        else if (media::mendSpool(spool).value_or(0) > 0)
            kept = draft_->keepRecordingAside();
        else
            std::filesystem::remove(spool, ignored);
    }
    draftSoon();
    // The one media result the editor looks at: a recording that was not saved
    // is the user's words lost, which must not pass as success.
    if (!saved.ok()) {
        QString text = QStringLiteral("録音を「%1」に保存できませんでした。"
                                      "録音できなかったか、ファイルに書き込めません。")
                           .arg(file);
        if (!kept.empty())
            text += QStringLiteral("録音は「%1」に残してあります。")
                        .arg(QString::fromStdString(kept.string()));
        messages_.message(text);
    }
}

std::filesystem::path Folvane::recordingSpool() const {
    return draft_ ? draft_->recordingSpool() : std::filesystem::path();
}

void Folvane::restoreRecording(const std::string& file) {
    const std::filesystem::path spool = recordingSpool();
    const std::optional<std::size_t> heard = media::mendSpool(spool);
    if (!heard) return; // killed before it heard anything
    std::error_code ignored;
    const std::filesystem::path target = std::filesystem::u8path(file);
    const auto there = std::filesystem::symlink_status(target, ignored).type();
    if (*heard == 0 ||
        (there != std::filesystem::file_type::not_found && media::sameWaveSound(target, spool))) {
        // Nothing heard, or saved already in the moment before the end.
        std::filesystem::remove(spool, ignored);
        return;
    }
    const QString name = QString::fromStdString(file);
    QString why;
    if (there != std::filesystem::file_type::not_found) {
        why = QStringLiteral("前回の録音を「%1」に保存しませんでした。"
                             "同じ名前のファイルがすでにあり、上書きはしません。")
                  .arg(name);
    } else if (const std::error_code ec = copyWithoutOverwriting(spool, target)) {
        why = QStringLiteral("前回の録音を「%1」に保存できませんでした").arg(name) +
              QString::fromStdString(albumbuild::reasonText(ec));
    } else {
        std::filesystem::remove(spool, ignored);
        return;
    }
    const std::filesystem::path kept = draft_->keepRecordingAside();
    if (!kept.empty())
        why += QStringLiteral("録音は「%1」に残してあります。")
                   .arg(QString::fromStdString(kept.string()));
    messages_.message(why);
}

void Folvane::setRecordIdle() {
    setPointSize(Command8, kIdlePoints);
    Command8->setText(kRecordCaption);
    Command6->setEnabled(true);
    Command7->setEnabled(true);
}

} // namespace folvane
