/*
 * Shows the rows of one database table as a Qt table model that also has a current row, an edit
 * buffer and an optional filter. The shown rows are, in order, the stored rows with rowid up to
 * m_bound, the rows this set wrote since (m_appended), and at most one unsaved new row. Stored
 * rowids are read ahead into m_fetched, and views are told of them in growing portions counted by
 * m_exposed. Typed values wait in m_edits until update() or a move writes them. Moves find their
 * neighbour by rowid through SQL, so they need no row list. The lists must stay in rising rowid
 * order, because lookups in them are binary searches.
 */
#include "store/RecordSet.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
// The most rows of values valueAt() keeps; when full, the cache is emptied whole rather than row
// by row.
constexpr int kGridCacheRows = 2048;
// Rows a view gets at first, and the most it gets at one fetch: each fetch doubles what it has,
// so a drag to the end of a long list takes a handful of fetches of bounded cost.
constexpr size_t kFirstRows = 256;
constexpr size_t kMaxFetch = 65536;
}  // namespace

RecordSet::RecordSet(QObject* parent) : QAbstractTableModel(parent) {}

// A view may ask for more rows from its handler of a change; the rows grow only between changes,
// never inside one nor inside the signal that ends one.
void RecordSet::beginReset() {
    // Raised before Qt emits its first signal and lowered only after the last one has returned, so
    // a handler that runs in between finds canFetchMore() false. Each begin needs its matching end
    // on every path, or the rows stop growing for good.
    ++m_changing;
    beginResetModel();
}
void RecordSet::endReset() {
    endResetModel();
    --m_changing;
}
void RecordSet::beginInsert(int first, int last) {
    ++m_changing;
    beginInsertRows({}, first, last);
}
void RecordSet::endInsert() {
    endInsertRows();
    --m_changing;
}
void RecordSet::beginRemove(int first, int last) {
    ++m_changing;
    beginRemoveRows({}, first, last);
}
void RecordSet::endRemove() {
    endRemoveRows();
    --m_changing;
}

RecordSet::~RecordSet() = default;

