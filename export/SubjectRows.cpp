/*
 * Reads the subjects of a list from the database, one row per subject, together with an outline of
 * the whole list. open checks the restriction, starts a transaction, gathers the count, widths and
 * distinct texts, and prepares the row query; next then fills one row per call until the rows end
 * or an error occurs. The transaction stays open until the destructor, so that what a writer
 * declared from the outline still holds for the rows. The number and date readers accept Persian
 * and Arabic-Indic digits as well as ASCII.
 */
#include "export/SubjectRows.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

#include "subjects/PersianCalendar.h"

namespace dataout {

namespace {

// Answer's item columns are named by bare numbers, so they need quoting; unquoted, SQL would not
// read them as column names.
const QStringList kItemColumns = [] {
    QStringList names;
    for (int item = 1; item <= kItemCount; ++item) names << store::quoteIdentifier(QString::number(item));
    return names;
}();

// The restriction as SQL over the IDE table aliased i; the field was checked against IDE's
// columns and the value is bound.
QString whereClause(const ListRestriction& restriction) {
    if (!restriction.isSet()) return QString();
    return QStringLiteral(" WHERE i.%1 = ?").arg(store::quoteIdentifier(restriction.field));
}

// Index 1 is the only placeholder, the one whereClause adds; without a restriction there is none
// to bind.
void bindRestriction(store::Statement& statement, const ListRestriction& restriction) {
    if (restriction.isSet()) statement.bind(1, restriction.value);
}

int digitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= 0x06F0 && u <= 0x06F9) return u - 0x06F0;  // Persian digits
    if (u >= 0x0660 && u <= 0x0669) return u - 0x0660;  // Arabic-Indic digits
    return -1;
}

}  // namespace

// Accepts digits alone, with blanks allowed around them; a sign or a decimal point gives false and
// leaves number untouched. "۲۵" reads as 2, then 2 * 10 + 5 = 25. Nine digits at most, since
// 999999999 fits an int and ten digits might not.
bool ReadWholeNumber(const QString& text, int* number) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 9) return false;
    int n = 0;
    for (const QChar c : t) {
        const int d = digitValue(c);
        if (d < 0) return false;
        n = n * 10 + d;
    }
    *number = n;
    return true;
}

// Expects year/month/day, as in "1403/1/5", with or without leading zeros. Anything else gives an
// invalid date, which writers leave empty or missing.
QDate GregorianOfStoredDate(const QString& stored) {
    const QStringList parts = stored.trimmed().split(QLatin1Char('/'));
    if (parts.size() != 3) return QDate();
    int year = 0, month = 0, day = 0;
    if (!ReadWholeNumber(parts[0], &year) || !ReadWholeNumber(parts[1], &month) ||
        !ReadWholeNumber(parts[2], &day))
        return QDate();
    return GregorianFromPersian(year, month, day);
}

SubjectRows::~SubjectRows() {
    // The row query is dropped first, so that no read is still under way when the transaction
    // ends.
    m_rows = store::Statement();
    if (m_inTransaction) m_db.exec(QStringLiteral("COMMIT"));
}

bool SubjectRows::fail(const QString& error) {
    m_failed = true;
    m_error = error;
    return false;
}

