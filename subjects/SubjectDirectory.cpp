/*
 * Runs the subject directory window: a grid of IDE rows that one of three selectors narrows, a
 * frame that deletes a subject by code, and buttons for printing, exporting and actions supplied
 * by the caller. A change in a selector goes through restrictList(), which filters m_adodc2, the
 * set behind the grid, and remembers the field and value. That pair then steers the names the
 * selectors offer, the re-read after an action and the export; an empty field stands for the whole
 * list. Deletion writes through a connection of its own, so m_adodc2 is refreshed afterwards.
 */
#include "subjects/SubjectDirectory.h"

#include "shell/Accessibility.h"
#include "shell/NumberKeyFilter.h"
#include "shell/Shell.h"
#include "shell/Skin.h"
#include "shell/TimedNotice.h"
#include "shell/Twips.h"
#include "store/Database.h"
#include "subjects/NameSelector.h"
#include "subjects/SubjectListModel.h"

#include <QCloseEvent>
#include <QCollator>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableView>

#include <algorithm>

namespace {
// The button grid left of the delete frame (4560, 5280, 4800 x 1980), in twips.
constexpr int kButtonLeft = 240;
constexpr int kButtonRight = 2400;
constexpr int kButtonWidth = 2040;
// With buttons 450 high, the last row ends at 6810 + 450 = 7260, level with the delete frame's
// foot at 5280 + 1980.
constexpr int kButtonRows[3] = {5280, 6045, 6810};
}  // namespace

namespace {
const QString kSubjectSource = QStringLiteral("SELECT * FROM IDE ");
const QString kAnswerSource = QStringLiteral("SELECT * FROM Answer ");
const QString kCode = QStringLiteral("Code");

// Empties what a selector shows without running its change handling.
void clearText(QComboBox* box) {
    // Unblocked, emptying one selector would run its own narrowing slot, which would empty the
    // selector just used and restrict the list to an empty value.
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(-1);
    box->setEditText(QString());
}
}  // namespace

