#include "accounts/AuditTrail.h"

#include "subjects/PersianCalendar.h"

#include <QSaveFile>

#include <sodium.h>

namespace {

// rowFrom() reads these by position and append() binds its values in this order, so the three have
// to change together.
const char* const kColumns = "Seq, At, PersianAt, UserName, Action, Detail, Hash";
const char* const kHead = "AuditHead";

AuditRow rowFrom(store::Statement& query) {
    AuditRow row;
    row.seq = query.int64(0);
    row.at = query.value(1).toString();
    row.persianAt = query.value(2).toString();
    row.userName = query.value(3).toString();
    row.action = query.value(4).toString();
    row.detail = query.value(5).toString();
    row.hash = query.value(6).toString();
    return row;
}

// Each field with its length in front: no field's text can pass for a boundary between two.
QByteArray canonicalText(const AuditRow& row) {
    // UserName ab with Action c gives 2:ab;1:c; while a with bc gives 1:a;2:bc; and so the two
    // hash differently. Lengths count UTF-8 bytes. The row's own hash is left out, being the
    // result.
    QByteArray text;
    for (const QString& field :
         {QString::number(row.seq), row.at, row.persianAt, row.userName, row.action, row.detail}) {
        const QByteArray bytes = field.toUtf8();
        text += QByteArray::number(bytes.size()) + ':' + bytes + ';';
    }
    return text;
}

}  // namespace

AuditTrail::AuditTrail(store::Database& database, Clock clock)
    : m_db(database), m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {
    if (sodium_init() < 0) qFatal("libsodium could not start");
}

QString AuditTrail::chainHash(const QString& previousHash, const AuditRow& row) {
    QByteArray previous = QByteArray::fromHex(previousHash.toLatin1());
    // The first row has no predecessor, and its empty text becomes a block of zero bytes here. The
    // fixed width also means the previous hash needs no length in front.
    previous.resize(crypto_generichash_BYTES, '\0');
    const QByteArray text = canonicalText(row);
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
    // The order, previous hash and then text, is part of the stored data: altering it or
    // canonicalText() makes verify() report existing trails as broken.
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(previous.constData()),
                              size_t(previous.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.constData()),
                              size_t(text.size()));
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash_final(&state, out, sizeof out);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

