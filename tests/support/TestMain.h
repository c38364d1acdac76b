#pragma once

#include <QApplication>
#include <QFontDatabase>
#include <QLocale>
#include <QtTest>

#include "TestProgramFolder.h"

// Like QTEST_MAIN, with the program's right-to-left Persian setting and its screen font.
#define ZORV_TEST_MAIN(TestClass)                                                                      \
    int main(int argc, char** argv) {                                                                  \
        QApplication app(argc, argv);                                                                  \
        QApplication::setLayoutDirection(Qt::RightToLeft);                                             \
        QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));                                 \
        const QString fonts = TestProgramFolder::builtProgramFolder() + QStringLiteral("/fonts/");     \
        QFontDatabase::addApplicationFont(fonts + QStringLiteral("Vazirmatn-Regular.ttf"));           \
        QFontDatabase::addApplicationFont(fonts + QStringLiteral("Vazirmatn-Bold.ttf"));              \
        if (QFontDatabase::hasFamily(QStringLiteral("Vazirmatn")))                                     \
            QApplication::setFont(QFont(QStringLiteral("Vazirmatn"), 9));                              \
        TestClass test;                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                     \
        return QTest::qExec(&test, argc, argv);                                                        \
    }
