#pragma once

#include <QString>

// The subject database file moved to a fresh database on a PostgreSQL server the benchmark
// starts for itself (as the tests do); the address to open, or empty (with the reason on
// stderr) when no server could be started.
QString ServerCopyOf(const QString& databaseFile, const QString& passwordFolder);
