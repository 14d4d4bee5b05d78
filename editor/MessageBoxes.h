#pragma once
// The editor's modal message boxes, behind one seam so tests read the messages
// without a box waiting for a click.
#include <QString>

namespace folvane {

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // A box with the text and a single OK button.
    virtual void message(const QString& text) = 0;
    // A box with OK and Cancel; true for OK.
    virtual bool confirm(const QString& text) = 0;
};

// QMessageBox over the active window.
class QtMessageBoxes : public MessageBoxes {
  public:
    void message(const QString& text) override;
    bool confirm(const QString& text) override;
};

} // namespace folvane
