#pragma once
// One album page as the album window draws it: the artwork, the picture fitted
// into its frame (or a notice in the frame when it cannot be shown), the text,
// the rows of buttons and "次". It shows what it is given and plays nothing:
// the album window wraps it with the handlers and the media, and the video's
// page renderer draws it off screen.
#include "widgets/ClickLabel.h"
#include "widgets/PictureBox.h"
#include "widgets/PictureLoader.h"
#include "widgets/PicturePrefetch.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <string>

namespace viewer {

class PageView : public QWidget {
    Q_OBJECT
  public:
    // Makes the controls in place, on a window of the album window's fixed size.
    explicit PageView(QWidget* parent = nullptr);

    // The frame's size in twips, as a page's picture is fitted into it.
    int frameWidthTwips() const;
    int frameHeightTwips() const;

    // The picture and the text emptied; the frame shows no picture from here on.
    void clearPage();
    // The picture of a stored name in the album folder albumDir, hidden and then
    // fitted into the frame; an empty name leaves the frame empty, a picture that
    // cannot be shown (or a refused name) gets the notice in the frame.
    void showPicture(const std::string& albumDir, const std::string& name);
    // The notice for the picture of that name, in place of the picture.
    void showPictureNotice(const std::string& name);
    // The page's text, shown from its first line.
    void showText(const std::string& text);
    // Starts decoding the picture a later showPicture will take.
    void prefetchPicture(const std::string& albumDir, const std::string& name);

    // Pictures are decoded for this many device pixels to a window pixel: the
    // screen's, unless one is set (an export draws at another size).
    void setPictureRatio(qreal ratio) { pictureRatio_ = ratio; }
    // The notice shown in the frame when a page's picture cannot be shown.
    const QLabel* pictureNotice() const { return pictureNotice_; }
    widgets::PicturePrefetch& picturePrefetch() { return prefetch_; }

    QPushButton* Command1;       // "再生": play the page's tune
    QPushButton* Command2;       // "停止": stop the tune
    QPushButton* Command3;       // "再生": play the page's sound
    QPushButton* Command4;       // "停止": stop the sound
    QPlainTextEdit* Text1;       // the page text
    QLabel* Label2;              // "音楽"
    QLabel* Label3;              // "WAV"
    widgets::ClickLabel* Label4; // "次": the next page, after the last page the first
    QFrame* Frame1;              // holds the picture
    widgets::PictureBox* Image1; // the page's picture, fitted into Frame1

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void createControls();
    QSizeF frameTwips() const;
    qreal pictureRatio() const { return pictureRatio_ > 0 ? pictureRatio_ : devicePixelRatioF(); }

    QPixmap background_;
    QLabel* pictureNotice_;
    qreal pictureRatio_ = 0;
    widgets::PicturePrefetch prefetch_; // last: it waits for its decode before the rest goes
};

} // namespace viewer
