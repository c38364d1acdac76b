/*
 * Edits the norm table as plain text cells and turns them into norm rows through ParseNormCsv,
 * whether they were typed or imported. The constructor fills the cells from the settings database.
 * An import replaces the cells but stores nothing; save() is the step that writes, and it does so
 * after the parser has reported no errors. The table widget is thus the one working copy, and
 * leaving without saving drops it. Cell changes also refresh the label that names the scale and
 * sex pairs still without a row.
 */
#include "history/NormEditor.h"

#include <QComboBox>
#include <QFile>
#include <QSet>
#include <QStyledItemDelegate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/Shell.h"
#include "shell/Skin.h"
#include "shell/TimedNotice.h"

namespace history {

namespace {

// The order is shared by the heading labels, the cells built in setRows() and the CSV header
// written in rows(); a column moved here must move in all three. ColumnCount stays last, as it
// gives the number of columns.
enum Column { ScaleColumn, SexColumn, FromColumn, ToColumn, MeanColumn, SdColumn, SourceColumn, ColumnCount };

// A few errors are enough to find the file's fault; a long list would not fit the box.
QString listed(const QStringList& errors) {
    // mid() takes what there is when the list is shorter. Fifteen errors give twelve lines and a
    // last one counting 3 more; twelve or fewer are shown without that line.
    QStringList shown = errors.mid(0, 12);
    if (errors.size() > shown.size())
        shown << QStringLiteral("… و %1 خطای دیگر").arg(errors.size() - shown.size());
    return shown.join(QLatin1Char('\n'));
}

// Ten significant digits without trailing zeros, so 12.5 stays 12.5 and a computed 0.1 + 0.2 shows
// as 0.3.
QString number(double value) { return QString::number(value, 'g', 10); }

// The names come from ScaleName, which setRows() also uses for its cells, so loaded rows match
// both the drop-down and the search in missingText().
const QStringList& scaleChoices() {
    static const QStringList names{ScaleName(QStringLiteral("Raftar")), ScaleName(QStringLiteral("Fekr")),
                                   ScaleName(QStringLiteral("Ehsas"))};
    return names;
}
// missingText() compares cells with these exact words; a cell spelt otherwise leaves its pair
// listed as missing.
const QStringList& sexChoices() {
    static const QStringList sexes{QStringLiteral("مرد"), QStringLiteral("زن")};
    return sexes;
}

// A cell that takes one of a few values: a drop-down of them.
class ChoiceDelegate final : public QStyledItemDelegate {
public:
    ChoiceDelegate(QStringList choices, QObject* parent) : QStyledItemDelegate(parent), m_choices(std::move(choices)) {}

    // The box belongs to the parent the view passes in, and the view disposes of it when editing
    // ends.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* box = new QComboBox(parent);
        box->addItems(m_choices);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        // An empty or unknown text gives -1, which max() turns into the first choice. Committing
        // the editor on a new cell therefore writes that first choice, even if the list was not
        // touched.
        box->setCurrentIndex(std::max(0, int(m_choices.indexOf(index.data().toString().trimmed()))));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }

private:
    QStringList m_choices;
};

}  // namespace

