#include "testing/TestRunWindow.h"

#include "shell/Accessibility.h"
#include "shell/Binding.h"
#include "shell/FullScreenTest.h"
#include "shell/Shell.h"
#include "shell/Skin.h"
#include "shell/TimedNotice.h"
#include "shell/Twips.h"
#include "shell/NumberKeyFilter.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const QString kItemLimit = QStringLiteral("30");

// " :نام"-style captions are written for labels that read left to right.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setLayoutDirection(Qt::LeftToRight);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// The item number the box holds: its digits as a number (any long run of digits counts as above
// the last item); -1 for a negative number and -2 for anything else.
long long itemNumber(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression negative(QStringLiteral("^-[0-9]+$"));
    if (digits.match(text).hasMatch()) {
        bool ok = false;
        const long long n = text.toLongLong(&ok);
        return ok && n < 1000000 ? n : 1000000;
    }
    if (negative.match(text).hasMatch()) return -1;
    return -2;
}

}  // namespace

TestRunWindow::TestRunWindow(Shell& shell, QWidget* parent) : QDialog(parent), m_shell(shell) {
    setObjectName(QStringLiteral("FrmTest"));
    setWindowTitle(QStringLiteral("صفحه اجراي تست"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twipsSize(10500, 7200));
    m_normalFlags = windowFlags();
    m_holdRetry.setSingleShot(true);
    connect(&m_holdRetry, &QTimer::timeout, this, &TestRunWindow::tryHoldInput);
    buildControls();

    const Installation& installation = m_shell.installation;
    m_adodc1.open(installation.settingsDatabase(), QStringLiteral("SELECT * FROM Theme "));
    m_adodc2.open(installation.subjectDatabase(), QStringLiteral("SELECT * FROM Answer "));
    m_adodc3.open(installation.subjectDatabase(), QStringLiteral("SELECT * FROM IDE "));
    m_adodc6.open(installation.subjectDatabase(), QStringLiteral("SELECT * FROM QU "));
    connect(&m_adodc3, &RecordSet::currentChanged, this, &TestRunWindow::setDetailsEditable);
    static const char* const fields[] = {"Code",   "FName",  "LName", "Jens", "Sen",
                                         "Taahol", "Tahsil", "Date",  "Time"};
    for (int i = 0; i < m_details.size(); ++i) Bind(m_details[i], &m_adodc3, QLatin1String(fields[i]));
    setDetailsEditable();
    ShowOpeningScreen();
    applySkinAndCodeLabel();
}

void TestRunWindow::applySkinAndCodeLabel() {
    ApplyCurrentSkin(this, m_shell.installation);
    m_adodc1.refresh();
    m_codeLabel->setText(QStringLiteral(":") + m_adodc1.text(QStringLiteral("T11")));
    NameControlsFromLabels(this);
}

// The main window keeps this window between runs, so every opening is a load: the skin and the
// code's label follow the settings as they are now, not as they were at the first run.
void TestRunWindow::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) applySkinAndCodeLabel();
    QDialog::showEvent(event);
    // The opening screen waits for Start.
    if (!event->spontaneous() && m_command1->isVisible()) m_command1->setFocus(Qt::ActiveWindowFocusReason);
}

