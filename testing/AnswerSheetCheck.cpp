/*
 * Runs the second keying of a paper answer sheet and decides whether a subject may be scored.
 * Construction loads the subject and opens a second-keying row; typed digits gather in m_second,
 * and compare() stores them, reads the first keying from the Answer table and lists the
 * differences. m_resolutions, m_resolved and the rows of the difference table share one index,
 * which choose() and the edit handlers rely on. commit() writes the outcome once nothing in
 * m_resolved is false, and MayScore() wraps the whole dialog for the scoring side. Setting
 * m_compared ends the keying phase: later edits and closing the window no longer store it.
 */
#include "testing/AnswerSheetCheck.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/Accessibility.h"
#include "shell/NumberKeyFilter.h"
#include "shell/Shell.h"
#include "shell/Skin.h"
#include "shell/TimedNotice.h"
#include "shell/Twips.h"
#include "store/Database.h"
#include "testing/AnswerGrid.h"
#include "records/Administrations.h"

namespace {

const QString kTitle = QStringLiteral("Zorv");

// Exactly one character from 0 to 3 in Latin digits. An empty string or "12" fails, and so does a
// Persian digit, whose character code lies far above that of '3'.
bool isAnswerCode(const QString& text) {
    return text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('3');
}

// For the difference table and the texts handed to m_shell.record(); the value that is compared
// and stored for an unanswered item stays an empty string.
QString shown(const QString& value) { return value.isEmpty() ? QStringLiteral("بی‌پاسخ") : value; }

struct Particular {
    const char* name;
    const char* label;
};
// The order is fixed by readParticulars(), which fills the boxes by position and not by name.
const Particular kParticulars[6] = {
    {"TxtCode", "کد آزمودني:"}, {"TxtName", "نام:"},  {"TxtJens", "جنس:"},
    {"TxtSen", "سن:"},          {"TxtTahsil", "ميزان تحصيلات:"}, {"TxtDate", "تاريخ:"},
};

}  // namespace

// loadSubject() runs inside the constructor and may already show a message, so a caller has to
// look at isLoaded() before running the dialog. The controls must be built first, because
// readParticulars() writes into m_particulars.
AnswerSheetCheck::AnswerSheetCheck(Shell& shell, const QString& code, QWidget* parent)
    : QDialog(parent), m_shell(shell), m_code(code) {
    setObjectName(QStringLiteral("AnswerSheetCheck"));
    setWindowTitle(QStringLiteral("ورود دوم پاسخنامه"));
    buildControls();
    ApplyCurrentSkin(this, m_shell.installation);
    loadSubject();
    NameControlsFromLabels(this);
}

