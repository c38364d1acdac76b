/*
 * Runs the main window: a menu column, a banner, a help band and the frames that open inside it.
 * The constructor builds the controls and loads the clinic's settings; the subject tables are
 * opened when an action first needs them. Guarded actions ask the role first, then open a frame,
 * run a modal window over this one, or hand over to an independent window and close this one.
 * m_exitPrompt steers the closing: at 1 closeEvent lets the window go quietly, otherwise it brings
 * up the exit confirmation. One event filter serves the help texts, the welcome text and the
 * banner.
 */
#include "app/MainWindow.h"

#include "shell/Accessibility.h"
#include "BuildConfig.h"
#include "shell/Bidi.h"
#include "shell/Prompts.h"
#include "shell/Skin.h"
#include "shell/TimedNotice.h"
#include "shell/Twips.h"
#include "app/ExitConfirmation.h"
#include "export/SubjectExport.h"
#include "records/Administrations.h"
#include "history/HistoryWindow.h"
#include "history/NormEditor.h"
#include "history/Retest.h"
#include "history/SubjectEditDialog.h"
#include "info/AboutBox.h"
#include "info/IntroductionWindow.h"
#include "scoring/ScoringWindow.h"
#include "scoring/PrintSubjectsReport.h"
#include "settings/ClinicText.h"
#include "settings/ItemEditorFrame.h"
#include "settings/ThemeFrame.h"
#include "settings/SettingsFrame.h"
#include "settings/ClinicDetailsFrame.h"
#include "subjects/SubjectDirectory.h"
#include "subjects/RegistrationFrame.h"
#include "tablet/TabletService.h"
#include "tablet/TabletSettings.h"
#include "tablet/TabletWindow.h"
#include "testing/TestRunWindow.h"
#include "testing/AnswerSheetCheck.h"
#include "testing/DoubleEntry.h"
#include "testing/AnswerSheet.h"
#include "testing/KeyingReport.h"
#include "update/UpdateWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString kSubjectSource = QStringLiteral("SELECT * FROM IDE ");
const QString kAnswerSource = QStringLiteral("SELECT * FROM Answer ");

// Help texts of the help band, with their blanks as they are.
const QString kHelpCommand1 = QStringLiteral(
    " شما بايد هر آزمودني را ابتدا ثبت نام کرده و سپس روي دکمه اجراي تست کليک کرده و کد آزمودني را وارد کنيد");
const QString kHelpCommand2 =
    QStringLiteral(" جهت جواب دادن به سؤالها روي اين دکمه کليک کنيد و کد آزمودني مورد نظر را وارد کنيد ");
const QString kHelpCommand3 = QStringLiteral(" جهت کليد گذاري روي اين دکمه کليک مي کنيد");
const QString kHelpCommand4 = QStringLiteral(
    " درصورتيکه کد آزمودني را فراموش کرده ايد با کليک بر روي  اين قسمت مي توانيد آن را بدست بياوريد");
const QString kHelpCommand9 = QStringLiteral(
    "با کليک بر روي اين دکمه شمامي توانيد:1- تم برنامه را عوض کنيد 2- نام و آدرس کلينيک را وارد کنيد");

// The banner in the skin's own colours: its accent, deepened toward the right-hand edge where
// the clinic's name begins.
QPixmap bannerPicture(const QSize& size, const QPalette& skin) {
    QPixmap picture(size);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, size.width(), 0);
    const QColor accent = skin.color(QPalette::Highlight);
    // A window colour below half lightness counts as a dark skin. There the accent is darkened at
    // both ends, more at the left (340 against 220), since the clinic's name over it is white; on
    // a light skin it runs from slightly darker to lighter.
    const bool dark = skin.color(QPalette::Window).lightness() < 128;
    gradient.setColorAt(0, dark ? accent.darker(340) : accent.darker(120));
    gradient.setColorAt(1, dark ? accent.darker(220) : accent.lighter(130));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 60));
    // The slanted lines start one height left of the picture, because each leans right by its
    // height; starting at 0 would leave the upper left corner bare. With a height of 48 the first
    // runs from -48 at the bottom to 0 at the top.
    for (int x = -size.height(); x < size.width(); x += 18) painter.drawLine(x, size.height(), x + size.height(), 0);
    return picture;
}

}  // namespace

