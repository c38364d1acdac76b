/*
 * Shows one subject's IDE row for correction and writes it back after checks. The constructor
 * builds the controls and then calls load(), which fills them and keeps the row's rowid;
 * isLoaded() and the later UPDATE both rest on that number. EditSubject() runs the dialog only
 * when a row was found, and uses loadError() to tell a failed read from an unknown code. save()
 * writes all its fields or none, and the dialog closes only when it succeeds.
 */
#include "history/SubjectEditDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "shell/NumberKeyFilter.h"
#include "shell/Shell.h"
#include "shell/Skin.h"
#include "shell/TimedNotice.h"
#include "shell/Twips.h"
#include "store/Database.h"
#include "store/RecordSet.h"
#include "subjects/PersianCalendar.h"

namespace {

// load() reads the columns by their position here, and save() pairs its values with the first
// eight in the same order. Time stands last because it is shown but not written; a new editable
// field has to go before it and into both methods.
const char* const kFields[] = {"FName", "LName", "Sen", "Jens", "Taahol", "Group", "Tahsil", "Date", "Time"};

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Captions written for left-to-right labels (" :نام"), as in registration.
    label->setLayoutDirection(Qt::LeftToRight);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QComboBox* list(const char* name, const QStringList& items, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->addItems(items);
    // Adding items to an empty list selects the first one. Clearing that leaves the text empty, so
    // save() can notice that nothing was chosen.
    combo->setCurrentIndex(-1);
    return combo;
}

// Shows the stored text in its list. A text the test window stored freely (it takes any text
// there) is shown as one more entry, so opening the dialog never loses what is on file.
void choose(QComboBox* combo, const QString& text) {
    // A field blank on file stays blank instead of taking on a value nobody chose; save() then
    // asks for it.
    if (text.isEmpty()) {
        combo->setCurrentIndex(-1);
        return;
    }
    int index = combo->findText(text, Qt::MatchExactly);
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

}  // namespace

SubjectEditDialog::SubjectEditDialog(Shell& shell, const QString& code, QWidget* parent)
    : QDialog(parent), m_shell(shell), m_code(code) {
    setObjectName(QStringLiteral("SubjectEditDialog"));
    setWindowTitle(QStringLiteral("ويرايش مشخصات آزمودني"));
    buildControls();
    ApplyCurrentSkin(this, m_shell.installation);
    // Comes last because it writes into the boxes that buildControls() creates.
    load();
}

void SubjectEditDialog::buildControls() {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(twips(180), twips(150), twips(180), twips(150));
    grid->setHorizontalSpacing(twips(90));
    grid->setVerticalSpacing(twips(60));
    const auto box = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };
    m_code_box = box("Text11");
    m_code_box->setReadOnly(true);
    m_fname = box("Text6");
    m_lname = box("Text4");
    m_age = box("Text5");
    // The limit for typing a new age; load() raises it when the stored text is longer.
    m_age->setMaxLength(2);
    // Installing a filter does not hand over ownership, so the box is made its parent.
    m_age->installEventFilter(new NumberKeyFilter(m_age));
    UseLatinDigits(m_age, QRegularExpression(QStringLiteral("[0-9]*")));
    m_sex = list("Combo2", {QStringLiteral("مرد"), QStringLiteral("زن")}, this);
    m_marital = list("Combo1", {QStringLiteral("مجرد"), QStringLiteral("متأهل")}, this);
    m_group = list("Combo3",
                   {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                    QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")},
                   this);
    m_education = box("Text7");
    m_date = box("Text8");
    UseLatinDigits(m_date);
    m_time = box("Text9");
    m_time->setReadOnly(true);

    store::Database settings;
    // This caption stands when the settings database cannot be opened or Theme has no row;
    // otherwise the first row's T11 replaces it.
    QString codeWord = QStringLiteral("کدآزمودني");
    if (settings.open(m_shell.installation.settingsDatabase())) {
        store::Statement word =
            settings.prepare(QStringLiteral("SELECT T11 FROM Theme ORDER BY rowid LIMIT 1"));
        if (word.next()) codeWord = word.value(0).toString();
    }
    // The two lists fill the left and right pairs of grid columns, row by row. The loop counts by
    // the first and indexes both, so they must stay equally long.
    const QList<QPair<QString, QWidget*>> first{{QStringLiteral(":") + codeWord, m_code_box},
                                                {QStringLiteral(" :نام"), m_fname},
                                                {QStringLiteral(" :نام خانوادگي"), m_lname},
                                                {QStringLiteral(" :سن"), m_age},
                                                {QStringLiteral(" :جنس"), m_sex}};
    const QList<QPair<QString, QWidget*>> second{{QStringLiteral(" :تاهل"), m_marital},
                                                 {QStringLiteral(" :گروه"), m_group},
                                                 {QStringLiteral(" :تحصيلات"), m_education},
                                                 {QStringLiteral(" :تاريخ"), m_date},
                                                 {QStringLiteral(" :ساعت"), m_time}};
    for (int row = 0; row < first.size(); ++row) {
        grid->addWidget(caption(first[row].first, this), row, 0);
        grid->addWidget(first[row].second, row, 1);
        grid->addWidget(caption(second[row].first, this), row, 2);
        grid->addWidget(second[row].second, row, 3);
        first[row].second->setMinimumWidth(twips(1700));
        second[row].second->setMinimumWidth(twips(1700));
    }
    m_save = new QPushButton(QStringLiteral("ذخيره"), this);
    m_save->setObjectName(QStringLiteral("Command8"));
    // Enter in one of the boxes presses this button.
    m_save->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("انصراف"), this);
    m_cancel->setObjectName(QStringLiteral("Command10"));
    for (QPushButton* button : {m_save, m_cancel}) button->setMinimumSize(twipsSize(1350, 390));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    // The five field rows take grid rows 0 to 4, so the buttons go in row 5, across all four
    // columns.
    grid->addLayout(buttons, int(first.size()), 0, 1, 4);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (save()) accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Ends in one of three states: a rowid when the row was read, an error text when reading failed,
// or neither when no row carries the code.
void SubjectEditDialog::load() {
    store::Database db;
    if (!db.open(m_shell.installation.subjectDatabase())) {
        m_loadError = db.lastError();
        return;
    }
    QStringList columns;
    // The names are quoted because Group is an SQL keyword and could not stand bare in the
    // statement.
    for (const char* field : kFields) columns << store::quoteIdentifier(QLatin1String(field));
    // The first row that carries the code, as every window reads the subject.
    store::Statement row =
        db.prepare(QStringLiteral("SELECT rowid, %1 FROM IDE WHERE Code = ? ORDER BY rowid LIMIT 1")
                       .arg(columns.join(QStringLiteral(", "))));
    row.bind(1, m_code);
    if (!row.next()) {
        // next() is false both at the end of the rows and on a failure. Only a failure leaves an
        // error text; a code that is not on file leaves it empty.
        if (!row.isValid() || row.failed()) m_loadError = db.lastError();
        return;
    }
    // Kept so that save() changes this very row, even if several rows carry the same code.
    m_rowid = row.int64(0);
    // Result column 0 is the rowid, so field i is found at i + 1: text(2) reads column 3, which is
    // Sen.
    const auto text = [&row](int i) { return row.value(1 + i).toString(); };
    m_code_box->setText(m_code);
    m_fname->setText(text(0));
    m_lname->setText(text(1));
    // The test window allows three digits; what is on file is shown whole.
    m_age->setMaxLength(qMax(2, int(text(2).size())));
    // Set after the limit, because a box cuts text that exceeds it. With 105 on file the limit
    // becomes 3; with 34, or nothing, it stays 2.
    m_age->setText(text(2));
    choose(m_sex, text(3));
    choose(m_marital, text(4));
    choose(m_group, text(5));
    m_education->setText(text(6));
    m_date->setText(text(7));
    m_time->setText(text(8));
    m_fname->setFocus();
}

bool SubjectEditDialog::save() {
    // Without a loaded row there is no rowid to write to.
    if (!isLoaded()) return false;
    struct Check {
        QString value;
        const char* notice;
        QWidget* focus;
    };
    // The order decides which notice comes first, since the loop stops at the first empty field
    // and puts the focus there.
    const Check checks[] = {
        {m_fname->text(), "نام آزمودني را وارد کنيد", m_fname},
        {m_lname->text(), "نام خانوادگي آزمودني را وارد کنيد", m_lname},
        {m_sex->currentText(), "جنسيت آزمودني را مشخص کنيد", m_sex},
        {m_age->text(), "سن آزمودني را وارد کنيد", m_age},
        {m_marital->currentText(), "وضعيت تاهل آزمودني را مشخص کنيد", m_marital},
        {m_group->currentText(), "گروه را مشخص کنيد", m_group},
        {m_education->text(), "ميزان تحصيلات آزمودني را وارد کنيد", m_education},
    };
    for (const Check& check : checks) {
        if (!check.value.isEmpty()) continue;
        ShowTimedNotice(this, QString::fromUtf8(check.notice));
        check.focus->setFocus();
        return false;
    }
    // The date may be left blank; a date that is given must exist in the Persian calendar.
    if (!m_date->text().isEmpty() && !ParsePersianDate(m_date->text()).valid) {
        ShowTimedNotice(this,
                        QStringLiteral("این تاریخ در تقویم وجود ندارد؛ تاریخ را مانند 1403/05/09 وارد کنید"));
        m_date->setFocus();
        m_date->selectAll();
        return false;
    }
    // In the order of kFields, which supplies the column name for each value by index.
    const QStringList values{
        m_fname->text(),          m_lname->text(),        m_age->text(),       m_sex->currentText(),
        m_marital->currentText(), m_group->currentText(), m_education->text(), m_date->text()};
    store::Database db;
    // If opening or BEGIN fails, the block below is skipped, so ROLLBACK is sent only for a
    // transaction that was begun.
    bool stored = db.open(m_shell.installation.subjectDatabase()) && db.exec(QStringLiteral("BEGIN"));
    if (stored) {
        QStringList sets;
        for (int i = 0; i < values.size(); ++i)
            sets << store::quoteIdentifier(QLatin1String(kFields[i])) + QStringLiteral(" = ?");
        store::Statement update = db.prepare(
            QStringLiteral("UPDATE IDE SET %1 WHERE rowid = ?").arg(sets.join(QStringLiteral(", "))));
        for (int i = 0; i < values.size(); ++i) update.bind(i + 1, values[i]);
        // Parameters count from 1: the eight values take 1 to 8 and the rowid takes 9.
        update.bind(int(values.size()) + 1, m_rowid);
        // An UPDATE that matches no row still succeeds, so the count is tested as well. If the row
        // was deleted while the dialog was open, the count is 0 and the user is told that nothing
        // was stored.
        stored = update.run() && db.changes() == 1 && db.exec(QStringLiteral("COMMIT"));
        // Also reached when COMMIT itself fails, so that no half-finished transaction stays open.
        if (!stored) db.exec(QStringLiteral("ROLLBACK"));
    }
    if (!stored) {
        m_shell.prompts.message(
            this,
            QStringLiteral("مشخصات آزمودنی ذخیره نشد و پرونده او همان است که بود. آنچه وارد "
                           "کرده‌اید در فرم مانده است؛ دوباره روی «ذخيره» کلیک "
                           "کنید."),
            QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return false;
    }
    ShowTimedNotice(this, QStringLiteral("ذخيره شد"));
    return true;
}

namespace history {

bool EditSubject(QWidget* parent, Shell& shell, const QString& code) {
    SubjectEditDialog dialog(shell, code, parent);
    // The dialog has already tried to read the subject in its constructor, so both failures are
    // reported here before any window appears.
    if (!dialog.isLoaded() && !dialog.loadError().isEmpty()) {
        shell.prompts.message(parent, ReadFailedText(dialog.loadError()), QStringLiteral("Zorv"),
                              Prompts::Icon::Warning);
        return false;
    }
    if (!dialog.isLoaded()) {
        ShowTimedNotice(parent, QStringLiteral("فردي با اين کد وجود ندارد"));
        return false;
    }
    // Accepted comes from the save button after save() returned true; cancelling or closing the
    // window gives false.
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace history