// Everything from close() to resetPosition() runs inside one model reset, so views never see a
// half-opened set. On failure the set is left closed but the path and source stay remembered,
// which is what reopenIfLost() works from. A bound that cannot be read does not fail the open.
bool RecordSet::open(const QString& databasePath, const QString& recordSource) {
    beginReset();
    close();
    m_readError.clear();
    m_openedPath = databasePath;
    m_openedSource = recordSource;
    // Only a plain read of a whole table is accepted, since every later statement is built from
    // the table name alone. "select * from Subjects" gives the name Subjects; anything after the
    // name, such as a WHERE, is refused.
    static const QRegularExpression source(QStringLiteral("^\\s*SELECT\\s+\\*\\s+FROM\\s+(\\w+)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto match = source.match(recordSource);
    bool ok = match.hasMatch();
    if (!ok) m_error = QStringLiteral("unsupported record source: ") + recordSource;
    if (ok && !m_db.open(databasePath)) {
        m_error = m_db.lastError();
        // A server that cannot be reached now may be reached at the next action.
        if (store::Database::isServerAddress(databasePath)) m_readError = m_error;
        ok = false;
    }
    if (ok) {
        m_columns = m_db.columns(match.captured(1));
        if (m_columns.isEmpty()) {
            m_error = QStringLiteral("no such table: ") + match.captured(1);
            // An empty column list can also mean that the connection was lost. The two cases are
            // told apart by the wording of the database's message, so this text has to match the
            // message it looks for. Setting m_readError is what allows a later retry.
            if (m_db.isServer() && m_db.lastError().contains(QStringLiteral("ارتباط با سرور"))) m_readError = m_db.lastError();
            m_db.close();
            ok = false;
        }
    }
    if (ok) {
        // Keep the table's own spelling of its name.
        m_table = m_db.tableName(match.captured(1));
        if (m_table.isEmpty()) m_table = match.captured(1);
        m_quotedTable = store::quoteIdentifier(m_table);
        m_rowQuery = m_db.prepare(QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(m_quotedTable));
        readBound();
        resetPosition();
    }
    endReset();
    emit currentChanged();
    return ok;
}

// Emits nothing, so a caller has to wrap it in a reset. Typed values and a pending row are dropped
// without being written.
void RecordSet::close() {
    m_rowQuery = store::Statement();
    m_stepQueries[0] = store::Statement();
    m_stepQueries[1] = store::Statement();
    // -1 already stands for "no filter", so -2 matches no real state and makes baseStep() prepare
    // its statements again.
    m_stepColumns[0] = m_stepColumns[1] = -2;
    m_db.close();
    m_bound = 0;
    m_boundKnown = true;
    m_table.clear();
    m_columns.clear();
    m_filtered = false;
    m_filterColumn = -1;
    m_filterValue.clear();
    m_appended.clear();
    m_written.clear();
    clearRows();
    m_pending = m_onPending = false;
    m_edits.clear();
    m_position = Position::BeforeFirst;
    m_current = 0;
}

// Forgets everything derived from the bound and the filter. With m_counted false no view has a row
// count yet, so changes go unannounced until rowCount() is asked again; for that reason this
// belongs inside a reset.
void RecordSet::clearRows() {
    m_fetched.clear();
    m_fetchedAll = false;
    m_baseCount.reset();
    m_exposed = 0;
    m_exposedAll = false;
    m_counted = false;
    m_gridCache.clear();
    m_cachedRowid = -1;
}

// Holds why an action was refused. Failed reads go to m_readError instead, because they also
// happen inside const getters that can only return an empty value.
void RecordSet::fail(const QString& message) const { m_error = message; }

// A good read leaves an earlier error in place, so m_readError tells of a failure at some point
// since it was last cleared, not just of the last statement.
void RecordSet::readFailedOn(const store::Statement& statement) const {
    if (statement.isValid() && !statement.failed()) return;
    m_readError = m_db.lastError();
    if (m_readError.isEmpty()) m_readError = QStringLiteral("the table could not be read");
}

// Returns 0 both for a failed read and for a true 0; a caller that must tell them apart passes
// failed.
qint64 RecordSet::scalar(const QString& sql, qint64 arg, bool* failed) const {
    store::Statement statement = m_db.prepare(sql);
    if (sql.contains(QLatin1Char('?'))) statement.bind(1, arg);
    const qint64 value = statement.next() ? statement.int64(0) : 0;
    readFailedOn(statement);
    if (failed) *failed = !statement.isValid() || statement.failed();
    return value;
}

// The rows shown end at the highest rowid stored now. While it cannot be read the set shows
// what it had, and every action reads it again until it can.
bool RecordSet::readBound() {
    // An empty table gives a bound of 0 through coalesce, which is a real answer, while a failed
    // read leaves m_bound untouched.
    bool failed = false;
    const qint64 bound = scalar(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1").arg(m_quotedTable), 0, &failed);
    m_boundKnown = !failed;
    if (!failed) m_bound = bound;
    return !failed;
}

// A set whose server could not be reached when it was opened opens again; false while it
// still cannot.
bool RecordSet::reopenIfLost() {
    if (isOpen()) return true;
    // A set opened from a local file is not retried, nor is one whose open failed for a reason
    // other than the server, such as an unsupported source: in those cases m_readError is empty.
    if (m_openedPath.isEmpty() || !store::Database::isServerAddress(m_openedPath) || m_readError.isEmpty()) return false;
    const QString path = m_openedPath, source = m_openedSource;
    return open(path, source);
}

// Takes in rows that other connections added, by raising the bound. Rows this set wrote then count
// as stored rows, so m_appended and m_written start empty. The filter, typed values and an unsaved
// new row are discarded, not written.
void RecordSet::refresh() {
    if (!isOpen() && !reopenIfLost()) return;
    m_readError.clear();
    beginReset();
    readBound();
    m_filtered = false;
    m_filterColumn = -1;
    m_filterValue.clear();
    m_appended.clear();
    m_written.clear();
    clearRows();
    m_pending = m_onPending = false;
    m_edits.clear();
    resetPosition();
    endReset();
    emit currentChanged();
}

// Needs the bound, the filter and m_appended to be final, since it looks up the first shown row.
// An empty set ends up at BeforeFirst, where bof() and eof() are both true.
void RecordSet::resetPosition() {
    const qint64 first = shownFirst();
    m_position = first > 0 ? Position::OnRow : Position::BeforeFirst;
    m_current = first;
    m_onPending = false;
}

// Replaces any earlier filter and discards typed values and an unsaved new row. An unknown field
// still leaves the set filtered, with m_filterColumn at -1, which shows no stored rows rather than
// all of them.
bool RecordSet::filter(const QString& field, const QString& value) {
    if (!isOpen() && !reopenIfLost()) return false;
    m_readError.clear();
    beginReset();
    if (!m_boundKnown) readBound();
    m_pending = m_onPending = false;
    m_edits.clear();
    clearRows();
    m_filtered = true;
    m_filterColumn = columnIndex(field);
    m_filterValue = value;
    if (m_filterColumn < 0) {
        fail(QStringLiteral("no such field: ") + field);
        m_appended.clear();
    } else {
        // Rows this set wrote since the last refresh stay shown when they match too, whatever
        // an earlier filter showed.
        const QString column = store::quoteIdentifier(m_columns[m_filterColumn]);
        store::Statement match =
            m_db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ? AND %2 = ?").arg(m_quotedTable, column));
        std::vector<qint64> kept;
        // m_written keeps every row written since the refresh, while m_appended is the part the
        // filter shows. With 101 and 105 written and only 105 matching, m_appended becomes {105},
        // and a later filter can still bring 101 back. Walking m_written in order keeps the result
        // sorted.
        for (const qint64 rowid : m_written) {
            match.reset();
            match.bind(1, rowid);
            match.bind(2, value);
            if (match.next()) kept.push_back(rowid);
            readFailedOn(match);
        }
        m_appended = std::move(kept);
    }
    resetPosition();
    endReset();
    emit currentChanged();
    return m_filterColumn >= 0;
}

// The tail follows a WHERE clause, so it must be empty or go on with AND. Parameters 1 and 2 are
// taken here and callers number theirs from 3, filtered or not. A filtered caller must first rule
// out m_filterColumn being -1, which would index outside m_columns.
store::Statement RecordSet::baseQuery(const QString& select, const QString& tail) const {
    // The filter's field is one of the table's own columns, quoted; its value is bound.
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid <= ?1").arg(select, m_quotedTable);
    if (m_filtered) sql += QStringLiteral(" AND %1 = ?2").arg(store::quoteIdentifier(m_columns[m_filterColumn]));
    store::Statement statement = m_db.prepare(sql + QLatin1Char(' ') + tail);
    statement.bind(1, m_bound);
    if (m_filtered) statement.bind(2, m_filterValue);
    return statement;
}

// Finds the nearest stored row strictly after or before rowid, which need not exist itself. The
// result 0 means there is none, so only rowids above 0 can be shown.
qint64 RecordSet::baseStep(qint64 rowid, bool forward) const {
    if (m_filtered && m_filterColumn < 0) return 0;
    // Moves run these two statements over and over: they are kept, made again for a new filter.
    const int column = m_filtered ? m_filterColumn : -1;
    const int which = forward ? 0 : 1;
    store::Statement& query = m_stepQueries[which];
    // Only the column is part of the SQL text. A new filter value on the same field reuses the
    // statement, as the bound and the value are bound again on every call.
    if (m_stepColumns[which] != column) {
        query = baseQuery(QStringLiteral("rowid"), forward ? QStringLiteral("AND rowid > ?3 ORDER BY rowid LIMIT 1")
                                                           : QStringLiteral("AND rowid < ?3 ORDER BY rowid DESC LIMIT 1"));
        m_stepColumns[which] = column;
    }
    query.reset();
    query.bind(1, m_bound);
    if (m_filtered) query.bind(2, m_filterValue);
    query.bind(3, rowid);
    const qint64 found = query.next() ? query.int64(0) : 0;
    readFailedOn(query);
    // An SQLite statement left standing on a row keeps its read lock, so it is reset as soon as
    // the value is out.
    query.reset();
    return found;
}

qint64 RecordSet::baseCount() const {
    // Once the list is complete its length is the count and no query is needed.
    if (m_fetchedAll) return qint64(m_fetched.size());
    if (!m_baseCount) {
        if (m_filtered && m_filterColumn < 0) {
            m_baseCount = 0;
        } else if (m_filtered) {
            store::Statement query = baseQuery(QStringLiteral("count(*)"), QString());
            const qint64 count = query.next() ? query.int64(0) : 0;
            readFailedOn(query);
            // A count that could not be read is asked for again next time.
            if (!query.failed()) m_baseCount = count;
            return count;
        } else {
            // A count of the whole table is read from its smallest index; the rows above the
            // bound are few.
            bool failedAll = false, failedAbove = false;
            // With 1000 rows in the table and 3 of them above the bound, the result is 997.
            const qint64 count =
                scalar(QStringLiteral("SELECT count(*) FROM %1").arg(m_quotedTable), 0, &failedAll) -
                scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE rowid > ?").arg(m_quotedTable), m_bound, &failedAbove);
            // A failed first count reads as 0, and 0 minus 3 would be -3, so the provisional
            // answer is held at 0 and not cached.
            if (failedAll || failedAbove) return std::max<qint64>(count, 0);
            m_baseCount = count;
        }
    }
    return *m_baseCount;
}

// Returns whether at least count stored rowids are held. False means m_fetched is shorter than
// count, which slotAt() relies on when it subtracts.
bool RecordSet::ensureFetched(size_t count) const {
    if (m_fetched.size() >= count) return true;
    if (m_fetchedAll || (m_filtered && m_filterColumn < 0)) {
        m_fetchedAll = true;
        return false;
    }
    // Rows are read ahead in steps that grow with what was read, so reading row after row costs
    // a few statements, not one each.
    const size_t wanted =
        std::max(count - m_fetched.size(), std::clamp(m_fetched.size(), kFirstRows, kMaxFetch));
    store::Statement query =
        baseQuery(QStringLiteral("rowid"), QStringLiteral("AND rowid > ?3 ORDER BY rowid LIMIT ?4"));
    // Reading goes on after the last rowid held, not at an offset, so rows deleted meanwhile
    // neither shift nor repeat the rest.
    query.bind(3, m_fetched.empty() ? qint64(0) : m_fetched.back());
    query.bind(4, qint64(wanted));
    size_t read = 0;
    while (query.next()) {
        m_fetched.push_back(query.int64(0));
        ++read;
    }
    readFailedOn(query);
    // A read that failed part-way is no end of the rows.
    if (read < wanted && !query.failed()) m_fetchedAll = true;
    return m_fetched.size() >= count;
}

// Rowids arrive in rising order, so once the last one held reaches rowid, the row is either in the
// list or not shown at all.
void RecordSet::ensureFetchedThrough(qint64 rowid) const {
    while (!m_fetchedAll && (m_fetched.empty() || m_fetched.back() < rowid)) ensureFetched(m_fetched.size() + 1);
}

qint64 RecordSet::shownFirst() const {
    const qint64 first = baseStep(0, true);
    if (first > 0) return first;
    return m_appended.empty() ? 0 : m_appended.front();
}

// Rows in m_appended lie above the bound, so the last of them is the last row. Without any, the
// search starts at m_bound + 1 because baseStep() leaves out its starting rowid and the bound
// itself may be a row.
qint64 RecordSet::shownLast() const {
    if (!m_appended.empty()) return m_appended.back();
    return baseStep(m_bound + 1, false);
}

// With a bound of 50 and m_appended {51, 53}, the row after 50 is 51, after 51 it is 53, and after
// 53 it is 0 for none. The given row may already be deleted, which deleteCurrent() depends on.
qint64 RecordSet::shownAfter(qint64 rowid) const {
    if (rowid <= m_bound) {
        const qint64 next = baseStep(rowid, true);
        if (next > 0) return next;
        return m_appended.empty() ? 0 : m_appended.front();
    }
    const auto it = std::upper_bound(m_appended.begin(), m_appended.end(), rowid);
    return it == m_appended.end() ? 0 : *it;
}

// The mirror of shownAfter(): from the first appended row the step crosses back to the highest
// stored row within the bound.
qint64 RecordSet::shownBefore(qint64 rowid) const {
    if (rowid > m_bound) {
        const auto it = std::lower_bound(m_appended.begin(), m_appended.end(), rowid);
        if (it != m_appended.begin()) return *(it - 1);
        return baseStep(m_bound + 1, false);
    }
    return baseStep(rowid, false);
}

// Maps a row number to what stands there. With 300 stored rows, 2 appended and a pending one, rows
// 0 to 299 come from m_fetched, 300 and 301 from m_appended, and 302 is the pending row. It may
// read further rowids from the database.
RecordSet::Slot RecordSet::slotAt(int row) const {
    if (!isOpen() || row < 0) return {};
    if (ensureFetched(size_t(row) + 1)) return {Slot::Row, m_fetched[size_t(row)]};
    const size_t after = size_t(row) - m_fetched.size();
    if (after < m_appended.size()) return {Slot::Row, m_appended[after]};
    if (m_pending && after == m_appended.size()) return {Slot::Pending, 0};
    return {};
}

// The count views have been told of, not the count of all rows. Appended and pending rows come
// after the last stored one, so they count only when baseExposed() holds; otherwise their row
// numbers would change with each fetch.
int RecordSet::modelRows() const {
    return int(m_exposed) + (baseExposed() ? int(m_appended.size()) + (m_pending ? 1 : 0) : 0);
}

// Row number of a rowid as views know it, or -1 when no view has been told of it. Callers use -1
// to skip their signal, since Qt must not be told of changes to rows outside the announced count.
int RecordSet::visibleRow(qint64 rowid) const {
    if (!m_counted) return -1;
    const auto end = m_fetched.begin() + std::ptrdiff_t(m_exposed);
    const auto it = std::lower_bound(m_fetched.begin(), end, rowid);
    if (it != end && *it == rowid) return int(it - m_fetched.begin());
    if (!baseExposed()) return -1;
    const auto appended = std::lower_bound(m_appended.begin(), m_appended.end(), rowid);
    if (appended != m_appended.end() && *appended == rowid)
        return int(m_exposed) + int(appended - m_appended.begin());
    return -1;
}

int RecordSet::visiblePendingRow() const {
    return m_counted && m_pending && baseExposed() ? int(m_exposed + m_appended.size()) : -1;
}

// Suppose views have 256 rows, 512 are asked for, and the table ends at 300 with 2 appended rows
// and a pending one: the count goes from 256 to 303 and rows 256 to 302 are announced. The count
// never shrinks here.
void RecordSet::expose(size_t count) {
    const int before = modelRows();
    ensureFetched(count);
    const size_t exposed = std::max(m_exposed, std::min(count, m_fetched.size()));
    const bool all = m_fetchedAll && exposed == m_fetched.size();
    const int after = int(exposed) + (all ? int(m_appended.size()) + (m_pending ? 1 : 0) : 0);
    const bool announce = m_counted && after > before;
    if (announce) beginInsert(before, after - 1);
    // The counters that modelRows() uses change only between the begin and end calls, as Qt
    // requires.
    m_exposed = exposed;
    m_exposedAll = all;
    if (announce) endInsert();
}

// The row number is looked up before anything is erased, because the lists must still match what
// views know. A row that was read ahead but not yet exposed is removed without a signal and leaves
// m_exposed alone.
void RecordSet::removeShown(qint64 rowid) {
    const int row = visibleRow(rowid);
    if (row >= 0) beginRemove(row, row);
    const auto it = std::lower_bound(m_fetched.begin(), m_fetched.end(), rowid);
    if (it != m_fetched.end() && *it == rowid) {
        if (size_t(it - m_fetched.begin()) < m_exposed) --m_exposed;
        m_fetched.erase(it);
    }
    const auto appended = std::lower_bound(m_appended.begin(), m_appended.end(), rowid);
    if (appended != m_appended.end() && *appended == rowid) m_appended.erase(appended);
    const auto written = std::lower_bound(m_written.begin(), m_written.end(), rowid);
    if (written != m_written.end() && *written == rowid) m_written.erase(written);
    // Adjusts the cached count so that a delete does not cost a new count of the table.
    if (rowid <= m_bound && m_baseCount) --*m_baseCount;
    m_gridCache.remove(rowid);
    if (row >= 0) endRemove();
}

// Counts all the rows, unlike rowCount(), which may still stand at 256 for a table of 1000.
int RecordSet::recordCount() const {
    if (!isOpen()) return 0;
    return int(baseCount() + qint64(m_appended.size())) + (m_pending ? 1 : 0);
}

bool RecordSet::bof() const { return !isOpen() || m_position == Position::BeforeFirst; }

// What is already in memory is tried first; the database is asked only when nothing there settles
// it.
bool RecordSet::isEmpty() const {
    if (!isOpen()) return true;
    if (m_pending || !m_appended.empty() || !m_fetched.empty()) return false;
    if (m_position == Position::OnRow) return false;
    if (m_fetchedAll) return true;
    return baseStep(0, true) == 0;
}

// An empty set counts as at its end even though it stands before the first row, so a loop that
// runs until eof() does not start on it.
bool RecordSet::eof() const {
    return !isOpen() || m_position == Position::AfterLast || (m_position == Position::BeforeFirst && isEmpty());
}

// For a stored row this reads every rowid up to it, so it can be costly far down a long table. The
// answer may lie beyond the rows views have been given.
int RecordSet::currentRow() const {
    if (m_position != Position::OnRow) return -1;
    if (m_onPending) return int(baseCount() + qint64(m_appended.size()));
    if (m_current > m_bound) {
        const auto it = std::lower_bound(m_appended.begin(), m_appended.end(), m_current);
        if (it == m_appended.end() || *it != m_current) return -1;
        return int(baseCount()) + int(it - m_appended.begin());
    }
    ensureFetchedThrough(m_current);
    const auto it = std::lower_bound(m_fetched.begin(), m_fetched.end(), m_current);
    return (it != m_fetched.end() && *it == m_current) ? int(it - m_fetched.begin()) : -1;
}

bool RecordSet::commitBeforeMove() {
    // Like the record sets of the databases this program grew up on, leaving a row writes what
    // was typed into it, so nothing typed is lost by a move.
    if (m_edits.isEmpty() && !m_onPending) return true;
    // A new row into which nothing was typed is dropped instead of being inserted blank.
    if (m_onPending && m_edits.isEmpty()) {
        const int pendingRow = visiblePendingRow();
        if (pendingRow >= 0) beginRemove(pendingRow, pendingRow);
        m_pending = m_onPending = false;
        if (pendingRow >= 0) endRemove();
        return true;
    }
    // When the write fails the caller must stay where it is: the typed values are still in m_edits
    // and belong to the current row.
    return update();
}

// Expects m_edits to be empty already, or typed values would pass to another row. A rowid of 0
// with OnRow means that no row was found and becomes AfterLast; callers moving backwards pass
// BeforeFirst themselves.
void RecordSet::goTo(Position position, qint64 rowid) {
    m_position = rowid > 0 ? position : position == Position::OnRow ? Position::AfterLast : position;
    m_current = rowid;
    m_onPending = false;
    emit currentChanged();
}

void RecordSet::setCurrentRow(int row) {
    if (!isOpen()) return;
    const Slot slot = slotAt(row);
    if (slot.kind == Slot::Pending) {
        if (m_onPending) return;
        if (!commitBeforeMove()) return;
        m_position = Position::OnRow;
        m_onPending = true;
        emit currentChanged();
        return;
    }
    // Choosing the row that is already current neither writes its typed values nor emits a signal.
    if (slot.kind == Slot::Row && m_position == Position::OnRow && !m_onPending && slot.rowid == m_current) return;
    // Committing may insert or drop the pending row, so the slot found above is out of date after
    // this.
    if (!commitBeforeMove()) return;
    if (row < 0) {
        goTo(Position::BeforeFirst, 0);
    } else {
        // The move may have written the pending row, which then takes its place in the rows.
        const Slot target = slotAt(row);
        goTo(target.kind == Slot::Row ? Position::OnRow : Position::AfterLast,
             target.kind == Slot::Row ? target.rowid : 0);
    }
}

void RecordSet::moveFirst() {
    if (!isOpen() || !commitBeforeMove()) return;
    resetPosition();
    emit currentChanged();
}

void RecordSet::moveLast() {
    if (!isOpen() || !commitBeforeMove()) return;
    const qint64 last = shownLast();
    goTo(last == 0 ? Position::BeforeFirst : Position::OnRow, last);
}

void RecordSet::moveNext() {
    if (!isOpen() || m_position == Position::AfterLast) return;
    if (!commitBeforeMove()) return;
    const qint64 next = m_position == Position::OnRow ? shownAfter(m_current) : shownFirst();
    goTo(Position::OnRow, next);
}

// From AfterLast the step back lands on the last row, just as moveNext() from BeforeFirst lands on
// the first.
void RecordSet::movePrevious() {
    if (!isOpen() || m_position == Position::BeforeFirst) return;
    if (!commitBeforeMove()) return;
    const qint64 previous = m_position == Position::OnRow ? shownBefore(m_current) : shownLast();
    goTo(previous == 0 ? Position::BeforeFirst : Position::OnRow, previous);
}

// Nothing reaches the database until update() or a move with typed values. If views do not have
// all stored rows yet, no insertion is announced; expose() counts the pending row when it gets to
// the end.
void RecordSet::addNew() {
    if (!isOpen() || !commitBeforeMove()) return;
    const int row = m_counted && baseExposed() ? modelRows() : -1;
    if (row >= 0) beginInsert(row, row);
    m_pending = true;
    if (row >= 0) endInsert();
    m_position = Position::OnRow;
    m_onPending = true;
    m_current = 0;
    emit currentChanged();
}

int RecordSet::columnIndex(const QString& field) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A row that no longer exists gives empty values without an error; only a failed read sets
// m_readError.
QVector<QVariant> RecordSet::fetchRow(qint64 rowid) const {
    QVector<QVariant> values(m_columns.size());
    if (!m_rowQuery.isValid()) return values;
    m_rowQuery.reset();
    m_rowQuery.bind(1, rowid);
    if (m_rowQuery.next())
        for (int i = 0; i < values.size() && i < m_rowQuery.columnCount(); ++i) values[i] = m_rowQuery.value(i);
    readFailedOn(m_rowQuery);
    m_rowQuery.reset();
    return values;
}

const QVector<QVariant>& RecordSet::currentValues() const {
    if (m_cachedRowid != m_current) {
        // m_readError is cleared for the moment so that a failure of this one read can be seen,
        // and the earlier error is put back when the read succeeds.
        const QString before = m_readError;
        m_readError.clear();
        m_cachedValues = fetchRow(m_current);
        // Values that could not be read are read again at the next ask.
        m_cachedRowid = m_readError.isEmpty() ? m_current : -1;
        if (m_readError.isEmpty()) m_readError = before;
    }
    return m_cachedValues;
}

// Typed values win over stored ones. A new row has no stored values, so its untouched fields are
// empty, and any defaults of the table appear only after the insert.
QVariant RecordSet::value(const QString& field) const {
    const int column = columnIndex(field);
    if (column < 0 || m_position != Position::OnRow) return {};
    const auto edit = m_edits.constFind(column);
    if (edit != m_edits.constEnd()) return *edit;
    if (m_onPending) return {};
    return currentValues().value(column);
}

// Changes only the edit buffer; update() does the writing.
bool RecordSet::setValue(const QString& field, const QVariant& value) {
    const int column = columnIndex(field);
    if (column < 0 || m_position != Position::OnRow) return false;
    m_edits.insert(column, value);
    const int row = m_onPending ? visiblePendingRow() : visibleRow(m_current);
    if (row >= 0) emit dataChanged(index(row, column), index(row, column));
    emit currentChanged();
    return true;
}

// Inserts the pending row or updates the current one. On failure it returns false with m_edits and
// the pending row kept, so the call can be repeated.
bool RecordSet::update() {
    if (!isOpen() || m_position != Position::OnRow) {
        fail(QStringLiteral("no current row"));
        return false;
    }
    if (m_onPending) {
        QStringList names, marks;
        // Only typed fields are named, so the others get the table's defaults. The names here and
        // the values bound below come from two walks over the same unchanged m_edits, which is
        // what pairs each mark with its value.
        for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it) {
            names << store::quoteIdentifier(m_columns[it.key()]);
            marks << QStringLiteral("?");
        }
        const QString sql = names.isEmpty()
                                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_quotedTable)
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(m_quotedTable, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        store::Statement insert = m_db.prepare(sql);
        int n = 1;
        for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it) insert.bind(n++, it.value());
        if (!insert.run()) {
            fail(m_db.lastError());
            return false;
        }
        const qint64 rowid = m_db.lastInsertRowid();
        // Has to be taken while m_pending is still set, as it would be -1 afterwards.
        int row = visiblePendingRow();
        // With a bound of 10 and rows 9 and 10 deleted, the new row gets rowid 9. The bound drops
        // to 8 and row 9 goes into m_appended, so appended rows stay above the bound.
        if (rowid <= m_bound) {
            // SQLite gives a new row the number after the highest one left, so every stored row
            // from this number up to the bound is gone: the shown stored rows end below it.
            m_bound = rowid - 1;
            // The list still holds rowids that are gone, perhaps already shown in views. Which
            // view rows they were is not worked out; the whole model is reset, and row becomes -1
            // because the old number means nothing after that.
            const bool stale = !m_fetched.empty() && m_fetched.back() >= rowid;
            if (stale) beginReset();
            m_fetched.erase(std::lower_bound(m_fetched.begin(), m_fetched.end(), rowid), m_fetched.end());
            m_exposed = std::min(m_exposed, m_fetched.size());
            m_baseCount.reset();
            if (stale) {
                m_counted = false;
                m_gridCache.clear();
                row = -1;
                endReset();
            }
        }
        // The written row takes the place of the pending one at the end of the shown rows.
        m_appended.erase(std::lower_bound(m_appended.begin(), m_appended.end(), rowid), m_appended.end());
        m_appended.push_back(rowid);
        m_written.erase(std::lower_bound(m_written.begin(), m_written.end(), rowid), m_written.end());
        m_written.push_back(rowid);
        m_pending = m_onPending = false;
        m_current = rowid;
        m_edits.clear();
        m_cachedRowid = -1;
        if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        emit currentChanged();
        return true;
    }
    if (m_edits.isEmpty()) return true;
    QStringList sets;
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
        sets << store::quoteIdentifier(m_columns[it.key()]) + QStringLiteral(" = ?");
    store::Statement write = m_db.prepare(
        QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(m_quotedTable, sets.join(QLatin1Char(','))));
    int n = 1;
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it) write.bind(n++, it.value());
    write.bind(n, m_current);
    if (!write.run()) {
        fail(m_db.lastError());
        return false;
    }
    // An UPDATE that matches no row is no SQL error, so a row deleted elsewhere is noticed only
    // through the number of changed rows.
    if (m_db.changes() == 0) {
        fail(QStringLiteral("the row no longer exists"));
        return false;
    }
    m_edits.clear();
    m_cachedRowid = -1;
    // Without this the grid would go on showing the values from before the write.
    m_gridCache.remove(m_current);
    const int row = visibleRow(m_current);
    if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit currentChanged();
    return true;
}

