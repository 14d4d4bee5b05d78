#pragma once
// Files dropped from a file manager onto the editor's media boxes and preview:
// one local file is taken as a choice, every other drop is refused.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QMimeData;
class QWidget;

namespace folvane {

// The one local file a drop carries, if it carries exactly one and nothing else.
std::optional<QString> singleLocalFile(const QMimeData* data);

class FileDrop : public QObject {
  public:
    using Taken = std::function<void(const QString& file)>;
    // Takes the drops that reach target (for a text box, its viewport as well);
    // taken runs after the drop has finished, so it may show a message box.
    static void install(QWidget* target, Taken taken);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    FileDrop(QWidget* target, Taken taken);
    Taken taken_;
};

} // namespace folvane
