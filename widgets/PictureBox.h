#pragma once
// The picture control: holds a picture, a stretch flag and the picture's natural
// size. With stretching off it takes the natural size; with stretching on it
// draws the picture scaled to its own size. Sizes and positions are in twips
// and may be fractional; they map to whole pixels when placed.
#include "core/PictureFit.h"
#include "widgets/PictureLoader.h"

#include <QImage>
#include <QWidget>

namespace widgets {

class PictureBox : public QWidget {
  public:
    explicit PictureBox(QWidget* parent = nullptr);

    // An empty image gives the empty picture (no natural size).
    void setPicture(const QImage& image, QSize naturalPixels);
    void clearPicture() { setPicture({}, {}); }
    bool hasPicture() const { return !image_.isNull(); }
    const QImage& picture() const { return image_; }

    void setStretch(bool on);
    bool stretch() const { return stretch_; }

    float twipsWidth() const { return width_; }
    float twipsHeight() const { return height_; }
    float twipsLeft() const { return left_; }
    float twipsTop() const { return top_; }
    void setTwipsWidth(double twips);
    void setTwipsHeight(double twips);
    void setTwipsLeft(double twips);
    void setTwipsTop(double twips);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void place();

    QImage image_;
    QSize natural_;
    bool stretch_ = false;
    float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

// Steps of the fitted display after the control was hidden and its stretching
// switched off: give it the picture, read its natural size, fit it into the
// frame, place it, stretch it and show it. Real is the frame's precision.
template <typename Real>
void showFitted(PictureBox& image1, const LoadedPicture& picture, Real frameWidth,
                Real frameHeight) {
    image1.setPicture(picture.image, picture.naturalSize);
    const float ow = image1.twipsWidth();
    const float oh = image1.twipsHeight();
    const core::PictureFit<Real> fit = core::fitPicture<Real>(frameWidth, frameHeight, ow, oh);
    image1.setTwipsWidth(fit.width);
    image1.setTwipsHeight(fit.height);
    image1.setTwipsLeft(fit.left);
    image1.setTwipsTop(fit.top);
    image1.setStretch(true);
    image1.setVisible(true);
}

} // namespace widgets
