#pragma once

class Installation;
class QApplication;
class QTranslator;

// The program-wide setting every start makes before the first window: right-to-left layout,
// the Persian locale, the screen font shipped in the program folder, and Qt's Persian
// translation (so that Qt's own buttons read «بله», «نه», «انصراف»).
void PrepareApplication(QApplication& app, const Installation& installation, QTranslator& translator);
