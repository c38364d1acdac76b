/*
 * Runs the scoring of one questionnaire from code entry to stored result. The constructor builds
 * the controls and then loads them, binding the particulars boxes to one record set; scoring reads
 * a subject's answers through a second and writes the three scores through a third. The code
 * remembered after a scoring links the steps: the profile opens only while it is set, and showing
 * the profile clears it. The result boxes, the scale table and the list of scores share one index
 * order, so a row means the same scale throughout.
 */
#include "scoring/ScoringWindow.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>

#include "shell/Accessibility.h"
#include "shell/Bidi.h"
#include "shell/Binding.h"
#include "shell/Skin.h"
#include "shell/TimedNotice.h"
#include "shell/Twips.h"
#include "records/Administrations.h"
#include "records/Norms.h"
#include "scoring/ProfileChartWindow.h"
#include "scoring/ScoringKey.h"
#include "scoring/PrintSubjectsReport.h"

namespace {

const QString kSubjects = QStringLiteral("SELECT * FROM IDE ");

// One row of the particulars block. The field name serves three times: as the IDE column the box
// is bound to, and as the ending of the object names of the box ("TxtSen") and of its label
// ("LblSen"). A null label marks the row whose caption is only known once the settings record is
// open.
struct Detail {
    const char* field;
    const char* label;  // written for a label read left to right, as the test window has them
};

// The subject details block, as the test window shows it; the code's label comes from T11.
const Detail kDetails[9] = {
    {"Code", nullptr},  {"FName", " :نام"},         {"LName", " :نام خانوادگي"},   {"Jens", " :جنس"},
    {"Sen", " :سن"},    {"Taahol", " :وضعيت تاهل"}, {"Tahsil", " :ميزان تحصيلات"}, {"Date", " :تاريخ"},
    {"Time", " :ساعت"},
};

const QString kHelp = QStringLiteral(
    "در اين قسمت از نرم افزار ابتدا روي انتخاب آزمودني \n"
    "کليک کرده سپس کد آزمودني را وارد کنيد و دکمه اينتر \n"
    "را فشار دهيد نتيجه آزمون نمايش داده و ذخيره خواهد \n"
    "شد در صورتيکه تمايل داريد نتيجه آزمون را پرينت \n"
    "بگيريد روي مشاهده پروفايل کليک کنيد و در صورتيکه \n"
    "تمايل به پرينت نتيجه آزمون کل آزمودنيها را داريد روي \n"
    "دکمه پرينت کل آزمودنيها کليک کنيد");

QLabel* detailLabel(const QString& text, QWidget* parent, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    // These captions carry their colon for left-to-right reading (" :نام"); the colon sits
    // beside the box.
    label->setLayoutDirection(Qt::LeftToRight);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute);
    return label;
}

}  // namespace

// The order matters: load() binds boxes and fills a label that buildControls() creates, and the
// controls are named from their labels only after load() has put in the code's caption, which is
// empty until then.
ScoringWindow::ScoringWindow(Shell& shell, QWidget* parent) : QWidget(parent), m_shell(shell) {
    setObjectName(QStringLiteral("FrmkLID"));
    setWindowTitle(QStringLiteral("کليد گذاري"));
    // Qt::Window keeps this a window of its own even when a parent is given; without it a parented
    // widget would be embedded in the parent.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twipsSize(9600, 5700));
    buildControls();
    load();
    NameControlsFromLabels(this);
    UseEnterKey(this);
}

// The chart has no parent, so no widget tree deletes it. If it was closed earlier it has deleted
// itself and the QPointer is null, which makes this delete do nothing.
ScoringWindow::~ScoringWindow() { delete m_chart; }

ProfileChartWindow* ScoringWindow::chart() const { return m_chart; }

