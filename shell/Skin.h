#pragma once

#include <QString>

class Installation;
class QWidget;

// The current skin's name: the first item of skin/skin.txt, up to a comma or the line end,
// surrounding blanks dropped. Empty when the file is missing or unreadable.
QString ReadSkinName(const Installation& installation);

// Applies skin/<name>.skn (a Qt style sheet) to the window. A missing or unreadable file leaves
// the window as it is and returns false.
bool ApplySkin(QWidget* window, const Installation& installation, const QString& name);

// The load-time skin step of every skinned window: reads skin.txt and applies that skin. The name
// read is kept on the window (property "skinName"); returns it.
QString ApplyCurrentSkin(QWidget* window, const Installation& installation);
