#pragma once

#include "shell/Prompts.h"

#include <functional>

class Installation;
class QApplication;
class QTranslator;

// The fonts the program draws with: the system's font configuration narrowed to the few fonts
// it uses, and the screen font shipped in the program folder as the application's font.
// StartFontSetup() begins reading the system's configuration on a thread of its own and may be
// called first thing in main(), before the application object exists; FinishFontSetup() waits
// for it (or reads it, when nothing was started), makes it the process's and adds the program's
// fonts. Both act once; FinishFontSetup must run on the GUI thread before the first text is
// measured or drawn (the first window or message box).
void StartFontSetup();
void FinishFontSetup(const Installation& installation);

// The program-wide setting every start makes before the first window: right-to-left layout,
// the Persian locale, the fonts (above; Deferred leaves FinishFontSetup to the caller) and Qt's
// Persian translation (so that Qt's own buttons read «بله», «نه», «انصراف»).
enum class FontSetup { Now, Deferred };
void PrepareApplication(QApplication& app, const Installation& installation, QTranslator& translator,
                        FontSetup fonts = FontSetup::Now);

// Prompts that finish the font setup before they show anything, so that a message of the start
// (a second copy, a missing database) reads in the program's font even before the first window.
class FontReadyPrompts final : public Prompts {
public:
    FontReadyPrompts(Prompts& prompts, const Installation& installation);
    void message(QWidget* parent, const QString& text, const QString& title, Icon icon) override;
    bool askYesNo(QWidget* parent, const QString& text, const QString& title, Icon icon) override;
    std::optional<QString> inputText(QWidget* parent, const QString& prompt, const QString& title,
                                     const QString& defaultText) override;
    std::optional<QString> inputSecret(QWidget* parent, const QString& prompt, const QString& title) override;
    int askChoice(QWidget* parent, const QString& text, const QString& title, const QStringList& choices,
                  Icon icon) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& suggestedPath,
                         const QString& filter) override;

private:
    Prompts& m_prompts;
    const Installation& m_installation;
};

// Both database files must be in the program folder before the first start; the program never
// makes them. A file that is missing, cannot be opened as a database, or lacks a table the main
// window reads (an empty file opens as an empty database) is named to the user in a message, and
// false is returned: the program then ends. Nothing is created or overwritten.
// On a server, the server must answer and hold the subject tables, with their columns. When it
// does not, a box names the server and what is wrong, with three ways out: try again, open the
// database settings (openDatabaseSettings, true when a new choice was saved; it is then applied to
// installation), or end (false). The file is never used in the server's place unless chosen there.
bool CheckDatabases(Installation& installation, Prompts& prompts, const std::function<bool()>& openDatabaseSettings);
// The same without the settings at hand: try again or end.
bool CheckDatabases(const Installation& installation, Prompts& prompts);

// Points the installation at the clinic server when the data folder's database choice says so,
// with this OS account's own password (see store::ServerPasswordStore; a password an earlier
// version left in the data folder is moved there by the account that may read it); otherwise the
// subject database is this computer's file.
void ApplyDatabaseChoice(Installation& installation);
