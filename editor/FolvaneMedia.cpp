// Folvane: choosing the page's media, previewing the picture, playing and
// stopping the tune and the sound.
#include "editor/CommonDialog.h"
#include "editor/Folvane.h"
#include "editor/TextBox.h"
#include "media/Media.h"
#include "photos/Photo.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PictureBox.h"
#include "widgets/PictureLoader.h"
#include "widgets/Twips.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

namespace folvane {

// What one browse button asks for and accepts.
struct BrowseRule {
    QString filter;       // "description|patterns"
    int endingLength;     // characters compared at the end of the name
    QStringList accepted; // endings, compared without regard to case
    QString emptyEnding;  // stands for the ending of an empty (cancelled) choice
    QString refusal;      // the message for any other ending
};

namespace {

// Phone pictures come second: the album stores them as JPEG (photos/Photo.h).
const BrowseRule kPictureRule{
    QStringLiteral("画像(bmp,jpg,gif)|*.bmp;*.jpg;*.gif|"
                   "写真(png,heic,heif,avif,webp)|"
                   "*.png;*.heic;*.heif;*.avif;*.webp"),
    4,
    {QStringLiteral(".jpg"), QStringLiteral(".bmp"), QStringLiteral(".gif"), QStringLiteral("jpeg"),
     QStringLiteral(".png"), QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("avif"),
     QStringLiteral("webp")},
    QStringLiteral(".bmp"),
    QStringLiteral("画像ファイルではありません")};
const BrowseRule kTuneRule{QStringLiteral("MIDファイル(mid)|*.mid"),
                           3,
                           {QStringLiteral("mid")},
                           QStringLiteral("mid"),
                           QStringLiteral("midファイルではありません")};
const BrowseRule kSoundRule{QStringLiteral("WAVファイル(wav)|*.wav"),
                            3,
                            {QStringLiteral("wav")},
                            QStringLiteral("wav"),
                            QStringLiteral("wavファイルではありません")};

constexpr unsigned kPlayAsync = media::SND_ASYNC | media::SND_NODEFAULT; // flags 3

std::string utf8(const QString& text) {
    return text.toStdString();
}

// Decoded for the frame in device pixels, as the album will show it: phone
// pictures upright, in sRGB, on white. The box is square on the frame's longer
// side, so the picture turned a quarter still fills the frame sharply.
widgets::LoadedPicture previewPicture(const QString& path, float frameWidth, float frameHeight,
                                      qreal pixelRatio) {
    if (path.isEmpty()) return {};
    const int side =
        int(std::ceil(std::max(frameWidth, frameHeight) / core::kTwipsPerPixel * pixelRatio));
    const QSize box(side, side);
    photos::Picture picture = photos::decodeForBox(path.toStdString(), box);
    return {std::move(picture.image), picture.naturalSize, QString::fromStdString(picture.error)};
}

} // namespace

QString Folvane::browse(const BrowseRule& rule) {
    CommonDialog1.setFilter(rule.filter);
    CommonDialog1.showOpen();
    const QString chosen = CommonDialog1.fileName();
    CommonDialog1.setFileName({});
    return chosen;
}

QString Folvane::checked(const BrowseRule& rule, QString chosen) {
    QString ending = chosen.right(rule.endingLength);
    if (ending.isEmpty()) ending = rule.emptyEnding;
    if (!rule.accepted.contains(ending, Qt::CaseInsensitive)) {
        messages_.message(rule.refusal);
        chosen.clear();
    }
    return chosen;
}

void Folvane::pictureChosen(const QString& name) {
    Text1->setText(checked(kPictureRule, name));
    vijyual();
}

void Folvane::tuneChosen(const QString& name) {
    Text2->setText(checked(kTuneRule, name));
    media_.mciSendString("stop myum");
    media_.mciSendString("close myum");
}

void Folvane::soundChosen(const QString& name) {
    Text3->setText(checked(kSoundRule, name));
}

void Folvane::Command1_Click() {
    // Several files selected become pages of their own; one is the page's picture.
    CommonDialog1.setFilter(kPictureRule.filter);
    CommonDialog1.showOpenMany();
    const QString chosen = CommonDialog1.fileName();
    const QStringList many = CommonDialog1.fileNames();
    CommonDialog1.setFileName({});
    if (many.size() > 1) {
        importPhotos(many, std::nullopt);
        return;
    }
    pictureChosen(chosen);
}

bool Folvane::acceptsPicture(const QString& name) const {
    return kPictureRule.accepted.contains(name.right(kPictureRule.endingLength),
                                          Qt::CaseInsensitive);
}

void Folvane::Command2_Click() {
    tuneChosen(browse(kTuneRule));
}

void Folvane::Command3_Click() {
    soundChosen(browse(kSoundRule));
}

// The frame is emptied at once; the picture follows when it is decoded, off
// the window's thread, and only if no other was asked for in the meantime.
void Folvane::vijyual() {
    const float frameWidth = float(Frame1->width() * core::kTwipsPerPixel);
    const float frameHeight = float(Frame1->height() * core::kTwipsPerPixel);
    const QString path = Text1->text();
    const unsigned generation = ++*previewGeneration_;
    Image1->setVisible(false);
    Image1->setStretch(false);
    showPreview(generation, {}, {}, frameWidth, frameHeight);
    if (path.isEmpty()) return;
    Image1->setVisible(false);
    Image1->setStretch(false);
    if (!previewDecoder_) {
        previewDecoder_ = std::make_unique<QThreadPool>();
        previewDecoder_->setMaxThreadCount(1);
    }
    const qreal ratio = devicePixelRatioF();
    previewDecoder_->start(
        [this, current = previewGeneration_, generation, path, frameWidth, frameHeight, ratio] {
            if (*current != generation) return; // another picture was chosen before this began
            widgets::LoadedPicture picture = previewPicture(path, frameWidth, frameHeight, ratio);
            // The window waits for this job before it goes, so it is still there.
            QMetaObject::invokeMethod(
                this,
                [this, generation, path, picture = std::move(picture), frameWidth, frameHeight] {
                    showPreview(generation, path, picture, frameWidth, frameHeight);
                },
                Qt::QueuedConnection);
        });
}

void Folvane::showPreview(unsigned generation, const QString& path,
                          const widgets::LoadedPicture& picture, float frameWidth,
                          float frameHeight) {
    if (generation != *previewGeneration_) return;
    shownPreview_ = {path, picture.image, picture.naturalSize, frameWidth, frameHeight};
    showPreviewTurned();
    pictureNotice_->setVisible(!path.isEmpty() && !picture.ok());
}

void Folvane::settlePreview() {
    if (!previewDecoder_) return;
    previewDecoder_->waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void Folvane::Command4_Click() {
    const QString tune = Text2->text();
    if (tune.isEmpty()) return;
    media_.mciSendString(utf8(QStringLiteral("open \"") + tune + QStringLiteral("\" alias myum")));
    media_.mciSendString("play myum notify");
}

void Folvane::Command5_Click() {
    media_.mciSendString("stop myum");
    media_.mciSendString("close myum");
}

void Folvane::Command6_Click() {
    const QString sound = Text3->text();
    if (sound.isEmpty()) return;
    media_.sndPlaySound(utf8(sound), kPlayAsync);
    Command8->setEnabled(false);
}

void Folvane::Command7_Click() {
    media_.sndPlaySound(std::nullopt, kPlayAsync);
    Command8->setEnabled(true);
}

} // namespace folvane
