#pragma once

#include "ScriptedPrompts.h"
#include "TestProgramFolder.h"
#include "shell/Shell.h"

#include <QStringList>

// A fresh program folder, scripted dialogs and a shell whose program-wide actions are recorded
// instead of carried out.
struct TestShell {
    TestProgramFolder folder;
    ScriptedPrompts prompts;
    Shell shell{folder.installation(), prompts, {}, {}, {}, {}};
    int mainWindowShown = 0;
    int programEnded = 0;
    QStringList started;
    QStringList openedUrls;
    bool startSucceeds = true;

    // onServer: the subject database is on the test's own server (see TestProgramFolder).
    explicit TestShell(bool onServer = false) : folder(onServer) {
        shell.showMainWindow = [this] { ++mainWindowShown; };
        shell.endProgram = [this] { ++programEnded; };
        shell.startProgram = [this](const QString& program, const QStringList& arguments) {
            started << (arguments.isEmpty() ? program : program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
            return startSucceeds;
        };
        shell.openUrl = [this](const QString& url) {
            openedUrls << url;
            return true;
        };
    }
    TestShell(const TestShell&) = delete;
    TestShell& operator=(const TestShell&) = delete;
};
