#include "editor/TextBox.h"

#include <QTextDocument>

namespace folvane {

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
    return crlfFromBox(raw);
}

QString inShownPieces(const QString& boxText) {
    QString out;
    qsizetype lineLength = 0;
    for (const QChar c : boxText) {
        if (c == u'\n') {
            lineLength = 0;
        } else if (++lineLength > kLongestShownLine) {
            out += u'\n';
            lineLength = 1;
        }
        out += c;
    }
    return out;
}

void TextBox::setText(const QString& text) {
    QString shown = boxFromCrlf(text);
    // The toolkit lays out a line whole, which takes seconds for a line of
    // megabytes (albums made by hand have them): such a line is shown in
    // pieces, and text() gives it back whole while it is not changed.
    if (shown.size() > kLongestShownLine) shown = inShownPieces(shown);
    setPlainText(shown);
    given_ = text;
    givenRaw_ = text.isEmpty() ? QString() : document()->toRawText();
}

} // namespace folvane