void AnswerSheetCheck::buildControls() {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(twips(240), twips(180), twips(240), twips(180));
    page->setSpacing(twips(120));

    auto* subject = new QGroupBox(QStringLiteral("مشخصات آزمودني"), this);
    subject->setObjectName(QStringLiteral("FrameSubject"));
    auto* details = new QGridLayout(subject);
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(QString::fromUtf8(kParticulars[i].label), subject);
        auto* box = new QLineEdit(subject);
        box->setObjectName(QLatin1String(kParticulars[i].name));
        box->setReadOnly(true);
        label->setBuddy(box);
        // Three label and box pairs to a row: i = 4 gives row 1, with the label in column 2 and
        // the box in column 3.
        details->addWidget(label, i / 3, (i % 3) * 2);
        details->addWidget(box, i / 3, (i % 3) * 2 + 1);
        m_particulars[i] = box;
    }
    page->addWidget(subject);

    auto* instruction = new QLabel(
        QStringLiteral("پاسخنامه کاغذی را بار دیگر وارد کنید. "
                       "جهت گزينه هرگز عدد0 ، گزينه بندرت عدد 1 ، گزينه گاهي اوقات عدد 2، گزينه هميشه  عدد 3 "
                       "وارد نماييد و گزينه هاي بدون پاسخ را خالي بگذاريد"),
        this);
    instruction->setObjectName(QStringLiteral("Label2"));
    instruction->setWordWrap(true);
    instruction->setAlignment(Qt::AlignCenter);
    page->addWidget(instruction);

    // Three columns of ten, as on the answer sheet.
    m_frame1 = BuildAnswerGrid(this, this, [this](int i, QLabel* number, QLineEdit* entry) {
        number->setBuddy(entry);
        // Items count from 1, so slot 0 stays null and the box after item i is simply m_txt1[i +
        // 1].
        m_txt1[i] = entry;
        connect(entry, &QLineEdit::textChanged, this, [this, i] { entryChanged(i); });
    });
    page->addWidget(m_frame1, 0, Qt::AlignHCenter);

    m_differences = new QGroupBox(QStringLiteral("سؤال‌هایی که دو ورود در آن‌ها یکی نیستند"), this);
    m_differences->setObjectName(QStringLiteral("FrameDifferences"));
    auto* list = new QVBoxLayout(m_differences);
    m_grid = new QTableWidget(0, 5, m_differences);
    m_grid->setObjectName(QStringLiteral("GridDifferences"));
    m_grid->setAccessibleName(m_differences->title());
    m_grid->setHorizontalHeaderLabels({QStringLiteral("سؤال"), QStringLiteral("ورود اول"), QStringLiteral("ورود دوم"),
                                       QStringLiteral("مقدار پاسخنامه"), QStringLiteral("انتخاب")});
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setMinimumHeight(twips(2400));
    list->addWidget(m_grid);
    m_left = new QLabel(m_differences);
    m_left->setObjectName(QStringLiteral("LabelUnresolved"));
    list->addWidget(m_left);
    // Stays hidden until compare() finds at least one difference; a sheet keyed the same way twice
    // never shows it.
    m_differences->hide();
    page->addWidget(m_differences, 1);

    auto* buttons = new QHBoxLayout;
    m_save = new QPushButton(QStringLiteral("ذخيره"), this);
    m_save->setObjectName(QStringLiteral("Command1"));
    m_compare = new QPushButton(QStringLiteral("مقايسه با ورود اول"), this);
    m_compare->setObjectName(QStringLiteral("CommandCompare"));
    m_resolve = new QPushButton(QStringLiteral("ثبت مقادير پاسخنامه"), this);
    m_resolve->setObjectName(QStringLiteral("CommandResolve"));
    m_resolve->hide();
    m_exit = new QPushButton(QStringLiteral("خروج"), this);
    m_exit->setObjectName(QStringLiteral("Command2"));
    buttons->addStretch();
    for (QPushButton* button : {m_save, m_compare, m_resolve, m_exit}) {
        // A QDialog makes its push buttons auto-default, and Enter could then press one of them in
        // the middle of keying.
        button->setAutoDefault(false);
        button->setMinimumWidth(twips(1500));
        buttons->addWidget(button);
    }
    buttons->addStretch();
    page->addLayout(buttons);

    // Resetting the counter puts the next automatic store a full ten digits away. Nothing is
    // compared here, so a half-keyed sheet can be saved and continued in the same window.
    connect(m_save, &QPushButton::clicked, this, [this] {
        m_counter = 0;
        if (storeKeying()) ShowTimedNotice(this, QStringLiteral("تغييرات با موفقيت ذخيره گرديد"));
    });
    connect(m_compare, &QPushButton::clicked, this, &AnswerSheetCheck::compare);
    connect(m_resolve, &QPushButton::clicked, this, &AnswerSheetCheck::commit);
    connect(m_exit, &QPushButton::clicked, this, &AnswerSheetCheck::reject);
}

