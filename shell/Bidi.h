#pragma once

#include <QChar>
#include <QPlainTextEdit>
#include <QString>
#include <QTextDocument>
#include <QTextOption>

// A left-to-right run (a handle, an address, a number, a file name) set inside a Persian sentence
// between a left-to-right isolate and its closing mark, so that its neutral characters ("@", "/",
// "-", ".") stay with it instead of joining the sentence around it.
inline QString LeftToRightRun(const QString& run) { return QChar(0x2066) + run + QChar(0x2069); }

// A caption written for left-to-right reading (" :نام", the colon on the side of its box) opens
// with a left-to-right mark: a plain-text label takes its reading direction from the first strong
// letter of its text, not from its layout direction.
inline QString LeftToRightCaption(const QString& caption) { return QChar(0x200E) + caption; }

// A multi-line box of Persian text: every line reads right to left from the box's right edge,
// whatever letter it begins with.
inline void SetRightToLeftLines(QPlainTextEdit* box) {
    box->setLayoutDirection(Qt::RightToLeft);
    QTextOption option = box->document()->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    box->document()->setDefaultTextOption(option);
}
