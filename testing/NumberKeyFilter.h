#pragma once

#include <QObject>

// The number key filter of a box: digits 0-9, Backspace and Enter pass; any other character is
// refused with a beep and the notice "شما بايد عدد وارد كنيد". Keys that type nothing (arrows,
// Delete, Tab, Escape) pass untouched.
class NumberKeyFilter final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