// Fills the read-only boxes from the subject's IDE row. Each failure shows its own message before
// returning false, so loadSubject() adds none.
bool AnswerSheetCheck::readParticulars() {
    // Its own connection, closed before the second keying is written.
    store::Database db;
    if (!db.open(m_shell.installation.subjectDatabase())) {
        m_shell.prompts.message(this, db.lastError(), kTitle, Prompts::Icon::Warning);
        return false;
    }
    store::Statement subject =
        db.prepare(QStringLiteral("SELECT Code, FName, LName, Jens, Sen, Tahsil, \"Date\" FROM IDE WHERE trim(Code) = ? "
                                  "ORDER BY rowid LIMIT 1"));
    subject.bind(1, doubleentry::SheetCode(m_code));
    if (!subject.next()) {
        // An empty result has two causes: failed() tells a read error, reported with the
        // database's text, from a code that has no row.
        m_shell.prompts.message(this,
                                subject.failed() ? db.lastError() : QStringLiteral("فردي با اين مشخصات وجود ندارد"),
                                kTitle, Prompts::Icon::Warning);
        return false;
    }
    m_particulars[0]->setText(subject.value(0).toString());
    m_particulars[1]->setText(subject.value(1).toString() + QLatin1Char(' ') + subject.value(2).toString());
    // Box 1 takes both name columns, so from here the column runs one ahead of the box: box 2
    // reads column 3, and box 5, the date, reads column 6.
    for (int i = 2; i < 6; ++i) m_particulars[i]->setText(subject.value(i + 1).toString());
    return true;
}

QString AnswerSheetCheck::keyer() const { return m_shell.access ? m_shell.access->signedInName() : QString(); }

// The subject is looked up before the keying is begun, so an unknown code leaves no row behind in
// AnswerKeying. After either failure m_loaded stays false, which makes storeKeying() and compare()
// return at once.
void AnswerSheetCheck::loadSubject() {
    if (!readParticulars()) return;
    QString error;
    if (!doubleentry::StartSecondKeying(m_shell.installation.subjectDatabase(), m_code, keyer(), &error)) {
        m_shell.prompts.message(this, QStringLiteral("ورود دوم پاسخنامه آغاز نشد.\n%1").arg(error), kTitle,
                                Prompts::Icon::Warning);
        return;
    }
    m_loaded = true;
}

// Returning true swallows the key press and false lets the box have it. compare() installs this
// filter on the value boxes of the difference table as well, so the same digits are accepted there
// as in the keying.
bool AnswerSheetCheck::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keys that type nothing pass, as in the answer sheet.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Escape ||
        key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
        return false;
    const QString text = key->text();
    // Arrow, Home, End and modifier keys carry no text and pass through to the box.
    if (text.isEmpty()) return false;
    // Has to come before the isAnswerCode() test, which accepts Latin digits alone. A true result
    // means the key was dealt with there, so the original press is dropped.
    if (RetypeAsLatinDigit(watched, *key)) return true;
    if (isAnswerCode(text)) return false;
    // Enter also ends here, since its text is a carriage return: it beeps and does not reach the
    // dialog.
    QApplication::beep();
    return true;
}

// Runs on every text change of a box, typed or cleared. Focus moves on in both cases, so clearing
// box 5 also leads to box 6.
void AnswerSheetCheck::entryChanged(int item) {
    if (m_compared) return;
    QLineEdit* next = item < kItems ? m_txt1[item + 1] : nullptr;
    if (next) {
        // A digit counts twice, here and in the non-empty branch below, and a cleared box once.
        // Ten digits in a row therefore bring the counter from 0 to 20, which is kCommitEvery. Box
        // 30 has no next box and adds nothing.
        ++m_counter;
        next->setFocus();
    }
    const QString text = m_txt1[item]->text();
    // m_second is indexed from 0, so item 1 sits at index 0 and item 30 at index 29.
    m_second[size_t(item - 1)] = text;
    if (!text.isEmpty() && next) {
        ++m_counter;
        // With the next box's content selected, a digit typed over an earlier one replaces it.
        next->selectAll();
        next->setFocus();
    }
    if (m_counter >= kCommitEvery) {
        m_counter = 0;
        // The result is not needed: a failure has already been reported by storeKeying(), and the
        // digits remain in m_second for the next attempt.
        storeKeying();
    }
    // The last box keyed with every box holding an answer: the sheet is complete.
    if (item == kItems && !text.isEmpty() &&
        std::all_of(m_second.begin(), m_second.end(), [](const QString& v) { return !v.isEmpty(); }))
        compare();
}

