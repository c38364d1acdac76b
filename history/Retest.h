#pragma once

#include <QString>

class QWidget;
struct Shell;

namespace history {

// The retest action of the directory and the scoring window: asks the examiner, then starts a new
// administration for the subject (his scored sheet stays in the history, his Answer row is
// emptied for the new test). True when the new administration was started.
bool OfferRetest(QWidget* parent, Shell& shell, const QString& code);

}  // namespace history
