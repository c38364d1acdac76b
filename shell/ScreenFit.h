#pragma once

class QWidget;

// Keeps a window inside its screen's available area (without the desktop's panels): a window
// whose place, taken from its stored twips, would put part of it off the area is moved just inside
// it, and one larger than the area is scaled down, its controls, their places and their fonts
// alike, until it fits. A window that fits keeps its stored place. A widget whose property
// "zorvPlacesItself" is true (a focus ring, which follows its control) is left alone.
void FitOnScreen(QWidget* window);

// Runs FitOnScreen on every top-level window of the program as it is shown, from now on. Safe to
// call again.
void KeepWindowsOnScreen();
