#pragma once

class Installation;
class Prompts;
class QApplication;
class QTranslator;

// The program-wide setting every start makes before the first window: right-to-left layout,
// the Persian locale, the screen font shipped in the program folder, and Qt's Persian
// translation (so that Qt's own buttons read «بله», «نه», «انصراف»).
void PrepareApplication(QApplication& app, const Installation& installation, QTranslator& translator);

// Both database files must be in the program folder before the first start; the program never
// makes them. A file that is missing, cannot be opened as a database, or lacks a table the main
// window reads (an empty file opens as an empty database) is named to the user in a message, and
// false is returned: the program then ends. Nothing is created or overwritten.
bool CheckDatabases(const Installation& installation, Prompts& prompts);
