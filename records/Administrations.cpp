/*
 * Keeps a subject's finished sheets as numbered History rows, the latest of which stays open until
 * a retest closes it. NoteWay puts aside in HistoryWay how the current sheet is taken, and
 * RecordScoring copies that note with the answers and scores into the open row or a new one.
 * StartRetest closes the row, empties the Answer row and drops the note, so the next RecordScoring
 * begins a new number. The writers work inside a Transaction, which undoes everything on an early
 * return; LoadHistory only reads, and ChangeSinceFirst compares the rows it returned.
 */
#include "records/Administrations.h"

#include <QStringList>

#include "store/Database.h"
#include "store/FileSafety.h"
#include "subjects/PersianCalendar.h"

namespace history {

namespace {

// The Answer row carries the code without the blanks registration may have kept around it in IDE;
// the history is kept under the same code, whichever window names the subject.
QString sheetCode(const QString& code) { return store::TrimBlanks(code); }

// The item columns are named by bare numbers, so they need the quotes: an unquoted 1 in SQL is the
// constant one, not a column. Binding and reading elsewhere rely on this order, item 1 to item 30.
const QString kAnswerColumns = [] {
    QStringList names;
    for (int item = 1; item <= 30; ++item) names << QStringLiteral("\"%1\"").arg(item);
    return names.join(QStringLiteral(", "));
}();

// The order is that of Scores: index 0 is Raftar, 1 is Fekr and 2 is Ehsas.
const QString kScoreColumns = QStringLiteral("Raftar, Fekr, Ehsas");

// One write sequence: begun on open, rolled back unless committed.
class Transaction final {
public:
    // The checks stop at the first failure. Without a History table BEGIN is not sent, m_begun
    // stays false and the destructor has nothing to roll back.
    explicit Transaction(const QString& path) {
        m_ok =
            m_db.open(path) && m_db.hasTable(QStringLiteral("History")) && m_db.exec(QStringLiteral("BEGIN"));
        m_begun = m_ok;
    }
    // Callers simply return on failure and leave the undoing to this. The body runs before m_db is
    // destroyed, so the connection is still there for the ROLLBACK.
    ~Transaction() {
        if (m_begun) m_db.exec(QStringLiteral("ROLLBACK"));
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    store::Database& db() { return m_db; }
    bool ok() const { return m_ok; }
    // A failed COMMIT leaves m_begun set, so the destructor still rolls back. After a successful
    // one a second call returns false.
    bool commit() {
        if (!m_begun || !m_db.exec(QStringLiteral("COMMIT"))) return false;
        m_begun = false;
        return true;
    }

private:
    store::Database m_db;
    bool m_ok = false;
    bool m_begun = false;
};

// Placeholders count from 1 and the list from 0. The values must stand in the same order as the
// question marks in the SQL.
bool run(store::Database& db, const QString& sql, const QVariantList& values) {
    store::Statement statement = db.prepare(sql);
    for (int i = 0; i < values.size(); ++i) statement.bind(i + 1, values[i]);
    return statement.run();
}

// A null answer becomes an invalid QVariant, while an empty but non-null string is passed on as
// text, so the two stay distinct up to the bind.
QVariantList textValues(const Answers& answers) {
    QVariantList values;
    for (const QString& answer : answers) values << (answer.isNull() ? QVariant() : QVariant(answer));
    return values;
}

// With no row found, number stays 0, so that number + 1 gives 1 for a subject's first
// administration.
struct Latest {
    bool found = false;
    qint64 rowid = 0;
    int number = 0;
    bool closed = false;
};

// The return value tells whether the read worked, not whether a row exists: a subject without
// history gives true with found left false. Should two rows share a number, the higher rowid wins.
bool latestOf(store::Database& db, const QString& code, Latest* latest) {
    store::Statement query = db.prepare(QStringLiteral(
        "SELECT rowid, Number, Closed FROM History WHERE Code = ? ORDER BY Number DESC, rowid DESC "
        "LIMIT 1"));
    query.bind(1, code);
    if (query.next()) {
        latest->found = true;
        latest->rowid = query.int64(0);
        latest->number = int(query.int64(1));
        latest->closed = query.int64(2) != 0;
    }
    return query.isValid() && !query.failed();
}

// Empty when no way is noted for the code; RecordScoring then leaves the recorded way alone.
QString wayOf(store::Database& db, const QString& code) {
    store::Statement query = db.prepare(QStringLiteral("SELECT Way FROM HistoryWay WHERE Code = ? LIMIT 1"));
    query.bind(1, code);
    return query.next() ? query.value(0).toString() : QString();
}

bool insertAdministration(store::Database& db, const QString& code, int number, const QDateTime& when,
                          const QString& way, bool closed, const Answers& answers, const Scores& scores) {
    QStringList marks;
    // One mark for each bound value: 6 fixed columns, 30 answers and 3 scores make 39. A new
    // column needs its name, its mark and its value added at the same place in the order.
    for (int i = 0; i < 6 + 30 + 3; ++i) marks << QStringLiteral("?");
    QVariantList values{
        code, number,        ToPersianDate(when, 0), when.time().toString(QStringLiteral("HH:mm:ss")),
        way,  closed ? 1 : 0};
    values << textValues(answers);
    for (const QString& score : scores) values << score;
    return run(db,
               QStringLiteral(
                   "INSERT INTO History (Code, Number, \"Date\", \"Time\", Way, Closed, %1, %2) VALUES (%3)")
                   .arg(kAnswerColumns, kScoreColumns, marks.join(QStringLiteral(", "))),
               values);
}

}  // namespace

// Anything but the three known values, the empty way included, reads as unknown.
QString WayText(const QString& way) {
    if (way == kOnScreen) return QStringLiteral("روی صفحه");
    if (way == kKeyedSheet) return QStringLiteral("پاسخنامه");
    if (way == kKeyedTwice) return QStringLiteral("پاسخنامه، دو بار وارد شده");
    return QStringLiteral("نامشخص");
}

// Ordering by Number puts the first test at the front, which ChangeSinceFirst takes as its
// baseline. If reading breaks off midway, the rows read so far are still returned, so only ok
// tells a short history from a failed read.
QVector<Administration> LoadHistory(const QString& subjectDatabase, const QString& subject, bool* ok) {
    const QString code = sheetCode(subject);
    QVector<Administration> rows;
    store::Database db;
    bool read = db.open(subjectDatabase) && db.hasTable(QStringLiteral("History"));
    if (read) {
        store::Statement query = db.prepare(
            QStringLiteral(
                "SELECT Number, \"Date\", \"Time\", Way, Closed, %1, %2 FROM History WHERE Code = ? "
                "ORDER BY Number, rowid")
                .arg(kAnswerColumns, kScoreColumns));
        query.bind(1, code);
        while (query.next()) {
            Administration row;
            row.number = int(query.int64(0));
            row.date = query.value(1).toString();
            row.time = query.value(2).toString();
            row.way = query.value(3).toString();
            row.closed = query.int64(4) != 0;
            // Five fixed columns come first, so item 1 is column 5 and item 30 is column 34; the
            // scores follow in columns 35 to 37. Changing the SELECT list shifts these offsets.
            for (int i = 0; i < 30; ++i) row.answers[size_t(i)] = query.value(5 + i).toString();
            for (int i = 0; i < 3; ++i) row.scores[size_t(i)] = query.value(35 + i).toString();
            rows << row;
        }
        read = query.isValid() && !query.failed();
    }
    if (ok) *ok = read;
    return rows;
}

bool RecordScoring(const QString& subjectDatabase, const QString& subject, const Answers& answers,
                   const Scores& scores, const QDateTime& when) {
    const QString code = sheetCode(subject);
    Transaction transaction(subjectDatabase);
    if (!transaction.ok()) return false;
    store::Database& db = transaction.db();
    Latest latest;
    // A failed read must not pass for "no history", or a second row with number 1 could be added.
    if (!latestOf(db, code, &latest)) return false;
    const QString way = wayOf(db, code);
    // Only the open flag decides: with number 2 still open, row 2 is rewritten; with number 2
    // closed, an open row 3 is added.
    if (latest.found && !latest.closed) {
        // The same sheet scored again: its answers and scores are brought up to date; the day it
        // was first scored stays its date.
        QStringList sets;
        for (int item = 1; item <= 30; ++item) sets << QStringLiteral("\"%1\" = ?").arg(item);
        sets << QStringLiteral("Raftar = ?") << QStringLiteral("Fekr = ?") << QStringLiteral("Ehsas = ?");
        QVariantList values = textValues(answers);
        for (const QString& score : scores) values << score;
        QString waySet;
        // The recorded way is replaced only when a new one is noted. Its value has to go in after
        // the 33 answers and scores and before the rowid, to match the placeholders.
        if (!way.isEmpty()) {
            waySet = QStringLiteral(", Way = ?");
            values << way;
        }
        values << latest.rowid;
        if (!run(db,
                 QStringLiteral("UPDATE History SET %1%2 WHERE rowid = ?")
                     .arg(sets.join(QStringLiteral(", ")), waySet),
                 values))
            return false;
    } else if (!insertAdministration(db, code, latest.number + 1, when, way, false, answers, scores)) {
        return false;
    }
    return transaction.commit();
}

// Deleting before inserting keeps one note per code. If the insert fails, the rollback brings the
// former note back.
bool NoteWay(const QString& subjectDatabase, const QString& subject, const QString& way) {
    const QString code = sheetCode(subject);
    Transaction transaction(subjectDatabase);
    return transaction.ok() &&
           run(transaction.db(), QStringLiteral("DELETE FROM HistoryWay WHERE Code = ?"), {code}) &&
           run(transaction.db(), QStringLiteral("INSERT INTO HistoryWay (Code, Way) VALUES (?, ?)"),
               {code, way}) &&
           transaction.commit();
}

RetestOutcome StartRetest(const QString& subjectDatabase, const QString& subject, const QDateTime& when,
                          bool dryRun) {
    const QString code = sheetCode(subject);
    Transaction transaction(subjectDatabase);
    if (!transaction.ok()) return RetestOutcome::Failed;
    store::Database& db = transaction.db();

    // The subject's Answer row: the first that carries the code, as every window reads it.
    store::Statement sheet =
        db.prepare(QStringLiteral("SELECT rowid, %1 FROM Answer WHERE Code = ? ORDER BY rowid LIMIT 1")
                       .arg(kAnswerColumns));
    sheet.bind(1, code);
    // A missing Answer row means there is nothing to keep, whereas a read error is reported as a
    // failure.
    if (!sheet.next()) return sheet.failed() ? RetestOutcome::Failed : RetestOutcome::NotScored;
    const qint64 answerRow = sheet.int64(0);
    Answers answers;
    bool anyAnswer = false;
    for (int i = 0; i < 30; ++i) {
        answers[size_t(i)] = sheet.value(1 + i).toString();
        anyAnswer = anyAnswer || !answers[size_t(i)].isEmpty();
    }
    // One non-empty answer is enough to go on. A sheet already emptied by an earlier retest stops
    // here, so asking twice does not close another row.
    if (!anyAnswer) return RetestOutcome::NotScored;

    Latest latest;
    if (!latestOf(db, code, &latest)) return RetestOutcome::Failed;
    if (latest.found && latest.closed) return RetestOutcome::NotScored;  // the new sheet is not scored yet
    // Leaves before the first write. The transaction that was begun is rolled back on return.
    if (dryRun && latest.found) return RetestOutcome::Started;
    if (latest.found) {
        if (!run(db, QStringLiteral("UPDATE History SET Closed = 1 WHERE rowid = ?"), {latest.rowid}))
            return RetestOutcome::Failed;
    } else {
        // Scored before the history was kept: the scores in IDE belong to this sheet.
        store::Statement stored = db.prepare(
            QStringLiteral("SELECT %1 FROM IDE WHERE Code = ? ORDER BY rowid LIMIT 1").arg(kScoreColumns));
        // IDE is searched with the code as it was passed in, not the trimmed one, because
        // registration may have kept blanks around it there.
        stored.bind(1, subject);
        Scores scores;
        if (stored.next())
            for (int i = 0; i < 3; ++i) scores[size_t(i)] = stored.value(i).toString();
        if (stored.failed()) return RetestOutcome::Failed;
        // A single stored score is enough to count the sheet as scored; only three empty ones stop
        // the retest.
        if (scores[0].isEmpty() && scores[1].isEmpty() && scores[2].isEmpty())
            return RetestOutcome::NotScored;
        if (dryRun) return RetestOutcome::Started;
        // The row goes in already closed as number 1, so the next scoring finds a closed latest
        // row and adds number 2.
        if (!insertAdministration(db, code, 1, when, wayOf(db, code), true, answers, scores))
            return RetestOutcome::Failed;
    }
    QStringList empties;
    for (int item = 1; item <= 30; ++item) empties << QStringLiteral("\"%1\" = NULL").arg(item);
    // The row is emptied, not deleted, and addressed by rowid so that just the row read above is
    // touched. The note on the way goes too, or the next sheet would inherit it.
    if (!run(db,
             QStringLiteral("UPDATE Answer SET %1 WHERE rowid = ?").arg(empties.join(QStringLiteral(", "))),
             {answerRow}) ||
        !run(db, QStringLiteral("DELETE FROM HistoryWay WHERE Code = ?"), {code}))
        return RetestOutcome::Failed;
    return transaction.commit() ? RetestOutcome::Started : RetestOutcome::Failed;
}

// A first score of 40 and a present one of 52 give "+12", 35 gives "-5", and an equal score gives
// "0". The first administration compared with itself therefore shows "0" for numeric scores. An
// empty history or an index out of range gives three empty strings.
std::array<QString, 3> ChangeSinceFirst(const QVector<Administration>& administrations, int index) {
    std::array<QString, 3> changes;
    if (administrations.isEmpty() || index < 0 || index >= administrations.size()) return changes;
    for (size_t i = 0; i < 3; ++i) {
        bool firstOk = false;
        bool thisOk = false;
        const int first = administrations.first().scores[i].toInt(&firstOk);
        const int now = administrations[index].scores[i].toInt(&thisOk);
        if (!firstOk || !thisOk) continue;
        const int change = now - first;
        changes[i] = change > 0 ? QStringLiteral("+%1").arg(change) : QString::number(change);
    }
    return changes;
}

}  // namespace history
