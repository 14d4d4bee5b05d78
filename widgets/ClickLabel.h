#pragma once
// A label that takes clicks and double-clicks. Qt delivers a double-click as
// press, release, double-click, release: the second release is no new click.
#include <QLabel>

namespace widgets {

class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  signals:
    void clicked();
    void doubleClicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    bool pressed_ = false;
};

} // namespace widgets