bool AuditTrail::append(const QString& userName, const QString& action, const QString& detail) {
    if (!m_db.exec(QStringLiteral("BEGIN"))) return false;
    // Seats sharing a server append one after the other, each after the row the one before wrote.
    if (m_db.isServer() && !m_db.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7342014)"))) {
        m_db.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    AuditRow row;
    QString previousHash;
    {
        store::Statement last =
            m_db.prepare(QStringLiteral("SELECT Seq, Hash FROM AuditTrail ORDER BY Seq DESC LIMIT 1"));
        if (last.next()) {
            row.seq = last.int64(0);
            previousHash = last.value(1).toString();
        }
    }
    row.seq += 1;
    const QDateTime now = m_clock();
    row.at = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
    row.persianAt =
        ToPersianDate(now.date(), 0) + QLatin1Char(' ') + now.time().toString(QStringLiteral("HH:mm:ss"));
    row.userName = userName;
    row.action = action;
    row.detail = detail;
    row.hash = chainHash(previousHash, row);
    store::Statement insert =
        m_db.prepare(QStringLiteral("INSERT INTO AuditTrail (%1) VALUES (?, ?, ?, ?, ?, ?, ?)")
                         .arg(QLatin1String(kColumns)));
    insert.bind(1, row.seq);
    insert.bind(2, row.at);
    insert.bind(3, row.persianAt);
    insert.bind(4, row.userName);
    insert.bind(5, row.action);
    insert.bind(6, row.detail);
    insert.bind(7, row.hash);
    // The last row is also noted apart, so that rows cut from the end of the trail are missed.
    store::Statement head =
        m_db.prepare(QStringLiteral("INSERT INTO AccountSettings (Name, Value) VALUES (?, ?) "
                                    "ON CONFLICT (Name) DO UPDATE SET Value = excluded.Value"));
    head.bind(1, QLatin1String(kHead));
    head.bind(2, QString::number(row.seq) + QLatin1Char(':') + row.hash);
    if (!insert.run() || !head.run()) {
        m_db.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return m_db.exec(QStringLiteral("COMMIT"));
}

QList<AuditRow> AuditTrail::rows(const AuditFilter& filter) {
    // The always true condition lets each filter add its part with AND, whichever are set. values
    // grows in step with the question marks, so the two must stay in the same order.
    QString sql = QStringLiteral("SELECT %1 FROM AuditTrail WHERE 1 = 1").arg(QLatin1String(kColumns));
    QVariantList values;
    if (!filter.userName.isEmpty()) {
        sql += QStringLiteral(" AND UserName = ?");
        values << filter.userName;
    }
    if (!filter.action.isEmpty()) {
        sql += QStringLiteral(" AND Action = ?");
        values << filter.action;
    }
    // At begins with the local date (yyyy-MM-dd), so whole days compare as text.
    if (filter.from.isValid()) {
        sql += QStringLiteral(" AND At >= ?");
        values << filter.from.toString(Qt::ISODate);
    }
    if (filter.to.isValid()) {
        sql += QStringLiteral(" AND At < ?");
        // The bound is the start of the following day: a time on the last day sorts after that
        // day's bare date, and would be lost if compared with it.
        values << filter.to.addDays(1).toString(Qt::ISODate);
    }
    sql += QStringLiteral(" ORDER BY Seq");
    store::Statement query = m_db.prepare(sql);
    for (int i = 0; i < values.size(); ++i) query.bind(i + 1, values[i]);
    QList<AuditRow> list;
    while (query.next()) list.append(rowFrom(query));
    return list;
}

static QStringList distinctValues(store::Database& db, const QString& column) {
    QStringList values;
    store::Statement query = db.prepare(
        QStringLiteral("SELECT DISTINCT %1 FROM AuditTrail ORDER BY %1").arg(store::quoteIdentifier(column)));
    while (query.next()) values << query.value(0).toString();
    return values;
}

QStringList AuditTrail::userNames() { return distinctValues(m_db, QStringLiteral("UserName")); }
QStringList AuditTrail::actions() { return distinctValues(m_db, QStringLiteral("Action")); }

AuditVerification AuditTrail::verify() {
    AuditVerification result;
    QString previousHash;
    qint64 expectedSeq = 1;
    // The rows and the note of the last one are read from one moment: a row that another seat
    // appends in between must not pass for a cut-off trail.
    const bool snapshot =
        m_db.exec(m_db.isServer() ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                                  : QStringLiteral("BEGIN"));
    {
        store::Statement query = m_db.prepare(
            QStringLiteral("SELECT %1 FROM AuditTrail ORDER BY Seq").arg(QLatin1String(kColumns)));
        while (query.next()) {
            const AuditRow row = rowFrom(query);
            ++result.rows;
            if (result.intact && (row.seq != expectedSeq || row.hash != chainHash(previousHash, row))) {
                result.intact = false;
                result.firstBrokenSeq = row.seq;
            }
            previousHash = row.hash;
            expectedSeq = row.seq + 1;
        }
        if (query.failed()) result.intact = false;
        store::Statement head =
            m_db.prepare(QStringLiteral("SELECT Value FROM AccountSettings WHERE Name = ?"));
        head.bind(1, QLatin1String(kHead));
        const QString last = QString::number(expectedSeq - 1) + QLatin1Char(':') + previousHash;
        if (head.next() && head.value(0).toString() != last && result.intact) {
            result.intact = false;
            result.firstBrokenSeq = expectedSeq;
        }
        if (m_db.isServer()) {
            // Grants keep the trail append-only; a seat that connects as a role that may change or
            // remove its rows (the owner, a superuser) is told.
            store::Statement grants = m_db.prepare(
                QStringLiteral("SELECT has_table_privilege('audittrail', 'UPDATE, DELETE, TRUNCATE')"));
            result.rewritable = !grants.next() || grants.value(0).toInt() != 0;
        }
    }
    if (snapshot) m_db.exec(QStringLiteral("COMMIT"));
    return result;
}

QString CsvField(const QString& value) {
    QString field = value;
    // A spreadsheet runs a cell that starts like a formula; the apostrophe makes it plain text.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // Done before the quoting, so the apostrophe ends up inside the quotes: =A1,B1 becomes
    // "'=A1,B1".
    if (!field.isEmpty() && formulaStarts.contains(field.front())) field.prepend(QLatin1Char('\''));
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
        field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'))) {
        field.replace(QLatin1Char('"'), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

bool ExportAuditCsv(const QList<AuditRow>& rows, const QString& path, QString* error) {
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failed export
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    // The UTF-8 byte order mark lets spreadsheets recognise the encoding of the Persian text.
    QByteArray out("\xEF\xBB\xBF");
    const auto line = [&out](const QStringList& fields) {
        QStringList quoted;
        for (const QString& f : fields) quoted << CsvField(f);
        out += quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
    };
    line({QStringLiteral("رديف"), QStringLiteral("تاريخ و ساعت"), QStringLiteral("تاريخ شمسي"),
          QStringLiteral("کاربر"), QStringLiteral("کار"), QStringLiteral("شرح"), QStringLiteral("Hash")});
    for (const AuditRow& row : rows)
        line({QString::number(row.seq), row.at, row.persianAt, row.userName, row.action, row.detail,
              row.hash});
    if (file.write(out) != out.size() || !file.commit()) {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}