NormEditor::NormEditor(Shell& shell, QWidget* parent) : QDialog(parent), m_shell(shell) {
    setObjectName(QStringLiteral("FrmNorms"));
    setWindowTitle(QStringLiteral("هنجارهای آزمون"));
    resize(760, 460);
    auto* layout = new QVBoxLayout(this);
    auto* note =
        new QLabel(QStringLiteral("برای هر مقیاس (رفتار، فکر، احساس)، جنس (مرد یا زن) و بازه سنی، میانگین و "
                                  "انحراف معیار نمره خام را با منبع آن وارد کنید. نمره‌ای برابر "
                                  "میانگین، "
                                  "نمره T پنجاه است و هر انحراف معیار بالاتر یا پایین‌تر، ده نمره "
                                  "T."),
                   this);
    note->setWordWrap(true);
    layout->addWidget(note);
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("TableNorms"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("مقیاس"), QStringLiteral("جنس"), QStringLiteral("از سن"), QStringLiteral("تا سن"),
         QStringLiteral("میانگین"), QStringLiteral("انحراف معیار"), QStringLiteral("منبع")});
    // The table does not take ownership of a delegate, so the table is made its parent and the two
    // go together.
    m_table->setItemDelegateForColumn(ScaleColumn, new ChoiceDelegate(scaleChoices(), m_table));
    m_table->setItemDelegateForColumn(SexColumn, new ChoiceDelegate(sexChoices(), m_table));
    // Each column at least as wide as its heading, the source taking the rest.
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    // The source column is left out because the last section stretches. A heading 40 pixels wide
    // needs 76 and gets the minimum of 90; one of 70 gets 106.
    for (int column = 0; column < SourceColumn; ++column) {
        const QString title = m_table->horizontalHeaderItem(column)->text();
        header->resizeSection(column, std::max(90, header->fontMetrics().horizontalAdvance(title) + 36));
    }
    m_table->verticalHeader()->setDefaultSectionSize(30);
    layout->addWidget(m_table, 1);
    m_missing = new QLabel(this);
    m_missing->setObjectName(QStringLiteral("LabelMissingNorms"));
    m_missing->setWordWrap(true);
    layout->addWidget(m_missing);
    // Connected once m_missing exists, because showMissing() writes to it without a test.
    connect(m_table, &QTableWidget::itemChanged, this, &NormEditor::showMissing);

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    QPushButton* add = button("CommandAddNorm", QStringLiteral("ردیف تازه"));
    QPushButton* remove = button("CommandRemoveNorm", QStringLiteral("حذف ردیف"));
    QPushButton* import = button("CommandImportNorms", QStringLiteral("خواندن از CSV"));
    buttons->addStretch();
    QPushButton* store = button("CommandSaveNorms", QStringLiteral("ذخيره"));
    QPushButton* close = button("CommandCloseNorms", QStringLiteral("خروج"));
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &NormEditor::addRow);
    connect(remove, &QPushButton::clicked, this, &NormEditor::removeRow);
    connect(import, &QPushButton::clicked, this, &NormEditor::importCsv);
    // The dialog closes only after a successful save; otherwise it stays open with the rows as
    // they were typed.
    connect(store, &QPushButton::clicked, this, [this] {
        if (save()) accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    ApplyCurrentSkin(this, m_shell.installation);
    bool ok = false;
    setRows(LoadNorms(m_shell.installation.settingsDatabase(), &ok));
    // After a failed read the table does not show what is stored, so the save button is turned off
    // for the life of this dialog.
    if (!ok) store->setEnabled(false);
    showMissing();
}

// The table's cells go after this window has stopped being an editor: they tell it nothing then.
NormEditor::~NormEditor() { m_table->disconnect(this); }

// Collects a "scale/sex" key from each row, then looks up the 3 × 2 = 6 possible pairs. Ages are
// not looked at: a single row for ages 20 to 30 is enough for its pair to count as present.
QString NormEditor::missingText() const {
    QSet<QString> present;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* scale = m_table->item(row, ScaleColumn);
        const QTableWidgetItem* sex = m_table->item(row, SexColumn);
        // A cell never filled has no item at all, so both pointers are tested before their texts
        // are joined.
        if (scale && sex) present << scale->text().trimmed() + QLatin1Char('/') + sex->text().trimmed();
    }
    QStringList missing;
    for (const QString& scale : scaleChoices())
        for (const QString& sex : sexChoices())
            if (!present.contains(scale + QLatin1Char('/') + sex)) missing << scale + QStringLiteral("، ") + sex;
    if (missing.isEmpty()) return QStringLiteral("هر سه مقیاس برای هر دو جنس دست کم یک ردیف هنجار دارند.");
    return QStringLiteral("هنوز ردیف هنجاری ندارند (نمره T برای آنها نشان داده نمی‌شود): ") +
           missing.join(QStringLiteral("؛ "));
}

void NormEditor::showMissing() { m_missing->setText(missingText()); }

// Writes the cells out as CSV text and parses that text. The header line must keep the order of
// Column.
QVector<NormRow> NormEditor::rows(QStringList* errors) const {
    // The table is read as the import reads a file, so typed and imported rows follow one rule.
    QString csv = QStringLiteral("scale,sex,age_from,age_to,mean,sd,source\n");
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QStringList fields;
        bool empty = true;
        for (int column = 0; column < ColumnCount; ++column) {
            const QTableWidgetItem* item = m_table->item(row, column);
            QString field = item ? item->text().trimmed() : QString();
            // Judged on the trimmed text, so a row holding nothing but spaces counts as empty.
            empty = empty && field.isEmpty();
            // Quoting keeps a cell in one field whatever it holds: the source Smith "A", 2 becomes
            // "Smith ""A"", 2", and its comma does not split it.
            field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            fields << QLatin1Char('"') + field + QLatin1Char('"');
        }
        // A row left wholly empty is no row.
        if (!empty) csv += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    // The parser gets a list of its own, because the caller may pass no list.
    QStringList problems;
    QVector<NormRow> read = ParseNormCsv(csv, &problems);
    if (errors) *errors = problems;
    return read;
}

