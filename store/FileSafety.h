#pragma once

#include <QString>

// Small rules about files and codes that several parts of the program share.
namespace store {

// Makes a rename inside the folder durable: the folder's own entry is written to the disk too.
void SyncFolder(const QString& folder);

// The code an Answer row is kept under: blanks at both ends, and only blanks, dropped.
QString TrimBlanks(const QString& text);

}  // namespace store
