#pragma once

#include <QString>
#include <QStringList>

namespace store {

class Database;

// The tables of accounts and the audit trail, as store/accounts_schema.sql writes them.
extern const char* const kAccountSchemaSql;

// The names of those tables.
QStringList AccountTableNames();
bool IsAccountTable(const QString& name);

// The set-up file that makes those tables on a clinic server, owned by a role the program never
// uses, with the grants that keep the audit trail append-only.
inline const char* const kServerSetupFile = "zorv-server-setup.sql";

// In a settings file: adds whichever of those tables the open database lacks, all in one
// transaction; true when every one of them is there afterwards. A database that has them all is
// not written to. On a server nothing is added: the set-up makes them, so that the role the
// program connects as owns none of them; true only when the set-up has made them all.
bool AddAccountTables(Database& database);

}  // namespace store
