/*
 * Judges a key by the first character it types and swallows a refused one by returning true, so
 * the watched box never receives it; Persian digits are refused as well.
 */
#include "testing/NumberKeyFilter.h"

#include "app/TimedNotice.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

bool NumberKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (text.isEmpty() || !text.at(0).isPrint()) return false;
    const QChar c = text.at(0);
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return false;
    QApplication::beep();
    ShowTimedNotice(qobject_cast<QWidget*>(watched), QStringLiteral("شما بايد عدد وارد كنيد"));
    return true;
}