// Writes all thirty values each time, blanks included, so the stored row matches m_second whatever
// was changed or cleared since the last store. Without a loaded subject it returns false and shows
// nothing.
bool AnswerSheetCheck::storeKeying() {
    if (!m_loaded) return false;
    QString error;
    if (doubleentry::StoreSecondKeying(m_shell.installation.subjectDatabase(), m_code, m_second, &error)) return true;
    m_shell.prompts.message(this, QStringLiteral("ورود دوم در پرونده ذخیره نشد.\n%1").arg(error), kTitle,
                            Prompts::Icon::Warning);
    return false;
}

// Reached from the button and from the last box. The current digits are stored first, and if that
// fails the sheet stays open for keying and the first keying is not read.
void AnswerSheetCheck::compare() {
    if (!m_loaded || m_compared || !storeKeying()) return;
    store::Database db;
    bool read = db.open(m_shell.installation.subjectDatabase());
    if (read) {
        QStringList columns;
        for (int item = 1; item <= kItems; ++item) columns << QStringLiteral("\"%1\"").arg(item);
        store::Statement sheet = db.prepare(QStringLiteral("SELECT %1 FROM Answer WHERE Code = ? ORDER BY rowid LIMIT 1")
                                                .arg(columns.join(QStringLiteral(", "))));
        // The Answer row is looked up by the code exactly as the caller gave it, whereas the
        // AnswerKeying functions trim it first. m_code must therefore keep its original form.
        sheet.bind(1, m_code);
        read = sheet.next();
        for (int i = 0; read && i < kItems; ++i) m_first[size_t(i)] = sheet.value(i).toString();
    }
    if (!read) {
        m_shell.prompts.message(this, QStringLiteral("ورود اول پاسخنامه خوانده نشد.\n%1").arg(db.lastError()), kTitle,
                                Prompts::Icon::Warning);
        return;
    }
    // Set once the first keying has been read, so a failed read leaves the examiner free to
    // compare again. From here the second keying is final and entryChanged() ignores the boxes.
    m_compared = true;
    m_shell.record(doubleentry::SecondKeyingAction(), QStringLiteral("کد ") + m_code);
    m_resolutions.clear();
    // Values are compared as text, so two blanks agree, while "0" against a blank is a difference.
    // Going up by item keeps the list in sheet order.
    for (int item = 1; item <= kItems; ++item)
        if (m_first[size_t(item - 1)] != m_second[size_t(item - 1)])
            m_resolutions.push_back({item, m_first[size_t(item - 1)], m_second[size_t(item - 1)], QString()});
    m_frame1->setEnabled(false);
    m_save->hide();
    m_compare->hide();
    if (m_resolutions.isEmpty()) {
        // With no differences m_resolved is empty, so commit() finds nothing open and stores the
        // check straight away.
        commit();
        return;
    }
    // Kept apart from the chosen values because an empty value can be a valid choice: the paper
    // may really have no answer there, and an empty string alone could not tell that from an item
    // not yet looked at.
    m_resolved = QVector<bool>(m_resolutions.size(), false);
    m_grid->setRowCount(int(m_resolutions.size()));
    for (int row = 0; row < m_resolutions.size(); ++row) {
        const doubleentry::Resolution& r = m_resolutions[row];
        const QStringList cells{QString::number(r.item), shown(r.first), shown(r.second)};
        for (int column = 0; column < 3; ++column) {
            auto* cell = new QTableWidgetItem(cells[column]);
            cell->setTextAlignment(Qt::AlignCenter);
            m_grid->setItem(row, column, cell);
        }
        auto* chosen = new QLineEdit(m_grid);
        chosen->setObjectName(QStringLiteral("Chosen_%1").arg(r.item));
        chosen->setAccessibleName(QStringLiteral("مقدار پاسخنامه سؤال %1").arg(r.item));
        chosen->setMaxLength(1);
        chosen->setAlignment(Qt::AlignCenter);
        // The event filter sees key presses, not text arriving from a context menu paste or a
        // drop, so both of those ways in are closed.
        chosen->setContextMenuPolicy(Qt::NoContextMenu);
        chosen->setAcceptDrops(false);
        chosen->installEventFilter(this);
        // textEdited fires for the user's typing but not for setText(). With textChanged, choosing
        // a blank value in choose() could mark the row unresolved again when the box is emptied.
        connect(chosen, &QLineEdit::textEdited, this, [this, row](const QString& text) {
            m_resolutions[row].chosen = text;
            m_resolved[row] = !text.isEmpty();
            showUnresolved();
        });
        m_grid->setCellWidget(row, 3, chosen);
        auto* pick = new QWidget(m_grid);
        auto* pickLayout = new QHBoxLayout(pick);
        pickLayout->setContentsMargins(0, 0, 0, 0);
        const struct {
            const char* name;
            const char* caption;
            QString value;
        } picks[] = {{"First_%1", "مانند ورود اول", r.first}, {"Second_%1", "مانند ورود دوم", r.second}};
        for (const auto& p : picks) {
            auto* button = new QPushButton(QString::fromUtf8(p.caption), pick);
            button->setObjectName(QString::fromLatin1(p.name).arg(r.item));
            button->setAutoDefault(false);
            button->setAccessibleName(QString::fromUtf8(p.caption) + QStringLiteral("، سؤال %1").arg(r.item));
            pickLayout->addWidget(button);
            // The value is copied into the handler, since picks is gone by the time the button is
            // clicked.
            connect(button, &QPushButton::clicked, this, [this, row, value = p.value] { choose(row, value); });
        }
        m_grid->setCellWidget(row, 4, pick);
    }
    m_grid->resizeColumnsToContents();
    m_differences->show();
    m_resolve->show();
    showUnresolved();
    // Row 0 exists, because an empty list of differences has returned above.
    if (auto* first = m_grid->cellWidget(0, 3)) first->setFocus();
}

