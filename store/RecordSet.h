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
    QString lastError() const { return m_error; }

    // Reads the table again: all rows, no filter, first row current; a pending new row and
    // unwritten edits are dropped.
    void refresh();
    // Keeps the rows, among those read at the last open or refresh, whose field equals value
    // exactly (the value is bound, never pasted into SQL). An unknown field shows no rows.
    bool filter(const QString& field, const QString& value);
    bool isFiltered() const { return m_filtered; }

    int recordCount() const;
    // True when no row is shown; cheaper than recordCount() on a large unfiltered set.
    bool isEmpty() const;
    bool bof() const;
    bool eof() const;
    bool hasCurrent() const { return !bof() && !eof(); }
    // Position of the current row among the shown rows, -1 when there is none.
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

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The current row changed, or its values did: bound controls show it again.
    void currentChanged();

private:
    enum class Position { BeforeFirst, OnRow, AfterLast };

    const std::vector<qint64>& rows() const;
    void loadAll() const;
    void resetPosition();
    void goTo(Position position, qint64 rowid);
    bool commitBeforeMove();
    QVector<QVariant> fetchRow(qint64 rowid) const;
    const QVector<QVariant>& currentValues() const;
    int indexOf(qint64 rowid) const;
    qint64 scalar(const QString& sql, qint64 arg) const;
    void fail(const QString& message) const;

    mutable store::Database m_db;
    QString m_table;
    QString m_quotedTable;
    QStringList m_columns;
    mutable QString m_error;

    qint64 m_bound = 0;  // rows added after the last open or refresh stay unseen
    bool m_filtered = false;
    QString m_filterField;
    QString m_filterValue;
    mutable std::optional<std::vector<qint64>> m_rows;  // shown rows, read when first needed

    Position m_position = Position::BeforeFirst;
    qint64 m_current = 0;
    bool m_pending = false;
    bool m_onPending = false;
    QHash<int, QVariant> m_edits;

    mutable qint64 m_cachedRowid = -1;
    mutable QVector<QVariant> m_cachedValues;
    mutable QHash<qint64, QVector<QVariant>> m_gridCache;
    mutable store::Statement m_rowQuery;
};
