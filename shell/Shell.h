#pragma once

#include "shell/Access.h"
#include "shell/Installation.h"
#include "shell/Prompts.h"

#include <QString>

#include <functional>

// What every window needs from the running program: its folder, its dialogs, and the program-wide
// hand-overs (showing the main window anew, ending the program, starting another program).
// main() fills it with the real actions; tests fill it with recorders.
struct Shell {
    Installation installation;
    Prompts& prompts;
    // Loads the main window anew (after the scoring window or the directory closes, or after the
    // exit confirmation is cancelled).
    std::function<void()> showMainWindow;
    // Ends the program at once, without asking any window.
    std::function<void()> endProgram;
    // Starts a program detached; false when it could not be started.
    std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
    // Opens a web address with the desktop's default handler.
    std::function<bool(const QString& url)> openUrl;
    // Opens the accounts section of the settings; empty where the program has none.
    std::function<void(QWidget* parent)> openAccounts = {};
    // Opens the automatic backups' dialog; empty where the program has none.
    std::function<void(QWidget* parent)> openAutoBackup = {};
    // Runs once this computer's subject file has been moved to a server and checked there.
    std::function<void(QWidget* parent)> migrationVerified = {};
    // Asks for an examiner's or administrator's name and password before a full-screen test is
    // ended by the examiner's key; true when they were given. Empty where the program has none.
    std::function<bool(QWidget* parent)> confirmExaminer = {};
    // Asked when the examiner confirms leaving the program; false keeps it running (a subject
    // still answering on a tablet). Empty where nothing is to be asked.
    std::function<bool(QWidget* parent)> mayEndProgram = {};
    // The signed-in person's permissions and audit trail; none while accounts are off.
    Access* access = nullptr;

    bool may(Action action) const { return !access || access->may(action); }
    void record(const QString& action, const QString& detail = {}) const {
        if (access) access->record(action, detail);
    }
};
