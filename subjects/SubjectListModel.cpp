/*
 * Shows four fields of the shared subject set as a read-only table with Persian headings. It
 * stores no rows: a row number means the same row in m_subjects, and columns are translated by
 * field name. The constructor passes the set's change signals on, which keeps attached views in
 * step. The set is held by reference and must outlive the model.
 */
#include "subjects/SubjectListModel.h"

#include "store/RecordSet.h"

SubjectListModel::SubjectListModel(RecordSet& subjects, QObject* parent)
    : QAbstractTableModel(parent),
      m_subjects(subjects),
      m_fields{QStringLiteral("Code"), QStringLiteral("FName"), QStringLiteral("LName"), QStringLiteral("Group")},
      m_titles{QStringLiteral("کد"), QStringLiteral("نام"), QStringLiteral("نام خانوادگي"), QStringLiteral("گروه")} {
    // Views must hear of a change before and after it happens, so each "about to" signal is paired
    // with its completion.
    connect(&m_subjects, &QAbstractItemModel::modelAboutToBeReset, this, &SubjectListModel::beginResetModel);
    connect(&m_subjects, &QAbstractItemModel::modelReset, this, &SubjectListModel::endResetModel);
    connect(&m_subjects, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
    connect(&m_subjects, &QAbstractItemModel::rowsRemoved, this, &SubjectListModel::endRemoveRows);
    connect(&m_subjects, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    connect(&m_subjects, &QAbstractItemModel::rowsInserted, this, &SubjectListModel::endInsertRows);
    connect(&m_subjects, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        // Source column numbers do not fit this table, so the full width is reported: a change in
        // row 3 becomes columns 0 to 3 of row 3.
        emit dataChanged(index(from.row(), 0), index(to.row(), columnCount() - 1));
    });
}

// Looking the field up by name keeps this independent of the set's column order.
int SubjectListModel::sourceColumn(int column) const { return m_subjects.columnIndex(m_fields.value(column)); }

int SubjectListModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent gives 0.
    return parent.isValid() ? 0 : m_subjects.rowCount();
}

bool SubjectListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_subjects.canFetchMore({});
}

void SubjectListModel::fetchMore(const QModelIndex& parent) {
    // Rows loaded here are announced through the insert signals relayed by the constructor.
    if (!parent.isValid()) m_subjects.fetchMore({});
}

int SubjectListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_fields.size()); }

QVariant SubjectListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return m_subjects.valueAt(index.row(), sourceColumn(index.column()));
}

QVariant SubjectListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return m_titles.value(section);
    // Row headings count from 1.
    return section + 1;
}

Qt::ItemFlags SubjectListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
