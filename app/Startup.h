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
// makes them. A file that is missing or cannot be opened as a database is named to the user in
// a message, and false is returned: the program then ends. Nothing is created or overwritten.
// On a server, the server must answer and hold the subject tables.
bool CheckDatabases(const Installation& installation, Prompts& prompts);

// Points the installation at the clinic server when the program folder's database choice says
// so; otherwise the subject database stays this computer's file.
void ApplyDatabaseChoice(Installation& installation);
