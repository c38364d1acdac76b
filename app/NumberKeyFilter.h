#pragma once

#include <QObject>

class QKeyEvent;

// A key that types a digit of the Persian keyboard ("۳") or an Arabic-Indic digit ("٣") is sent
// again to the receiver as the same key typing the digit 0-9 it stands for, so digit boxes hold
// 0-9 whichever keyboard layout the examiner types on. False when the key types no such digit.
bool RetypeAsLatinDigit(QObject* receiver, const QKeyEvent& key);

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
