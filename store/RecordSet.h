#pragma once

#include "store/Database.h"
#include "store/RecordReader.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

// One window's view of one whole table: rows in stored (insertion) order, an optional filter
// "field = literal", a current row, an add-new row kept in memory until it is written, and
// writes that reach the file at once. As a table model it serves grids, lists and bound boxes.
class RecordSet final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordSet(QObject* parent = nullptr);
    ~RecordSet() override;

    // recordSource is "SELECT * FROM <table> "; the file must already exist.
    bool open(const QString& databasePath, const QString& recordSource);
    void close();
    bool isOpen() const { return m_db.isOpen(); }
    QString table() const { return m_table; }
    QString databasePath() const { return m_db.path(); }
    // The set's own connection, for work of a window's that goes with the set (a code proposal,
    // a registration's transaction): on a clinic's server no further connection is opened.
    store::Database& database() { return m_db; }
    QString lastError() const { return m_error; }
    // True when a read since the last open, refresh or filter failed (a connection to the
    // server that was lost, a file that could not be read): what the set shows may then be short
    // of what is stored, so "no row" is no answer. readError() says why. A set on a server that
    // could not be opened counts as failed and tries again at the next refresh or filter.
    bool readFailed() const { return !m_readError.isEmpty(); }
    QString readError() const { return m_readError; }

    // Reads the table again: all rows, no filter, first row current; a pending new row and
    // unwritten edits are dropped.
    void refresh();
    // Keeps the rows, among those read at the last open or refresh and those this set wrote
    // since, whose field equals value exactly (the value is bound, never pasted into SQL). An
    // unknown field shows no rows. Rows other connections add stay unseen until a refresh.
    bool filter(const QString& field, const QString& value);
    bool isFiltered() const { return m_filtered; }

    // The number of shown rows; on a large unfiltered set it costs a count of the table.
    int recordCount() const;
    // True when no row is shown; a look-up of one row at most.
    bool isEmpty() const;
    bool bof() const;
    bool eof() const;
    bool hasCurrent() const { return !bof() && !eof(); }
    // Position of the current row among the shown rows, -1 when there is none; reads the row
    // list up to the current row.
    int currentRow() const;
    void setCurrentRow(int row);
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();

    void addNew();
    bool isNewRow() const { return m_pending && m_onPending; }
    bool hasField(const QString& field) const { return columnIndex(field) >= 0; }
    QStringList fieldNames() const { return m_columns; }
    // Column of a field, matched without regard to case; -1 when the table has no such field.
    int columnIndex(const QString& field) const;
    QVariant value(const QString& field) const;
    QString text(const QString& field) const { return value(field).toString(); }
    bool setValue(const QString& field, const QVariant& value);
    bool isModified() const { return !m_edits.isEmpty(); }
    // Writes the current row (new or changed) to the file; false, with lastError(), on failure.
    bool update();
    // Drops unwritten edits of the current row (and a pending new row).
    void cancelUpdate();
    bool deleteCurrent();

    // Values of the shown row at position row (no change of current row).
    QVariant valueAt(int row, int column) const;
    // The rows shown, for a store::RecordReader of their own (a pending new row and unwritten
    // edits are not part of it).
    store::RecordReader::Selection selection() const;

    // As a table model the set hands its rows out as they are asked for: a view starts with the
    // first rows and fetches more as it scrolls, so a view on a large table reads no row list it
    // does not show. recordCount() stays the exact number of shown rows.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The current row changed, or its values did: bound controls show it again.
    void currentChanged();

private:
    enum class Position { BeforeFirst, OnRow, AfterLast };
    // What sits at one position of the shown rows.
    struct Slot {
        enum Kind { None, Row, Pending } kind = None;
        qint64 rowid = 0;
    };

    void beginReset();
    void endReset();
    void beginInsert(int first, int last);
    void endInsert();
    void beginRemove(int first, int last);
    void endRemove();
    void clearRows();
    void resetPosition();
    void goTo(Position position, qint64 rowid);
    bool commitBeforeMove();

    // The shown rows are the stored rows up to m_bound that pass the filter (ascending rowids),
    // then the rows this set wrote since (m_appended, also ascending), then the pending row.
    store::Statement baseQuery(const QString& select, const QString& tail) const;
    // The next shown stored row after rowid (forward) or before it; 0 when there is none.
    qint64 baseStep(qint64 rowid, bool forward) const;
    qint64 baseCount() const;
    bool ensureFetched(size_t count) const;
    void ensureFetchedThrough(qint64 rowid) const;
    qint64 shownFirst() const;
    qint64 shownLast() const;
    qint64 shownAfter(qint64 rowid) const;
    qint64 shownBefore(qint64 rowid) const;
    Slot slotAt(int row) const;

    // Rows handed out to views: a prefix of the shown rows.
    bool baseExposed() const { return m_exposedAll; }
    int modelRows() const;
    int visibleRow(qint64 rowid) const;
    int visiblePendingRow() const;
    void expose(size_t count);
    void removeShown(qint64 rowid);

    QVector<QVariant> fetchRow(qint64 rowid) const;
    const QVector<QVariant>& currentValues() const;
    qint64 scalar(const QString& sql, qint64 arg, bool* failed = nullptr) const;
    void fail(const QString& message) const;
    // Notes a failed read (statement failed, or none could be made).
    void readFailedOn(const store::Statement& statement) const;
    bool readBound();
    bool reopenIfLost();

    mutable store::Database m_db;
    QString m_table;
    QString m_quotedTable;
    QStringList m_columns;
    mutable QString m_error;
    mutable QString m_readError;
    QString m_openedPath;    // what the last open asked for, kept for a set that could not open
    QString m_openedSource;
    bool m_boundKnown = true;  // false while the last read of the bound failed

    qint64 m_bound = 0;  // rows added after the last open or refresh stay unseen
    bool m_filtered = false;
    int m_filterColumn = -1;  // -1 with m_filtered: an unknown field, which shows no row
    QString m_filterValue;
    std::vector<qint64> m_appended;
    std::vector<qint64> m_written;  // every row this set wrote since the last open or refresh

    // Rowids of the first stored rows shown, read as far as anyone has needed them.
    mutable std::vector<qint64> m_fetched;
    mutable bool m_fetchedAll = false;
    mutable std::optional<qint64> m_baseCount;
    mutable size_t m_exposed = 0;
    mutable bool m_exposedAll = false;  // views have been handed every stored row shown
    mutable bool m_counted = false;  // a view has asked for the row count since the last reset
    int m_changing = 0;

    Position m_position = Position::BeforeFirst;
    qint64 m_current = 0;
    bool m_pending = false;
    bool m_onPending = false;
    QHash<int, QVariant> m_edits;

    mutable qint64 m_cachedRowid = -1;
    mutable QVector<QVariant> m_cachedValues;
    mutable QHash<qint64, QVector<QVariant>> m_gridCache;
    mutable store::Statement m_rowQuery;
    mutable store::Statement m_stepQueries[2];
    mutable int m_stepColumns[2] = {-2, -2};  // the filter column each step statement was made for
};

// What a window says when a read failed: nothing is known of the subject asked for, so the
// examiner must not take it for "no such subject" and register the person again. error names
// the database (the server, for a clinic's server).
QString ReadFailedText(const QString& error);
