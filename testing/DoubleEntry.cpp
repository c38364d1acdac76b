/*
 * Stores and reads the double keying of answer sheets: the setting, who keyed, the second keying's
 * values and the finished check. An AnswerKeying row with a null CheckKey is still open;
 * CommitCheck() gives the rows of both keyings one shared key, which closes them and ties them to
 * their check and resolutions. The second keying goes through StartSecondKeying(), then
 * StoreSecondKeying() as often as needed, then CommitCheck(). Writes to the subject database run
 * through Transaction, so a step that fails undoes those before it. ReadKeyingFigures() later
 * joins the closed rows by that key.
 */
#include "testing/DoubleEntry.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>
#include <QUuid>

#include "records/Administrations.h"
#include "shell/Installation.h"
#include "shell/Shell.h"
#include "store/Database.h"
#include "store/FileSafety.h"
#include "store/Preferences.h"

namespace doubleentry {

namespace {

const QString kPreference = QStringLiteral("DoubleEntry");

// The columns are named by item number, so the double quotes are required: without them SQL would
// read 1 to 30 as plain numbers and return those instead of the answers.
const QString kColumns = [] {
    QStringList names;
    for (int item = 1; item <= 30; ++item) names << QStringLiteral("\"%1\"").arg(item);
    return names.join(QStringLiteral(", "));
}();

// marks(3) gives "?, ?, ?". The count must match the number of values bound, or the statement does
// not fit its list.
QString marks(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i) list << QStringLiteral("?");
    return list.join(QStringLiteral(", "));
}

// Local time to the second, without an offset.
QString now() { return QDateTime::currentDateTime().toString(Qt::ISODate); }

// An unanswered item is bound as a null variant, not as empty text. Its toString() is empty again
// on reading, so comparisons with Values still hold.
QVariant valueOf(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }

// One write sequence on a connection of its own: begun on open, rolled back unless committed.
class Transaction final {
public:
    explicit Transaction(const QString& path) {
        // The steps stop at the first failure, so BEGIN is not sent when the file will not open or
        // has no AnswerKeying table. Callers have to test ok() before running anything.
        m_ok = m_db.open(path) && m_db.hasTable(QStringLiteral("AnswerKeying")) &&
               m_db.exec(QStringLiteral("BEGIN"));
        m_begun = m_ok;
        if (!m_ok) m_error = m_db.lastError();
    }
    ~Transaction() {
        // Covers every early return in the functions below. After a successful commit m_begun is
        // false and nothing is rolled back.
        if (m_begun) m_db.exec(QStringLiteral("ROLLBACK"));
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool ok() const { return m_ok; }
    store::Database& db() { return m_db; }
    bool run(const QString& sql, const QVariantList& values) {
        store::Statement statement = m_db.prepare(sql);
        // SQL parameters count from 1 and the list from 0, so values[0] goes to the first question
        // mark.
        for (int i = 0; i < values.size(); ++i) statement.bind(i + 1, values[i]);
        if (statement.run()) return true;
        m_error = m_db.lastError();
        return false;
    }
    bool commit() {
        // When COMMIT fails m_begun stays true, and the destructor then rolls the work back.
        if (!m_begun || !m_db.exec(QStringLiteral("COMMIT"))) {
            m_error = m_db.lastError();
            return false;
        }
        m_begun = false;
        return true;
    }
    // Returns false so that a caller can write return t.fail(error). The text is the given reason
    // if there is one, then the error kept from the failing step, then whatever the database last
    // reported.
    bool fail(QString* error, const QString& why = {}) {
        if (error) *error = why.isEmpty() ? (m_error.isEmpty() ? m_db.lastError() : m_error) : why;
        return false;
    }

private:
    store::Database m_db;
    bool m_ok = false;
    bool m_begun = false;
    QString m_error;
};

QVariantList valueList(const Values& values) {
    QVariantList list;
    for (const QString& value : values) list << valueOf(value);
    return list;
}

// The person who has the sheet's first keying open, as the answer sheet noted them.
QString firstKeyer(store::Database& db, const QString& code) {
    store::Statement query = db.prepare(
        QStringLiteral("SELECT KeyedBy FROM AnswerKeying WHERE Code = ? AND Keying = 1 AND CheckKey IS NULL "
                       "ORDER BY rowid DESC LIMIT 1"));
    query.bind(1, code);
    return query.next() ? query.value(0).toString() : QString();
}

}  // namespace

QString SettingCaption() { return QStringLiteral("ورود دوباره پاسخنامه"); }

QString SettingToolTip() {
    return QStringLiteral(
        "هر پاسخنامه کاغذی دو بار وارد می‌شود: پیش از کلید گذاري، پاسخنامه بار دیگر بدون دیدن ورود اول "
        "وارد می‌شود و هر سؤالی که دو ورود در آن یکی نیستند با پاسخنامه سنجیده می‌شود");
}

QString SecondKeyingAction() { return QStringLiteral("ورود دوم پاسخنامه"); }
QString ResolutionAction() { return QStringLiteral("رفع اختلاف پاسخنامه"); }

// The form of the code used as key in AnswerKeying, AnswerCheck, AnswerResolution, History and
// HistoryWay. Answer is searched with the code as given.
QString SheetCode(const QString& code) { return store::TrimBlanks(code); }

// An empty result with *ok true means that no way is noted; with *ok false the read failed and the
// result says nothing. ok is written without a test, so it must not be null.
QString SheetWay(store::Database& db, const QString& code, bool* ok) {
    store::Statement query = db.prepare(QStringLiteral("SELECT Way FROM HistoryWay WHERE Code = ? LIMIT 1"));
    query.bind(1, code);
    const QString way = query.next() ? query.value(0).toString() : QString();
    *ok = query.isValid() && !query.failed();
    return way;
}

// Exactly "1" means on. A missing preference, another value or a settings database that does not
// open all read as off.
bool IsOn(const Installation& installation) {
    store::Database db;
    return db.open(installation.settingsDatabase()) && store::ReadPreference(db, kPreference) == QLatin1String("1");
}

bool SetOn(const Installation& installation, bool on) {
    store::Database db;
    // IMMEDIATE takes the write lock at the start, so a file busy with another writer fails here,
    // before anything has changed.
    if (!db.open(installation.settingsDatabase()) || !db.exec(QStringLiteral("BEGIN IMMEDIATE"))) return false;
    // An older settings file gets the table in the same transaction.
    if (store::WritePreferences(db, {{kPreference, on ? QStringLiteral("1") : QStringLiteral("0")}}) &&
        db.exec(QStringLiteral("COMMIT")))
        return true;
    db.exec(QStringLiteral("ROLLBACK"));
    return false;
}

// With the setting off there is nothing to note, and that counts as success. Otherwise the open
// first-keying row is replaced, so the latest person to key the sheet is the one noted; rows
// closed by an earlier check stay.
bool NoteFirstKeying(const Shell& shell, const QString& subject) {
    if (!IsOn(shell.installation)) return true;
    const QString code = SheetCode(subject);
    const QString by = shell.access ? shell.access->signedInName() : QString();
    Transaction t(shell.installation.subjectDatabase());
    return t.ok() &&
           t.run(QStringLiteral("DELETE FROM AnswerKeying WHERE Code = ? AND Keying = 1 AND CheckKey IS NULL"),
                 {code}) &&
           t.run(QStringLiteral("INSERT INTO AnswerKeying (Code, Keying, KeyedBy, KeyedAt) VALUES (?, 1, ?, ?)"),
                 {code, by, now()}) &&
           t.commit();
}

// An empty result means the second keying may go ahead, which is also the answer when nobody is
// signed in or the keying table cannot be read.
QString SecondKeyingRefusal(const Shell& shell, const QString& subject) {
    if (!shell.access) return {};
    const QString me = shell.access->signedInName();
    // Needed before the comparison below: firstKeyer() also returns an empty string when nobody is
    // noted, and the two would count as the same person.
    if (me.isEmpty()) return {};
    store::Database db;
    if (!db.open(shell.installation.subjectDatabase()) || !db.hasTable(QStringLiteral("AnswerKeying"))) return {};
    if (firstKeyer(db, SheetCode(subject)) != me) return {};
    // A clinic with one examiner has nobody else to key the sheet again.
    if (shell.access->sheetKeyers() == 1) return {};
    return QStringLiteral(
        "ورود اول این پاسخنامه را شما انجام داده‌اید. ورود دوم باید به دست آزمونگر دیگری انجام شود تا "
        "خطاهای ورود دیده شوند؛ تا آن زمان نمره‌های این آزمودنی محاسبه نمی‌شود.");
}

// Leaves one open second-keying row for the code, with no answers in it yet. The deletion and the
// insertion share a transaction, so a failed insertion keeps the earlier row.
bool StartSecondKeying(const QString& subjectDatabase, const QString& subject, const QString& by,
                       QString* error) {
    const QString code = SheetCode(subject);
    Transaction t(subjectDatabase);
    // A second keying left unfinished gives way to the new one.
    if (!t.ok() ||
        !t.run(QStringLiteral("DELETE FROM AnswerKeying WHERE Code = ? AND Keying = 2 AND CheckKey IS NULL"),
               {code}) ||
        !t.run(QStringLiteral("INSERT INTO AnswerKeying (Code, Keying, KeyedBy, KeyedAt) VALUES (?, 2, ?, ?)"),
               {code, by, now()}) ||
        !t.commit())
        return t.fail(error);
    return true;
}

// Updates the open row that StartSecondKeying() made and inserts none, so that call must come
// first. The code is bound last, as parameter 31 after the thirty values.
bool StoreSecondKeying(const QString& subjectDatabase, const QString& subject, const Values& values,
                       QString* error) {
    QStringList sets;
    for (int item = 1; item <= 30; ++item) sets << QStringLiteral("\"%1\" = ?").arg(item);
    QVariantList bound = valueList(values);
    bound << SheetCode(subject);
    Transaction t(subjectDatabase);
    if (!t.ok() ||
        !t.run(QStringLiteral("UPDATE AnswerKeying SET %1 WHERE Code = ? AND Keying = 2 AND CheckKey IS NULL")
                   .arg(sets.join(QStringLiteral(", "))),
               bound) ||
        !t.commit())
        return t.fail(error);
    return true;
}

// Replaces the answers and files the whole check in one transaction: both keyings, the check, its
// resolutions and the new way of entry take effect together or not at all.
bool CommitCheck(const QString& subjectDatabase, const QString& subject, const Values& first, const Values& second,
                 const QVector<Resolution>& resolutions, const QString& by, QString* error) {
    const QString code = SheetCode(subject);
    Transaction t(subjectDatabase);
    if (!t.ok()) return t.fail(error);
    store::Database& db = t.db();

    store::Statement sheet = db.prepare(
        QStringLiteral("SELECT rowid, %1 FROM Answer WHERE Code = ? ORDER BY rowid LIMIT 1").arg(kColumns));
    sheet.bind(1, subject);
    if (!sheet.next()) {
        if (sheet.failed()) return t.fail(error);
        return t.fail(error, QStringLiteral("ردیف پاسخ این آزمودنی پیدا نشد."));
    }
    // The later UPDATE goes by rowid, so it changes the very row that was compared here, even if
    // the code has more than one.
    const qint64 answerRow = sheet.int64(0);
    for (int i = 0; i < 30; ++i)
        if (sheet.value(1 + i).toString() != first[size_t(i)])
            return t.fail(error, QStringLiteral("پاسخ‌های این آزمودنی در این میان در جای دیگری تغییر کرده است؛ "
                                                "ورود دوم را دوباره انجام دهید."));

    // Items not listed in resolutions were the same in both keyings, so the first value stands. If
    // item 7 was keyed 2 and then 3 and the paper shows 3, index 6 changes from "2" to "3".
    Values chosen = first;
    for (const Resolution& r : resolutions) chosen[size_t(r.item - 1)] = r.chosen;

    // Both stay empty if the first keying was never noted, for example when the setting was off at
    // the time; the check is stored all the same.
    QString keyedBy;
    QString keyedAt;
    {
        store::Statement opened = db.prepare(
            QStringLiteral("SELECT KeyedBy, KeyedAt FROM AnswerKeying WHERE Code = ? AND Keying = 1 AND "
                           "CheckKey IS NULL ORDER BY rowid DESC LIMIT 1"));
        opened.bind(1, code);
        if (opened.next()) {
            keyedBy = opened.value(0).toString();
            keyedAt = opened.value(1).toString();
        }
        if (opened.failed()) return t.fail(error);
    }
    int number = 1;
    {
        store::Statement latest = db.prepare(QStringLiteral(
            "SELECT Number, Closed FROM History WHERE Code = ? ORDER BY Number DESC, rowid DESC LIMIT 1"));
        latest.bind(1, code);
        // A closed administration moves the check on to the next number: latest number 3 and
        // closed gives 4, still open gives 3, and no history at all gives 1.
        if (latest.next()) number = int(latest.int64(0)) + (latest.int64(1) != 0 ? 1 : 0);
        if (latest.failed()) return t.fail(error);
    }

    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString at = now();
    QStringList sets;
    for (int item = 1; item <= 30; ++item) sets << QStringLiteral("\"%1\" = ?").arg(item);
    QVariantList answer = valueList(chosen);
    answer << answerRow;
    // The order of each list must follow its statement: here 4 values and 30 answers fill 34
    // marks, since Keying is written as a literal 1. The second row binds its key first and its
    // code last, and the check row has 6 + 30.
    QVariantList firstRow{code, key, keyedBy, keyedAt};
    firstRow << valueList(first);
    QVariantList secondRow{key};
    secondRow << valueList(second) << code;
    QVariantList checkRow{code, key, number, by, at, int(resolutions.size())};
    checkRow << valueList(chosen);
    if (!t.run(QStringLiteral("UPDATE Answer SET %1 WHERE rowid = ?").arg(sets.join(QStringLiteral(", "))), answer) ||
        !t.run(QStringLiteral("DELETE FROM AnswerKeying WHERE Code = ? AND Keying = 1 AND CheckKey IS NULL"), {code}) ||
        !t.run(QStringLiteral("INSERT INTO AnswerKeying (Code, CheckKey, Keying, KeyedBy, KeyedAt, %1) "
                              "VALUES (?, ?, 1, ?, ?, %2)")
                   .arg(kColumns, marks(30)),
               firstRow) ||
        !t.run(QStringLiteral("UPDATE AnswerKeying SET CheckKey = ?, %1 WHERE Code = ? AND Keying = 2 AND "
                              "CheckKey IS NULL")
                   .arg(sets.join(QStringLiteral(", "))),
               secondRow) ||
        !t.run(QStringLiteral("INSERT INTO AnswerCheck (Code, CheckKey, Number, CheckedBy, CheckedAt, Differing, %1) "
                              "VALUES (%2)")
                   .arg(kColumns, marks(6 + 30)),
               checkRow))
        return t.fail(error);
    // One row for each difference, keeping both keyed values beside the chosen one, so the choice
    // can be traced after Answer has been overwritten.
    for (const Resolution& r : resolutions)
        if (!t.run(QStringLiteral("INSERT INTO AnswerResolution (Code, CheckKey, Item, FirstValue, SecondValue, "
                                  "Chosen, ResolvedBy, ResolvedAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                   {code, key, r.item, valueOf(r.first), valueOf(r.second), valueOf(r.chosen), by, at}))
            return t.fail(error);
    // Replaces the noted way, after which MayScore() no longer stops this subject.
    if (!t.run(QStringLiteral("DELETE FROM HistoryWay WHERE Code = ?"), {code}) ||
        !t.run(QStringLiteral("INSERT INTO HistoryWay (Code, Way) VALUES (?, ?)"), {code, history::kKeyedTwice}) ||
        !t.commit())
        return t.fail(error);
    return true;
}

// ok stays false when a read fails, even though some totals may already be filled in, so callers
// must test it first. A database without the AnswerCheck table is a valid result with no checks.
KeyingFigures ReadKeyingFigures(const QString& subjectDatabase) {
    KeyingFigures figures;
    store::Database db;
    if (!db.open(subjectDatabase)) return figures;
    if (!db.hasTable(QStringLiteral("AnswerCheck"))) {
        figures.ok = true;
        return figures;
    }
    struct Check {
        int differing = 0;
        Values chosen;
    };
    QMap<QString, Check> checks;
    store::Statement checkRows =
        db.prepare(QStringLiteral("SELECT CheckKey, Differing, %1 FROM AnswerCheck ORDER BY rowid").arg(kColumns));
    while (checkRows.next()) {
        Check check;
        check.differing = int(checkRows.int64(1));
        for (int i = 0; i < 30; ++i) check.chosen[size_t(i)] = checkRows.value(2 + i).toString();
        checks.insert(checkRows.value(0).toString(), check);
        ++figures.checks;
        figures.differing += check.differing;
    }
    if (checkRows.failed()) return figures;
    QMap<QString, KeyerFigures> keyers;
    store::Statement keyings = db.prepare(
        QStringLiteral("SELECT CheckKey, KeyedBy, %1 FROM AnswerKeying WHERE CheckKey IS NOT NULL ORDER BY rowid")
            .arg(kColumns));
    while (keyings.next()) {
        const auto check = checks.constFind(keyings.value(0).toString());
        // A keying whose check was not read has no chosen values to be measured against and is
        // left out.
        if (check == checks.constEnd()) continue;
        const QString name = keyings.value(1).toString();
        KeyerFigures& keyer = keyers[name];
        keyer.name = name;
        ++keyer.keyings;
        // Both keyings of a check are charged with all its differences, while wrong counts the
        // items that miss the chosen value. For an item keyed 2 and 3 and settled as 3, the first
        // keyer gets one wrong and the second none; settled as 1, both get one.
        keyer.differing += check->differing;
        for (int i = 0; i < 30; ++i)
            if (keyings.value(2 + i).toString() != check->chosen[size_t(i)]) ++keyer.wrong;
    }
    if (keyings.failed()) return figures;
    // The map is keyed by name, so the list comes out sorted by name, and keyings without a name
    // share one entry.
    figures.keyers = keyers.values();
    figures.ok = true;
    return figures;
}

}  // namespace doubleentry
