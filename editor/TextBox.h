#pragma once
// The editor's multi-line text boxes. The page holds its text with CR LF
// between lines, as albums on every platform do; Qt keeps paragraph separators
// inside. The conversion happens here and nowhere else.
#include <QPlainTextEdit>
#include <QString>

namespace folvane {

// Text as the box holds it (U+2029, U+2028 or LF between lines) to CR LF.
QString crlfFromBox(const QString& boxText);
// CR LF, or a CR alone, to the box's line breaks.
QString boxFromCrlf(const QString& crlfText);

class TextBox : public QPlainTextEdit {
  public:
    explicit TextBox(QWidget* parent = nullptr);
    QString text() const;              // lines separated by CR LF
    void setText(const QString& text); // lines separated by CR LF
    bool isEmpty() const { return document()->isEmpty(); }
};

} // namespace folvane