void ScoringWindow::buildControls() {
    auto* details = new QGroupBox(QStringLiteral("مشخصات آزمودني"), this);
    details->setObjectName(QStringLiteral("Frame5"));
    details->setGeometry(twipsRect(4500, 240, 4800, 4560));
    m_frame5 = details;
    // Rows stand 450 twips apart: row 0 starts at 330 and row 8 at 330 + 8 * 450 = 3930, ending at
    // 4290 inside the frame's height of 4560. A tenth row would need a taller frame.
    for (int i = 0; i < 9; ++i) {
        const int top = 330 + i * 450;
        auto* box = new QLineEdit(details);
        box->setObjectName(QStringLiteral("Txt") + QLatin1String(kDetails[i].field));
        box->setGeometry(twipsRect(150, top, 2900, 360));
        // AlignAbsolute keeps the text on the right; without it Qt swaps left and right when the
        // layout direction is right to left.
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
        m_details[size_t(i)] = box;
        QLabel* label = detailLabel(kDetails[i].label ? QString::fromUtf8(kDetails[i].label) : QString(),
                                    details, twipsRect(3100, top, 1600, 360));
        label->setObjectName(QStringLiteral("Lbl") + QLatin1String(kDetails[i].field));
        // Row 0 has no caption of its own yet, so its label is kept for load() to fill.
        if (i == 0) m_codeLabel = label;
    }

    auto* results = new QGroupBox(QStringLiteral("نتيجه آزمون"), this);
    results->setObjectName(QStringLiteral("Frame3"));
    results->setGeometry(twipsRect(300, 240, 3900, 1950));
    // These captions must stay in the order of scoring::kScales, since the box beside each one
    // takes its column name, and later its score, from the same index.
    const char* const scaleLabels[3] = {"رفتار پرخاشگرانه", "فکر پرخاشگرانه ", "احساس پرخاشگرانه "};
    for (int i = 0; i < 3; ++i) {
        const int top = 360 + i * 500;
        auto* box = new QLineEdit(results);
        box->setObjectName(QStringLiteral("Txt") + QLatin1String(scoring::kScales[size_t(i)].field));
        box->setGeometry(twipsRect(150, top, 1300, 380));
        box->setReadOnly(true);
        box->setAlignment(Qt::AlignCenter);
        m_results[size_t(i)] = box;
        auto* label = new QLabel(QString::fromUtf8(scaleLabels[i]), results);
        label->setGeometry(twipsRect(1550, top, 2200, 380));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
    }
    results->hide();
    m_frame3 = results;

    const auto button = [this](const char* name, const char* caption, int top) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(twipsRect(300, top, 3900, 450));
        return b;
    };
    QPushButton* command1 = button("Command1", "انتخاب آزمودني", 2400);
    QPushButton* command5 = button("Command5", "مشاهده پروفايل", 2950);
    QPushButton* command3 = button("Command3", "پرينت کل  آزمودني ها ", 3500);
    QPushButton* command2 = button("Command2", "راهنما", 4050);
    QPushButton* command4 = button("Command4", " خروج", 4600);

    m_norms = new QLabel(this);
    m_norms->setObjectName(QStringLiteral("LabelNorms"));
    // The label ends at 4920 + 900 = 5820 twips, below the opening height of 5700, so makeRoom()
    // has to run before it can be seen whole.
    m_norms->setGeometry(twipsRect(4500, 4920, 4800, 900));
    m_norms->setWordWrap(true);
    m_norms->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_norms->hide();

    m_frame2 = new QFrame(this);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    m_frame2->setFrameShape(QFrame::StyledPanel);
    m_frame2->setAutoFillBackground(true);
    m_frame2->setGeometry(twipsRect(300, 240, 9000, 5160));
    m_helpText = new QPlainTextEdit(kHelp, m_frame2);
    m_helpText->setObjectName(QStringLiteral("TxtHelp"));
    m_helpText->setReadOnly(true);
    SetRightToLeftLines(m_helpText);
    m_helpText->setGeometry(twipsRect(150, 150, 8700, 4200));
    auto* command7 = new QPushButton(QStringLiteral("خروج"), m_frame2);
    command7->setObjectName(QStringLiteral("Command7"));
    command7->setGeometry(twipsRect(150, 4530, 1800, 450));
    m_frame2->hide();

    connect(command1, &QPushButton::clicked, this, &ScoringWindow::scoreSubject);
    connect(command5, &QPushButton::clicked, this, &ScoringWindow::showProfile);
    connect(command3, &QPushButton::clicked, this, &ScoringWindow::printAllSubjects);
    connect(command2, &QPushButton::clicked, this, [this] {
        // Raised each time because buttons added later by setSubjectActions() are stacked above
        // this frame and reach into its area: they start at 5150 and the frame ends at 5400.
        m_frame2->raise();
        m_frame2->show();
    });
    connect(command7, &QPushButton::clicked, m_frame2, &QWidget::hide);
    connect(command4, &QPushButton::clicked, this, &QWidget::close);
    // Command4 is the window's cancel button: Escape presses it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, command4, &QPushButton::click);
}

