#pragma once

#include <QString>

class Installation;

// The program folder's own files (the databases and their journals, the programs, the lock, the
// skins, fonts and translations, whatever else lies in the folder outside Back), which a backup
// must never be written over. Returns the name, relative to the program folder, of the program
// file that path names, or an empty text when it names none. Paths are compared as the file
// system resolves them: through symbolic links and "..", and by the file itself where it exists
// (so a name in another case on a file system that ignores case, or a hard link, is found too).
QString ProgramFileAt(const Installation& installation, const QString& path);
