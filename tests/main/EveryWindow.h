#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;
struct Shell;

// Every window and frame of the program as a person meets it, by a short name ("MainWindow settings
// clinic" is the main window with the clinic details open). Built, not yet shown.
QStringList EveryWindowName();
std::unique_ptr<QWidget> MakeWindow(const QString& name, Shell& shell);
// Brings a made window to the state its name describes (frames opened, the test started); the
// window must be shown.
void OpenWindowState(const QString& name, QWidget* window);
