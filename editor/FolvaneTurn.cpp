// Folvane: turning a picture that lies on its side. "左に回転" and "右に回転"
// turn the album's copy of the picture shown, from the picture box's and the
// preview's context menus or with Ctrl+L and Ctrl+R, which no text box takes;
// the page list turns the pictures of the pages chosen. Only the turn is kept
// (in the pages, and so in the draft); the build writes the turned copy, and
// the user's own file is never written.
#include "core/PictureTurn.h"
#include "editor/Folvane.h"
#include "editor/PageList.h"
#include "editor/TextBox.h"
#include "photos/TurnPicture.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PictureBox.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <algorithm>
#include <filesystem>

namespace folvane {

void Folvane::createTurnActions() {
    auto add = [this](const char* name, const char* text, QKeySequence keys, int quarterTurns) {
        auto* action = new QAction(QString::fromUtf8(text), this);
        action->setObjectName(QString::fromUtf8(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this,
                [this, quarterTurns] { turnShownPicture(quarterTurns); });
        addAction(action); // the keys work without the menu open
        return action;
    };
    QAction* left = add("turnLeft", "左に回転", QKeySequence(Qt::CTRL | Qt::Key_L), -1);
    QAction* right = add("turnRight", "右に回転", QKeySequence(Qt::CTRL | Qt::Key_R), 1);
    pictureMenu_ = new QMenu(this);
    pictureMenu_->setObjectName(QStringLiteral("pictureMenu"));
    pictureMenu_->addActions({left, right});
    // The preview, the picture inside it included, has the turns alone.
    Frame1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Frame1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pictureMenu_->popup(Frame1->mapToGlobal(at)); });
    // The picture's box keeps the text box's own entries, the turns after them.
    Text1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Text1, &QWidget::customContextMenuRequested, this,
            [this, left, right](const QPoint& at) {
                QMenu* menu = Text1->createStandardContextMenu(at);
                menu->setObjectName(QStringLiteral("pictureBoxMenu"));
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->addSeparator();
                menu->addActions({left, right});
                menu->popup(Text1->mapToGlobal(at));
            });
}

void Folvane::turnShownPicture(int quarterTurns) {
    const std::string path = Text1->text().toStdString();
    if (path.empty()) return;
    if (turnPictures({path}, quarterTurns) && pageList_ && pageList_->isVisible())
        pageList_->showTurns(state_);
}

void Folvane::turnPages(const std::vector<int>& pages, int quarterTurns) {
    std::vector<std::string> paths;
    for (int page : pages) {
        if (page < 1 || page > core::kMaxEditorPage) continue;
        const std::string& image = state_.table[page].image;
        if (!image.empty() && std::find(paths.begin(), paths.end(), image) == paths.end())
            paths.push_back(image);
    }
    if (paths.empty()) return;
    if (turnPictures(paths, quarterTurns) && pageList_) pageList_->showTurns(state_);
}

bool Folvane::turnPictures(const std::vector<std::string>& paths, int quarterTurns) {
    // Only headers are read here: the pixels are turned by the build.
    for (const std::string& path : paths) {
        const std::string why = photos::turnProblem(std::filesystem::u8path(path));
        if (!why.empty()) {
            messages_.message(QStringLiteral("画像「%1」を回転できません：%2")
                                  .arg(QString::fromStdString(path), QString::fromStdString(why)));
            return false;
        }
    }
    for (const std::string& path : paths)
        core::addTurn(state_.turns, path, quarterTurns);
    const QString shown = Text1->text();
    if (std::find(paths.begin(), paths.end(), shown.toStdString()) != paths.end()) {
        // A preview not decoded here yet (an import's) is decoded anew.
        if (shownPreview_.path == shown)
            showPreviewTurned();
        else
            vijyual();
    }
    // On its way to the disk at once: a turn is a change of a moment.
    draftNow();
    return true;
}

void Folvane::showPreviewTurned() {
    const ShownPreview& shown = shownPreview_;
    const int turn = core::turnOf(state_.turns, shown.path.toStdString());
    const bool sideways = turn % 2 == 1;
    const widgets::LoadedPicture picture{photos::turnedImage(shown.image, turn),
                                         sideways ? shown.naturalSize.transposed()
                                                  : shown.naturalSize,
                                         {}};
    Image1->setVisible(false);
    Image1->setStretch(false);
    // The side that fills the frame gets exactly the frame's size, so its
    // offset comes out 0; an empty picture fits to nothing.
    widgets::showFitted<float>(*Image1, picture, shown.frameWidth, shown.frameHeight);
}

} // namespace folvane
