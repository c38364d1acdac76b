/*
 * Lets a user pick a subject by code and key thirty answers into that subject's row. loadSubject()
 * points the record sets at the subject, and the hidden cells bound to the row fill the visible
 * boxes through showStoredAnswer(). Typing runs the other way: eventFilter() passes a digit,
 * answerTyped() puts it in the row and moves on, and commitAnswers() writes the row. m_loading
 * tells the two directions apart: loadSubject() sets it and a typing key clears it, so boxes
 * filled by the program are not taken for typing.
 */
#include "testing/AnswerSheet.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/Accessibility.h"
#include "shell/Binding.h"
#include "shell/NumberKeyFilter.h"
#include "shell/Shell.h"
#include "shell/Skin.h"
#include "shell/TimedNotice.h"
#include "shell/Twips.h"
#include "store/FileSafety.h"
#include "testing/AnswerGrid.h"

namespace {

// "0" to "3" pass; "4", an empty text, "12" and a Persian digit do not.
bool isAnswerCode(const QString& text) {
    return text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('3');
}


}  // namespace

AnswerSheet::AnswerSheet(Shell& shell, QWidget* parent) : QDialog(parent), m_shell(shell) {
    setObjectName(QStringLiteral("Frmpas2"));
    setWindowTitle(QStringLiteral("پاسخنامه"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twipsSize(9600, 7500));
    buildControls();

    ApplyCurrentSkin(this, m_shell.installation);
    const Installation& installation = m_shell.installation;
    m_adodc1.open(installation.settingsDatabase(), QStringLiteral("SELECT * FROM Theme "));
    m_adodc2.open(installation.subjectDatabase(), QStringLiteral("SELECT * FROM Answer "));
    m_adodc8.open(installation.subjectDatabase(), QStringLiteral("SELECT * FROM IDE "));
    m_codeLabel->setText(QStringLiteral(":") + m_adodc1.text(QStringLiteral("T11")));
    m_frame1->hide();
    // Only the hidden cells are bound, to the columns named "1" to "30". The visible boxes are
    // kept apart, so a stored text that is no answer code can be left out of sight without being
    // overwritten.
    for (int i = 1; i <= kItems; ++i) Bind(m_txt2[i], &m_adodc2, QString::number(i));
    m_loading = true;
    NameControlsFromLabels(this);
}

void AnswerSheet::buildControls() {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(twips(240), twips(180), twips(240), twips(180));
    page->setSpacing(twips(120));

    auto* top = new QHBoxLayout;
    m_codeLabel = new QLabel(this);
    m_codeLabel->setObjectName(QStringLiteral("Label1"));
    m_codeLabel->setLayoutDirection(Qt::LeftToRight);
    m_text4 = new QLineEdit(this);
    m_text4->setObjectName(QStringLiteral("Text4"));
    m_text4->setFixedWidth(twips(1800));
    UseLatinDigits(m_text4);
    m_command3 = new QPushButton(QStringLiteral("انتخاب آزمودني"), this);
    m_command3->setObjectName(QStringLiteral("Command3"));
    m_text10 = new QLineEdit(this);
    m_text10->setObjectName(QStringLiteral("Text10"));
    m_text10->setReadOnly(true);
    m_text10->setFocusPolicy(Qt::NoFocus);
    m_text10->setAccessibleName(QStringLiteral("نام آزمودني"));
    top->addWidget(m_codeLabel);
    top->addWidget(m_text4);
    top->addWidget(m_command3);
    top->addSpacing(twips(240));
    top->addWidget(m_text10, 1);
    page->addLayout(top);

    auto* instruction = new QLabel(
        QStringLiteral(
            "جهت گزينه هرگز عدد0 ، گزينه بندرت عدد 1 ، گزينه گاهي اوقات عدد 2، گزينه هميشه  عدد 3 وارد "
            "نماييد و گزينه هاي بدون پاسخ را خالي بگذاريد"),
        this);
    instruction->setObjectName(QStringLiteral("Label2"));
    instruction->setWordWrap(true);
    instruction->setAlignment(Qt::AlignCenter);
    page->addWidget(instruction);

    // Three columns of ten; under right-to-left layout items 1-10 stand on the right.
    m_frame1 = BuildAnswerGrid(this, this, [this](int i, QLabel* number, QLineEdit* entry) {
        number->setObjectName(QStringLiteral("Label3_%1").arg(i));
        auto* cell = new QLineEdit(entry->parentWidget());
        cell->setObjectName(QStringLiteral("Txt2_%1").arg(i));
        cell->hide();
        m_txt1[i] = entry;
        m_txt2[i] = cell;
        // i is captured by value, as these handlers run long after this callback has returned.
        connect(entry, &QLineEdit::textChanged, this, [this, i] { answerTyped(i); });
        connect(cell, &QLineEdit::textChanged, this, [this, i] { showStoredAnswer(i); });
    });
    page->addWidget(m_frame1, 1, Qt::AlignHCenter);
    page->addStretch();

    auto* buttons = new QHBoxLayout;
    m_command1 = new QPushButton(QStringLiteral("ذخيره"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command2 = new QPushButton(QStringLiteral("خروج"), this);
    m_command2->setObjectName(QStringLiteral("Command2"));
    buttons->addStretch();
    buttons->addWidget(m_command1);
    buttons->addWidget(m_command2);
    buttons->addStretch();
    page->addLayout(buttons);

    // Enter selects the subject from the code box and presses no button.
    for (QPushButton* button : {m_command1, m_command2, m_command3}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(twips(1500));
    }
    connect(m_command3, &QPushButton::clicked, this, &AnswerSheet::loadSubject);
    connect(m_text4, &QLineEdit::returnPressed, this, &AnswerSheet::loadSubject);
    connect(m_command1, &QPushButton::clicked, this, &AnswerSheet::save);
    connect(m_command2, &QPushButton::clicked, this, &AnswerSheet::leave);
}

void AnswerSheet::loadSubject() {
    // Set before the rows change and left set on return, as boxes refilled by the filtering must
    // not be written back. The next key that types or deletes clears it in eventFilter().
    m_loading = true;
    const QString code = m_text4->text();
    if (code.isEmpty()) {
        ShowTimedNotice(this, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
        return;
    }
    // Entries keyed for the subject on screen are stored before another subject is loaded.
    if (!commitAnswers()) {
        reportNotStored();
        return;
    }
    m_adodc8.filter(QStringLiteral("Code"), code);
    const bool none = m_adodc8.isEmpty();
    // Asked before none is used, so an unreadable file is not reported as an unknown subject.
    if (m_adodc8.readFailed()) {
        reportReadFailure(m_adodc8);
        return;
    }
    if (none) {
        ShowTimedNotice(this, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
        return;
    }
    // A code left from the subject before would be sent out below as this subject's code.
    m_missingRowCode.clear();
    m_adodc2.filter(QStringLiteral("code"), code);
    if (m_adodc2.isEmpty() && !m_adodc2.readFailed()) {
        // Registration writes the Answer row under the code without its surrounding blanks.
        const QString trimmed = store::TrimBlanks(code);
        // For " 12 " the text as typed is tried first and "12" second.
        if (trimmed != code) m_adodc2.filter(QStringLiteral("code"), trimmed);
        // A registered subject without an answer row gets one with the first answer keyed.
        if (m_adodc2.isEmpty() && !m_adodc2.readFailed()) m_missingRowCode = trimmed;
    }
    // An answer row that could not be read must not be taken for a missing one: a second row
    // would be made with the first answer keyed.
    if (m_adodc2.readFailed()) {
        reportReadFailure(m_adodc2);
        return;
    }
    m_text10->setText(m_adodc8.text(QStringLiteral("FName")) + QLatin1Char(' ') +
                      m_adodc8.text(QStringLiteral("LName")));
    m_frame1->show();
    emit subjectLoaded(m_missingRowCode.isEmpty() ? m_adodc2.text(QStringLiteral("Code")) : m_missingRowCode);
}

void AnswerSheet::showStoredAnswer(int item) {
    const QString stored = m_txt2[item]->text();
    // A stored text that is no answer code shows as an empty box; the file keeps it until the
    // box is typed into.
    const QString shown = stored.isEmpty() || isAnswerCode(stored) ? stored : QString();
    // Leaves a box alone that already shows the text, which ends the round trip if storing a typed
    // answer comes back through the bound cell.
    if (m_txt1[item]->text() != shown) m_txt1[item]->setText(shown);
}

void AnswerSheet::answerTyped(int item) {
    if (m_loading) return;
    QLineEdit* next = item < kItems ? m_txt1[item + 1] : nullptr;
    if (next) {
        // A digit with a next box counts twice, here and below, and a cleared box once: digits in
        // three such boxes add 6 in all. Item 30 adds nothing, so its answer waits for a later
        // commit, such as the one in save() or leave().
        ++m_counter;
        next->setFocus();
    }
    const QString text = m_txt1[item]->text();
    const QString column = QString::number(item);
    if (text.isEmpty()) {
        // A null value, not 0, as 0 is itself an answer.
        m_adodc2.setValue(column, QVariant());
    } else {
        m_adodc2.setValue(column, text);
        if (next) {
            ++m_counter;
            // The box holds one character, so an old answer must be selected for the next digit to
            // replace it.
            next->selectAll();
            next->setFocus();
        }
    }
    if (m_counter >= kCommitEvery) {
        m_counter = 0;
        if (!commitAnswers()) reportNotStored();
    }
}

bool AnswerSheet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keys that type nothing (arrows, Tab, Escape, Shift) pass and do not count as typing.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Escape)
        return false;
    // Backspace and Delete carry a control character as their text, so they must be let through
    // before the test for an answer code below.
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
        m_loading = false;
        return false;
    }
    const QString text = key->text();
    if (text.isEmpty()) return false;
    m_loading = false;
    // A digit typed on a Persian keyboard comes back through this filter as the digit 0-9.
    if (RetypeAsLatinDigit(watched, *key)) return true;
    // The row has to exist before the box changes, as answerTyped() writes into it at once. If it
    // cannot be made, true is returned, the digit is swallowed and the box stays as it was.
    if (isAnswerCode(text)) return !createMissingRow();
    QApplication::beep();
    return true;
}

bool AnswerSheet::createMissingRow() {
    // Nothing to do counts as success: the subject has a row, or none was found missing.
    if (m_missingRowCode.isEmpty() || m_adodc2.hasCurrent()) return true;
    m_adodc2.addNew();
    m_adodc2.setValue(QStringLiteral("Code"), m_missingRowCode);
    if (!m_adodc2.update()) {
        // Drops the row just begun; m_missingRowCode is kept, so a later digit can try again.
        m_adodc2.cancelUpdate();
        QApplication::beep();
        m_shell.prompts.message(this,
                                QStringLiteral("برای این آزمودنی ردیف پاسخ ساخته نشد؛ پاسخنامه او را "
                                               "نمی‌توان ثبت کرد."),
                                QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return false;
    }
    m_missingRowCode.clear();
    return true;
}

// No current row means nothing to write and counts as success, so leaving without a subject, or
// picking the first one, raises no error.
bool AnswerSheet::commitAnswers() { return !m_adodc2.hasCurrent() || m_adodc2.update(); }

void AnswerSheet::reportReadFailure(const RecordSet& set) {
    m_shell.prompts.message(this, ReadFailedText(set.readError()), QStringLiteral("Zorv"), Prompts::Icon::Warning);
}

void AnswerSheet::reportNotStored() {
    m_shell.prompts.message(this,
                            QStringLiteral("پاسخ‌های واردشده در پرونده ذخیره نشد. پیش از بستن پنجره دوباره "
                                           "روی "
                                           "«ذخيره» کلیک کنید."),
                            QStringLiteral("Zorv"), Prompts::Icon::Warning);
}

void AnswerSheet::save() {
    if (m_text4->text().isEmpty()) {
        ShowTimedNotice(
            this, QStringLiteral("ابتدا کدآزمودني مورد نظر را وارد نموده سپس روي انتخاب آزمودني کليک كنيد"));
        return;
    }
    // Stores the row loaded last, whatever the code box says now: with 12 loaded and 15 typed but
    // not selected, the answers of 12 are written.
    const bool stored = commitAnswers();
    // Restarts the count even after a failure, so the next automatic attempt comes a full round
    // later.
    m_counter = 0;
    if (!stored) {
        reportNotStored();
        return;
    }
    ShowTimedNotice(this, QStringLiteral("تغييرات با موفقيت ذخيره گرديد"));
}

// The question is asked only when the commit fails; No returns to the window with the entries
// still in place.
void AnswerSheet::leave() {
    // Entries typed since the last commit are stored on the way out.
    if (!commitAnswers() && !m_shell.prompts.askYesNo(this,
                                                      QStringLiteral("پاسخ‌های واردشده ذخیره نشد. آیا بدون "
                                                                     "ذخیره خارج می‌شوید؟"),
                                                      QStringLiteral("Zorv"), Prompts::Icon::Warning))
        return;
    m_adodc2.cancelUpdate();
    // done() is used and not reject(), which leads back here and would never end.
    done(QDialog::Accepted);
}

// Escape and the title bar's close button arrive here, so they store the answers just as the exit
// button does.
void AnswerSheet::reject() { leave(); }
