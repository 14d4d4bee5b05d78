#include "editor/TextBox.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace folvane {
namespace {

// In a block's format: the block goes on from the block before, as a piece of
// one long line. Kept by undo and redo, as every block format is.
constexpr int kPieceOfLine = QTextFormat::UserProperty + 1;

bool isPiece(const QTextBlock& block) {
    return block.blockFormat().boolProperty(kPieceOfLine);
}

bool breaksLine(QChar c) {
    return c == u'\n' || c == QChar::ParagraphSeparator;
}

// The box's text with its long lines broken into pieces, and the numbers of
// the blocks that are pieces after a line's first.
struct ShownPieces {
    QString text;
    std::vector<int> pieces;
};

ShownPieces shownPieces(const QString& boxText) {
    ShownPieces shown;
    shown.text.reserve(boxText.size() + boxText.size() / kLongestShownLine);
    qsizetype lineLength = 0;
    int block = 0;
    for (const QChar c : boxText) {
        if (breaksLine(c)) {
            lineLength = 0;
            ++block;
        } else if (++lineLength > kLongestShownLine) {
            shown.text += u'\n';
            shown.pieces.push_back(++block);
            lineLength = 1;
        }
        shown.text += c;
    }
    return shown;
}

} // namespace

QString crlfFromBox(const QString& boxText) {
    QString out;
    out.reserve(boxText.size() + boxText.size() / 8);
    for (const QChar c : boxText) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == u'\n')
            out += QStringLiteral("\r\n");
        else
            out += c;
    }
    return out;
}

QString boxFromCrlf(const QString& crlfText) {
    QString out;
    out.reserve(crlfText.size());
    for (qsizetype i = 0; i < crlfText.size(); ++i) {
        const QChar c = crlfText[i];
        if (c == u'\r') {
            if (i + 1 < crlfText.size() && crlfText[i + 1] == u'\n') ++i;
            out += u'\n';
        } else {
            out += c;
        }
    }
    return out;
}

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    // A narrow inset, so a path box of two lines' height shows two lines.
    document()->setDocumentMargin(1);
}

QString TextBox::text() const {
    // toPlainText would also turn no-break spaces into blanks; the raw text keeps them.
    const QString raw = document()->toRawText();
    if (!given_.isEmpty() && raw == givenRaw_) return given_;
    return crlfFromBox(joined(0, document()->characterCount() - 1));
}

QString TextBox::joined(int from, int to) const {
    QString out;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = std::max(from, block.position());
        const int end = std::min(to, block.position() + block.length() - 1);
        if (block.position() > from && !isPiece(block)) out += u'\n';
        if (end > start) out += block.text().mid(start - block.position(), end - start);
    }
    return out;
}

QString inShownPieces(const QString& boxText) {
    return shownPieces(boxText).text;
}

void TextBox::setText(const QString& text) {
    const QString box = boxFromCrlf(text);
    // The toolkit lays out a line whole, which takes seconds for a line of
    // megabytes (albums made by hand have them): such a line is shown in
    // pieces, which text() joins again however the box is edited.
    if (box.size() <= kLongestShownLine) {
        setPlainText(box);
    } else {
        const ShownPieces shown = shownPieces(box);
        setPlainText(shown.text);
        // Marked outside the undo history, which setPlainText has just emptied:
        // an undo must not take the marks away.
        document()->setUndoRedoEnabled(false);
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        for (const int number : shown.pieces) {
            const QTextBlock block = document()->findBlockByNumber(number);
            QTextBlockFormat format = block.blockFormat();
            format.setProperty(kPieceOfLine, true);
            cursor.setPosition(block.position());
            cursor.setBlockFormat(format);
        }
        cursor.endEditBlock();
        document()->setUndoRedoEnabled(true);
    }
    given_ = text;
    givenRaw_ = text.isEmpty() ? QString() : document()->toRawText();
}

void TextBox::startLinesIn(int from, int to) {
    // A new block copies the format of the block it was split from, the
    // piece's mark included.
    QTextCursor cursor(document());
    bool editing = false;
    for (QTextBlock block = document()->findBlock(from).next();
         block.isValid() && block.position() <= to; block = block.next()) {
        if (!isPiece(block)) continue;
        if (!editing) cursor.joinPreviousEditBlock(); // undone with the line break
        editing = true;
        QTextBlockFormat format = block.blockFormat();
        format.clearProperty(kPieceOfLine);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    if (editing) cursor.endEditBlock();
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    const bool lineBreak = event->matches(QKeySequence::InsertParagraphSeparator);
    const int from = textCursor().selectionStart();
    QPlainTextEdit::keyPressEvent(event);
    if (lineBreak) startLinesIn(from, textCursor().position());
}

void TextBox::inputMethodEvent(QInputMethodEvent* event) {
    const bool lineBreak = std::any_of(event->commitString().begin(), event->commitString().end(),
                                       [](QChar c) { return breaksLine(c) || c == u'\r'; });
    const int from = textCursor().selectionStart();
    QPlainTextEdit::inputMethodEvent(event);
    if (lineBreak) startLinesIn(from, textCursor().position());
}

void TextBox::insertFromMimeData(const QMimeData* source) {
    const int from = textCursor().selectionStart();
    QPlainTextEdit::insertFromMimeData(source);
    startLinesIn(from, textCursor().position());
}

QMimeData* TextBox::createMimeDataFromSelection() const {
    // A long line copied is one line, not its pieces.
    const QTextCursor cursor = textCursor();
    QString text = joined(cursor.selectionStart(), cursor.selectionEnd());
    text.replace(QChar::LineSeparator, u'\n');
    auto* copied = new QMimeData;
    copied->setText(text);
    return copied;
}

} // namespace folvane
