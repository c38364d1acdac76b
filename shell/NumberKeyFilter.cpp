#include "shell/NumberKeyFilter.h"

#include "shell/TimedNotice.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QValidator>
#include <QWidget>

namespace {

int latinDigitOf(char16_t c) {
    if (c >= u'\u06F0' && c <= u'\u06F9') return c - u'\u06F0';
    if (c >= u'\u0660' && c <= u'\u0669') return c - u'\u0660';
    return -1;
}

// A line edit keeps the text its validator hands back, so mapping the digits here reaches
// typing, pasting, dropping and setText alike, and textEdited already carries the mapped text.
class LatinDigitValidator final : public QValidator {
public:
    LatinDigitValidator(const QRegularExpression& pattern, QObject* parent)
        : QValidator(parent), m_pattern(pattern) {}

    State validate(QString& input, int&) const override {
        input = ToLatinDigits(input);
        if (!m_pattern.isValid() || m_pattern.pattern().isEmpty()) return Acceptable;
        return m_pattern.match(input).hasMatch() ? Acceptable : Invalid;
    }

private:
    QRegularExpression m_pattern;
};

}  // namespace

QString ToLatinDigits(QString text) {
    // Each of these digits is one UTF-16 unit, as is its replacement: positions stay.
    for (QChar& c : text) {
        const int digit = latinDigitOf(c.unicode());
        if (digit >= 0) c = QChar(u'0' + digit);
    }
    return text;
}

void UseLatinDigits(QLineEdit* box) { UseLatinDigits(box, QRegularExpression()); }

void UseLatinDigits(QLineEdit* box, const QRegularExpression& pattern) {
    QRegularExpression whole;
    if (!pattern.pattern().isEmpty())
        whole = QRegularExpression(QRegularExpression::anchoredPattern(pattern.pattern()),
                                   pattern.patternOptions());
    box->setValidator(new LatinDigitValidator(whole, box));
    if (box->text() != ToLatinDigits(box->text())) box->setText(ToLatinDigits(box->text()));
}

bool RetypeAsLatinDigit(QObject* receiver, const QKeyEvent& key) {
    const QString text = key.text();
    if (text.size() != 1) return false;
    const int digit = latinDigitOf(text.at(0).unicode());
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
    auto* box = qobject_cast<QWidget*>(watched);
    ShowTimedNotice(box ? box->window() : nullptr, QStringLiteral("شما بايد عدد وارد كنيد"));
    return true;
}