void RecordSet::cancelUpdate() {
    if (m_onPending) {
        const int row = visiblePendingRow();
        if (row >= 0) beginRemove(row, row);
        m_pending = m_onPending = false;
        // Both the pending flag and the edits must be cleared before moveLast(), whose
        // commitBeforeMove() would otherwise write what is being cancelled.
        m_edits.clear();
        if (row >= 0) endRemove();
        moveLast();
        return;
    }
    if (m_edits.isEmpty()) return;
    m_edits.clear();
    const int row = visibleRow(m_current);
    if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit currentChanged();
}

// Values typed into the row are discarded with it. Deleting an unsaved new row just cancels it and
// touches no table.
bool RecordSet::deleteCurrent() {
    if (!isOpen() || m_position != Position::OnRow) {
        fail(QStringLiteral("no current row"));
        return false;
    }
    if (m_onPending) {
        cancelUpdate();
        return true;
    }
    store::Statement remove = m_db.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(m_quotedTable));
    remove.bind(1, m_current);
    if (!remove.run()) {
        fail(m_db.lastError());
        return false;
    }
    const qint64 deleted = m_current;
    m_edits.clear();
    m_cachedRowid = -1;
    removeShown(deleted);
    // The row after the deleted one becomes current (none when it was the last).
    const qint64 next = shownAfter(deleted);
    goTo(next > 0 ? Position::OnRow : Position::AfterLast, next);
    return true;
}

