#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

// Where the laid-out lines of a multi-line box sit: empty when every non-empty line ends at the
// right edge of the text area, as right-to-left text does; otherwise the first line that does not.
inline QString LineNotFlushRight(const QPlainTextEdit* box) {
    auto* lines = qobject_cast<QPlainTextDocumentLayout*>(box->document()->documentLayout());
    if (!lines) return QStringLiteral("not a plain-text layout");
    int checked = 0;
    for (QTextBlock block = box->document()->firstBlock(); block.isValid(); block = block.next()) {
        lines->ensureBlockLayout(block);
        const QTextLayout* layout = block.layout();
        if (!layout || block.text().trimmed().isEmpty()) continue;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // The line's own width is the text area; its text must reach that right edge.
            const qreal gap = line.width() - line.naturalTextRect().right();
            ++checked;
            if (gap > 2)
                return QStringLiteral("line %1 of \"%2\" ends %3 px from the right edge")
                    .arg(i)
                    .arg(block.text())
                    .arg(gap);
        }
    }
    return checked ? QString() : QStringLiteral("no line laid out");
}
