#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QWidget;

// What a screen reader hears. Boxes and lists carry no text of their own: each takes the text of
// the label that reads before it (its buddy, its form row's label, or the label beside it on the
// same line, the one on its right first, or else the one just above it). Run again after a
// label's text changes; names set by hand are left alone.
void NameControlsFromLabels(QWidget* window);

// A picture that works as a button: announced as a push button under the given name, and the
// screen reader's press action (and Space or Enter while it has the focus) runs `press`.
void MakePictureButton(QLabel* picture, const QString& name, std::function<void()> press);

// The controls of a window a screen reader stops at (buttons, boxes, lists, pictures that act as
// buttons) that are visible and have no accessible name, as "objectName (class)".
QStringList UnnamedControls(QWidget* window);

// Persian digits ۱ to ۹ (and Arabic-Indic ١ to ٩) as the number they stand for, 0 for any other text.
int DigitValue(const QString& text);