void TestRunWindow::buildControls() {
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(twips(180), twips(180), twips(180), twips(180));
    columns->setSpacing(twips(180));

    // The subject's particulars, bound to the IDE row; under right-to-left layout they stand on
    // the right.
    m_frame1 = new QGroupBox(QStringLiteral("مشخصات آزمودني"), this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setFixedWidth(twips(3600));
    auto* form = new QFormLayout(m_frame1);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QList<QPair<const char*, QString>> details{{"Text1", QString()},
                                                     {"Text2", QStringLiteral(" :نام")},
                                                     {"Text3", QStringLiteral(" :نام خانوادگي")},
                                                     {"Text4", QStringLiteral(" :جنس")},
                                                     {"Text5", QStringLiteral(" :سن")},
                                                     {"Text7", QStringLiteral(" :وضعيت تاهل")},
                                                     {"Text8", QStringLiteral(" :ميزان تحصيلات")},
                                                     {"Text9", QStringLiteral(" :تاريخ")},
                                                     {"Text10", QStringLiteral(" :ساعت")}};
    for (const auto& [name, text] : details) {
        auto* box = new QLineEdit(m_frame1);
        box->setObjectName(QLatin1String(name));
        QLabel* label = caption(text, m_frame1);
        if (m_details.isEmpty()) {
            m_codeLabel = label;
            m_codeLabel->setObjectName(QStringLiteral("LblCode"));
        }
        form->addRow(label, box);
        m_details << box;
    }
    m_code = m_details[0];
    m_code->setReadOnly(true);
    m_text5 = m_details[4];
    m_text5->setMaxLength(3);
    m_text5->installEventFilter(new NumberKeyFilter(m_text5));
    UseLatinDigits(m_text5, QRegularExpression(QStringLiteral("[0-9]*")));
    columns->addWidget(m_frame1);

    auto* main = new QVBoxLayout;
    main->setSpacing(twips(120));
    columns->addLayout(main, 1);

    const auto text = [this](const char* name, const QString& contents) {
        auto* label = new QLabel(contents, this);
        label->setObjectName(QLatin1String(name));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    m_title = text("LblTitle", QStringLiteral("پرسشنامه سنجش خشم"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_instruction =
        text("LblInstruction",
             QStringLiteral("جملات زير را با دقت بخوانيد و يکي از چهار گزينه را که به بهترين وجه ممکن با "
                            "ويژگي هاي شخصيتي شما انطباق دارد را با علامت مشخص کنيد"));
    m_goal = text("LblGoal", QStringLiteral("هدف: سنجش خشم، تهاجم و کينه توزي در بين افراد مختلف"));
    m_legend = text("LblLegend", QStringLiteral("  هرگز  --- بندرت   ---  گاهي اوقات  ---   هميشه  "));
    QFont legendFont = m_legend->font();
    legendFont.setBold(true);
    m_legend->setFont(legendFont);
    // Item texts may run over several lines; they wrap and read from the right.
    m_question = text("LblQuestion", QString());
    m_question->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_question->setFrameShape(QFrame::StyledPanel);
    m_question->setMargin(twips(120));
    m_question->setMinimumHeight(twips(1800));
    QFont questionFont = m_question->font();
    questionFont.setPointSizeF(questionFont.pointSizeF() * 1.25);
    m_question->setFont(questionFont);
    main->addWidget(m_title);
    main->addWidget(m_instruction);
    main->addWidget(m_goal);
    main->addWidget(m_legend);
    main->addWidget(m_question, 1);

    m_frame2 = new QGroupBox(this);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    auto* optionRow = new QHBoxLayout(m_frame2);
    m_options = new QButtonGroup(this);
    const QString captions[4] = {QStringLiteral("هرگز"), QStringLiteral("به ندرت"),
                                 QStringLiteral("گاهي اوقات"), QStringLiteral("هميشه")};
    for (int i = 0; i < 4; ++i) {
        m_option[i] = new QRadioButton(captions[i], m_frame2);
        m_option[i]->setObjectName(QStringLiteral("Option%1").arg(i + 1));
        m_options->addButton(m_option[i], i);
        optionRow->addWidget(m_option[i]);
        const QString code = QString::number(i);
        connect(m_option[i], &QRadioButton::clicked, this, [this, code] { StoreAnswer(code); });
    }
    main->addWidget(m_frame2);

    auto* navigation = new QHBoxLayout;
    m_cmdBack = new QPushButton(QStringLiteral("قبلي"), this);
    m_cmdBack->setObjectName(QStringLiteral("CmdBack"));
    m_text6 = new QLineEdit(this);
    m_text6->setObjectName(QStringLiteral("Text6"));
    m_text6->setFixedWidth(twips(900));
    m_text6->setAlignment(Qt::AlignCenter);
    m_text6->setAccessibleName(QStringLiteral("شماره سؤال"));
    m_text6->installEventFilter(new NumberKeyFilter(m_text6));
    UseLatinDigits(m_text6, QRegularExpression(QStringLiteral("[0-9]*")));
    m_cmdNext = new QPushButton(QStringLiteral("بعدي"), this);
    m_cmdNext->setObjectName(QStringLiteral("CmdNext"));
    navigation->addStretch();
    navigation->addWidget(m_cmdBack);
    navigation->addWidget(m_text6);
    navigation->addWidget(m_cmdNext);
    navigation->addStretch();
    main->addLayout(navigation);

    // Exit takes Start's place once the run has begun.
    auto* bottom = new QHBoxLayout;
    m_command1 = new QPushButton(QStringLiteral("شروع"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command5 = new QPushButton(QStringLiteral(" خروج"), this);
    m_command5->setObjectName(QStringLiteral("Command5"));
    for (QPushButton* button : {m_command1, m_command5}) button->setMinimumWidth(twips(1500));
    bottom->addStretch();
    bottom->addWidget(m_command1);
    bottom->addWidget(m_command5);
    bottom->addStretch();
    main->addLayout(bottom);

    // Enter presses the button that has the focus, and Next wherever else the focus is.
    m_cmdNext->setDefault(true);

    connect(m_command1, &QPushButton::clicked, this, &TestRunWindow::startTest);
    connect(m_command5, &QPushButton::clicked, this, &TestRunWindow::finish);
    connect(m_cmdNext, &QPushButton::clicked, this, [this] { stepItem(+1); });
    connect(m_cmdBack, &QPushButton::clicked, this, [this] { stepItem(-1); });
    connect(m_text6, &QLineEdit::textChanged, this, &TestRunWindow::goToTypedItem);

    auto* chord = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q), this);
    chord->setObjectName(QStringLiteral("ExaminerChord"));
    connect(chord, &QShortcut::activated, this, &TestRunWindow::examinerLeaves);
}

void TestRunWindow::refreshRecordSets() {
    m_adodc2.refresh();
    m_adodc3.refresh();
}

void TestRunWindow::ShowOpeningScreen() {
    for (QWidget* shown :
         std::initializer_list<QWidget*>{m_title, m_instruction, m_goal, m_legend, m_frame1, m_command1})
        shown->show();
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{m_frame2, m_text6, m_question, m_cmdNext, m_cmdBack, m_command5})
        hidden->hide();
    m_question->clear();
    m_item.clear();
    setItemNumber(QStringLiteral("0"));
    hideExaminerControls();
    m_command1->setFocus();
}

void TestRunWindow::startTest() {
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{m_title, m_instruction, m_goal, m_legend, m_command1})
        hidden->hide();
    for (QWidget* shown : std::initializer_list<QWidget*>{m_frame1, m_frame2, m_text6, m_question, m_cmdNext,
                                                          m_cmdBack, m_command5})
        shown->show();
    m_code->setFocus();
    hideExaminerControls();
    if (m_fullScreen) m_cmdNext->setFocus();
    // 0 first, so that 1 shows item 1 even when the box reads 1 already.
    setItemNumber(QStringLiteral("0"));
    setItemNumber(QStringLiteral("1"));
}

void TestRunWindow::setItemNumber(const QString& text) {
    if (m_text6->text() != text) m_text6->setText(text);
}

void TestRunWindow::stepItem(int delta) {
    const long long n = itemNumber(m_text6->text());
    setItemNumber(QString::number((n < 0 ? 0 : n) + delta));
}

void TestRunWindow::goToTypedItem() {
    const QString text = m_text6->text();
    if (text.isEmpty()) {
        m_question->clear();
        setItemNumber(QStringLiteral("1"));
        return;
    }
    const long long n = itemNumber(text);
    if (n == -1) {
        ShowTimedNotice(this, QStringLiteral("شروع"));
        setItemNumber(QStringLiteral("1"));
        return;
    }
    // 0 is the rest value: the item on screen stays.
    if (n <= 0) return;
    if (n > 30) {
        commitAnswers();
        ShowTimedNotice(this, QStringLiteral("پايان"));
        setItemNumber(kItemLimit);
        return;
    }
    // "05" names no column; the box is set to the item's own number, which shows it.
    const QString item = QString::number(n);
    if (text != item) {
        setItemNumber(item);
        return;
    }
    m_item = item;
    m_adodc6.filter(QStringLiteral("ID"), item);
    m_question->setText(m_adodc6.text(QStringLiteral("QUs")));
    m_frame2->setTitle(item);
    // A screen reader on the options hears which item they answer and what it says.
    m_frame2->setAccessibleName(QStringLiteral("سؤال %1").arg(item));
    m_frame2->setAccessibleDescription(m_question->text());
    ShowAnswer();
    // Whatever has the focus, a screen reader says each item as it appears.
    Announce(this, QStringLiteral("سؤال %1: %2").arg(item, m_question->text()));
}

void TestRunWindow::ShowAnswer() {
    const QString answer = m_item.isEmpty() ? QString() : m_adodc2.text(m_item);
    static const QRegularExpression code(QStringLiteral("^[0-3]$"));
    // An empty answer, or any text that is no answer code, leaves every option clear.
    if (code.match(answer).hasMatch()) {
        QRadioButton* chosen = m_option[answer.toInt()];
        chosen->setChecked(true);
        // The focus frame stands on the checked option, never on another one.
        if (m_frame2->isAncestorOf(focusWidget())) chosen->setFocus();
        return;
    }
    m_options->setExclusive(false);
    for (QRadioButton* option : m_option) option->setChecked(false);
    m_options->setExclusive(true);
}

void TestRunWindow::StoreAnswer(const QString& code) {
    if (m_item.isEmpty() || !m_adodc2.hasCurrent()) return;
    m_adodc2.setValue(m_item, code);
    if (m_adodc2.update()) {
        const int chosen = code.toInt();
        if (chosen >= 0 && chosen < 4)
            Announce(this, QStringLiteral("پاسخ سؤال %1: %2").arg(m_item, m_option[chosen]->text()));
        // The subject may leave once the last item has its answer.
        if (m_fullScreen && m_item == kItemLimit) {
            m_released = true;
            m_command5->show();
            holdInput(false);
        }
        return;
    }
    // The file holds what it held; the options show that, and the subject is told.
    m_adodc2.cancelUpdate();
    ShowAnswer();
    m_shell.prompts.message(this,
                            QStringLiteral("پاسخ اين سؤال ذخيره نشد. لطفاً دوباره گزينه را انتخاب کنيد."),
                            QStringLiteral("Zorv"), Prompts::Icon::Warning);
}

bool TestRunWindow::commitAnswers() { return !m_adodc2.hasCurrent() || m_adodc2.update(); }

void TestRunWindow::finish() {
    // The details typed into the frame are stored with the answers.
    const bool answersStored = commitAnswers();
    const bool detailsStored = !m_adodc3.hasCurrent() || m_adodc3.update();
    if (!answersStored || !detailsStored) {
        if (!m_shell.prompts.askYesNo(
                this, QStringLiteral("تغييرات مشخصات آزمودني ذخيره نشد. آيا بدون ذخيره خارج مي شويد؟"),
                QStringLiteral("Zorv"), Prompts::Icon::Warning))
            return;
        m_adodc2.cancelUpdate();
        m_adodc3.cancelUpdate();
    }
    refreshRecordSets();
    done(QDialog::Accepted);
}

// Escape and the close box leave the way Exit does, so nothing typed is lost. The subject of a
// full-screen run stays in it (the window has no close box; Escape and the window manager's close
// come here and are refused).
void TestRunWindow::reject() {
    if (!mayLeave()) return;
    finish();
}

void TestRunWindow::keyPressEvent(QKeyEvent* event) {
    // 1 to 4 (or ۱ to ۴) choose an option, as its click does, wherever a box does not take them.
    const int digit = DigitValue(event->text());
    if (m_frame2->isVisible() && digit >= 1 && digit <= 4 && !(event->modifiers() & Qt::ControlModifier)) {
        // The focus frame follows the option checked, so no other option looks chosen.
        m_option[digit - 1]->setFocus(Qt::OtherFocusReason);
        m_option[digit - 1]->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TestRunWindow::examinerLeaves() {
    if (!m_fullScreen) return;
    // The check asks in a window of its own, which must get the keys.
    holdInput(false);
    if (m_examinerCheck && !m_examinerCheck(this)) {
        if (!m_released) holdInput(true);
        return;
    }
    m_released = true;
    finish();
}

void TestRunWindow::setVisible(bool visible) {
    if (visible && !isVisible()) applyFullScreenSetting();
    if (!visible) holdInput(false);
    QDialog::setVisible(visible);
    if (visible && m_fullScreen && !m_released) holdInput(true);
}

void TestRunWindow::holdInput(bool hold) {
    m_holdWanted = hold;
    m_holdTries = 0;
    m_holdRetry.stop();
    if (hold) {
        tryHoldInput();
        return;
    }
    if (QWindow* handle = windowHandle()) {
        handle->setKeyboardGrabEnabled(false);
        handle->setMouseGrabEnabled(false);
    }
}

void TestRunWindow::tryHoldInput() {
    QWindow* handle = windowHandle();
    if (!m_holdWanted || !handle || !isVisible()) return;
    const bool keys = handle->setKeyboardGrabEnabled(true);
    const bool pointer = handle->setMouseGrabEnabled(true);
    // The window system refuses a grab until the window is on the screen: try again shortly, for a
    // few seconds (a platform without grabs never grants one).
    if ((!keys || !pointer) && ++m_holdTries < 50) m_holdRetry.start(100);
}

void TestRunWindow::applyFullScreenSetting() {
    const bool fullScreen = ReadFullScreenTest(m_shell.installation);
    m_released = false;
    QList<QWidget*> texts{m_title, m_instruction, m_goal, m_legend, m_question, m_frame2,
                          m_command1, m_cmdNext, m_cmdBack, m_command5};
    for (QRadioButton* option : m_option) texts << option;
    if (fullScreen == m_fullScreen && !fullScreen) return;
    if (fullScreen) {
        if (m_normalFonts.isEmpty())
            for (QWidget* text : texts) m_normalFonts.insert(text, text->font());
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setWindowState(windowState() | Qt::WindowFullScreen);
        QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
        const FullScreenTextSizes sizes = FullScreenTextSizesFor(shown ? shown->size() : QSize(1920, 1080));
        for (QWidget* text : texts) {
            QFont font = m_normalFonts.value(text, text->font());
            font.setPixelSize(text == m_question ? sizes.item : text == m_title ? sizes.item * 5 / 4 : sizes.options);
            text->setFont(font);
        }
        // The item stands in the middle of the screen, with room around it.
        const QSize area = shown ? shown->size() : QSize(1920, 1080);
        layout()->setContentsMargins(area.width() / 12, area.height() / 12, area.width() / 12, area.height() / 12);
        m_question->setAlignment(Qt::AlignCenter);
    } else {
        setWindowFlags(m_normalFlags);
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        setFixedSize(twipsSize(10500, 7200));
        for (auto it = m_normalFonts.cbegin(); it != m_normalFonts.cend(); ++it) it.key()->setFont(it.value());
        layout()->setContentsMargins(twips(180), twips(180), twips(180), twips(180));
        m_question->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    }
    m_fullScreen = fullScreen;
    hideExaminerControls();
}

// The subject's particulars, the item-number box and Exit are the examiner's.
void TestRunWindow::hideExaminerControls() {
    if (!m_fullScreen) return;
    m_frame1->hide();
    m_text6->hide();
    m_command5->setVisible(m_released);
}

void TestRunWindow::setDetailsEditable() {
    // Without an IDE row the frame stays empty; nothing typed there could be kept.
    const bool editable = m_adodc3.hasCurrent();
    for (QLineEdit* box : m_details)
        if (box != m_code) box->setReadOnly(!editable);
}
