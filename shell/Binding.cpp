/*
 * Ties a control to one field of a record set's current row. A change of row refreshes the control
 * through `follow`, while the control's own change signal writes the text back; labels have no way
 * back. The two directions are kept from feeding each other by comparing texts first, or by a
 * signal that user edits alone emit.
 */
#include "shell/Binding.h"

#include "store/RecordSet.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {
// Connects the record set's current-row signal to a show step, guarded against echoing the
// control's own edits back into it.
template <typename Control, typename Show>
void follow(Control* control, RecordSet* records, Show show) {
    // The control is the context object, so the connection ends with it and `show` cannot run on a
    // deleted control.
    QObject::connect(records, &RecordSet::currentChanged, control, show);
    show();
}
}  // namespace

void Bind(QLineEdit* control, RecordSet* records, const QString& field) {
    follow(control, records, [control, records, field] {
        const QString value = records->text(field);
        // Setting equal text would still move the cursor to the end.
        if (control->text() != value) control->setText(value);
    });
    // textEdited is not emitted by setText, so showing a row writes nothing back.
    QObject::connect(control, &QLineEdit::textEdited, records,
                     [records, field](const QString& text) { records->setValue(field, text); });
}

void Bind(QPlainTextEdit* control, RecordSet* records, const QString& field) {
    follow(control, records, [control, records, field] {
        const QString value = records->text(field);
        if (control->toPlainText() != value) control->setPlainText(value);
    });
    QObject::connect(control, &QPlainTextEdit::textChanged, records, [control, records, field] {
        // setPlainText emits textChanged too; the comparison stops a shown value from being
        // written again.
        if (records->text(field) != control->toPlainText()) records->setValue(field, control->toPlainText());
    });
}

void Bind(QTextEdit* control, RecordSet* records, const QString& field) {
    follow(control, records, [control, records, field] {
        const QString value = records->text(field);
        if (control->toPlainText() != value) control->setPlainText(value);
    });
    QObject::connect(control, &QTextEdit::textChanged, records, [control, records, field] {
        if (records->text(field) != control->toPlainText()) records->setValue(field, control->toPlainText());
    });
}

void Bind(QComboBox* control, RecordSet* records, const QString& field) {
    follow(control, records, [control, records, field] {
        const QString value = records->text(field);
        if (control->currentText() != value) control->setCurrentText(value);
    });
    QObject::connect(control, &QComboBox::currentTextChanged, records, [records, field](const QString& text) {
        // Without a current row there is no field to write.
        if (records->text(field) != text && records->hasCurrent()) records->setValue(field, text);
    });
}

void Bind(QLabel* control, RecordSet* records, const QString& field) {
    follow(control, records, [control, records, field] { control->setText(records->text(field)); });
}
