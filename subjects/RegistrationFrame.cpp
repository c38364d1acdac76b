#include "subjects/RegistrationFrame.h"

#include "shell/Accessibility.h"
#include "shell/Binding.h"
#include "shell/NumberKeyFilter.h"
#include "shell/Shell.h"
#include "shell/TimedNotice.h"
#include "shell/Twips.h"
#include "store/Database.h"
#include "store/FileSafety.h"
#include "store/RecordSet.h"
#include "subjects/PersianCalendar.h"
#include "subjects/ProposeCode.h"
#include "subjects/RegisterSubject.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>

namespace {

const QString kCodeField = QStringLiteral("Code");

// The system's long time format without its time-zone part: hours, minutes and seconds.
QString longTimeText(const QTime& time) {
    const QLocale system = QLocale::system();
    QString format = system.timeFormat(QLocale::LongFormat);
    // Matches a run of t standing alone, with the blanks before it and brackets around it:
    // "HH:mm:ss (t)" becomes "HH:mm:ss". The word boundaries spare a t inside a longer word.
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?\\bt+\\b\\)?"));
    format.remove(zone);
    // Trimming matters when the zone stood first in the format, since removing it leaves a leading
    // blank.
    return system.toString(time, format.trimmed());
}

// " :نام"-style captions are written for labels that read left to right.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Qt mirrors AlignLeft in right-to-left widgets. With the label itself set left to right, the
    // text stays at the physical left edge, which in a right-to-left grid is the side next to its
    // box.
    label->setLayoutDirection(Qt::LeftToRight);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}


}  // namespace

RegistrationFrame::RegistrationFrame(Shell& shell, RecordSet& settings, RecordSet& subjects, RecordSet& codes,
                                     std::function<void()> resetMainWindow, QWidget* parent)
    : QFrame(parent),
      m_shell(shell),
      m_settings(settings),
      m_subjects(subjects),
      m_codes(codes),
      m_resetMainWindow(std::move(resetMainWindow)) {
    setObjectName(QStringLiteral("Frame10"));
    setFrameShape(QFrame::StyledPanel);
    setGeometry(twipsRect(1500, 780, 6675, 2895));
    // The controls must exist before the calls below: showCodeLabel() writes to m_codeLabel, and
    // UseEnterKey() is handed m_command8, both of which are null until then.
    buildControls();
    connect(&m_settings, &RecordSet::currentChanged, this, &RegistrationFrame::showCodeLabel);
    showCodeLabel();
    UseEnterKey(this, m_command8);
    hide();
}

