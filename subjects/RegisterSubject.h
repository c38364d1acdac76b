#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace store {
class Database;
}

enum class Registration { Stored, CodeTaken, Failed };

// Writes a new subject's IDE row (the fields given, with their values) and, unless one carries
// the code already, the subject's empty Answer row (the code without its surrounding blanks), in
// one transaction on the connection given: the subject is stored whole or not at all. Every
// registration takes its turn, so a code another seat just stored is seen (CodeTaken) rather
// than stored twice. error (when given) says why it was not stored.
Registration RegisterSubject(store::Database& db, const QString& code, const QStringList& fields,
                             const QVariantList& values, QString* error = nullptr);
