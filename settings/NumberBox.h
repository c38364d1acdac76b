#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

// The number boxes of the settings frames (item number, theme number) take the digits 0 … 9,
// Backspace and Enter; any other typed character is dropped with a beep and the notice
// "شما بايد عدد وارد كنيد". Persian and Arabic-Indic digits typed on a Persian keyboard are taken
// as the same digits 0 … 9.
class DigitKeyFilter final : public QObject {
    Q_OBJECT
public:
    explicit DigitKeyFilter(QLineEdit* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_box;
};

// The box's text as a number from 1 to maximum, in plain digits: empty text, text that is not a
// number, and numbers below 1 give "1"; numbers above maximum give maximum.
QString ClampNumberText(const QString& text, int maximum);
