// Build-time tool: makes a fresh database file from SQL text files (schema, then contents).
// Usage: zorv_mkdb <output file> <file.sql>...
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output> <file.sql>...\n", argv[0]);
        return 2;
    }
    const std::string output = argv[1];
    const std::string temporary = output + ".tmp";
    // A file left by an earlier failed run would be opened as it is, not replaced, and a script
    // creating the same tables would then fail.
    std::remove(temporary.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(temporary.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "%s: cannot create %s\n", argv[0], temporary.c_str());
        return 1;
    }
    std::string sql = "PRAGMA journal_mode=DELETE; BEGIN;";
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
            sqlite3_close(db);
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        sql += text.str();
        sql += "\n";
    }
    sql += "COMMIT;";
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error ? error : "error");
        sqlite3_free(error);
        sqlite3_close(db);
        return 1;
    }
    // VACUUM cannot run inside a transaction, so it follows the COMMIT.
    sqlite3_exec(db, "VACUUM;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Until this rename the output name is untouched: a script that fails leaves an earlier
    // database in place.
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], output.c_str());
        return 1;
    }
    return 0;
}
