#pragma once

#include <QString>

// The box's text as a number from 1 to maximum, in plain digits: empty text, text that is not a
// number, and numbers below 1 give "1"; numbers above maximum give maximum.
QString ClampNumberText(const QString& text, int maximum);
