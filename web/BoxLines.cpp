/*
 * Lists the lines a plain text box shows, block by block, in the places the box breaks them. A
 * block with a layout uses that layout. A block not yet laid out is laid out again with the
 * document's default text option, at the viewport width less the document margin on both sides.
 */
#include "web/BoxLines.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace web {

QStringList textLines(const QPlainTextEdit& box) {
    QStringList lines;
    const QTextDocument* doc = box.document();
    const qreal width = box.viewport()->width() - 2 * doc->documentMargin();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        QTextLayout own(text, box.font());
        QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() == 0) {
            // Not laid out yet (below the visible part): as the box would.
            own.setTextOption(doc->defaultTextOption());
            own.beginLayout();
            for (QTextLine line = own.createLine(); line.isValid(); line = own.createLine())
                line.setLineWidth(width);
            own.endLayout();
            layout = &own;
        }
        // A block that still has no line counts as one empty line, so no block is dropped from the
        // list.
        if (layout->lineCount() == 0) lines << QString();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines << text.mid(line.textStart(), line.textLength());
        }
    }
    return lines;
}
} // namespace web
