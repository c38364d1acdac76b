/*
 * Looks at each key press before the box does. A Persian or Arabic-Indic digit is swallowed and
 * sent again as a new event; that one passes through the filter a second time, matches neither
 * digit range and reaches the box as a plain digit.
 */
#include "app/NumberKeyFilter.h"

#include "app/TimedNotice.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

bool RetypeAsLatinDigit(QObject* receiver, const QKeyEvent& key) {
    const QString text = key.text();
    if (text.size() != 1) return false;
    const char16_t c = text.at(0).unicode();
    int digit = -1;
    // U+06F3 minus U+06F0 gives 3, so the new event carries Qt::Key_3 and the text "3".
    if (c >= u'\u06F0' && c <= u'\u06F9') digit = c - u'\u06F0';
    if (c >= u'\u0660' && c <= u'\u0669') digit = c - u'\u0660';
    if (digit < 0) return false;
    QKeyEvent latin(key.type(), Qt::Key_0 + digit, key.modifiers(), QString(QChar(u'0' + digit)),
                    key.isAutoRepeat(), key.count());
    QCoreApplication::sendEvent(receiver, &latin);
    return true;
}

bool NumberKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (RetypeAsLatinDigit(watched, *key)) return true;
    const QString text = key->text();
    // Keys without a character (arrows, Delete, Tab) and editing shortcuts are the box's own.
    if (text.isEmpty() || !text.at(0).isPrint() || (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    const QChar c = text.at(0);
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return false;
    QApplication::beep();
    // A watched object that is no widget leaves the notice without a parent window.
    auto* box = qobject_cast<QWidget*>(watched);
    ShowTimedNotice(box ? box->window() : nullptr, QStringLiteral("شما بايد عدد وارد كنيد"));
    return true;
}
