#pragma once

#include <QString>

// Makes a program folder (copied from the build's) whose subject database holds count subjects
// with codes 1 … count, answers and scores, in one transaction. With lastCodeOne the last added
// row carries code 1 instead (the dense case of code proposals). Returns the folder's path.
QString MakeBenchProgramFolder(const QString& parent, int count, bool lastCodeOne = false);

// The build's own program folder.
QString BuiltProgramFolder();
