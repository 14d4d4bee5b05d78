// Folvane: the draft that keeps an unfinished session, and the question that
// brings it back at the next start.
#include "core/Draft.h"
#include "editor/DraftStore.h"
#include "editor/Folvane.h"
#include "editor/TextBox.h"
#include "widgets/MessageBoxes.h"

#include <QLabel>
#include <QTimer>
#include <cerrno>
#include <ctime>

namespace folvane {
namespace {

using namespace std::chrono_literals;

// Any change reaches the disk within this time; a page change at once.
constexpr auto kDraftDelay = 2s;

// The saved time is seconds since the epoch, as draftOfNow stores it, shown in local time. tm_mon
// counts from 0, hence the +1, and hours and minutes are padded to two digits, so 9:05 is not
// shown as 9:5.
QString restoreQuestion(const core::Draft& draft) {
    const std::time_t saved = static_cast<std::time_t>(draft.savedAt);
    std::tm local{};
    ::localtime_r(&saved, &local);
    return QStringLiteral("前回の編集が残っています（%1 ページ、最後の変更 %2月%3日 %4:%5）。"
                          "続きから編集しますか？")
        .arg(core::draftPageCount(draft))
        .arg(local.tm_mon + 1)
        .arg(local.tm_mday)
        .arg(local.tm_hour, 2, 10, QLatin1Char('0'))
        .arg(local.tm_min, 2, 10, QLatin1Char('0'));
}

QString anotherEditorText(const std::string& startDir) {
    return QStringLiteral("このフォルダ「%1」は、別の Folvane で編集中です。\n"
                          "こちらの Folvane の編集は下書きに残りません。"
                          "アルバム作成の前にウィンドウを閉じると、編集は失われます。")
        .arg(QString::fromStdString(startDir));
}

// Known errno values get a plain reason. Any other value is shown by its number.
QString writeFailureReason(const std::error_code& error) {
    switch (error.value()) {
    case ENOSPC:
        return QStringLiteral("ディスクに空きがありません");
    case EDQUOT:
        return QStringLiteral("ディスクの使用量が上限に達しています");
    case EACCES:
    case EPERM:
        return QStringLiteral("フォルダに書き込む権限がありません");
    case EROFS:
        return QStringLiteral("書き込めない場所です");
    case EIO:
        return QStringLiteral("ディスクの読み書きに失敗しました");
    default:
        return QStringLiteral("エラー番号 %1").arg(error.value());
    }
}

QString draftFailureText(const std::error_code& error, const std::filesystem::path& file) {
    return QStringLiteral("編集中の内容を下書きに保存できません（%1）。\n下書きの保存先：%2\n"
                          "このままウィンドウを閉じると、アルバムを作成する前の編集は失われます。"
                          "保存できるようになったら、またお知らせします。")
        .arg(writeFailureReason(error), QString::fromStdString(file.string()));
}

} // namespace

// With an empty folder no store or timer is made, so every other draft method returns at once.
// draft_ and draftTimer_ are set together here, which lets draftNow and dropDraft use the timer
// after checking draft_ alone.
void Folvane::startDraft(const std::filesystem::path& folder) {
    if (folder.empty()) return;
    draft_ = std::make_unique<DraftStore>(folder, state_.startDir);
    draftTimer_ = new QTimer(this);
    draftTimer_->setSingleShot(true);
    draftTimer_->setInterval(kDraftDelay);
    connect(draftTimer_, &QTimer::timeout, this, &Folvane::draftNow);
    // From the writing thread to this one, where the user is told.
    draft_->setWorkingChanged([this](const std::error_code& error) {
        QMetaObject::invokeMethod(
            this, [this, error] { draftWorkingChanged(error); }, Qt::QueuedConnection);
    });
    // draftSoon only starts an idle timer, so typing never pushes the save back. An edit at 0 s
    // and another at 1.5 s are both written at 2 s.
    for (TextBox* box : {Text1, Text2, Text3, Text4})
        connect(box, &QPlainTextEdit::textChanged, this, &Folvane::draftSoon);
}

// Returns true only when the draft was restored into this window. In every other case the session
// starts as it stands.
bool Folvane::offerDraft() {
    if (!draft_) return false;
    if (draft_->lockedByOther()) {
        messages_.message(anotherEditorText(state_.startDir));
        return false;
    }
    const std::optional<DraftStore::Found> found = draft_->find();
    if (!found) return false;
    const core::DraftRead& read = found->read;
    if (!read.ok()) {
        // A draft that cannot be read is moved aside with its recording. The message names the
        // moved file, or the draft's own path if moving it gave no path.
        draft_->keepRecordingAside();
        const std::filesystem::path kept = draft_->keepAside("broken");
        messages_.message(QString::fromStdString(core::describeDraftProblem(
            read.problem, kept.empty() ? draft_->file().string() : kept.string())));
        return false;
    }
    // A draft holding no work is passed over without a question.
    if (!core::holdsWork(read.draft)) return false;
    if (!messages_.ask(restoreQuestion(read.draft))) {
        draft_->keepAside("kept");
        // What a recording of that session heard stays too, out of the next one's way.
        draft_->keepRecordingAside();
        return false;
    }
    restoreDraft(read.draft);
    return true;
}

// The state comes first, then the boxes, so vijyual and setTitle see the restored page.
void Folvane::restoreDraft(const core::Draft& draft) {
    state_.table = draft.state.table;
    state_.blankPages = draft.state.blankPages;
    state_.curPage = draft.state.curPage;
    state_.turns = draft.state.turns;
    TextBox* boxes[] = {Text1, Text2, Text3, Text4};
    // The order Text1 to Text4 matches the order draftOfNow writes the boxes in.
    for (std::size_t i = 0; i < 4; ++i)
        boxes[i]->setText(QString::fromStdString(draft.boxes[i]));
    vijyual();
    setTitle();
    if (!draft.recording.empty()) restoreRecording(draft.recording);
    // The restored session is written again at once, with a fresh save time.
    draftNow();
}

core::Draft Folvane::draftOfNow() const {
    core::Draft draft;
    draft.state = state_;
    draft.boxes = {Text1->text().toStdString(), Text2->text().toStdString(),
                   Text3->text().toStdString(), Text4->text().toStdString()};
    draft.savedAt = static_cast<std::int64_t>(std::time(nullptr));
    // The recording's file is kept only while a recording is under way, so a restore can pick it
    // up.
    if (recording()) draft.recording = recordingFile_.toStdString();
    return draft;
}

void Folvane::draftSoon() {
    if (draftTimer_ && !draftTimer_->isActive()) draftTimer_->start();
}

void Folvane::draftNow() {
    if (!draft_) return;
    // Stopping the timer keeps a pending save from writing the same state a second time.
    draftTimer_->stop();
    const core::Draft draft = draftOfNow();
    // A session that holds nothing leaves nothing to be asked about.
    draft_->save(core::holdsWork(draft) ? core::writeDraft(draft) : std::string());
}

void Folvane::keepDraftForNextStart() {
    if (!draft_) return;
    // The latest state is written before the store is flushed.
    draftNow();
    draft_->flush();
}

// This runs on the window's thread, reached through the queued call in startDraft. An error means
// saving has stopped, and no error means saving works again.
void Folvane::draftWorkingChanged(const std::error_code& error) {
    if (!draft_) return;
    if (error)
        messages_.message(draftFailureText(error, draft_->file()));
    else
        messages_.message(QStringLiteral("下書きをまた保存できるようになりました。"
                                         "編集は下書きに残ります。"));
}

void Folvane::dropDraft() {
    if (!draft_) return;
    // The timer is stopped first, so a pending save cannot write the draft again after it is
    // removed.
    draftTimer_->stop();
    draft_->remove();
}

} // namespace folvane
