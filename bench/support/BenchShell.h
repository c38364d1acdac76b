#pragma once

#include "shell/Prompts.h"
#include "SubjectDatabase.h"
#include "shell/Shell.h"

#include <QTemporaryDir>

// Dialogs that answer nothing and show nothing: a benchmark never waits on a person.
class SilentPrompts final : public Prompts {
public:
    void message(QWidget*, const QString&, const QString&, Icon) override {}
    bool askYesNo(QWidget*, const QString&, const QString&, Icon) override { return false; }
    std::optional<QString> inputText(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> inputSecret(QWidget*, const QString&, const QString&) override { return {}; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

// A shell over a program folder whose program-wide actions do nothing.
inline Shell MakeBenchShell(const QString& folder, Prompts& prompts) {
    return Shell{Installation(folder), prompts, [] {}, [] {}, [](const QString&, const QStringList&) { return false; },
                 [](const QString&) { return false; }};
}

// One generated program folder (100,000 subjects unless told otherwise) with a silent shell over
// it.
struct BenchProgram {
    BenchProgram() = default;
    explicit BenchProgram(int count, bool lastCodeOne = false)
        : folder(MakeBenchProgramFolder(dir.path(), count, lastCodeOne)) {}
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;

    QTemporaryDir dir;
    QString folder = MakeBenchProgramFolder(dir.path(), 100000);
    SilentPrompts prompts;
    Shell shell = MakeBenchShell(folder, prompts);
};

// The shared folder of 100,000 subjects, made once per benchmark program on first use.
inline BenchProgram& SharedBenchProgram() {
    static BenchProgram program;
    return program;
}
