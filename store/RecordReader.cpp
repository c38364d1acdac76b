#include "store/RecordReader.h"

namespace store {

namespace {
constexpr size_t kWindowsKept = 4;
}

bool RecordReader::open(const QString& databasePath, const Selection& selection) {
    endRead();
    m_rowsQuery = Statement();
    m_db.close();
    forget();
    m_selection = selection;
    m_columns.clear();
    if (!m_db.open(databasePath)) {
        m_error = m_db.lastError();
        return false;
    }
    m_columns = m_db.columns(selection.table);
    if (m_columns.isEmpty()) {
        m_error = QStringLiteral("no such table: ") + selection.table;
        m_db.close();
        return false;
    }
    m_quotedTable = quoteIdentifier(selection.table);
    // Columns by position; the rowid comes first so a window knows where the next one starts.
    m_rowsQuery = m_db.prepare(QStringLiteral("SELECT rowid, * FROM %1 %2 ORDER BY rowid LIMIT %3")
                                   .arg(m_quotedTable, where(QStringLiteral("rowid >= ?")))
                                   .arg(kWindowRows));
    if (!m_rowsQuery.isValid()) {
        m_error = m_db.lastError();
        m_db.close();
        return false;
    }
    return true;
}

int RecordReader::columnIndex(const QString& field) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// The conditions of the shown rows; the bound comes first among the parameters, then the
// filter's value, then the extra condition's.
QString RecordReader::where(const QString& extra) const {
    QString sql = QStringLiteral("WHERE rowid <= ?");
    if (m_selection.filtered) {
        const QString field = m_columns.value(columnIndex(m_selection.filterField));
        // An unknown field matches nothing.
        sql += field.isEmpty() ? QStringLiteral(" AND 0 AND ?") : QStringLiteral(" AND %1 = ?").arg(quoteIdentifier(field));
    }
    if (!extra.isEmpty()) sql += QStringLiteral(" AND ") + extra;
    return sql;
}

void RecordReader::bindFilter(Statement& statement, int first) const {
    statement.bind(first, m_selection.bound);
    if (m_selection.filtered) statement.bind(first + 1, m_selection.filterValue);
}

int RecordReader::rowCount() {
    if (!isOpen()) return 0;
    if (m_count >= 0) return m_count;
    QString sql = QStringLiteral("SELECT count(*) FROM %1 %2").arg(m_quotedTable, where({}));
    if (!m_selection.filtered) {
        // When no row was added since the bound was taken, a plain count, which SQLite takes from
        // the smallest index without reading the rows.
        Statement last = m_db.prepare(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1").arg(m_quotedTable));
        if (last.next() && last.int64(0) <= m_selection.bound) {
            Statement all = m_db.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(m_quotedTable));
            m_count = all.next() ? int(all.int64(0)) : 0;
            return m_count;
        }
    }
    Statement count = m_db.prepare(sql);
    bindFilter(count, 1);
    m_count = count.next() ? int(count.int64(0)) : 0;
    return m_count;
}

QVariant RecordReader::value(int row, int column) {
    if (!isOpen() || row < 0 || column < 0 || column >= m_columns.size()) return {};
    const Window* found = window(row / kWindowRows);
    if (!found) return {};
    const size_t at = size_t(row % kWindowRows);
    return at < found->rows.size() ? found->rows[at].value(column) : QVariant();
}

// Where window index starts: from the nearest window before it that was reached, stepping over
// the rows between them.
bool RecordReader::findStart(int index, qint64& from) {
    const auto known = m_from.find(index);
    if (known != m_from.end()) {
        from = known->second;
        return true;
    }
    if (dense()) {
        // Rowids without gaps: the row's own rowid is known without stepping over the rows before.
        from = m_first + qint64(index) * kWindowRows;
        m_from[index] = from;
        return true;
    }
    qint64 base = 0;
    int baseIndex = 0;
    auto before = m_from.lower_bound(index);
    if (before != m_from.begin()) {
        --before;
        baseIndex = before->first;
        base = before->second;
    }
    Statement step = m_db.prepare(
        QStringLiteral("SELECT rowid FROM %1 %2 ORDER BY rowid LIMIT 1 OFFSET ?").arg(m_quotedTable, where(QStringLiteral("rowid >= ?"))));
    bindFilter(step, 1);
    const int next = m_selection.filtered ? 3 : 2;
    step.bind(next, base);
    step.bind(next + 1, qint64(index - baseIndex) * kWindowRows);
    if (!step.next()) return false;
    from = step.int64(0);
    m_from[index] = from;
    return true;
}

const RecordReader::Window* RecordReader::window(int index) {
    for (const Window& w : m_windows)
        if (w.index == index) return &w;
    if (m_count >= 0 && qint64(index) * kWindowRows >= m_count) return nullptr;
    qint64 from = 0;
    if (!findStart(index, from)) return nullptr;
    Window read;
    read.index = index;
    read.rows.reserve(kWindowRows);
    m_rowsQuery.reset();
    bindFilter(m_rowsQuery, 1);
    m_rowsQuery.bind(m_selection.filtered ? 3 : 2, from);
    qint64 last = 0;
    while (m_rowsQuery.next()) {
        last = m_rowsQuery.int64(0);
        QVector<QVariant> values(m_columns.size());
        for (int i = 0; i < values.size(); ++i) values[i] = m_rowsQuery.value(i + 1);
        read.rows.push_back(std::move(values));
    }
    m_rowsQuery.reset();
    if (read.rows.empty()) return nullptr;
    if (read.rows.size() == size_t(kWindowRows)) m_from.emplace(index + 1, last + 1);
    if (m_windows.size() < kWindowsKept) {
        m_windows.push_back(std::move(read));
        return &m_windows.back();
    }
    Window& slot = m_windows[m_oldest];
    m_oldest = (m_oldest + 1) % kWindowsKept;
    slot = std::move(read);
    return &slot;
}

// True when the shown rows are every rowid from the first to the last: a table nobody deleted
// from, unfiltered.
bool RecordReader::dense() {
    if (m_dense < 0) {
        m_dense = 0;
        const int count = rowCount();
        if (!m_selection.filtered && count > 0) {
            Statement first = m_db.prepare(QStringLiteral("SELECT min(rowid) FROM %1 WHERE rowid <= ?").arg(m_quotedTable));
            first.bind(1, m_selection.bound);
            Statement last = m_db.prepare(QStringLiteral("SELECT max(rowid) FROM %1 WHERE rowid <= ?").arg(m_quotedTable));
            last.bind(1, m_selection.bound);
            if (first.next() && last.next()) {
                m_first = first.int64(0);
                m_dense = last.int64(0) - m_first + 1 == count ? 1 : 0;
            }
        }
    }
    return m_dense == 1;
}

void RecordReader::forget() {
    m_dense = -1;
    m_count = -1;
    m_from.clear();
    m_windows.clear();
    m_oldest = 0;
}

bool RecordReader::beginRead() {
    if (!isOpen() || m_inRead) return false;
    forget();
    m_inRead = m_db.exec(QStringLiteral("BEGIN"));
    if (!m_inRead) m_error = m_db.lastError();
    return m_inRead;
}

void RecordReader::endRead() {
    if (!m_inRead) return;
    m_rowsQuery.reset();
    m_db.exec(QStringLiteral("COMMIT"));
    m_inRead = false;
    // What was read inside stays valid for the pages shown after it.
}

}  // namespace store
