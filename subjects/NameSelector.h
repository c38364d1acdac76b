#pragma once

#include <QComboBox>

#include <functional>

class QStringListModel;

// An editable drop-down list whose entries are read only when its list is opened (a subject list
// of 100,000 rows is not read into a widget for every keystroke). What is typed stays exactly as
// typed: no completion, nothing added to the list.
class NameSelector final : public QComboBox {
    Q_OBJECT
public:
    explicit NameSelector(std::function<QStringList()> entries, QWidget* parent = nullptr);

    void showPopup() override;

private:
    std::function<QStringList()> m_entries;
    QStringListModel* m_model = nullptr;
};

// Makes a combo box editable in the way the directory's selectors are: typing is taken as typed.
void MakeLiteralEditable(QComboBox* box);
