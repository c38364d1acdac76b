#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RecordSet;
struct Shell;

// The item editor of the main window: an item number box from 1 to 30 with next and previous, the
// item's text bound to the QU table, save and cancel. An edit left by moving to another item
// without saving is dropped.
class ItemEditorFrame final : public QFrame {
    Q_OBJECT
public:
    ItemEditorFrame(RecordSet& items, Shell& shell, QWidget* parent);

    // Shows the frame at its place on item 1.
    void open();

private:
    void setNumber(const QString& text);
    void numberChanged();
    void step(int by);
    void save();
    void cancel();

    RecordSet& m_items;
    Shell& m_shell;
    QLabel* m_label = nullptr;
    QLineEdit* m_text13 = nullptr;
    QPlainTextEdit* m_text18 = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};
