#include "subjects/NameSelector.h"

#include <QLineEdit>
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
