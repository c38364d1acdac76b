#pragma once

#include <QString>

namespace store {

class Database;

// The tables of accounts and the audit trail, as store/accounts_schema.sql writes them.
extern const char* const kAccountSchemaSql;

// Adds whichever of those tables the open database lacks, all in one transaction; true when every
// one of them is there afterwards. A database that has them all is not written to.
bool AddAccountTables(Database& database);

}  // namespace store
