#include "settings/NumberBox.h"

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
