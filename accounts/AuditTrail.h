#pragma once

#include "store/Database.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

struct AuditRow {
    qint64 seq = 0;
    QString at;         // local date and time, ISO 8601 with the offset from UTC
    QString persianAt;  // the same moment in the Persian calendar
    QString userName;
    QString action;
    QString detail;
    QString hash;  // hex BLAKE2b of the previous row's hash and this row's text
};

struct AuditFilter {
    QString userName;  // empty: every user
    QString action;    // empty: every action
    QDate from;        // invalid: no lower bound
    QDate to;          // invalid: no upper bound
};

struct AuditVerification {
    bool intact = true;
    qint64 firstBrokenSeq = 0;  // the first row that was changed, or follows a removed one
    int rows = 0;
    // On a server: the role this seat connects as may change or remove rows of the trail.
    bool rewritable = false;
};

// What was done, by whom and when: rows are only ever appended. Each row's hash covers the
// previous row's hash and its own fields, so a row changed, removed or slipped in outside the
// program breaks the chain from there on and verify() finds it.
class AuditTrail final {
public:
    using Clock = std::function<QDateTime()>;

    // The database must hold the audit table (see store/AccountTables.h).
    explicit AuditTrail(store::Database& database, Clock clock = {});

    bool append(const QString& userName, const QString& action, const QString& detail = {});
    QList<AuditRow> rows(const AuditFilter& filter = {});
    QStringList userNames();
    QStringList actions();
    AuditVerification verify();

    // The hash a row must carry after a row whose hash is previousHash (empty for the first row).
    static QString chainHash(const QString& previousHash, const AuditRow& row);

private:
    store::Database& m_db;
    Clock m_clock;
};

// Writes rows as CSV (UTF-8 with a byte-order mark, RFC 4180 quoting, CR LF line ends) through a
// temporary file renamed into place. A field that a spreadsheet would take for a formula starts
// with an apostrophe. False, with the system's description in error, when it could not be written.
bool ExportAuditCsv(const QList<AuditRow>& rows, const QString& path, QString* error = nullptr);
// One CSV field as ExportAuditCsv writes it.
QString CsvField(const QString& value);
