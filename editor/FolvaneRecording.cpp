// Folvane: recording a new sound. The caption of Command8 is the state:
// "録音" when idle, anything else while recording.
#include "core/AlbumLayout.h"
#include "editor/CommonDialog.h"
#include "editor/Folvane.h"
#include "editor/TextBox.h"
#include "media/Media.h"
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
    // Synchronous: the recording starts only when the beep has ended.
    media_.sndPlaySound(core::kBeepFileName, media::SND_NODEFAULT);
    media_.sndPlaySound(std::nullopt, media::SND_NODEFAULT);
    media_.mciSendString("record roku");
    setPointSize(Command8, kRecordingPoints);
    Command8->setText(kStopSaveCaption);
    Command6->setEnabled(false);
    Command7->setEnabled(false);
}

void Folvane::stopRecording(const QString& file) {
    const std::string save = "save roku " + file.toStdString();
    media_.mciSendString("stop roku");
    const media::Result saved = media_.mciSendString(save);
    media_.mciSendString("close roku");
    setRecordIdle();
    // The one media result the editor looks at: a recording that was not saved
    // is the user's words lost, which must not pass as success.
    if (!saved.ok())
        messages_.message(QStringLiteral("録音を「%1」に保存できませんでした。"
                                         "録音できなかったか、ファイルに書き込めません。")
                              .arg(file));
}

void Folvane::setRecordIdle() {
    setPointSize(Command8, kIdlePoints);
    Command8->setText(kRecordCaption);
    Command6->setEnabled(true);
    Command7->setEnabled(true);
}

} // namespace folvane
