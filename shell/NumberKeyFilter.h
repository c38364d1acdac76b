#pragma once

#include <QObject>
#include <QString>

class QKeyEvent;
class QLineEdit;
class QRegularExpression;

// A key that types a digit of the Persian keyboard ("۳") or an Arabic-Indic digit ("٣") is sent
// again to the receiver as the same key typing the digit 0-9 it stands for, so digit boxes hold
// 0-9 whichever keyboard layout the examiner types on. False when the key types no such digit.
bool RetypeAsLatinDigit(QObject* receiver, const QKeyEvent& key);

// The text with every Persian (۰-۹) and Arabic-Indic (٠-٩) digit written as the digit 0-9 it
// stands for; all other characters stay as they are.
QString ToLatinDigits(QString text);

// A box that takes a code or a number holds the digits 0-9 only: Persian and Arabic-Indic digits
// become 0-9 as they are typed, pasted, dropped or set, before the box's change signals report
// the text. With a pattern, a change whose result does not match it whole is refused, as a
// validator refuses it.
void UseLatinDigits(QLineEdit* box);
void UseLatinDigits(QLineEdit* box, const QRegularExpression& pattern);

// The number key filter of a box: digits 0-9 (also typed on a Persian keyboard), Backspace and
// Enter pass; any other character is refused with a beep and the notice "شما بايد عدد وارد كنيد".
// Keys that type nothing (arrows, Delete, Tab, Escape) pass untouched.
class NumberKeyFilter final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
