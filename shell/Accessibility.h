#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QPushButton;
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

// Puts the form's controls in Tab order as they read: row by row from the top, each row from
// the right under a right-to-left layout; a frame or group box takes its place as a whole. Text
// areas pass Tab on instead of taking it as a character, so Tab never gets stuck.
void SetReadingTabOrder(QWidget* form);
// The same, for a form that opens on `first`: Tab goes on from there through the form's boxes,
// then through those that read before it, and only then to the form's buttons and on.
void SetReadingTabOrder(QWidget* form, QWidget* first);
// Gives the focus to the form's first box to fill in (else its first control), in reading order.
void FocusFirstBox(QWidget* form);
// Enter in any box of the form presses `defaultButton` (when given, shown and enabled); Enter on
// a button presses that button, as Space does.
void UseEnterKey(QWidget* form, QPushButton* defaultButton = nullptr);

// Makes every window and container of the program, from now on, read as a screen reader expects,
// and every button answer Enter:
// - a top-level window that is a plain widget says it is a window (it has an active state, so
//   focus inside it is followed), and a frame that only groups controls is a panel, not another
//   window (a screen reader takes an unnamed "frame" for an inactive window and drops the focus
//   events of everything inside it);
// - Enter on a push or tool button that has the focus presses it, as Space does;
// - the control that has the focus is ringed, 2 px in the skin's accent colour (a window whose
//   property "zorvOwnFocusRing" is true draws its own).
// Safe to call again.
void UseAccessibleWidgets();

// Says text to the screen reader now, whatever has the focus: a notice of the window's that is
// announced as it appears. Nothing shows on the screen.
void Announce(QWidget* window, const QString& text);

// Persian digits ۱ to ۹ (and Arabic-Indic ١ to ٩) as the number they stand for, 0 for any other text.
int DigitValue(const QString& text);
