#pragma once
// The programs' modal message boxes, behind one seam so tests read the messages
// without a box waiting for a click.
#include <QMessageBox>
#include <QString>

namespace widgets {

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // A box with the text and a single OK button.
    virtual void message(const QString& text) = 0;
    // A box with OK and Cancel; true for OK.
    virtual bool confirm(const QString& text) = 0;
    // A box with Yes and No, Yes the default button; true for Yes.
    virtual bool ask(const QString& text) = 0;
};

// QMessageBox over the active window, under the program's title.
class QtMessageBoxes : public MessageBoxes {
  public:
    QtMessageBoxes(QString title, QMessageBox::Icon messageIcon)
        : title_(std::move(title)), messageIcon_(messageIcon) {}
    void message(const QString& text) override;
    bool confirm(const QString& text) override;
    bool ask(const QString& text) override;

  private:
    QString title_;
    QMessageBox::Icon messageIcon_;
};

} // namespace widgets