SubjectDirectory::SubjectDirectory(Shell& shell, GroupPrint printByGroup, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_printByGroup(std::move(printByGroup)) {
    setObjectName(QStringLiteral("FrmCode"));
    setWindowTitle(QStringLiteral("کد آزمودني"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twipsSize(9600, 7560));
    buildControls();
    load();
    NameControlsFromLabels(this);
    UseEnterKey(this);
}

SubjectDirectory::~SubjectDirectory() {
    // The controls and the grid's model read the record sets, which go before the widget's own
    // children would.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // The model is not a widget, so the line above passes it by; it goes after the grid that shows
    // it and before the record set it reads. Only direct children are listed there, because each
    // deletes its own children and a deeper list would delete those twice.
    delete m_list;
}

void SubjectDirectory::buildControls() {
    m_gridTitle = new QLabel(QStringLiteral("مشخصات آزمودني"), this);
    m_gridTitle->setObjectName(QStringLiteral("DataGrid1Caption"));
    m_gridTitle->setAlignment(Qt::AlignCenter);
    m_gridTitle->setGeometry(twipsRect(240, 120, 9120, 360));

    m_dataGrid1 = new QTableView(this);
    m_dataGrid1->setObjectName(QStringLiteral("DataGrid1"));
    m_dataGrid1->setGeometry(twipsRect(240, 480, 9120, 3960));
    m_dataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_dataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dataGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dataGrid1->setWordWrap(false);
    // Fixed row heights and column widths: nothing is measured over 100,000 rows.
    m_dataGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_dataGrid1->verticalHeader()->setDefaultSectionSize(twips(330));
    m_dataGrid1->verticalHeader()->hide();
    m_dataGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_dataGrid1->horizontalHeader()->setStretchLastSection(true);

    const auto label = [this](const char* name, const QString& text, int left) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromUtf8(name));
        // The colon sits on the left of the word, where a right-to-left reader meets it last.
        l->setLayoutDirection(Qt::LeftToRight);
        l->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
        l->setGeometry(twipsRect(left, 4620, 1140, 375));
        return l;
    };
    m_labelFName = label("LabelFName", QStringLiteral(" :نام "), 8220);
    m_labelLName = label("LabelLName", QStringLiteral(" :نام خانوادگي"), 4920);
    m_labelGroup = label("LabelGroup", QStringLiteral(" :گروه"), 1740);

    m_dataCombo6 = new NameSelector([this] { return selectorEntries(QStringLiteral("FName")); }, this);
    m_dataCombo6->setObjectName(QStringLiteral("DataCombo6"));
    m_dataCombo6->setGeometry(twipsRect(6300, 4620, 1860, 375));
    m_dataCombo1 = new NameSelector([this] { return selectorEntries(QStringLiteral("LName")); }, this);
    m_dataCombo1->setObjectName(QStringLiteral("DataCombo1"));
    m_dataCombo1->setGeometry(twipsRect(3000, 4620, 1860, 375));
    m_combo3 = new QComboBox(this);
    m_combo3->setObjectName(QStringLiteral("Combo3"));
    MakeLiteralEditable(m_combo3);
    m_combo3->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                        QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")});
    // A combo box selects its first item when items are added to it while empty, so without this
    // the box would show A over an unrestricted list.
    clearText(m_combo3);
    m_combo3->setGeometry(twipsRect(240, 4620, 1440, 375));

    m_frame1 = new QFrame(this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setFrameShape(QFrame::StyledPanel);
    m_frame1->setGeometry(twipsRect(4560, 5280, 4800, 1980));
    auto* frameTitle = new QLabel(QStringLiteral("حذف کردن آزمودني"), m_frame1);
    frameTitle->setObjectName(QStringLiteral("Frame1Caption"));
    frameTitle->setAlignment(Qt::AlignCenter);
    frameTitle->setGeometry(twipsRect(120, 60, 4560, 360));
    m_prompt = new QLabel(QStringLiteral("کد آزمودني را وارد کنيد"), m_frame1);
    m_prompt->setObjectName(QStringLiteral("LabelCodePrompt"));
    m_prompt->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_prompt->setGeometry(twipsRect(2400, 540, 2280, 375));
    m_text5 = new QLineEdit(m_frame1);
    m_text5->setObjectName(QStringLiteral("Text5"));
    UseLatinDigits(m_text5);
    m_text5->setGeometry(twipsRect(240, 540, 2040, 375));
    m_command2 = new QPushButton(QStringLiteral("حذف "), m_frame1);
    m_command2->setObjectName(QStringLiteral("Command2"));
    m_command2->setGeometry(twipsRect(1680, 1260, 1440, 450));

    m_command1 = new QPushButton(QStringLiteral("پرينت بر اساس گروه"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    // The buttons stand on a grid of two columns beside the delete frame, in rows of its height:
    // print and export, edit and retest, history and exit.
    m_command1->setGeometry(twipsRect(kButtonRight, kButtonRows[0], kButtonWidth, 450));
    m_command6 = new QPushButton(QStringLiteral("خروج"), this);
    m_command6->setObjectName(QStringLiteral("Command6"));
    m_command6->setGeometry(twipsRect(kButtonLeft, kButtonRows[2], kButtonWidth, 450));

    // The signals are connected after the group box was filled and cleared, so building the window
    // restricts nothing. They come for typed text as well as for a picked entry.
    connect(m_combo3, &QComboBox::editTextChanged, this, &SubjectDirectory::narrowToGroup);
    connect(m_dataCombo1, &QComboBox::editTextChanged, this, &SubjectDirectory::narrowToLastName);
    connect(m_dataCombo6, &QComboBox::editTextChanged, this, &SubjectDirectory::narrowToFirstName);
    connect(m_command2, &QPushButton::clicked, this, &SubjectDirectory::deleteChosenSubject);
    connect(m_command1, &QPushButton::clicked, this, &SubjectDirectory::printGroup);
    connect(m_command6, &QPushButton::clicked, this, &SubjectDirectory::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_command6, &QPushButton::click);
}

void SubjectDirectory::load() {
    move(twipsPoint(2340, 765));
    ApplyCurrentSkin(this, m_shell.installation);
    const QString subjects = m_shell.installation.subjectDatabase();
    // Two sets read IDE: m_adodc2 feeds the grid and carries its restriction, while m_adodc3
    // serves the look-up before a deletion, so that look-up leaves the visible list alone.
    m_adodc2.open(subjects, kSubjectSource);
    m_adodc3.open(subjects, kSubjectSource);
    m_adodc4.open(subjects, kAnswerSource);
    m_list = new SubjectListModel(m_adodc2, this);
    m_dataGrid1->setModel(m_list);
    // Widths can be set only after the model has given the header its columns. These three take
    // 7200 of the grid's 9120 twips, and the stretched last section takes up what is left over.
    m_dataGrid1->setColumnWidth(0, twips(1800));
    m_dataGrid1->setColumnWidth(1, twips(2400));
    m_dataGrid1->setColumnWidth(2, twips(3000));
}

// Holds one restriction at a time. The pair is stored as well as applied, because
// selectorEntries() builds a query of its own from it.
void SubjectDirectory::restrictList(const QString& field, const QString& value) {
    m_listField = field;
    m_listValue = value;
    m_adodc2.filter(field, value);
}

// Returns no entries if the database cannot be opened. Unrestricted, with the names Ali, Ali and
// Reza, the query starts at the smallest, Ali, then takes the smallest name above it, Reza, then
// NULL, which stops the recursion and is filtered out; an empty table starts with NULL and gives
// nothing. Restricted to Group = B, it collects the distinct names of those rows only.
QStringList SubjectDirectory::selectorEntries(const QString& field) const {
    // The selectors list the names of the subject list as it is now restricted, each name once.
    store::Database db;
    if (!db.open(m_shell.installation.subjectDatabase())) return {};
    const QString column = store::quoteIdentifier(field);
    // The fields are the directory's own three, never typed text.
    const bool restricted = !m_listField.isEmpty();
    // The whole list's names are read by stepping from one name to the next in the name's index:
    // one look-up per name, however many subjects share it. A restricted list is read through
    // the restriction's index, so only its own rows are read.
    store::Statement query = db.prepare(
        restricted ? QStringLiteral("SELECT DISTINCT %1 FROM IDE WHERE %2 = ?")
                         .arg(column, store::quoteIdentifier(m_listField))
                   : QStringLiteral("WITH RECURSIVE names(name) AS (SELECT min(%1) FROM IDE UNION ALL "
                                    "SELECT (SELECT min(%1) FROM IDE WHERE %1 > name) FROM names "
                                    "WHERE name IS NOT NULL) SELECT name FROM names WHERE name IS NOT NULL")
                         .arg(column));
    if (restricted) query.bind(1, m_listValue);
    QStringList names;
    while (query.next()) {
        const QString name = query.value(0).toString();
        if (!name.isEmpty()) names << name;
    }
    // Code point order is not alphabetical in Persian: پ (U+067E) comes after ن (U+0646), though
    // it is the third letter. The collator gives the order a reader expects.
    QCollator collator{QLocale(QLocale::Persian, QLocale::Iran)};
    std::sort(names.begin(), names.end(), collator);
    return names;
}

// The three selectors exclude one another: choosing group B after a last name drops the last name,
// so the list is not restricted by both.
void SubjectDirectory::narrowToGroup() {
    clearText(m_dataCombo6);
    clearText(m_dataCombo1);
    restrictList(QStringLiteral("Group"), m_combo3->currentText());
}

void SubjectDirectory::narrowToLastName() {
    clearText(m_dataCombo6);
    clearText(m_combo3);
    restrictList(QStringLiteral("LName"), m_dataCombo1->currentText());
}

void SubjectDirectory::narrowToFirstName() {
    restrictList(QStringLiteral("FName"), m_dataCombo6->currentText());
    clearText(m_dataCombo1);
    clearText(m_combo3);
}

// Deletes by the code typed in the delete frame; a row selected in the grid plays no part.
void SubjectDirectory::deleteChosenSubject() {
    if (!m_shell.may(Action::Delete)) {
        m_shell.prompts.message(this, RefusedText(), QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return;
    }
    const QString code = m_text5->text();
    if (code.isEmpty()) {
        ShowTimedNotice(this, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
        return;
    }
    m_adodc3.filter(kCode, code);
    const bool none = m_adodc3.isEmpty();
    // A failed read is reported before none is believed, so an unreadable database is not
    // announced as a code nobody has.
    if (m_adodc3.readFailed()) {
        m_shell.prompts.message(this, ReadFailedText(m_adodc3.readError()), QStringLiteral("Zorv"),
                                Prompts::Icon::Warning);
        return;
    }
    if (none) {
        ShowTimedNotice(this, QStringLiteral("فردي با اين کد وجود ندارد"));
        m_adodc3.refresh();
        return;
    }
    m_adodc4.filter(kCode, code);
    if (!m_shell.prompts.askYesNo(this, QStringLiteral("آيا براي حذف کردن مطمئن هستيد؟"), QStringLiteral("Zorv"))) {
        m_adodc2.refresh();
        m_adodc3.refresh();
        // The list is shown whole again after a refusal, so the remembered field is emptied too;
        // otherwise the selectors and later re-reads would still apply the old restriction.
        m_listField.clear();
        return;
    }
    QString error;
    const bool deleted = deleteSubject(code, &error);
    // Both sets were filtered on the code and are reset whether or not the deletion worked. After
    // a failure the typed code and the list's restriction stay, ready for another try.
    m_adodc4.refresh();
    m_adodc3.refresh();
    if (!deleted) {
        m_shell.prompts.message(this, error, QStringLiteral("Error"), Prompts::Icon::Warning);
        return;
    }
    // Recorded only here, after the commit, so a refused, cancelled or rolled-back deletion leaves
    // no audit entry.
    m_shell.record(audit::Delete(), QStringLiteral("کد ") + code);
    ShowTimedNotice(this, QStringLiteral("حذف با موفقيت انجام گرفت"));
    m_text5->clear();
    m_text5->setFocus();
    m_listField.clear();
    m_adodc2.refresh();
}

// Returns true only after the commit. A failure once the transaction has begun rolls it back, so
// the subject's rows go together or stay together. error is written without a check and must not
// be null.
bool SubjectDirectory::deleteSubject(const QString& code, QString* error) {
    store::Database db;
    if (!db.open(m_shell.installation.subjectDatabase()) || !db.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        *error = db.lastError();
        return false;
    }
    // The first row of each table that carries the code; a subject whose answer row is missing
    // loses his IDE row alone, which leaves nothing of him behind.
    for (const QString& table : {QStringLiteral("IDE"), QStringLiteral("Answer")}) {
        // If IDE rows 4 and 9 both carry the code, only row 4 goes. With no match min(rowid) is
        // NULL, the comparison holds for no row, and the statement succeeds with nothing deleted.
        store::Statement remove = db.prepare(
            QStringLiteral("DELETE FROM %1 WHERE rowid = (SELECT min(rowid) FROM %1 WHERE Code = ?)").arg(table));
        remove.bind(1, code);
        if (!remove.run()) {
            *error = db.lastError();
            db.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    // The subject's kept administrations go with him, once no IDE row carries his code. They are
    // kept under the code of his Answer row, which registration writes without surrounding blanks.
    const QString sheetCode = QString(code).remove(QRegularExpression(QStringLiteral("^ +| +$")));
    for (const QString& table : {QStringLiteral("History"), QStringLiteral("HistoryWay"), QStringLiteral("AnswerKeying"),
                                 QStringLiteral("AnswerCheck"), QStringLiteral("AnswerResolution")}) {
        // A database need not have all these tables; a DELETE on a missing one would fail and roll
        // back the whole deletion.
        if (!db.hasTable(table)) continue;
        store::Statement remove = db.prepare(
            QStringLiteral("DELETE FROM %1 WHERE Code = ? AND NOT EXISTS (SELECT 1 FROM IDE WHERE trim(Code) = ?)")
                .arg(table));
        // The same code fills both marks: the rows to delete, and the test that nobody in IDE
        // still has it. If IDE rows 4 and 9 shared the code, row 9 is still there, so the kept
        // rows stay until it is deleted too. The test works only because the IDE row was removed
        // first. Both trim() and the expression above strip spaces only, so the two sides compare
        // alike.
        remove.bind(1, sheetCode);
        remove.bind(2, sheetCode);
        if (!remove.run()) {
            *error = db.lastError();
            db.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    if (db.exec(QStringLiteral("COMMIT"))) return true;
    *error = db.lastError();
    db.exec(QStringLiteral("ROLLBACK"));
    return false;
}

void SubjectDirectory::setSubjectActions(SubjectActions actions) {
    const struct {
        const char* name;
        const char* caption;
        SubjectAction action;
        int left;
        int top;
    } buttons[] = {
        {"CommandEditSubject", "ويرايش مشخصات", std::move(actions.edit), kButtonRight, kButtonRows[1]},
        {"CommandRetest", "آزمون مجدد", std::move(actions.retest), kButtonLeft, kButtonRows[1]},
        {"CommandHistory", "سوابق آزمون", std::move(actions.history), kButtonRight, kButtonRows[2]},
    };
    for (const auto& b : buttons) {
        if (!b.action) continue;
        auto* button = new QPushButton(QString::fromUtf8(b.caption), this);
        button->setObjectName(QLatin1String(b.name));
        button->setGeometry(twipsRect(b.left, b.top, kButtonWidth, 450));
        // The handler keeps its own copy of the action, because the buttons array ends with this
        // method.
        connect(button, &QPushButton::clicked, this, [this, action = b.action] { runSubjectAction(action); });
        button->show();
    }
}

// Runs the action on the selected row's code or, with no row selected (row = -1), on the code
// typed in the delete frame. A valid current index is not enough: Qt can keep one whose row is not
// selected.
void SubjectDirectory::runSubjectAction(const SubjectAction& action) {
    const QModelIndex current = m_dataGrid1->currentIndex();
    const int row =
        current.isValid() && m_dataGrid1->selectionModel()->isRowSelected(current.row(), {}) ? current.row() : -1;
    const QString code = row >= 0 ? m_list->data(m_list->index(row, 0)).toString() : m_text5->text();
    if (code.isEmpty()) {
        ShowTimedNotice(this, QStringLiteral("ابتدا آزمودني را در جدول انتخاب کنيد"));
        return;
    }
    // What the action changed shows in the list, as it is restricted now.
    if (!action(this, code)) return;
    if (m_listField.isEmpty())
        m_adodc2.refresh();
    else
        m_adodc2.filter(m_listField, m_listValue);
    // The subject acted on stays selected.
    if (row >= 0 && row < m_list->rowCount()) m_dataGrid1->setCurrentIndex(m_list->index(row, 0));
}

void SubjectDirectory::printGroup() {
    const QString group = m_combo3->currentText();
    if (group.isEmpty()) {
        ShowTimedNotice(this, QStringLiteral("شما بايد گروه آزمودني مورد نظر را انتخاب كنيد"));
        return;
    }
    if (m_printByGroup) m_printByGroup(this, group);
}

// May be called again: the button is made once, and its handler reads m_export at the click, so
// the latest action counts and an empty one makes the click do nothing. The action gets the field
// and value of the present restriction.
void SubjectDirectory::setExportAction(ListAction action) {
    m_export = std::move(action);
    if (!m_exportButton) {
        m_exportButton = new QPushButton(QStringLiteral("خروجي اکسل و SPSS"), this);
        m_exportButton->setObjectName(QStringLiteral("CommandExport"));
        // Beside print: an action on the list the grid shows.
        m_exportButton->setGeometry(twipsRect(kButtonLeft, kButtonRows[0], kButtonWidth, 450));
        connect(m_exportButton, &QPushButton::clicked, this, [this] {
            if (m_export) m_export(this, m_listField, m_listValue);
        });
        m_exportButton->show();
    }
}

// The exit button, Escape and the title bar's close button all end here, so the main window is
// asked for whichever is used.
void SubjectDirectory::closeEvent(QCloseEvent* event) {
    event->accept();
    if (m_shell.showMainWindow) m_shell.showMainWindow();
}