// Typed values overlay only the current row. Other rows come from m_gridCache, keyed by rowid and
// not by row number, so entries stay valid when rows above them are removed.
QVariant RecordSet::valueAt(int row, int column) const {
    if (!isOpen() || column < 0 || column >= m_columns.size()) return {};
    const Slot slot = slotAt(row);
    if (slot.kind == Slot::None) return {};
    const bool isCurrent = m_position == Position::OnRow &&
                           (slot.kind == Slot::Pending ? m_onPending : !m_onPending && slot.rowid == m_current);
    if (isCurrent) {
        const auto edit = m_edits.constFind(column);
        if (edit != m_edits.constEnd()) return *edit;
    }
    if (slot.kind == Slot::Pending) return {};
    auto cached = m_gridCache.constFind(slot.rowid);
    if (cached == m_gridCache.constEnd()) {
        const QString before = m_readError;
        m_readError.clear();
        QVector<QVariant> values = fetchRow(slot.rowid);
        // A row that could not be read is not kept: the grid reads it again when it next asks.
        if (!m_readError.isEmpty()) return values.value(column);
        m_readError = before;
        if (m_gridCache.size() >= kGridCacheRows) m_gridCache.clear();
        cached = m_gridCache.insert(slot.rowid, std::move(values));
    }
    return cached->value(column);
}

