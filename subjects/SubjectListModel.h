#pragma once

#include <QAbstractTableModel>
#include <QStringList>

class RecordSet;

// The four columns of the subject list that the directory's grid shows, with their Persian
// titles, read straight from the record set: no row is copied, and rows are fetched as the grid
// scrolls to them.
class SubjectListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SubjectListModel(RecordSet& subjects, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    int sourceColumn(int column) const;

    RecordSet& m_subjects;
    QStringList m_fields;
    QStringList m_titles;
};
