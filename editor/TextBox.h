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

// The longest line a box lays out; a longer line is shown in pieces this long.
inline constexpr qsizetype kLongestShownLine = 4096;
// The box's text with its longer lines broken into pieces.
QString inShownPieces(const QString& boxText);

class TextBox : public QPlainTextEdit {
  public:
    explicit TextBox(QWidget* parent = nullptr);
    // Lines separated by CR LF. A text the user has not changed since setText
    // comes back as it was given, LF without CR included, which the box itself
    // cannot tell from a line break.
    QString text() const;
    void setText(const QString& text); // lines separated by CR LF
    bool isEmpty() const { return document()->isEmpty(); }

  private:
    QString given_;    // the text of the last setText
    QString givenRaw_; // the box's own text right after it
};

} // namespace folvane