MainWindow::MainWindow(Shell& shell, QWidget* parent) : QWidget(parent), m_shell(shell) {
    setObjectName(QStringLiteral("Frm1"));
    setWindowTitle(QStringLiteral("Zorv"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twipsSize(10590, 8490));
    setMouseTracking(true);
    // The order matters: the addresses show and hide buttons that must exist by then, and load
    // writes the clinic's name and the role's limits into the controls.
    buildControls();
    UseEnterKey(this);
    setMakerAddresses(MakerAddresses::fromBuild());
    // Holds false when the settings database would not open; the window exists all the same, but
    // without the clinic's name, the skin and the access limits.
    m_loaded = load();
}

MainWindow::~MainWindow() = default;

// The order of the calls is the order of the menu, since layOutMenu goes down m_menu from the
// first entry. Tracking and the filter let eventFilter show a button's help while the mouse merely
// moves over it.
QPushButton* MainWindow::addMenuButton(const QString& name, const QString& caption) {
    auto* button = new QPushButton(caption, m_frame7);
    button->setObjectName(name);
    button->setMouseTracking(true);
    button->installEventFilter(this);
    m_menu.push_back(button);
    return button;
}

void MainWindow::layOutMenu() {
    // The column closes up over a button that is hidden, so no gap is left in the menu.
    // With every entry shown the buttons close up a little, so the last stays inside the frame.
    const int shown = int(std::count_if(m_menu.begin(), m_menu.end(), [](QPushButton* b) { return !b->isHidden(); }));
    // 580 is the normal step. Twelve entries give (6540 - 120 - 450) / 11 = 542, so the last
    // starts at 60 + 11 * 542 = 6022 and ends at 6472, inside the frame's 6540; eleven would allow
    // 597 and so keep 580. With one button or none there is no step to work out, and the test also
    // avoids dividing by zero.
    const int step = shown > 1 ? std::min(580, (6540 - 120 - 450) / (shown - 1)) : 580;
    int top = 60;
    for (QPushButton* button : m_menu) {
        // A hidden button gets a place too but does not move the next one down, so the following
        // entry takes that same place.
        button->setGeometry(twipsRect(60, top, 1950, 450));
        if (!button->isHidden()) top += step;
    }
}

// Shows only what there is an address for; a part whose address is empty is hidden. The menu is
// laid out again at the end, because hiding the update button changes how many entries share the
// column.
void MainWindow::setMakerAddresses(const MakerAddresses& addresses) {
    m_addresses = addresses;
    const bool site = !addresses.siteUrl.isEmpty();
    m_cmdHelp->setVisible(site);
    m_command19->setVisible(site);
    // The banner leads to the site, the shop or both, so one address is enough for the hand
    // cursor.
    const bool banner = site || !addresses.shopUrl.isEmpty();
    m_picture1->setCursor(banner ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_picture1->setToolTip(banner ? QStringLiteral("جهت ورود به سايت کليک کنيد") : QString());
    m_cmandkanal->setVisible(!addresses.telegramUrl.isEmpty());
    m_skinLabel21_10->setVisible(!addresses.telegramName.isEmpty());
    m_skinLabel21_10->setText(
        addresses.telegramName.isEmpty()
            ? QString()
            : QStringLiteral("براي آگاهي از نسخه‌هاي جديد به کانال تلگرام %1 بپيونديد")
                  .arg(LeftToRightRun(addresses.telegramName)));
    m_command17->setVisible(!addresses.updateBaseUrl.isEmpty());
    layOutMenu();
}

void MainWindow::buildControls() {
    m_picture1 = new QLabel(this);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_picture1->setGeometry(twipsRect(0, 0, 10590, 720));
    m_picture1->setPixmap(bannerPicture(m_picture1->size(), m_picture1->palette()));
    m_picture1->installEventFilter(this);

    m_skinLabel1 = new QLabel(this);
    m_skinLabel1->setObjectName(QStringLiteral("SkinLabel1"));
    m_skinLabel1->setGeometry(twipsRect(1200, 150, 7000, 420));
    m_skinLabel1->setAlignment(Qt::AlignCenter);
    m_skinLabel1->setStyleSheet(QStringLiteral("color: white; background: transparent; font-weight: bold;"));
    // Lies over the banner but lets the mouse through, so a click on the clinic's name reaches the
    // banner's own handling in eventFilter.
    m_skinLabel1->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The open area of the window greets the examiner and shows the usual road through the program
    // while no frame is open.
    // Plain-text labels: a rich-text label would lay out a whole text document at every start.
    m_welcome = new QWidget(this);
    m_welcome->setObjectName(QStringLiteral("LblWelcome"));
    m_welcome->setGeometry(twipsRect(360, 1200, 7680, 5820));
    // Moves over the greeting count as moves over the bare window, so they hide the help band.
    m_welcome->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* title = new QLabel(QStringLiteral("پرسشنامه پرخاشگري"), m_welcome);
    title->setGeometry(twipsRect(0, 900, 7680, 720));
    title->setAlignment(Qt::AlignCenter);
    auto* road = new QLabel(QStringLiteral("سنجش رفتار، فکر و احساس پرخاشگرانه\n\n\n۱- ثبت نام آزمودني\n"
                                           "۲- اجراي تست يا ورود پاسخنامه\n۳- کليد گذاري و مشاهده پروفايل\n"
                                           "۴- چاپ نمودار و گزارش"),
                            m_welcome);
    road->setGeometry(twipsRect(0, 1740, 7680, 3000));
    road->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    m_cmdHelp = new QPushButton(QStringLiteral("Help"), this);
    m_cmdHelp->setObjectName(QStringLiteral("CmdHelp"));
    m_cmdHelp->setGeometry(twipsRect(120, 150, 900, 420));
    m_cmdHelp->setToolTip(QStringLiteral("براي مشاهده اين قسمت بايد به اينترنت کانکت شويد"));
    m_cmdHelp->setStyleSheet(QStringLiteral("QPushButton { background: rgb(144, 238, 144); color: black; }"));
    connect(m_cmdHelp, &QPushButton::clicked, this,
            [this] { openLink(m_addresses.siteUrl + QStringLiteral("/discussions.html")); });

    m_frame7 = new QFrame(this);
    m_frame7->setObjectName(QStringLiteral("Frame7"));
    // The column ends at 840 + 6540 = 7380, just above the help band at 7440.
    m_frame7->setGeometry(twipsRect(8400, 840, 2070, 6540));
    m_frame7->setMouseTracking(true);
    m_frame7->installEventFilter(this);

    m_command1 = addMenuButton(QStringLiteral("Command1"), QStringLiteral("ثبت نام آزمودني"));
    m_command2 = addMenuButton(QStringLiteral("Command2"), QStringLiteral("اجراي تست"));
    m_cmdTablet = addMenuButton(QStringLiteral("CmdTablet"), QStringLiteral("اجرا روي تبلت"));
    m_cmdTablet->setToolTip(QStringLiteral("آزمودني تست را روي تبلت در شبکه کلينيک پاسخ مي دهد"));
    m_command3 = addMenuButton(QStringLiteral("Command3"), QStringLiteral("کليد گذاري"));
    m_command4 = addMenuButton(QStringLiteral("Command4"), QStringLiteral("نمايش کد آزمودني"));
    m_command11 = addMenuButton(QStringLiteral("Command11"), QStringLiteral("معرفي پرسشنامه"));
    m_command5 = addMenuButton(QStringLiteral("Command5"), QStringLiteral("ماشين حساب"));
    m_command9 = addMenuButton(QStringLiteral("Command9"), QStringLiteral("تنظيمات"));
    m_cmdPasokh = addMenuButton(QStringLiteral("CmdPasokh"), QStringLiteral("پاسخنامه"));
    m_command12 = addMenuButton(QStringLiteral("Command12"), QStringLiteral("درباره ما"));
    m_command17 = addMenuButton(QStringLiteral("Command17"), QStringLiteral("بروز رساني"));
    m_command6 = addMenuButton(QStringLiteral("Command6"), QStringLiteral("خروج"));

    connect(m_command1, &QPushButton::clicked, this, [this] {
        // The cast holds because registrationFrame returns the RegistrationFrame it made itself.
        if (allowed(Action::Register, m_command1))
            static_cast<RegistrationFrame*>(registrationFrame())->Open();
    });
    connect(m_command2, &QPushButton::clicked, this, &MainWindow::runTestEntry);
    connect(m_cmdTablet, &QPushButton::clicked, this, &MainWindow::runTabletEntry);
    // Scoring and the directory replace this window instead of opening over it, so both go through
    // handOver.
    connect(m_command3, &QPushButton::clicked, this, [this] {
        if (allowed(Action::Score, m_command3)) handOver(&MainWindow::openScoringWindow);
    });
    connect(m_command4, &QPushButton::clicked, this, [this] {
        if (allowed(Action::Directory, m_command4)) handOver(&MainWindow::openDirectoryWindow);
    });
    connect(m_command11, &QPushButton::clicked, this, &MainWindow::openIntroduction);
    connect(m_command5, &QPushButton::clicked, this, &MainWindow::startCalculator);
    connect(m_command9, &QPushButton::clicked, this, &MainWindow::openSettings);
    connect(m_cmdPasokh, &QPushButton::clicked, this, &MainWindow::openAnswerSheet);
    connect(m_command12, &QPushButton::clicked, this, &MainWindow::openAbout);
    connect(m_command17, &QPushButton::clicked, this, &MainWindow::openUpdate);
    connect(m_command6, &QPushButton::clicked, this, &MainWindow::exitButton);

    m_skinLabel2 = new QLabel(this);
    m_skinLabel2->setObjectName(QStringLiteral("SkinLabel2"));
    m_skinLabel2->setGeometry(twipsRect(120, 7440, 10350, 480));
    m_skinLabel2->setWordWrap(true);
    m_skinLabel2->setAlignment(Qt::AlignCenter);
    m_skinLabel2->setFrameShape(QFrame::StyledPanel);
    m_skinLabel2->hide();

    // The bottom row leaves 60 between neighbours: this button ends at 120 + 2010 = 2130 and the
    // next starts at 2190.
    m_command19 = new QPushButton(QStringLiteral("دانلود ليست نرم افزار "), this);
    m_command19->setObjectName(QStringLiteral("Command19"));
    m_command19->setGeometry(twipsRect(120, 7995, 2010, 390));
    connect(m_command19, &QPushButton::clicked, this,
            [this] { openLink(m_addresses.siteUrl + QStringLiteral("/Soft/soft-list2.pdf")); });

    m_cmandkanal = new QPushButton(QStringLiteral("عضويت در کانال"), this);
    m_cmandkanal->setObjectName(QStringLiteral("Cmandkanal"));
    m_cmandkanal->setGeometry(twipsRect(2190, 7995, 1380, 390));
    connect(m_cmandkanal, &QPushButton::clicked, this, [this] { openLink(m_addresses.telegramUrl); });

    m_skinLabel21_10 = new QLabel(this);
    m_skinLabel21_10->setObjectName(QStringLiteral("SkinLabel21_10"));
    m_skinLabel21_10->setGeometry(twipsRect(3630, 7935, 5310, 510));
    m_skinLabel21_10->setAlignment(Qt::AlignCenter);
    m_skinLabel21_10->setWordWrap(true);

    m_skinLabel9 = new QLabel(this);
    m_skinLabel9->setObjectName(QStringLiteral("SkinLabel9"));
    m_skinLabel9->setGeometry(twipsRect(9000, 7995, 1470, 390));
    m_skinLabel9->setAlignment(Qt::AlignCenter);
    m_skinLabel9->setLayoutDirection(Qt::LeftToRight);
}

// The frames are made the first time they are needed, so that the main window opens quickly;
// each reads what it shows from the record sets when it is made and then follows them.
QWidget* MainWindow::registrationFrame() {
    if (m_frame10) return m_frame10;
    openSubjectSets();
    // The frame is a child of this window and does not outlive it, so its callbacks may hold this.
    auto* registration =
        new RegistrationFrame(m_shell, m_adodc1, m_adodc2, m_adodc5, [this] { ResetMainWindow(); }, this);
    // Off while a registration is under way; inputsAccepted or ResetMainWindow turns it on again.
    connect(registration, &RegistrationFrame::registrationStarted, this, [this] { m_command1->setEnabled(false); });
    connect(registration, &RegistrationFrame::inputsAccepted, this, [this] { m_command1->setEnabled(true); });
    connect(registration, &RegistrationFrame::subjectRegistered, this, [this] {
        // From here on closing the window no longer asks about leaving; the exit button still
        // does.
        m_exitPrompt = QStringLiteral("1");
        if (!m_shell.access) return;
        // The subject just stored is the last one added; the code proposal reads its set afresh.
        m_adodc5.refresh();
        m_adodc5.moveLast();
        const QString code = m_adodc5.text(QStringLiteral("Code"));
        m_shell.record(audit::Register(), QStringLiteral("کد ") + code);
    });
    m_frame10 = registration;
    m_frame10->installEventFilter(this);
    return m_frame10;
}

// Makes all four settings frames in one go, because the first is given the other three. The hooks
// are how they reach this window: a change made in a frame shows here at once, without the frames
// having to know this window's controls.
QWidget* MainWindow::settingsFrame() {
    if (m_frame8) return m_frame8;
    openSubjectSets();
    MainWindowHooks hooks;
    hooks.resetMainWindow = [this] { ResetMainWindow(); };
    hooks.tabletChanged = [this] { showTabletEntry(); };
    hooks.reapplySkin = [this] { m_skinName = ApplyCurrentSkin(this, m_shell.installation); };
    hooks.skinName = [this] { return m_skinName; };
    hooks.skinChanged = [this](const QString& name) {
        m_shell.record(audit::Settings(), QStringLiteral("تم ") + name);
        m_skinName = name;
        setProperty("skinName", name);
    };
    hooks.clinicNameChanged = [this](const QString& name) { m_skinLabel1->setText(name); };
    hooks.codeWordChanged = [this](const QString& word) { m_command4->setText(QStringLiteral("نمايش ") + word); };
    hooks.clinicDetailsSaved = [this] {
        // Built again from the settings record, so the text kept here does not fall behind what
        // was just saved.
        m_clinicText = BuildClinicText(m_adodc1);
        m_shell.record(audit::Settings(), QStringLiteral("مشخصات کلينيک"));
    };
    hooks.openNorms = [this] { history::EditNorms(this, m_shell); };
    hooks.doubleEntry = [this] { return doubleentry::IsOn(m_shell.installation); };
    hooks.setDoubleEntry = [this](bool on) { return doubleentry::SetOn(m_shell.installation, on); };
    hooks.openDoubleEntryReport = [this] { doubleentry::ShowKeyingReport(this, m_shell); };
    hooks.doubleEntryCaption = doubleentry::SettingCaption();
    hooks.doubleEntryToolTip = doubleentry::SettingToolTip();
    auto* settings = new SettingsFrame(m_adodc1, m_shell, hooks, this);
    auto* clinicDetails = new ClinicDetailsFrame(m_adodc1, m_shell, hooks, this);
    auto* itemEditor = new ItemEditorFrame(m_adodc6, m_shell, this);
    auto* themeChoice = new ThemeFrame(m_shell, hooks, this);
    settings->setFrames(clinicDetails, itemEditor, themeChoice);
    m_frame8 = settings;
    m_frame9 = clinicDetails;
    m_frame1 = itemEditor;
    m_frame6 = themeChoice;
    // The filter hears these frames being shown and hidden, which is what turns the welcome text
    // off and on.
    for (QWidget* frame : {m_frame8, m_frame9, m_frame1, m_frame6}) frame->installEventFilter(this);
    if (m_shell.openAccounts) {
        auto* accounts = new QPushButton(QStringLiteral("حساب هاي کاربري"), settings);
        accounts->setObjectName(QStringLiteral("CmdAccounts"));
        // In the settings frame's last row, under the exit button.
        accounts->setGeometry(twipsRect(180, 3420, 1800, 420));
        connect(accounts, &QPushButton::clicked, this, [this] {
            // While accounts are off anyone may turn them on; once on, only an administrator manages them.
            if (m_shell.access && !allowed(Action::Accounts, nullptr)) return;
            m_shell.openAccounts(this);
            // Accounts may have been turned on or changed in that window, so the menu's limits are
            // set again.
            applyAccess();
        });
    }
    return m_frame8;
}

bool MainWindow::load() {
    // A second running copy of the program is refused before this window is made (see main()).
    m_skinLabel9->setText(QStringLiteral("%1 %2.%3")
                              .arg(QString::fromUtf8(build::programName))
                              .arg(build::versionMajor)
                              .arg(build::versionMinor));
    move(twipsPoint(2340, 765));

    const Installation& installation = m_shell.installation;
    // Without the settings database nothing further is filled in, and the constructor keeps the
    // false in m_loaded.
    if (!m_adodc1.open(installation.settingsDatabase(), QStringLiteral("SELECT * FROM Theme "))) return false;
    m_skinLabel1->setText(m_adodc1.text(QStringLiteral("Name")));
    m_command4->setText(QStringLiteral("نمايش ") + m_adodc1.text(QStringLiteral("T11")));

    m_skinName = ApplyCurrentSkin(this, installation);
    // 2 makes closeEvent ask before leaving, until a registration or a hand-over sets 1.
    m_exitPrompt = QStringLiteral("2");
    // The settings frame shows the stored logo from the moment it is made.
    m_clinicText = BuildClinicText(m_adodc1);
    applyAccess();
    showTabletEntry();
    return true;
}

// Greys out what the role may not do and says so in the tool tip. This is only the visible half:
// each of these actions asks allowed again when it runs.
void MainWindow::applyAccess() {
    const std::pair<QPushButton*, Action> guarded[] = {
        {m_command1, Action::Register},  {m_command2, Action::RunTest},  {m_cmdTablet, Action::RunTest},
        {m_command3, Action::Score},
        {m_command4, Action::Directory}, {m_command9, Action::Settings}, {m_cmdPasokh, Action::AnswerSheet}};
    for (const auto& [button, action] : guarded) {
        const bool may = m_shell.may(action);
        // The register button can also be off because a registration is under way, so here it is
        // only ever turned off; ResetMainWindow turns it on again when the role permits.
        if (button != m_command1 || !may) button->setEnabled(may);
        button->setToolTip(may ? QString() : RefusedText());
    }
}

bool MainWindow::allowed(Action action, QPushButton* button) {
    // A refusal is recorded before the message is shown. Called without a button, as for managing
    // the accounts, the record carries no detail.
    if (m_shell.may(action)) return true;
    m_shell.record(audit::Refused(), button ? button->text() : QString());
    m_shell.prompts.message(this, RefusedText(), QStringLiteral("Zorv"), Prompts::Icon::Warning);
    return false;
}

// The window's first view shows nothing of the subject file, so its record sets are opened when
// a menu action or a frame first needs them (main() has checked the file and its tables); opening
// five connections at load was a fifth of the window's own start.
bool MainWindow::openSubjectSets() {
    if (m_subjectSetsOpen) return true;
    const QString subjects = m_shell.installation.subjectDatabase();
    // Opening stops at the first set that fails. The flag then stays false, so the next action
    // that needs the sets tries again from the first one.
    m_subjectSetsOpen = m_adodc2.open(subjects, kSubjectSource) && m_adodc3.open(subjects, kAnswerSource) &&
                        m_adodc4.open(subjects, kAnswerSource) && m_adodc5.open(subjects, kSubjectSource) &&
                        m_adodc6.open(subjects, QStringLiteral("SELECT * FROM QU "));
    return m_subjectSetsOpen;
}

// Brings the window back to its resting state: frames closed, the register button as the role
// allows, subject and answer sets read again. Many actions call it before they start, so that they
// work on current records.
void MainWindow::ResetMainWindow() {
    for (QWidget* frame : {m_frame1, m_frame6, m_frame10, m_frame8, m_frame9})
        if (frame) frame->hide();
    m_command1->setEnabled(m_shell.may(Action::Register));
    if (!m_adodc2.isEmpty()) {
        m_adodc2.refresh();
        m_adodc3.refresh();
        m_adodc4.refresh();
    }
}

// The gate for actions that need stored answers: false when the tables will not open or the Answer
// table is empty, and the caller then gives up. A true also means that the window has just been
// reset.
bool MainWindow::subjectsReady() {
    if (!openSubjectSets() || m_adodc3.isEmpty()) {
        // An Answer table that could not be read is no empty one.
        if (m_adodc3.readFailed()) reportReadFailure(m_adodc3);
        return false;
    }
    ResetMainWindow();
    return true;
}

// Asks for a code and filters the given set by it. The filter stays on after a success, so in
// runTestEntry the test window's own answers are already narrowed to the subject. A cancelled box
// and an empty code are treated alike. On each failure the user has been told, so callers just
// return.
std::optional<QString> MainWindow::askSubjectCode(RecordSet& answers) {
    const std::optional<QString> code =
        m_shell.prompts.inputText(this, QStringLiteral(" Plese Insert Code "), QStringLiteral("Enter Code "));
    if (!code || code->isEmpty()) {
        ShowTimedNotice(this, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
        return std::nullopt;
    }
    answers.filter(QStringLiteral("code"), *code);
    const bool none = answers.isEmpty();
    // A failed read is dealt with before the result is used; otherwise a subject who exists could
    // be announced as unknown.
    if (answers.readFailed()) {
        reportReadFailure(answers);
        return std::nullopt;
    }
    if (none) {
        ShowTimedNotice(this, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
        return std::nullopt;
    }
    return code;
}

void MainWindow::runTestEntry() {
    if (!allowed(Action::RunTest, m_command2)) return;
    m_adodc1.refresh();
    if (!subjectsReady()) return;
    TestRunWindow& test = testWindow();
    const std::optional<QString> code = askSubjectCode(test.answers());
    if (!code) return;
    test.subject().filter(QStringLiteral("code"), *code);
    // Both must hold: a missing current record alone does not stop the run, only one that comes
    // with a failed read.
    if (!test.subject().hasCurrent() && test.subject().readFailed()) {
        reportReadFailure(test.subject());
        return;
    }
    // Noted before the run starts, so it is there even if the run is broken off; the audit entry
    // follows once the modal runner has returned.
    history::NoteWay(m_shell.installation.subjectDatabase(), *code, history::kOnScreen);
    m_runModal(test);
    m_shell.record(audit::TestSession(), QStringLiteral("کد ") + *code);
    // The next run, for any subject, begins at the opening screen again.
    test.ShowOpeningScreen();
}

void MainWindow::showTabletEntry() {
    // The entry needs both a running service and the stored setting, which is read from the
    // database on each call. While m_tablet is null the entry is hidden whatever the setting says.
    m_cmdTablet->setVisible(m_tablet && tablet::TabletSettings::load(m_shell.installation.settingsDatabase()).on);
    layOutMenu();
}

void MainWindow::setTabletService(tablet::TabletService* service) {
    m_tablet = service;
    showTabletEntry();
}

void MainWindow::runTabletEntry() {
    if (!allowed(Action::RunTest, m_cmdTablet)) return;
    // The choice may have been turned off on this computer since the window showed it.
    if (!m_tablet || !tablet::TabletSettings::load(m_shell.installation.settingsDatabase()).on) {
        showTabletEntry();
        return;
    }
    if (!subjectsReady()) return;
    // The main window's own set on the Answer table, refreshed by the reset just made.
    const std::optional<QString> code = askSubjectCode(m_adodc4);
    if (!code) return;
    tablet::TabletService& service = *m_tablet;
    // One session per subject: the window of an open one comes to the front.
    if (tablet::TabletSession* open = service.sessionOf(*code)) {
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<tablet::TabletWindow*>(shown); window && window->session() == open) {
                window->raise();
                window->activateWindow();
            }
        return;
    }
    QString error;
    tablet::TabletSession* session = service.open(*code, &error);
    // The service puts its reason into error. The way and the audit entry are written only further
    // down, once a session really exists.
    if (!session) {
        m_shell.prompts.message(this, error, QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return;
    }
    history::NoteWay(m_shell.installation.subjectDatabase(), *code, history::kOnScreen);
    m_shell.record(audit::TabletSession(), QStringLiteral("کد ") + *code);
    // A window of its own, not this one's child: the session goes on while this window is closed
    // for the scoring window or the directory and made anew.
    auto* window = new tablet::TabletWindow(service, session);
    ApplyCurrentSkin(window, m_shell.installation);
    window->show();
}

void MainWindow::reportReadFailure(const RecordSet& set) {
    m_shell.prompts.message(this, ReadFailedText(set.readError()), QStringLiteral("Zorv"), Prompts::Icon::Warning);
}

TestRunWindow& MainWindow::testWindow() {
    // Loaded once and kept while the main window is open; each run reads its tables afresh.
    if (!m_testRunWindow) {
        m_testRunWindow = new TestRunWindow(m_shell, this);
        // With accounts on, the examiner's key asks for an examiner's or administrator's password.
        m_testRunWindow->setExaminerCheck([this](QWidget* window) {
            // True when there are no accounts or no check is installed; only with both does the
            // answer depend on the check.
            return !m_shell.access || !m_shell.confirmExaminer || m_shell.confirmExaminer(window);
        });
    }
    // Done on each call, the first included, so a run does not start with rows read for an earlier
    // one.
    m_testRunWindow->refreshRecordSets();
    return *m_testRunWindow;
}

// Opens a window that takes this one's place. The new window is shown first, because Qt by default
// quits when the last window closes; the 1 keeps closeEvent from asking about leaving. If the
// tables are not ready, nothing opens and this window stays.
void MainWindow::handOver(void (MainWindow::*openWindow)()) {
    if (!subjectsReady()) return;
    (this->*openWindow)();
    m_exitPrompt = QStringLiteral("1");
    close();
}

void MainWindow::openScoringWindow() {
    auto* window = new ScoringWindow(m_shell);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A local reference, so that the lambdas below hold the shell itself. Using m_shell in them
    // would hold this, and the main window may be gone by the time they run.
    Shell& shell = m_shell;
    // The scoring window outlives this one: it keeps its own copy of the modal runner.
    window->setScoringCheck([&shell, runModal = m_runModal](QWidget* parent, const QString& code) {
        return doubleentry::MayScore(parent, shell, code, runModal);
    });
    window->setSubjectActions(
        [&shell](QWidget* parent, const QString& code) { return history::OfferRetest(parent, shell, code); },
        [&shell](QWidget* parent, const QString& code) { return history::ShowHistory(parent, shell, code); });
    window->show();
}

void MainWindow::openDirectoryWindow() {
    // The directory outlives this window, so its print action holds the shell, not the window.
    Shell& shell = m_shell;
    auto* window = new SubjectDirectory(
        shell, [&shell](QWidget* parent, const QString& group) { PrintSubjectsReport(parent, shell, group); });
    // Each action asks again where it runs: a button enabled by other means still refuses.
    window->setExportAction([&shell](QWidget* parent, const QString& field, const QString& value) {
        if (shell.may(Action::Export) && shell.may(Action::SeeResults))
            dataout::ExportSubjectList(parent, shell, {field, value});
    });
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setSubjectActions(
        {[&shell](QWidget* parent, const QString& code) {
             // False covers both a refusal by role and an edit that EditSubject answered with
             // false; only a true from it is recorded as a correction.
             if (!shell.may(Action::Register) || !history::EditSubject(parent, shell, code)) return false;
             shell.record(audit::Correct(), QStringLiteral("کد ") + code);
             return true;
         },
         [&shell](QWidget* parent, const QString& code) {
             return shell.may(Action::Score) && history::OfferRetest(parent, shell, code);
         },
         [&shell](QWidget* parent, const QString& code) {
             return shell.may(Action::SeeResults) && history::ShowHistory(parent, shell, code);
         }});
    // Printing and exporting need two rights each, the second being the right to see results.
    const std::pair<const char*, bool> guarded[] = {
        {"Command1", shell.may(Action::Print) && shell.may(Action::SeeResults)},
        {"Command2", shell.may(Action::Delete)},
        {"CommandExport", shell.may(Action::Export) && shell.may(Action::SeeResults)},
        {"CommandEditSubject", shell.may(Action::Register)},
        {"CommandRetest", shell.may(Action::Score)},
        {"CommandHistory", shell.may(Action::SeeResults)}};
    // Buttons are only switched off here, never on, so a state the directory has set for its own
    // reasons is kept. A name that is not found is passed over.
    for (const auto& [name, may] : guarded)
        if (auto* button = window->findChild<QPushButton*>(QLatin1String(name)); button && !may) {
            button->setEnabled(false);
            button->setToolTip(RefusedText());
        }
    window->show();
}

void MainWindow::startCalculator() {
    ResetMainWindow();
#ifdef Q_OS_WIN
    const QStringList candidates{QStringLiteral("calc.exe")};
#else
    const QStringList candidates{QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
                                 QStringLiteral("mate-calc"),        QStringLiteral("galculator"),
                                 QStringLiteral("qalculate-gtk"),    QStringLiteral("speedcrunch"),
                                 QStringLiteral("xcalc")};
#endif
    // The first program that is found and also starts wins; one that is found but fails to start
    // lets the next be tried. The message appears only after all have failed.
    for (const QString& name : candidates) {
        const QString program = QStandardPaths::findExecutable(name);
        if (!program.isEmpty() && m_shell.startProgram(program, {})) return;
    }
    m_shell.prompts.message(this, QStringLiteral("برنامه ماشين حساب روي اين رايانه پيدا نشد."),
                            QStringLiteral("Zorv"), Prompts::Icon::Information);
}

void MainWindow::openSettings() {
    if (!allowed(Action::Settings, m_command9)) return;
    ResetMainWindow();
    // settingsFrame returns the SettingsFrame it made itself, so the cast below holds.
    QWidget* settings = settingsFrame();
    static_cast<SettingsFrame*>(settings)->open();
}

void MainWindow::openAnswerSheet() {
    if (!allowed(Action::AnswerSheet, m_cmdPasokh)) return;
    AnswerSheet sheet(m_shell, this);
    // Runs each time the sheet reports a loaded subject, so the way and the first keying are noted
    // per subject and not once per window.
    connect(&sheet, &AnswerSheet::subjectLoaded, this, [this](const QString& code) {
        history::NoteWay(m_shell.installation.subjectDatabase(), code, history::kKeyedSheet);
        doubleentry::NoteFirstKeying(m_shell, code);
    });
    m_runModal(sheet);
    m_shell.record(audit::AnswerSheet());
}

void MainWindow::openIntroduction() {
    IntroductionWindow window(m_shell, this);
    m_runModal(window);
}

void MainWindow::openAbout() {
    ResetMainWindow();
    // Without a parent: the about box wears no skin, not even the main window's.
    AboutBox window;
    m_runModal(window);
}

void MainWindow::openUpdate() {
    UpdateWindow window(m_shell, build::versionMajor, build::versionMinor, m_addresses.updateBaseUrl, this);
    window.exec();
}

void MainWindow::exitButton() {
    ResetMainWindow();
    // Asked for here as well as in closeEvent, because after a registration m_exitPrompt is 1 and
    // closeEvent would no longer show it. When closeEvent does ask too, it finds this confirmation
    // open and only moves it.
    showExitConfirmation(5000, 4500);
    close();
}

void MainWindow::showExitConfirmation(int leftTwips, int topTwips) {
    // The confirmation outlives the main window, so it has no parent; one already open stays.
    ExitConfirmation* confirmation = nullptr;
    // Only a visible confirmation counts as open; one that stepped aside for the backup window is
    // hidden and is not brought back.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* open = qobject_cast<ExitConfirmation*>(window); open && open->isVisible()) confirmation = open;
    if (!confirmation) {
        confirmation = new ExitConfirmation(m_shell);
        confirmation->setAttribute(Qt::WA_DeleteOnClose);
        confirmation->show();
    }
    // Overrides the place the confirmation gave itself when it was made, and also moves one that
    // was already open.
    confirmation->move(twipsPoint(leftTwips, topTwips));
    // The main window is closing, so the confirmation takes the keyboard (its Escape confirms).
    confirmation->raise();
    confirmation->activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    m_adodc2.refresh();
    // A text that is no number gives 0 and so asks as well; only 1 skips the question.
    if (m_exitPrompt.toInt() != 1) {
        ResetMainWindow();
        m_adodc2.refresh();
        showExitConfirmation(5000, 1500);
    }
    // The main window always closes; it is never kept open by its unload.
    event->accept();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape takes the same road as the exit button, confirmation included.
        m_command6->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::openLink(const QString& url) {
    // An address the program was built without leads nowhere (its path alone is no address).
    if (url.isEmpty() || url.startsWith(QLatin1Char('/'))) return;
    if (m_shell.openUrl) m_shell.openUrl(url);
}

void MainWindow::showHelp(const QString& text) {
    m_skinLabel2->setText(text);
    m_skinLabel2->show();
}

void MainWindow::hideHelp() {
    m_skinLabel2->clear();
    m_skinLabel2->hide();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    // Moves over a control reach the window too when the control ignores them; only the bare
    // background hides the band.
    if (!childAt(event->position().toPoint())) hideHelp();
    QWidget::mouseMoveEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        bool frameOpen = false;
        // All five frames are asked, not just the one that sent the event, because one may close
        // while another is open. isVisibleTo leaves out whether this window is on the screen
        // itself, so the answer also holds before it is shown.
        for (QWidget* frame : {m_frame1, m_frame6, m_frame10, m_frame8, m_frame9})
            frameOpen = frameOpen || (frame && frame->isVisibleTo(this));
        m_welcome->setVisible(!frameOpen);
    }
    // Menu buttons not named here have no help text and leave the band as it is. For the frame's
    // bare ground only a MouseMove will do: an Enter event is not a QMouseEvent, so the type test
    // must stay ahead of the cast.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        if (watched == m_command1) showHelp(kHelpCommand1);
        else if (watched == m_command2) showHelp(kHelpCommand2);
        else if (watched == m_command3) showHelp(kHelpCommand3);
        else if (watched == m_command4) showHelp(kHelpCommand4);
        else if (watched == m_command9) showHelp(kHelpCommand9);
        else if (watched == m_frame7 && event->type() == QEvent::MouseMove &&
                 !m_frame7->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
            hideHelp();
    }
    // A new skin repaints the banner in its colours.
    if (watched == m_picture1 && (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)) {
        const QPalette skin = m_picture1->palette();
        // One skin change can send both events; comparing the palette's key keeps the banner from
        // being drawn twice for it.
        if (skin.cacheKey() != m_bannerPalette) {
            m_bannerPalette = skin.cacheKey();
            m_picture1->setPixmap(bannerPicture(m_picture1->size(), skin));
        }
    }
    // Both addresses are tried and openLink drops an empty one, so with just a shop address only
    // the shop opens. Returning true ends the event here.
    if (watched == m_picture1 && event->type() == QEvent::MouseButtonRelease) {
        openLink(m_addresses.siteUrl);
        openLink(m_addresses.shopUrl);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