// Takes over one keying's value for a row. A blank counts as resolved here, unlike an emptied box,
// so these buttons are the way to confirm that an item has no answer.
void AnswerSheetCheck::choose(int row, const QString& value) {
    m_resolutions[row].chosen = value;
    m_resolved[row] = true;
    if (auto* box = qobject_cast<QLineEdit*>(m_grid->cellWidget(row, 3))) box->setText(value);
    showUnresolved();
}

// Must follow every change to m_resolved, since it sets both the count shown and whether the store
// button can be pressed.
void AnswerSheetCheck::showUnresolved() {
    const int left = int(std::count(m_resolved.begin(), m_resolved.end(), false));
    m_left->setText(left ? QStringLiteral("%1 سؤال هنوز با پاسخنامه سنجیده نشده است.").arg(left)
                         : QStringLiteral("همه اختلاف‌ها با پاسخنامه سنجیده شد."));
    m_resolve->setEnabled(left == 0);
}

QVector<int> AnswerSheetCheck::differingItems() const {
    QVector<int> items;
    for (const doubleentry::Resolution& r : m_resolutions) items << r.item;
    return items;
}

// Hands both keyings and the resolutions to CommitCheck(). If that fails the window stays open
// with the choices intact, so the store button can be pressed again.
void AnswerSheetCheck::commit() {
    // The button may be reached some other way; every difference is resolved before anything is stored.
    if (std::count(m_resolved.begin(), m_resolved.end(), false) > 0) return;
    QString error;
    if (!doubleentry::CommitCheck(m_shell.installation.subjectDatabase(), m_code, m_first, m_second, m_resolutions,
                                  keyer(), &error)) {
        m_shell.prompts.message(this, QStringLiteral("بررسی پاسخنامه ثبت نشد.\n%1").arg(error), kTitle,
                                Prompts::Icon::Warning);
        return;
    }
    m_checked = true;
    // Recorded after the commit, so the record never lists a resolution that was not stored.
    // Without differences the loop writes nothing.
    for (const doubleentry::Resolution& r : m_resolutions)
        m_shell.record(doubleentry::ResolutionAction(),
                       QStringLiteral("کد %1، سؤال %2: ورود اول %3، ورود دوم %4، پاسخنامه %5")
                           .arg(m_code)
                           .arg(r.item)
                           .arg(shown(r.first), shown(r.second), shown(r.chosen)));
    ShowTimedNotice(this, QStringLiteral("پاسخنامه بررسی شد و پاسخ‌ها ثبت گردید"));
    done(QDialog::Accepted);
}

