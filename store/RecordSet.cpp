#include "store/RecordSet.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
constexpr int kGridCacheRows = 2048;
}

RecordSet::RecordSet(QObject* parent) : QAbstractTableModel(parent) {}

RecordSet::~RecordSet() = default;

bool RecordSet::open(const QString& databasePath, const QString& recordSource) {
    beginResetModel();
    close();
    static const QRegularExpression source(QStringLiteral("^\\s*SELECT\\s+\\*\\s+FROM\\s+(\\w+)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto match = source.match(recordSource);
    bool ok = match.hasMatch();
    if (!ok) m_error = QStringLiteral("unsupported record source: ") + recordSource;
    if (ok && !m_db.open(databasePath)) {
        m_error = m_db.lastError();
        ok = false;
    }
    if (ok) {
        m_columns = m_db.columns(match.captured(1));
        if (m_columns.isEmpty()) {
            m_error = QStringLiteral("no such table: ") + match.captured(1);
            m_db.close();
            ok = false;
        }
    }
    if (ok) {
        // Keep the table's own spelling of its name.
        store::Statement name = m_db.prepare(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"));
        name.bind(1, match.captured(1));
        m_table = name.next() ? name.value(0).toString() : match.captured(1);
        m_quotedTable = store::quoteIdentifier(m_table);
        m_rowQuery = m_db.prepare(QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(m_quotedTable));
        m_bound = scalar(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1").arg(m_quotedTable), 0);
        resetPosition();
    }
    endResetModel();
    emit currentChanged();
    return ok;
}

void RecordSet::close() {
    m_rowQuery = store::Statement();
    m_db.close();
    m_table.clear();
    m_columns.clear();
    m_rows.reset();
    m_filtered = false;
    m_pending = m_onPending = false;
    m_edits.clear();
    m_position = Position::BeforeFirst;
    m_current = 0;
    m_cachedRowid = -1;
    m_gridCache.clear();
}

void RecordSet::fail(const QString& message) const { m_error = message; }

qint64 RecordSet::scalar(const QString& sql, qint64 arg) const {
    store::Statement statement = m_db.prepare(sql);
    if (sql.contains(QLatin1Char('?'))) statement.bind(1, arg);
    return statement.next() ? statement.int64(0) : 0;
}

void RecordSet::refresh() {
    if (!isOpen()) return;
    beginResetModel();
    m_bound = scalar(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1").arg(m_quotedTable), 0);
    m_filtered = false;
    m_rows.reset();
    m_pending = m_onPending = false;
    m_edits.clear();
    m_gridCache.clear();
    m_cachedRowid = -1;
    resetPosition();
    endResetModel();
    emit currentChanged();
}

void RecordSet::resetPosition() {
    if (m_filtered) {
        const auto& shown = rows();
        if (shown.empty()) {
            m_position = Position::BeforeFirst;
            m_current = 0;
        } else {
            m_position = Position::OnRow;
            m_current = shown.front();
        }
        return;
    }
    const qint64 first =
        scalar(QStringLiteral("SELECT coalesce(min(rowid), 0) FROM %1 WHERE rowid <= ?").arg(m_quotedTable), m_bound);
    m_position = first > 0 ? Position::OnRow : Position::BeforeFirst;
    m_current = first;
}

bool RecordSet::filter(const QString& field, const QString& value) {
    if (!isOpen()) return false;
    beginResetModel();
    m_pending = m_onPending = false;
    m_edits.clear();
    m_gridCache.clear();
    m_cachedRowid = -1;
    m_filtered = true;
    m_filterField = field;
    m_filterValue = value;
    std::vector<qint64> matched;
    const int column = columnIndex(field);
    if (column >= 0) {
        store::Statement query = m_db.prepare(
            QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ? AND rowid <= ? ORDER BY rowid")
                .arg(m_quotedTable, store::quoteIdentifier(m_columns[column])));
        query.bind(1, value);
        query.bind(2, m_bound);
        while (query.next()) matched.push_back(query.int64(0));
    } else {
        fail(QStringLiteral("no such field: ") + field);
    }
    m_rows = std::move(matched);
    resetPosition();
    endResetModel();
    emit currentChanged();
    return column >= 0;
}

void RecordSet::loadAll() const {
    std::vector<qint64> all;
    store::Statement query =
        m_db.prepare(QStringLiteral("SELECT rowid FROM %1 WHERE rowid <= ? ORDER BY rowid").arg(m_quotedTable));
    query.bind(1, m_bound);
    while (query.next()) all.push_back(query.int64(0));
    m_rows = std::move(all);
}

const std::vector<qint64>& RecordSet::rows() const {
    if (!m_rows) loadAll();
    return *m_rows;
}

int RecordSet::indexOf(qint64 rowid) const {
    const auto& shown = rows();
    const auto it = std::lower_bound(shown.begin(), shown.end(), rowid);
    return (it != shown.end() && *it == rowid) ? int(it - shown.begin()) : -1;
}

int RecordSet::recordCount() const {
    if (!isOpen()) return 0;
    return int(rows().size()) + (m_pending ? 1 : 0);
}

bool RecordSet::bof() const { return !isOpen() || m_position == Position::BeforeFirst; }

bool RecordSet::isEmpty() const {
    if (!isOpen()) return true;
    if (m_pending) return false;
    if (m_rows) return m_rows->empty();
    return scalar(QStringLiteral("SELECT coalesce(min(rowid), 0) FROM %1 WHERE rowid <= ?").arg(m_quotedTable),
                  m_bound) == 0;
}

bool RecordSet::eof() const {
    return !isOpen() || m_position == Position::AfterLast || (m_position == Position::BeforeFirst && isEmpty());
}

int RecordSet::currentRow() const {
    if (m_position != Position::OnRow) return -1;
    if (m_onPending) return int(rows().size());
    return indexOf(m_current);
}

bool RecordSet::commitBeforeMove() {
    // Like the record sets of the databases this program grew up on, leaving a row writes what
    // was typed into it, so nothing typed is lost by a move.
    if (m_edits.isEmpty() && !m_onPending) return true;
    if (m_onPending && m_edits.isEmpty()) {
        const int pendingRow = int(rows().size());
        beginRemoveRows({}, pendingRow, pendingRow);
        m_pending = m_onPending = false;
        endRemoveRows();
        return true;
    }
    return update();
}

void RecordSet::goTo(Position position, qint64 rowid) {
    m_position = rowid > 0 ? position : position == Position::OnRow ? Position::AfterLast : position;
    m_current = rowid;
    m_onPending = false;
    emit currentChanged();
}

void RecordSet::setCurrentRow(int row) {
    if (!isOpen()) return;
    const int count = int(rows().size());
    if (row == count && m_pending) {
        if (m_onPending) return;
        if (!commitBeforeMove()) return;
        m_position = Position::OnRow;
        m_onPending = true;
        emit currentChanged();
        return;
    }
    if (row == currentRow()) return;
    if (!commitBeforeMove()) return;
    if (row < 0) {
        goTo(Position::BeforeFirst, 0);
    } else if (row >= int(rows().size())) {
        goTo(Position::AfterLast, 0);
    } else {
        goTo(Position::OnRow, rows()[size_t(row)]);
    }
}

void RecordSet::moveFirst() {
    if (!isOpen() || !commitBeforeMove()) return;
    if (m_filtered || m_rows) {
        const auto& shown = rows();
        goTo(shown.empty() ? Position::BeforeFirst : Position::OnRow, shown.empty() ? 0 : shown.front());
        return;
    }
    resetPosition();
    m_onPending = false;
    emit currentChanged();
}

void RecordSet::moveLast() {
    if (!isOpen() || !commitBeforeMove()) return;
    qint64 last = 0;
    if (m_filtered || m_rows) {
        const auto& shown = rows();
        last = shown.empty() ? 0 : shown.back();
    } else {
        last = scalar(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1 WHERE rowid <= ?").arg(m_quotedTable),
                      m_bound);
    }
    goTo(last == 0 ? Position::BeforeFirst : Position::OnRow, last);
}

void RecordSet::moveNext() {
    if (!isOpen() || m_position == Position::AfterLast) return;
    if (!commitBeforeMove()) return;
    qint64 next = 0;
    if (m_filtered || m_rows) {
        const auto& shown = rows();
        const auto it = std::upper_bound(shown.begin(), shown.end(), m_position == Position::OnRow ? m_current : 0);
        next = it == shown.end() ? 0 : *it;
    } else {
        next = scalar(QStringLiteral("SELECT coalesce(min(rowid), 0) FROM %1 WHERE rowid > ? AND rowid <= %2")
                          .arg(m_quotedTable)
                          .arg(m_bound),
                      m_position == Position::OnRow ? m_current : 0);
    }
    goTo(Position::OnRow, next);
}

void RecordSet::movePrevious() {
    if (!isOpen() || m_position == Position::BeforeFirst) return;
    if (!commitBeforeMove()) return;
    qint64 previous = 0;
    const qint64 from = m_position == Position::OnRow ? m_current : m_bound + 1;
    if (m_filtered || m_rows) {
        const auto& shown = rows();
        const auto it = std::lower_bound(shown.begin(), shown.end(), from);
        previous = it == shown.begin() ? 0 : *(it - 1);
    } else {
        previous = scalar(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1 WHERE rowid < ?").arg(m_quotedTable),
                          from);
    }
    goTo(previous == 0 ? Position::BeforeFirst : Position::OnRow, previous);
}

void RecordSet::addNew() {
    if (!isOpen() || !commitBeforeMove()) return;
    const int row = int(rows().size());
    beginInsertRows({}, row, row);
    m_pending = true;
    endInsertRows();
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

QVector<QVariant> RecordSet::fetchRow(qint64 rowid) const {
    QVector<QVariant> values(m_columns.size());
    if (!m_rowQuery.isValid()) return values;
    m_rowQuery.reset();
    m_rowQuery.bind(1, rowid);
    if (m_rowQuery.next())
        for (int i = 0; i < values.size() && i < m_rowQuery.columnCount(); ++i) values[i] = m_rowQuery.value(i);
    m_rowQuery.reset();
    return values;
}

const QVector<QVariant>& RecordSet::currentValues() const {
    if (m_cachedRowid != m_current) {
        m_cachedValues = fetchRow(m_current);
        m_cachedRowid = m_current;
    }
    return m_cachedValues;
}

QVariant RecordSet::value(const QString& field) const {
    const int column = columnIndex(field);
    if (column < 0 || m_position != Position::OnRow) return {};
    const auto edit = m_edits.constFind(column);
    if (edit != m_edits.constEnd()) return *edit;
    if (m_onPending) return {};
    return currentValues().value(column);
}

bool RecordSet::setValue(const QString& field, const QVariant& value) {
    const int column = columnIndex(field);
    if (column < 0 || m_position != Position::OnRow) return false;
    m_edits.insert(column, value);
    const int row = currentRow();
    if (row >= 0) emit dataChanged(index(row, column), index(row, column));
    emit currentChanged();
    return true;
}

bool RecordSet::update() {
    if (!isOpen() || m_position != Position::OnRow) {
        fail(QStringLiteral("no current row"));
        return false;
    }
    if (m_onPending) {
        QStringList names, marks;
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
        // The written row takes the place of the pending one at the end of the shown rows.
        if (m_rows) m_rows->push_back(rowid);
        m_bound = std::max(m_bound, rowid);
        m_pending = m_onPending = false;
        m_current = rowid;
        m_edits.clear();
        m_cachedRowid = -1;
        const int row = currentRow();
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
    if (m_db.changes() == 0) {
        fail(QStringLiteral("the row no longer exists"));
        return false;
    }
    m_edits.clear();
    m_cachedRowid = -1;
    m_gridCache.remove(m_current);
    const int row = currentRow();
    if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit currentChanged();
    return true;
}

void RecordSet::cancelUpdate() {
    if (m_onPending) {
        const int row = int(rows().size());
        beginRemoveRows({}, row, row);
        m_pending = m_onPending = false;
        m_edits.clear();
        endRemoveRows();
        moveLast();
        return;
    }
    if (m_edits.isEmpty()) return;
    m_edits.clear();
    const int row = currentRow();
    if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit currentChanged();
}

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
    const int row = currentRow();
    m_edits.clear();
    m_gridCache.remove(m_current);
    m_cachedRowid = -1;
    if (row >= 0) {
        beginRemoveRows({}, row, row);
        m_rows->erase(m_rows->begin() + row);
        endRemoveRows();
    }
    // The row after the deleted one becomes current (none when it was the last).
    const auto& shown = rows();
    const bool hasNext = row >= 0 && size_t(row) < shown.size();
    goTo(hasNext ? Position::OnRow : Position::AfterLast, hasNext ? shown[size_t(row)] : 0);
    return true;
}

QVariant RecordSet::valueAt(int row, int column) const {
    if (!isOpen() || row < 0 || column < 0 || column >= m_columns.size()) return {};
    const auto& shown = rows();
    const bool isPending = m_pending && size_t(row) == shown.size();
    if (!isPending && size_t(row) >= shown.size()) return {};
    if (row == currentRow()) {
        const auto edit = m_edits.constFind(column);
        if (edit != m_edits.constEnd()) return *edit;
    }
    if (isPending) return {};
    const qint64 rowid = shown[size_t(row)];
    auto cached = m_gridCache.constFind(rowid);
    if (cached == m_gridCache.constEnd()) {
        if (m_gridCache.size() >= kGridCacheRows) m_gridCache.clear();
        cached = m_gridCache.insert(rowid, fetchRow(rowid));
    }
    return cached->value(column);
}

store::RecordReader::Selection RecordSet::selection() const {
    store::RecordReader::Selection shown;
    shown.table = m_table;
    shown.bound = m_bound;
    shown.filtered = m_filtered;
    if (m_filtered) {
        const int column = columnIndex(m_filterField);
        shown.filterField = column >= 0 ? m_columns[column] : QString();
        shown.filterValue = m_filterValue;
    }
    return shown;
}

int RecordSet::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : recordCount(); }

int RecordSet::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant RecordSet::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return valueAt(index.row(), index.column());
}

bool RecordSet::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    if (index.row() != currentRow()) setCurrentRow(index.row());
    if (index.row() != currentRow()) return false;
    return setValue(m_columns.value(index.column()), value);
}

QVariant RecordSet::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return m_columns.value(section);
    return section + 1;
}

Qt::ItemFlags RecordSet::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}
