#pragma once

#include <QString>

class QApplication;
class QWidget;

// Qt's own dialogs laid out for Persian right-to-left reading:
// - the dialog is wide enough for its whole title beside the title bar's buttons;
// - Persian captions carry no accelerator mark, whose underline would break the joining of a
//   Persian word («&بله» from Qt's translation draws a cut-off «ب»);
// - a file dialog shows its folder path, its file list (names, sizes, dates) and the file-name box
//   left to right, which a right-to-left layout would turn around ("tmp/…/run1/", "KiB 8.00").
// Safe to run again on the same dialog before each showing.
void FitDialog(QWidget* dialog);

// Runs FitDialog on every dialog the program shows from now on, Qt's static dialogs included, and
// takes the accelerator marks out of the Persian entries of every menu as it opens.
void InstallDialogFitting(QApplication& application);

// The caption without its accelerator marks ("&&" stays a literal "&").
QString WithoutMnemonic(const QString& caption);

// The width a dialog needs so that its title shows in full in a title bar.
int TitleRoom(const QWidget* dialog);

// Message-box text for right-to-left reading: a line with no Persian letter of its own (a list of
// numbers, a path, a system message in English) still reads from the right edge, and a Latin run
// in it keeps its own order.
QString RightToLeftMessage(const QString& text);