// Replaces the whole content of the table. Rows that were there before are cut off or get new
// items in every column.
void NormEditor::setRows(const QVector<NormRow>& rows) {
    m_table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const NormRow& r = rows[row];
        const QStringList cells{
            ScaleName(r.scale), r.sex,   QString::number(r.ageFrom), QString::number(r.ageTo), number(r.mean),
            number(r.sd),       r.source};
        for (int column = 0; column < ColumnCount; ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    if (m_missing) showMissing();
}

bool NormEditor::importCsv() {
    const QString path = m_shell.prompts.openFileName(
        this, QStringLiteral("خواندن هنجارها از فایل CSV"), m_shell.installation.folder(),
        QStringLiteral("CSV (*.csv);;همه فایل‌ها (*)"));
    // An empty path means the file choice was cancelled, which needs no message.
    if (path.isEmpty()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_shell.prompts.message(this, QStringLiteral("فایل خوانده نشد."), QStringLiteral("Zorv"),
                                Prompts::Icon::Warning);
        return false;
    }
    QStringList errors;
    // The bytes are read as UTF-8; Persian words saved in another encoding would not come out as
    // the same words.
    const QVector<NormRow> read = ParseNormCsv(QString::fromUtf8(file.readAll()), &errors);
    // Errors are tested before emptiness, so a faulty file is answered with its reasons and not
    // with the message that it has no rows.
    if (!errors.isEmpty()) {
        m_shell.prompts.message(this,
                                QStringLiteral("هیچ ردیفی از این فایل خوانده نشد، زیرا:\n") + listed(errors),
                                QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return false;
    }
    if (read.isEmpty()) {
        m_shell.prompts.message(this, QStringLiteral("این فایل هیچ ردیف هنجاری ندارد."),
                                QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return false;
    }
    // Reached only with a faultless, non-empty file, so a refused one leaves the typed rows in
    // place.
    setRows(read);
    ShowTimedNotice(
        this,
        QStringLiteral("%1 ردیف خوانده شد؛ برای نگه داشتن آنها روی «ذخيره» کلیک کنید.").arg(read.size()),
        2000);
    return true;
}

bool NormEditor::save() {
    // Empty rows go, so the errors' row numbers are the table's.
    for (int row = m_table->rowCount() - 1; row >= 0; --row) {
        bool empty = true;
        for (int column = 0; column < ColumnCount; ++column) {
            const QTableWidgetItem* item = m_table->item(row, column);
            empty = empty && (!item || item->text().trimmed().isEmpty());
        }
        // Going from the bottom up, a removal shifts only rows already tested. If the second of
        // three rows stayed empty, rows() would skip it and an error in the third would be
        // numbered 2.
        if (empty) m_table->removeRow(row);
    }
    QStringList errors;
    QVector<NormRow> current = rows(&errors);
    if (!errors.isEmpty()) {
        m_shell.prompts.message(this, QStringLiteral("هنجارها ذخیره نشد، زیرا:\n") + listed(errors),
                                QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return false;
    }
    // The cells are not touched on failure, so the user can try again from the same table.
    if (!SaveNorms(m_shell.installation.settingsDatabase(), current)) {
        m_shell.prompts.message(this, QStringLiteral("هنجارها ذخیره نشد و جدول هنجارها همان است که بود."),
                                QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return false;
    }
    ShowTimedNotice(this, QStringLiteral("ذخيره شد"));
    return true;
}

// The new row has no items until its cells are edited, which is why the other methods test each
// item for null.
void NormEditor::addRow() {
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setCurrentCell(row, ScaleColumn);
    m_table->edit(m_table->model()->index(row, ScaleColumn));
}

void NormEditor::removeRow() {
    // There is no current row, -1, when no cell is current; the click then removes nothing.
    const int row = m_table->currentRow();
    if (row >= 0) m_table->removeRow(row);
    // Taking out a row is not a cell change, so the label has to be refreshed here.
    showMissing();
}

void EditNorms(QWidget* parent, Shell& shell) {
    // exec() returns when the dialog closes; its result is not needed, since save() has already
    // stored the rows by then.
    NormEditor editor(shell, parent);
    editor.exec();
}

}  // namespace history