// Describes the stored rows shown now for a reader with its own connection. An unknown filter
// field is passed as an empty name, which the reader takes as no rows.
store::RecordReader::Selection RecordSet::selection() const {
    store::RecordReader::Selection shown;
    shown.table = m_table;
    shown.bound = m_bound;
    shown.filtered = m_filtered;
    if (m_filtered) {
        shown.filterField = m_filterColumn >= 0 ? m_columns[m_filterColumn] : QString();
        shown.filterValue = m_filterValue;
    }
    return shown;
}

int RecordSet::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !isOpen()) return 0;
    // Although const, the first call after a reset fixes how many rows views have. From then on
    // m_counted makes each change of that number go through begin and end signals.
    if (!m_counted) {
        // The first answer since the last reset: the first rows are handed out at once, and
        // every later change of the count is announced.
        ensureFetched(kFirstRows);
        m_exposed = std::max(m_exposed, std::min(kFirstRows, m_fetched.size()));
        m_exposedAll = m_fetchedAll && m_exposed == m_fetched.size();
        m_counted = true;
    }
    return modelRows();
}

int RecordSet::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

bool RecordSet::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && isOpen() && !baseExposed() && m_changing == 0;
}

void RecordSet::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    // Growth by doubling: 256 rows become 512, then 1024. Past 65536 rows each fetch adds 65536.
    expose(m_exposed + std::max(kFirstRows, std::min(kMaxFetch, m_exposed)));
}

QVariant RecordSet::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return valueAt(index.row(), index.column());
}

bool RecordSet::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    // Editing a cell first makes its row current, which writes what was typed into the row left
    // behind. If that write fails the current row stays put, the check below finds the wrong row,
    // and the edit is refused.
    setCurrentRow(index.row());
    const Slot slot = slotAt(index.row());
    const bool onIt = m_position == Position::OnRow &&
                      (slot.kind == Slot::Pending ? m_onPending : !m_onPending && slot.rowid == m_current);
    if (!onIt || slot.kind == Slot::None) return false;
    return setValue(m_columns.value(index.column()), value);
}

QVariant RecordSet::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return m_columns.value(section);
    // Vertical headers number the rows from 1, so row 0 is labelled 1.
    return section + 1;
}

Qt::ItemFlags RecordSet::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// Tells the user that a failed read does not mean the subject is missing, so that nobody is
// recorded twice; the database's own message follows on a new line.
QString ReadFailedText(const QString& error) {
    return QStringLiteral("اطلاعات از پایگاه داده خوانده نشد، پس معلوم نیست این آزمودنی ثبت شده است یا نه؛ "
                          "او را دوباره ثبت نکنید. دوباره امتحان کنید.\n") +
           error;
}