// Escape and the window's close button arrive here too. The window closes even when the store
// fails, after its message. Choices made in the difference table but not committed are dropped.
void AnswerSheetCheck::reject() {
    // What was keyed is kept; the sheet stays unchecked.
    if (!m_compared) storeKeying();
    done(QDialog::Rejected);
}

namespace doubleentry {

// Scoring has to wait for the result, as this may open message boxes and a whole dialog. A failed
// read of how the answers were entered counts as a refusal, not as permission.
bool MayScore(QWidget* parent, Shell& shell, const QString& code, const RunModal& runModal) {
    if (!IsOn(shell.installation)) return true;
    QString way;
    {
        // Closed before anything is written: an open read would hold the file against the writes.
        store::Database db;
        bool ok = db.open(shell.installation.subjectDatabase());
        if (ok) way = SheetWay(db, SheetCode(code), &ok);
        if (!ok) {
            shell.prompts.message(parent,
                                  QStringLiteral("خوانده نشد که پاسخ‌های این آزمودنی چگونه وارد شده است؛ نمره‌ها "
                                                 "محاسبه نشد.\n%1")
                                      .arg(db.lastError()),
                                  kTitle, Prompts::Icon::Warning);
            return false;
        }
    }
    // A subject with no noted way gives an empty string and passes, and so does a sheet that
    // CommitCheck() has marked as keyed twice.
    if (way != history::kKeyedSheet) return true;
    // Asked before the offer, so an examiner who may not do the second keying is told why and
    // never sees the question.
    const QString refusal = SecondKeyingRefusal(shell, code);
    if (!refusal.isEmpty()) {
        shell.prompts.message(parent, refusal, kTitle, Prompts::Icon::Warning);
        return false;
    }
    if (!shell.prompts.askYesNo(parent,
                                QStringLiteral("پاسخ‌های این آزمودنی از پاسخنامه کاغذی وارد شده و هنوز بررسی "
                                               "نشده است؛ پیش از کلید گذاري، پاسخنامه باید یک بار دیگر وارد "
                                               "شود.\nآیا ورود دوم پاسخنامه را اکنون انجام می‌دهید؟"),
                                kTitle, Prompts::Icon::Question))
        return false;
    // The dialog lives on this stack frame, so runModal must not return before the dialog has
    // closed. The untrimmed code is passed on for the Answer look-up.
    AnswerSheetCheck check(shell, code, parent);
    if (!check.isLoaded()) return false;
    runModal(check);
    // Taken from the stored state and not from the dialog's result, so leaving the window early in
    // any way gives false.
    return check.isChecked();
}

}  // namespace doubleentry
