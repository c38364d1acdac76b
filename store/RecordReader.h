#pragma once

#include "store/Database.h"

#include <QStringList>
#include <QVariant>
#include <QVector>

#include <map>
#include <vector>

namespace store {

// Reads the rows a record set shows, a window of rows at a time, on a connection of its own: a
// report of a million subjects reads only the rows of the pages it paints, and no row list is
// held. Between beginRead() and endRead() every read comes from one read transaction, so a whole
// printout is one snapshot of the table and does not lock and unlock the file row by row.
class RecordReader final {
public:
    // Which rows: those of table with rowid up to bound, in rowid order, and when filtered only
    // those whose filterField equals filterValue (bound as a value, never pasted into SQL). A
    // filtered reader with an empty filterField shows no rows.
    struct Selection {
        QString table;
        qint64 bound = 0;
        bool filtered = false;
        QString filterField;
        QVariant filterValue;
    };

    RecordReader() = default;
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    bool open(const QString& databasePath, const Selection& selection);
    bool isOpen() const { return m_db.isOpen(); }
    QString lastError() const { return m_error; }
    const QStringList& columns() const { return m_columns; }
    // Column of a field, matched without regard to case; -1 when the table has no such field.
    int columnIndex(const QString& field) const;

    int rowCount();
    // The value at row (counted from 0 in rowid order) and column; null past the last row.
    QVariant value(int row, int column);

    // Opens one read transaction for the reads up to endRead(), and forgets what was read before
    // it, so the count and the rows come from the same snapshot. Keep it short: while it lasts,
    // no other connection can write the file.
    bool beginRead();
    void endRead();
    bool inRead() const { return m_inRead; }

    static constexpr int kWindowRows = 128;

private:
    struct Window {
        int index = -1;
        std::vector<QVector<QVariant>> rows;
    };

    const Window* window(int index);
    bool findStart(int index, qint64& from);
    bool dense();
    QString where(const QString& extra) const;
    void bindFilter(Statement& statement, int first) const;
    void forget();

    Database m_db;
    Selection m_selection;
    QString m_quotedTable;
    QStringList m_columns;
    QString m_error;
    bool m_inRead = false;
    int m_count = -1;
    int m_dense = -1;    // unknown, no, yes
    qint64 m_first = 0;  // the first shown rowid, when dense
    // The least rowid of each window reached so far: window k is the first kWindowRows shown rows
    // from there on.
    std::map<int, qint64> m_from;
    // The windows read last; a page of a report spans at most two.
    std::vector<Window> m_windows;
    size_t m_oldest = 0;
    Statement m_rowsQuery;
};

}  // namespace store