bool SubjectRows::open(const QString& subjectDatabase, const ListRestriction& restriction) {
    if (!m_db.open(subjectDatabase)) return fail(m_db.lastError());
    if (restriction.isSet() &&
        !m_db.columns(QStringLiteral("IDE")).contains(restriction.field, Qt::CaseInsensitive))
        return fail(QStringLiteral("no such field: ") + restriction.field);
    // One snapshot for the outline and the rows: the shared lock of the first read holds until
    // the end of the transaction.
    // On a server, a repeatable-read transaction gives the same single snapshot.
    const bool server = m_db.isServer();
    if (!m_db.exec(server ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ") : QStringLiteral("BEGIN")))
        return fail(m_db.lastError());
    m_inTransaction = true;

    const QString where = whereClause(restriction);
    // The widest text of each field in bytes of UTF-8.
    QStringList widest;
    // This order must match the widths array below, which takes the results by position: "Sen" is
    // last here and ageWidth last there.
    for (const char* field : {"Code", "FName", "LName", "Group", "Date", "Time", "Sen"}) {
        const QString column = QStringLiteral("i.") + store::quoteIdentifier(QString::fromLatin1(field));
        widest << (server ? QStringLiteral("max(octet_length(CAST(%1 AS text)))")
                          : QStringLiteral("max(length(CAST(%1 AS BLOB)))"))
                      .arg(column);
    }
    store::Statement outline = m_db.prepare(QStringLiteral("SELECT count(*), ") + widest.join(QStringLiteral(", ")) +
                                            QStringLiteral(" FROM IDE AS i") + where);
    bindRestriction(outline, restriction);
    if (!outline.next()) return fail(m_db.lastError());
    m_outline.count = outline.int64(0);
    int* widths[] = {&m_outline.codeWidth, &m_outline.firstNameWidth, &m_outline.lastNameWidth,
                     &m_outline.groupWidth, &m_outline.dateWidth, &m_outline.timeWidth, &m_outline.ageWidth};
    // Result 0 is the count, so the widths start at 1. A field whose texts are all empty still
    // gets a width of one byte.
    for (int i = 0; i < 7; ++i) *widths[i] = std::max<int>(1, int(outline.int64(i + 1)));

    QCollator collator{QLocale(QLocale::Persian, QLocale::Iran)};
    const auto distinct = [&](const char* field, QStringList* values) {
        store::Statement query = m_db.prepare(QStringLiteral("SELECT DISTINCT i.%1 FROM IDE AS i")
                                                  .arg(store::quoteIdentifier(QString::fromLatin1(field))) +
                                              where);
        bindRestriction(query, restriction);
        while (query.next()) {
            const QString value = query.value(0).toString();
            if (!value.isEmpty()) values->append(value);
        }
        // The loop also stops on an error, which must not pass for a complete list: a text left
        // out would have no code later.
        if (query.failed()) return false;
        std::sort(values->begin(), values->end(), collator);
        return true;
    };
    if (!distinct("Jens", &m_outline.sexes) || !distinct("Taahol", &m_outline.maritalStatuses) ||
        !distinct("Tahsil", &m_outline.educations))
        return fail(m_db.lastError());

    // A subject's Answer row carries his code without the blanks at its ends; the first such row
    // is his.
    QStringList answers;
    for (const QString& item : kItemColumns) answers << QStringLiteral("a.") + item;
    // next reads these columns by position: 0 to 12 are the subject's own and the answers start at
    // 13. The left join keeps a subject without an Answer row, his answers all empty, and
    // min(rowid) matches at most one row, so the number of rows stays equal to the outline's
    // count.
    m_rows = m_db.prepare(
        QStringLiteral(
            "SELECT i.Code, i.FName, i.LName, i.Jens, i.Sen, i.Taahol, i.Tahsil, i.\"Group\", i.\"Date\", "
            "i.\"Time\", i.Raftar, i.Fekr, i.Ehsas, ") +
        answers.join(QStringLiteral(", ")) +
        QStringLiteral(" FROM IDE AS i LEFT JOIN Answer AS a ON a.rowid = "
                       "(SELECT min(rowid) FROM Answer WHERE Code = trim(i.Code))") +
        where + QStringLiteral(" ORDER BY i.rowid"));
    if (!m_rows.isValid()) return fail(m_db.lastError());
    bindRestriction(m_rows, restriction);
    return true;
}

// False means either the end or an error; the caller tells them apart by failed().
bool SubjectRows::next(SubjectRow& row) {
    if (m_failed || !m_rows.isValid()) return false;
    if (!m_rows.next()) {
        if (m_rows.failed()) fail(m_db.lastError());
        return false;
    }
    const auto text = [this](int column) { return m_rows.value(column).toString(); };
    row.code = text(0);
    row.firstName = text(1);
    row.lastName = text(2);
    row.sex = text(3);
    row.age = text(4);
    row.marital = text(5);
    row.education = text(6);
    row.group = text(7);
    row.persianDate = text(8);
    row.gregorianDate = GregorianOfStoredDate(row.persianDate);
    row.time = text(9);
    row.raftar = text(10);
    row.fekr = text(11);
    row.ehsas = text(12);
    // Callers may pass the same row again, so the count starts afresh.
    row.unanswered = 0;
    for (int item = 0; item < kItemCount; ++item) {
        row.answers[item] = text(13 + item);
        if (row.answers[item].isEmpty()) ++row.unanswered;
    }
    return true;
}

}  // namespace dataout