void RegistrationFrame::buildControls() {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(twips(120), twips(90), twips(120), twips(90));
    grid->setHorizontalSpacing(twips(90));
    grid->setVerticalSpacing(twips(45));

    const auto box = [this](const char* name, const QString& field) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        Bind(edit, &m_subjects, field);
        return edit;
    };
    const auto list = [this](const char* name, const QStringList& items) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(name));
        combo->addItems(items);
        combo->setCurrentIndex(-1);
        return combo;
    };

    m_codeLabel = caption(QString(), this);
    m_codeLabel->setObjectName(QStringLiteral("Label11"));
    m_text11 = box("Text11", kCodeField);
    m_text6 = box("Text6", QStringLiteral("FName"));
    m_text4 = box("Text4", QStringLiteral("LName"));
    m_text5 = box("Text5", QStringLiteral("Sen"));
    m_text5->setMaxLength(2);
    // Typed keys meet the key filter; the validator keeps pasted text to digits as well.
    m_text5->installEventFilter(new NumberKeyFilter(m_text5));
    UseLatinDigits(m_text5, QRegularExpression(QStringLiteral("[0-9]*")));
    UseLatinDigits(m_text11);
    m_combo2 = list("Combo2", {QStringLiteral("مرد"), QStringLiteral("زن")});
    m_combo2->setToolTip(QStringLiteral("جنسيت را انتخاب كنيد"));
    m_combo1 = list("Combo1", {QStringLiteral("مجرد"), QStringLiteral("متأهل")});
    m_combo1->setToolTip(QStringLiteral("وضعيت تأهل خود را مشخص کنيد"));
    m_combo3 =
        list("Combo3", {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                        QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")});
    m_text7 = box("Text7", QStringLiteral("Tahsil"));
    m_text8 = box("Text8", QStringLiteral("Date"));
    UseLatinDigits(m_text8);
    m_text9 = box("Text9", QStringLiteral("Time"));
    m_text9->setReadOnly(true);

    // The lists are not bound: each choice is copied into its field of the pending row.
    const auto copyChoice = [this](QComboBox* combo, const QString& field) {
        connect(combo, &QComboBox::currentTextChanged, this, [this, field](const QString& text) {
            if (m_subjects.isNewRow()) m_subjects.setValue(field, text);
        });
    };
    copyChoice(m_combo1, QStringLiteral("Taahol"));
    copyChoice(m_combo2, QStringLiteral("Jens"));
    copyChoice(m_combo3, QStringLiteral("Group"));

    // Two columns; under right-to-left layout the first column is the right one.
    const QList<QPair<QString, QWidget*>> first{{QString(), m_text11},
                                                {QStringLiteral(" :نام"), m_text6},
                                                {QStringLiteral(" :نام خانوادگي"), m_text4},
                                                {QStringLiteral(" :سن"), m_text5},
                                                {QStringLiteral(" :جنس"), m_combo2}};
    const QList<QPair<QString, QWidget*>> second{{QStringLiteral(" :تاهل"), m_combo1},
                                                 {QStringLiteral(" :گروه"), m_combo3},
                                                 {QStringLiteral(" :تحصيلات"), m_text7},
                                                 {QStringLiteral(" :تاريخ"), m_text8},
                                                 {QStringLiteral(" :ساعت"), m_text9}};
    for (int row = 0; row < first.size(); ++row) {
        grid->addWidget(row == 0 ? m_codeLabel : caption(first[row].first, this), row, 0);
        grid->addWidget(first[row].second, row, 1);
        grid->addWidget(caption(second[row].first, this), row, 2);
        grid->addWidget(second[row].second, row, 3);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    m_command8 = new QPushButton(QStringLiteral("ذخيره"), this);
    m_command8->setObjectName(QStringLiteral("Command8"));
    m_command10 = new QPushButton(QStringLiteral("انصراف"), this);
    m_command10->setObjectName(QStringLiteral("Command10"));
    for (QPushButton* button : {m_command8, m_command10}) button->setMinimumSize(twipsSize(1350, 390));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(twips(240));
    buttons->addStretch();
    buttons->addWidget(m_command8);
    buttons->addWidget(m_command10);
    buttons->addStretch();
    grid->addLayout(buttons, int(first.size()), 0, 1, 4);
    connect(m_command8, &QPushButton::clicked, this, &RegistrationFrame::save);
    connect(m_command10, &QPushButton::clicked, this, &RegistrationFrame::cancel);
}

// Runs once at construction and again whenever the settings record changes. The control names are
// renewed each time, as they are taken from the labels and would otherwise keep the old word for
// the code.
void RegistrationFrame::showCodeLabel() {
    m_codeLabel->setText(m_settings.hasCurrent()
                             ? QStringLiteral(":") + m_settings.text(QStringLiteral("T11"))
                             : QStringLiteral(":کدآزمودني"));
    NameControlsFromLabels(this);
}

// Sets the box and the pending row together, so the checks and writeSubject(), which read the row,
// see the value without depending on the binding to pass on a text set by the program.
void RegistrationFrame::put(QLineEdit* box, const QString& field, const QString& text) {
    box->setText(text);
    m_subjects.setValue(field, text);
}

void RegistrationFrame::Open() {
    m_subjects.refresh();
    m_codes.refresh();
    if (m_resetMainWindow) m_resetMainWindow();
    setGeometry(twipsRect(1500, 780, 6675, 2895));
    show();
    raise();
    // The frame opens on the first name; Tab visits every box of the frame before its buttons.
    SetReadingTabOrder(this, m_text6);
    m_subjects.addNew();
    const QDateTime now = QDateTime::currentDateTime();
    put(m_text9, QStringLiteral("Time"), longTimeText(now.time()));
    put(m_text8, QStringLiteral("Date"), ToPersianDate(now, 0));
    m_text6->setFocus();
    // The proposal is empty for an empty IDE table: the examiner then types a code.
    bool failed = false;
    m_proposal = ProposeCode(m_codes.database(), &failed);
    if (!m_proposal.isEmpty()) put(m_text11, kCodeField, m_proposal);
    emit registrationStarted();
    // The codes could not be read: the box is empty for that reason, not for want of subjects.
    if (failed) reportNoProposal(m_codes.database().lastError());
}

// Copies the lists once more at save. A choice already showing when the row was started raises no
// currentTextChanged, so the connected copy alone would leave its field unset.
void RegistrationFrame::copyChoices() {
    if (!m_subjects.isNewRow()) return;
    m_subjects.setValue(QStringLiteral("Taahol"), m_combo1->currentText());
    m_subjects.setValue(QStringLiteral("Jens"), m_combo2->currentText());
    m_subjects.setValue(QStringLiteral("Group"), m_combo3->currentText());
}

void RegistrationFrame::save() {
    if (!m_subjects.isNewRow()) return;
    copyChoices();

    struct Check {
        const char* field;
        const char* notice;
        QWidget* focus;
    };
    const Check checks[] = {
        {"Code", "کد آزمودني را وارد کنيد", m_text11},
        {"FName", "نام آزمودني را وارد کنيد", m_text6},
        {"LName", "نام خانوادگي آزمودني را وارد کنيد", m_text4},
        {"Jens", "جنسيت آزمودني را مشخص کنيد", m_combo2},
        {"Sen", "سن آزمودني را وارد کنيد", m_text5},
        {"Taahol", "وضعيت تاهل آزمودني را مشخص کنيد", m_combo1},
        {"Group", "گروه را مشخص کنيد", m_combo3},
        {"Tahsil", "ميزان تحصيلات آزمودني را وارد کنيد", m_text7},
    };
    // Only an empty text is missing: a single blank counts as filled in.
    for (const Check& check : checks) {
        if (!m_subjects.text(QLatin1String(check.field)).isEmpty()) continue;
        ShowTimedNotice(window(), QString::fromUtf8(check.notice));
        check.focus->setFocus();
        return;
    }
    // The date is the one box typed in a fixed form: it must name a day that exists.
    const QString date = m_subjects.text(QStringLiteral("Date"));
    if (!date.isEmpty() && !ParsePersianDate(date).valid) {
        ShowTimedNotice(window(),
                        QStringLiteral("این تاریخ در تقویم وجود ندارد؛ تاریخ را مانند 1403/05/09 وارد کنید"));
        m_text8->setFocus();
        m_text8->selectAll();
        return;
    }
    emit inputsAccepted();

    const QString code = m_subjects.text(kCodeField);
    m_codes.refresh();
    m_codes.filter(kCodeField, code);
    if (!m_codes.isEmpty()) {
        ShowTimedNotice(window(), QStringLiteral("فردديگري با اين کد ثبت شده"));
        m_codes.refresh();
        // On a clinic server the code this frame proposed may have gone to another seat since:
        // the box gets a fresh proposal.
        if (m_codes.database().isServer() && code == m_proposal) {
            m_proposal = ProposeCode(m_codes.database());
            if (!m_proposal.isEmpty()) put(m_text11, kCodeField, m_proposal);
        }
        return;
    }
    m_codes.refresh();

    bool codeTaken = false;
    const bool stored = writeSubject(code, codeTaken);
    if (codeTaken) {
        // Another seat of the clinic's server registered this code after the check above: the
        // examiner gets a fresh proposal and saves again.
        const QString proposal = ProposeCode(m_codes.database());
        m_proposal = proposal;
        if (!proposal.isEmpty()) put(m_text11, kCodeField, proposal);
        ShowTimedNotice(window(), proposal.isEmpty()
                                      ? QStringLiteral("کد «%1» را همین حالا رایانه دیگری ثبت کرد؛ کد دیگری بنویسید.")
                                            .arg(code)
                                      : QStringLiteral("کد «%1» را همین حالا رایانه دیگری ثبت کرد؛ کد «%2» پیشنهاد "
                                                       "شد. دوباره روی «ذخيره» کلیک کنید.")
                                            .arg(code, proposal));
        m_text11->setFocus();
        return;
    }
    if (!stored) {
        // Nothing was stored; the frame keeps what was typed so the examiner can save again.
        m_shell.prompts.message(window(),
                                QStringLiteral("آزمودنی ذخیره نشد؛ هیچ بخشی از مشخصات او در پرونده ثبت نشد. "
                                               "آنچه وارد کرده‌اید در فرم مانده است؛ دوباره روی «ذخيره» "
                                               "کلیک کنید.") +
                                    m_serverTrouble,
                                QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return;
    }
    if (m_resetMainWindow) m_resetMainWindow();
    emit subjectRegistered();
    ShowTimedNotice(window(), QStringLiteral("ذخيره شد"));
}

// The subject's IDE row and, unless one carries the code already, the empty Answer row are
// written in one transaction: the subject is stored whole or not at all.
bool RegistrationFrame::writeSubject(const QString& code, bool& codeTaken) {
    m_serverTrouble.clear();
    QStringList fields;
    QVariantList values;
    for (const QString& field : m_subjects.fieldNames()) {
        const QVariant value = m_subjects.value(field);
        if (value.isNull()) continue;
        fields << field;
        values << value;
    }
    // The subject set's own connection: a save opens none of its own.
    store::Database& db = m_subjects.database();
    QString error;
    const Registration outcome = RegisterSubject(db, code, fields, values, &error);
    codeTaken = outcome == Registration::CodeTaken;
    if (outcome == Registration::Stored) return true;
    // A server that cannot be reached is named in the message (the error says which one).
    if (store::Database::isServerAddress(m_subjects.databasePath()) && error.contains(QStringLiteral("ارتباط با سرور")))
        m_serverTrouble = QLatin1Char('\n') + error;
    return false;
}

void RegistrationFrame::reportNoProposal(const QString& error) {
    m_shell.prompts.message(window(),
                            QStringLiteral("کدهای ثبت‌شده از پایگاه داده خوانده نشد، پس کدی پیشنهاد نشد. "
                                           "کد را خودتان بنویسید یا فرم را ببندید و دوباره باز کنید.\n") +
                                error,
                            QStringLiteral("Zorv"), Prompts::Icon::Warning);
}

void RegistrationFrame::cancel() {
    if (m_resetMainWindow) m_resetMainWindow();
}
