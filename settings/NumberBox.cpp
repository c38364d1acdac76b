#include "settings/NumberBox.h"

#include "app/TimedNotice.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// '0' … '9' for an ASCII, Persian (U+06F0…) or Arabic-Indic (U+0660…) digit, else a null char.
QChar plainDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return c;
    if (u >= 0x06F0 && u <= 0x06F9) return QChar(u'0' + (u - 0x06F0));
    if (u >= 0x0660 && u <= 0x0669) return QChar(u'0' + (u - 0x0660));
    return {};
}

}  // namespace

DigitKeyFilter::DigitKeyFilter(QLineEdit* box) : QObject(box), m_box(box) { box->installEventFilter(this); }

bool DigitKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_box || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Keys without a character (arrows, Delete, Tab) and editing shortcuts are the box's own.
    if (text.isEmpty() || text.at(0).category() == QChar::Other_Control ||
        (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    if (text.size() == 1) {
        const QChar digit = plainDigit(text.at(0));
        if (digit == text.at(0)) return false;
        if (!digit.isNull()) {
            m_box->insert(QString(digit));
            return true;
        }
    }
    QApplication::beep();
    ShowTimedNotice(m_box->window(), QStringLiteral("شما بايد عدد وارد كنيد"));
    return true;
}

QString ClampNumberText(const QString& text, int maximum) {
    if (text.isEmpty()) return QStringLiteral("1");
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QStringLiteral("1");
    QString digits = text;
    while (digits.size() > 1 && digits.front() == QLatin1Char('0')) digits.remove(0, 1);
    // More digits than the maximum has is above it, however long the text is.
    if (digits.size() > QString::number(maximum).size()) return QString::number(maximum);
    const int number = digits.toInt();
    if (number < 1) return QStringLiteral("1");
    if (number > maximum) return QString::number(maximum);
    return QString::number(number);
}
