/*
 * Joins names onto a cleaned folder path with one slash and picks the updater's file name by
 * platform at compile time.
 */
#include "app/Installation.h"

#include <QDir>

Installation::Installation(QString folder) : m_folder(QDir::cleanPath(std::move(folder))) {}

QString Installation::path(const QString& name) const { return m_folder + QLatin1Char('/') + name; }

QString Installation::updaterProgram() const {
#ifdef Q_OS_WIN
    return path(QStringLiteral("Zorvupdate.exe"));
#else
    return path(QStringLiteral("Zorvupdate"));
#endif
}
