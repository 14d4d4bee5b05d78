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

// A long line's pieces are a view only: each piece after the first is a block
// marked as going on from the block before, and text() joins it back. Typing
// inside a piece or anywhere else keeps the line whole; a line break the user
// types, pastes or commits from an input method starts a line of its own,
// also at a piece's edge. Undo and redo bring the marks back with the blocks.
class TextBox : public QPlainTextEdit {
  public:
    explicit TextBox(QWidget* parent = nullptr);
    // Lines separated by CR LF. A text the user has not changed since setText
    // comes back as it was given, LF without CR included, which the box itself
    // cannot tell from a line break.
    QString text() const;
    void setText(const QString& text); // lines separated by CR LF
    bool isEmpty() const { return document()->isEmpty(); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

  private:
    // The blocks that begin after position from up to position to were made
    // by the user: they go on from no piece.
    void startLinesIn(int from, int to);
    QString joined(int from, int to) const; // the box's text between, pieces joined

    QString given_;    // the text of the last setText
    QString givenRaw_; // the box's own text right after it
};

} // namespace folvane
