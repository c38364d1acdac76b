#pragma once

#include "shell/Installation.h"

#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

// A fresh program folder per test: the databases, skins, fonts and translations the build made,
// copied into a temporary folder that is removed afterwards.
class TestProgramFolder final {
public:
    TestProgramFolder();
    bool isValid() const { return m_valid; }
    QString folder() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    Installation installation() const { return Installation(m_dir.path()); }
    QString subjectDatabase() const { return path(QStringLiteral("DBZorv.mdb")); }
    QString settingsDatabase() const { return path(QStringLiteral("Theme.adz")); }

    // The folder the build laid out (build/program).
    static QString builtProgramFolder();

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// Reads a database file back through a connection of its own (not the windows' record sets).
QVariant queryValue(const QString& databasePath, const QString& sql, const QVariantList& arguments = {});
QVariantList queryColumn(const QString& databasePath, const QString& sql, const QVariantList& arguments = {});
bool execSql(const QString& databasePath, const QString& sql, const QVariantList& arguments = {});