// Opens the record sets and ties the particulars boxes to theirs. Three record sets read the same
// IDE query so that each keeps its own filter and position: the displayed subject, the row being
// written and the full list do not disturb one another.
void ScoringWindow::load() {
    const Installation& installation = m_shell.installation;
    move(twipsPoint(2340, 765));
    ApplyCurrentSkin(this, installation);
    m_adodc1.open(installation.settingsDatabase(), QStringLiteral("SELECT * FROM Theme "));
    m_adodc2.open(installation.subjectDatabase(), QStringLiteral("SELECT * FROM Answer "));
    m_adodc3.open(installation.subjectDatabase(), kSubjects);
    m_adodc5.open(installation.subjectDatabase(), kSubjects);
    m_adodc6.open(installation.subjectDatabase(), kSubjects);
    m_codeLabel->setText(QStringLiteral(":") + m_adodc1.text(QStringLiteral("T11")));
    // Nothing in this window stores the particulars, so they are shown read-only.
    for (size_t i = 0; i < m_details.size(); ++i) {
        Bind(m_details[i], &m_adodc3, QLatin1String(kDetails[i].field));
        m_details[i]->setReadOnly(true);
    }
    // The details show nobody until a subject is chosen.
    m_adodc3.filter(QStringLiteral("code"), QString());
    // Every box here only shows: the window opens on the first control that takes anything,
    // «انتخاب آزمودني».
    if (auto* choose = findChild<QPushButton*>(QStringLiteral("Command1"))) choose->setFocus();
}

