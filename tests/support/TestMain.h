#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFontDatabase>
#include <QLocale>
#include <QtTest>

#include "TestProgramFolder.h"

// A test never reads or writes the real account's configuration (where the server password is
// kept): each test program, and the programs it starts, get a temporary one.
inline void ZorvTestAccountFolder() {
    const QString current = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!current.isEmpty() && current.startsWith(QDir::tempPath() + QStringLiteral("/zorv-account-"))) return;
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zorv-account-XXXXXX"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
}

// Like QTEST_MAIN, with the program's right-to-left Persian setting and its screen font.
#define ZORV_TEST_SETUP                                                                                \
        ZorvTestAccountFolder();                                                                       \
        QApplication app(argc, argv);                                                                  \
        QApplication::setLayoutDirection(Qt::RightToLeft);                                             \
        QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));                                 \
        const QString fonts = TestProgramFolder::builtProgramFolder() + QStringLiteral("/fonts/");     \
        QFontDatabase::addApplicationFont(fonts + QStringLiteral("Vazirmatn-Regular.ttf"));           \
        QFontDatabase::addApplicationFont(fonts + QStringLiteral("Vazirmatn-Bold.ttf"));              \
        if (QFontDatabase::hasFamily(QStringLiteral("Vazirmatn")))                                     \
            QApplication::setFont(QFont(QStringLiteral("Vazirmatn"), 9));

#define ZORV_TEST_MAIN(TestClass)                                                                      \
    int main(int argc, char** argv) {                                                                  \
        ZORV_TEST_SETUP                                                                                \
        TestClass test;                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                     \
        return QTest::qExec(&test, argc, argv);                                                        \
    }

// Runs the same suite on the embedded file and on the test's own server: the class takes
// onServer in its constructor and makes its program folders with it.
#define ZORV_TEST_MAIN_ON_BOTH_ENGINES(TestClass)                                                     \
    int main(int argc, char** argv) {                                                                  \
        ZORV_TEST_SETUP                                                                                \
        int failures = 0;                                                                              \
        for (const bool onServer : {false, true}) {                                                    \
            TestClass test(onServer);                                                                  \
            QTEST_SET_MAIN_SOURCE_PATH                                                                 \
            failures += QTest::qExec(&test, argc, argv);                                               \
        }                                                                                              \
        return failures;                                                                               \
    }
