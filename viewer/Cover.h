#pragma once
// The cover window: a closed book that waits for a double-click.
#include "viewer/ViewerContext.h"

#include <QPixmap>
#include <QWidget>

namespace viewer {

// No signals of its own, so it keeps its name without the meta-object compiler.
class 表紙 : public QWidget {
  public:
    explicit 表紙(ViewerContext context, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void Form_DblClick(); // open the album window, then close the cover

    ViewerContext context_;
    QPixmap background_;
    bool opened_ = false;
};

} // namespace viewer
