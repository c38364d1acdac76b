#pragma once

#include <QString>

// The steps from one subject code to the next that the code proposal takes, on a file and on a
// clinic's server alike.

// The leading whole number of a subject code plus one, as decimal text without leading zeros.
// Blanks are skipped and reading stops at the first character that is neither a blank nor a
// digit 0-9; a code that does not start with a number gives "1". Digits are counted, not
// converted, so a code of any length gives its exact successor ("007" gives "8").
QString NextCodeAfter(const QString& code);

// Adds one to a decimal text of digits without leading zeros ("199" gives "200").
QString IncrementDigits(QString digits);