// Scores one subject in a fixed order: find the answers, let the check agree, compute and show,
// then store. Each early return before the computation leaves the remembered code as it was; once
// the scores are shown, a failure to store them is reported but does not take them off the screen.
void ScoringWindow::scoreSubject() {
    const std::optional<QString> answer = m_shell.prompts.inputText(
        this, QStringLiteral(" Enter Number "), QStringLiteral(" کد آزمودني را وارد کنيد"));
    // A cancelled prompt and an empty entry are treated alike.
    const QString code = answer.value_or(QString());
    if (code.isEmpty()) {
        ShowTimedNotice(this, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
        return;
    }
    // Answers stored since the window opened must be seen.
    m_adodc2.refresh();
    m_adodc2.filter(QStringLiteral("code"), code);
    const bool found = m_adodc2.hasCurrent();
    // Tested before the not-found case, so that a database that could not be read is not reported
    // as a subject who does not exist.
    if (m_adodc2.readFailed()) {
        m_shell.prompts.message(this, ReadFailedText(m_adodc2.readError()), QStringLiteral("Zorv"),
                                Prompts::Icon::Warning);
        // The frame may still show the scores of the subject chosen before, so it is put away
        // together with the norms line.
        m_frame3->hide();
        m_norms->hide();
        return;
    }
    if (!found) {
        ShowTimedNotice(this, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
        m_frame3->hide();
        m_norms->hide();
        return;
    }
    if (m_scoringCheck) {
        if (!m_scoringCheck(this, code)) {
            m_frame3->hide();
            m_norms->hide();
            return;
        }
        // The check may have stored answers of its own.
        m_adodc2.refresh();
        m_adodc2.filter(QStringLiteral("code"), code);
    }
    scoring::Answers answers;
    // The answer columns are named by item number, "1" to "30", while the array counts from 0:
    // item 18 is read into answers[17].
    for (int item = 1; item <= 30; ++item) answers[size_t(item - 1)] = m_adodc2.text(QString::number(item));

    const QString unanswered = scoring::UnansweredList(answers);
    // This only warns. Scoring goes on with the gaps, and an unanswered item adds nothing to its
    // scale.
    if (!unanswered.isEmpty())
        m_shell.prompts.message(
            this, QStringLiteral("شما به سوالات زير پاسخ نداده ايد ") + QStringLiteral("\n\n") + unanswered,
            QStringLiteral("خطا"), Prompts::Icon::Warning);
    m_frame3->show();

    // The details must move to this subject before the norms are looked up below, because sex and
    // age are read from this record set.
    m_adodc3.refresh();
    m_adodc3.filter(QStringLiteral("code"), code);
    // Set before anything is stored, so the profile can be opened even when saving fails.
    m_selectedCode = code;
    QStringList scores;
    for (size_t i = 0; i < scoring::kScales.size(); ++i) {
        scores << QString::number(scoring::ScaleScore(scoring::kScales[i].scale, answers));
        m_results[i]->setText(scores.last());
    }

    m_norms->setText(history::NormSummary(m_shell.installation.settingsDatabase(),
                                          {scores[0], scores[1], scores[2]}, m_adodc3.text(QStringLiteral("Jens")),
                                          m_adodc3.text(QStringLiteral("Sen"))));
    m_norms->setVisible(!m_norms->text().isEmpty());
    // isVisibleTo() asks whether the label would show along with this window, so the answer does
    // not depend on the window being on screen already.
    if (m_norms->isVisibleTo(this)) makeRoom();

    m_adodc5.refresh();
    m_adodc5.filter(QStringLiteral("code"), code);
    bool stored = m_adodc5.hasCurrent();
    // The loop stops at the first column that cannot be set, and update() then is not reached:
    // either all three scores are sent to the row or the edit is cancelled. A subject without an
    // IDE row takes the same failure path.
    for (size_t i = 0; stored && i < scoring::kScales.size(); ++i)
        stored = m_adodc5.setValue(QLatin1String(scoring::kScales[i].field), scores[int(i)].trimmed());
    if (stored) stored = m_adodc5.update();
    if (!stored) {
        m_adodc5.cancelUpdate();
        m_shell.prompts.message(this, QStringLiteral("نمره ها محاسبه شد ولي در پرونده آزمودني ذخيره نشد."),
                                QStringLiteral("خطا"), Prompts::Icon::Warning);
        return;
    }
    history::Answers sheet;
    std::copy(answers.begin(), answers.end(), sheet.begin());
    // Reached only after the IDE row was saved, so the history gets no scoring that the row lacks.
    // The reverse can happen, and the message then says that just the history entry is absent.
    if (!history::RecordScoring(m_shell.installation.subjectDatabase(), code, sheet,
                                {scores[0].trimmed(), scores[1].trimmed(), scores[2].trimmed()})) {
        m_shell.prompts.message(this,
                                QStringLiteral("نمره ها در پرونده آزمودني ذخيره شد ولي در سوابق آزمون او ثبت نشد."),
                                QStringLiteral("خطا"), Prompts::Icon::Warning);
        return;
    }
    m_shell.record(audit::Score(), QStringLiteral("کد ") + code);
    ShowTimedNotice(this, QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد"));
}

// The retest and history buttons and the norms line take a band of their own under the window's
// controls, with room to the window's edge.
void ScoringWindow::makeRoom() { setFixedSize(twipsSize(9600, 6060)); }

// Adds one button for each action given; an empty action gets no button and does not enlarge the
// window. Call it once, as every call creates new buttons at the same places.
void ScoringWindow::setSubjectActions(SubjectAction retest, SubjectAction history) {
    const struct {
        const char* name;
        const char* caption;
        SubjectAction action;
        int left;
    } buttons[] = {
        {"CommandRetest", "آزمون مجدد", std::move(retest), 2280},
        {"CommandHistory", "سوابق آزمون", std::move(history), 300},
    };
    for (const auto& b : buttons) {
        if (!b.action) continue;
        auto* button = new QPushButton(QString::fromUtf8(b.caption), this);
        button->setObjectName(QLatin1String(b.name));
        button->setGeometry(twipsRect(b.left, 5150, 1920, 450));
        makeRoom();
        // The action is copied into the handler because the table it comes from ends with this
        // method.
        connect(button, &QPushButton::clicked, this, [this, action = b.action] {
            // Taken from the details box and not from m_selectedCode, which is cleared once the
            // profile has been shown while the subject is still on display.
            const QString code = m_details[0]->text();
            if (code.isEmpty()) {
                ShowTimedNotice(this, QStringLiteral("ابتدا روي انتخاب آزمودني کليک کنيد"));
                return;
            }
            // True means the records changed, so the scores on screen may no longer match them.
            // Clearing the code as well keeps the profile closed until the subject is scored
            // again.
            if (!action(this, code)) return;
            m_frame3->hide();
            m_norms->hide();
            m_selectedCode.clear();
        });
        // A child added to a window that is already showing stays hidden until it is shown
        // explicitly.
        button->show();
    }
}

// Hands texts already on screen to the chart; nothing is computed again. An open chart is reused
// and refilled, and the closed signal is connected only on creation, so it is handled once per
// chart.
void ScoringWindow::showProfile() {
    if (m_selectedCode.isEmpty()) {
        ShowTimedNotice(
            this,
            QStringLiteral(
                "ابتدا روي انتخاب آزمودني کليک کرده سپس کد آزمودني را وارد کنيد بعد روي مشاهده کليک کنيد "),
            2000);
        return;
    }
    if (!m_chart) {
        // A window of its own, not a child: the chart carries no skin.
        m_chart = new ProfileChartWindow(m_shell);
        // Closing deletes the chart, which resets the QPointer, and the next call then builds a
        // new one.
        m_chart->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_chart, &ProfileChartWindow::closed, this, [this] {
            raise();
            activateWindow();
        });
    }
    m_chart->setScores(m_results[0]->text(), m_results[1]->text(), m_results[2]->text());
    // The label keeps its old text when it is hidden, so the hidden state decides whether there
    // are norms to pass on.
    m_chart->setNormText(m_norms->isHidden() ? QString() : m_norms->text());
    const auto shown = [this](int i) { return m_details[size_t(i)]->text(); };
    // The chart's argument order differs from the table's: age (4) and marital status (5) come
    // before sex (3). Reordering kDetails means changing these indexes too.
    m_chart->setDetails(shown(0), shown(1) + QLatin1Char(' ') + shown(2), shown(4), shown(5), shown(3),
                        shown(6), m_adodc3.text(QStringLiteral("Group")), shown(7));
    // Each scoring opens the profile once; a second press asks for a subject to be chosen again.
    m_selectedCode.clear();
    m_chart->show();
    m_chart->raise();
}

void ScoringWindow::printAllSubjects() {
    m_adodc6.refresh();
    PrintSubjectsReport(this, m_shell, QString());
}

void ScoringWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // An unset callback is skipped, since calling an empty std::function throws.
    if (m_shell.showMainWindow) m_shell.showMainWindow();
}
