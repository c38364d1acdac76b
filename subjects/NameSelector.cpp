#include "subjects/NameSelector.h"

#include <QLineEdit>
#include <QListView>
#include <QSignalBlocker>
#include <QStringListModel>

void MakeLiteralEditable(QComboBox* box) {
    box->setEditable(true);
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMaxVisibleItems(15);
}

NameSelector::NameSelector(std::function<QStringList()> entries, QWidget* parent)
    : QComboBox(parent), m_entries(std::move(entries)), m_model(new QStringListModel(this)) {
    MakeLiteralEditable(this);
    setModel(m_model);
    // Every entry is one line of the same font: the list is laid out without measuring each of
    // the tens of thousands of names it may hold.
    if (auto* list = qobject_cast<QListView*>(view())) list->setUniformItemSizes(true);
}

void NameSelector::showPopup() {
    // Filling the list must not touch what the box shows, nor run the box's change handling.
    const QString text = currentText();
    {
        const QSignalBlocker blocker(this);
        m_model->setStringList(m_entries ? m_entries() : QStringList());
        setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
        if (currentText() != text) setEditText(text);
    }
    QComboBox::showPopup();
}
