/*
 * Tests the tablet feature from the examiner's seat: it clicks the real menu buttons, answers as
 * the tablet would by posting JSON to the running service, then checks labels, server state and
 * database rows. The fixture builds a fresh shell, database and service before each test and takes
 * them down afterwards. The main window is left to each test, because settings and access rights
 * have to be in place before it opens. Prompts are answered from a queue, so an expected answer
 * must be queued before the click that leads to the question.
 */
#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestShell.h"
#include "app/ExitConfirmation.h"
#include "app/MainWindow.h"
#include "shell/Accessibility.h"
#include "tablet/TabletService.h"
#include "tablet/TabletSettings.h"
#include "tablet/TabletSettingsDialog.h"
#include "tablet/TabletWindow.h"
#include "tests/tablet/TabletClient.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>

using tablet::TabletSession;
using tablet::TabletWindow;

// The examiner's side of the tablet test, from the main window's entry: the choice in the
// settings, the window with the code, the address and its QR code, the progress as answers come
// over the network, and the end of the session.
class tst_TabletWindow final : public QObject {
    Q_OBJECT

    // A signed-in person whose role may or may not run tests, with the audit rows recorded.
    struct SignedIn final : Access {
        // Cleared, it refuses RunTest alone; may() still allows every other action.
        bool runs = true;
        // One string per row, action and detail joined by a space, so expected values in the tests
        // are written as the action followed by " " and the detail.
        QStringList recorded;
        bool may(Action action) const override { return action != Action::RunTest || runs; }
        void record(const QString& action, const QString& detail) override { recorded << action + QLatin1Char(' ') + detail; }
    };

    // Declared first so that it is destroyed last: the service is built on its folder and the main
    // window on its shell.
    std::unique_ptr<TestShell> m_test;
    // Kept apart from the main window, as main() keeps it.
    std::unique_ptr<tablet::TabletService> m_service;
    std::unique_ptr<MainWindow> m_window;

    QString db() const { return m_test->folder.subjectDatabase(); }
    // Looks in the current main window only, so openWindow() has to come first, and again after
    // m_window is reset.
    QPushButton* button(const char* name) const { return m_window->findChild<QPushButton*>(QLatin1String(name)); }
    // Stores the choice straight in the settings database, bypassing the dialog. The tests call it
    // before openWindow(), so the window starts with the tablet turned on.
    void turnOn(bool on) {
        tablet::TabletSettings settings;
        settings.on = on;
        QVERIFY(settings.save(m_test->folder.settingsDatabase()));
    }
    void openWindow() {
        m_window = std::make_unique<MainWindow>(m_test->shell);
        QVERIFY(m_window->isLoaded());
        // The window gets a plain pointer while the fixture keeps ownership, so the service must
        // outlive every main window it is handed to.
        m_window->setTabletService(m_service.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Tablet windows are found among the application's top-level widgets rather than through the
    // main window, so they are still found after the main window is gone.
    static QList<TabletWindow*> tabletWindows() {
        QList<TabletWindow*> windows;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* tabletWindow = qobject_cast<TabletWindow*>(window)) windows << tabletWindow;
        return windows;
    }
    // Answers the prompt for the subject's code and returns the new window, or null when the count
    // did not grow. An unknown subject leaves it at 0, and 0 > 0 is false. The windows are counted
    // straight after the click, so the opening must be complete by the time click() returns.
    TabletWindow* openTabletWindow(const QString& code) {
        const int before = tabletWindows().size();
        m_test->prompts.expectText(code);
        button("CmdTablet")->click();
        const auto windows = tabletWindows();
        return windows.size() > before ? windows.last() : nullptr;
    }
    QString label(QWidget* window, const char* name) const {
        return window->findChild<QLabel*>(QLatin1String(name))->text();
    }
    HttpReply post(const QByteArray& path, const QJsonObject& body) {
        tablet::TabletService& service = *m_service;
        // The port is asked for on each call because the service is bound to port 0 and the real
        // number is known only once it listens.
        const quint16 port = service.server().port();
        return Exchange(port, QSslCertificate::fromPath(service.rootCertificateFile()),
                        PostRequest(port, path, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
        // Subject 1 is the only one in the database, with a row in Answer that the posted answers
        // are later read back from. Any other code, such as 99, is unknown.
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code) VALUES ('1')")));
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code) VALUES ('1')")));
        m_service = std::make_unique<tablet::TabletService>(m_test->folder.installation());
        // Port 0 lets the system choose a free port, so runs side by side do not collide; the
        // loopback address keeps the traffic on this machine.
        m_service->useEndpoint(QHostAddress(QHostAddress::LocalHost), 0);
    }
    void cleanup() {
        // Qt Test runs cleanup() after a failed test too, so windows left open are removed here.
        // They go before the main window and the service, and m_test goes last because the prompts
        // checked below live in it.
        qDeleteAll(tabletWindows());
        m_window.reset();
        m_service.reset();
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        // A queued answer nobody asked for fails the test, so a prompt that silently disappears is
        // noticed.
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    void entryShowsOnlyOnceTurnedOnInTheSettings() {
        // A local object the shell only points to, which is why the test drops the window and
        // clears the pointer before returning.
        SignedIn administrator;
        m_test->shell.access = &administrator;
        openWindow();
        QVERIFY(button("CmdTablet")->isHidden());
        button("Command9")->click();
        // The settings' button opens the dialog; the person ticks the choice, sets the port and saves.
        bool named = false;
        // The click on the settings button does not return while the modal dialog is open, so the
        // work inside it is scheduled beforehand and runs from the dialog's own event loop. If no
        // such dialog is active, named stays false and the test fails.
        QTimer::singleShot(0, this, [&] {
            auto* settings = qobject_cast<tablet::TabletSettingsDialog*>(QApplication::activeModalWidget());
            if (!settings) return;
            named = UnnamedControls(settings).isEmpty();
            auto* on = settings->findChild<QCheckBox*>(QStringLiteral("CheckTablet"));
            // Clicking a box that is already ticked would turn it off. Rejecting closes the dialog
            // so the outer click can return and the checks below can run.
            if (on->isChecked()) return settings->reject();
            on->click();
            settings->findChild<QSpinBox*>(QStringLiteral("TxtTabletPort"))->setValue(9443);
            settings->findChild<QPushButton*>(QStringLiteral("CmdSave"))->click();
        });
        button("CmdTabletSettings")->click();
        QVERIFY(named);
        // Read back from the database, not from the dialog, so it is the saved state that is
        // checked.
        const tablet::TabletSettings stored = tablet::TabletSettings::load(m_test->folder.settingsDatabase());
        QVERIFY(stored.on);
        QCOMPARE(stored.port, 9443);
        // The whole list is compared: saving leaves exactly one row, holding the new state and the
        // port, and opening the window or the dialog adds none.
        QCOMPARE(administrator.recorded, QStringList{audit::Settings() + QStringLiteral(" اجرا روي تبلت: روشن، درگاه 9443")});
        // The menu shows the entry at once.
        QVERIFY(!button("CmdTablet")->isHidden());
        // Every entry of the menu still lies inside its frame.
        QWidget* menu = button("CmdTablet")->parentWidget();
        for (QPushButton* entry : menu->findChildren<QPushButton*>())
            if (!entry->isHidden()) QVERIFY2(menu->rect().contains(entry->geometry()), qPrintable(entry->objectName()));
        m_window.reset();
        m_test->shell.access = nullptr;
    }

    void windowShowsTheCodeTheAddressAndItsQrCode() {
        turnOn(true);
        openWindow();
        TabletWindow* window = openTabletWindow(QStringLiteral("1"));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        TabletSession* session = window->session();
        QVERIFY(session);
        // Spaces in the shown code are dropped before comparing, so "123 456" counts as 123456.
        // The pattern takes ASCII digits only, and comparing as text keeps leading zeros.
        const QString code = label(window, "LblTabletCode").remove(QLatin1Char(' '));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(code).hasMatch());
        QCOMPARE(code.toLatin1(), session->code());
        const quint16 port = m_service->server().port();
        QVERIFY(port > 0);
        QCOMPARE(label(window, "LblTabletAddress"), QStringLiteral("https://127.0.0.1:%1/").arg(port));
        const QPixmap qr = window->findChild<QLabel*>(QStringLiteral("PicTabletQr"))->pixmap();
        QVERIFY(!qr.isNull());
        QVERIFY(qr.width() >= 100 && qr.width() == qr.height());
        // A camera reads the address out of it: zbar decodes the picture as shown.
        QTemporaryDir scratch;
        const QString picture = scratch.filePath(QStringLiteral("qr.png"));
        QVERIFY(qr.save(picture));
        QProcess reader;
        // --raw prints the bare content without the symbol type, and -q leaves out the statistics;
        // the trailing newline is trimmed below. If the program is missing, the wait fails and the
        // message names the package.
        reader.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), picture});
        QVERIFY2(reader.waitForFinished(20000) && reader.exitCode() == 0,
                 "zbarimg (package zbar-tools) did not read the QR code");
        QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), label(window, "LblTabletAddress"));
        for (const char* name : {"PicTabletQr", "LblTabletAddress", "LblTabletCode"})
            QVERIFY(!window->findChild<QLabel*>(QLatin1String(name))->accessibleName().isEmpty());
        QCOMPARE(UnnamedControls(window), QStringList());
        QCOMPARE(label(window, "LblTabletProgress"), QStringLiteral("هنوز پاسخي از تبلت نرسيده است"));
        // Set to a file path, this variable saves a picture of the window; unset, it changes
        // nothing.
        const QString shot = qEnvironmentVariable("ZORV_TABLET_WINDOW_SHOT");
        if (!shot.isEmpty()) QVERIFY(window->grab().save(shot));
        // The same subject again brings the same window forward, with the same code.
        m_test->prompts.expectText(QStringLiteral("1"));
        button("CmdTablet")->click();
        QCOMPARE(tabletWindows().size(), 1);
        QCOMPARE(m_service->server().sessions().size(), 1);
    }

    void progressFollowsTheAnswersAndEndStopsTheServer() {
        turnOn(true);
        openWindow();
        TabletWindow* window = openTabletWindow(QStringLiteral("1"));
        QVERIFY(window);
        const QByteArray code = window->session()->code();
        const HttpReply entered = post("/api/code", {{QStringLiteral("code"), QString::fromLatin1(code)}});
        QCOMPARE(entered.status, 200);
        // The code is used once to obtain a token, and the answers that follow carry the token
        // instead.
        const QString token = QJsonDocument::fromJson(entered.body).object().value(QStringLiteral("token")).toString();
        for (int item : {1, 2, 3}) {
            QCOMPARE(post("/api/answer", {{QStringLiteral("token"), token},
                                          {QStringLiteral("item"), item},
                                          {QStringLiteral("answer"), 1}})
                         .status,
                     200);
            // The label is read right after the reply with no waiting, so it must already be
            // updated by then. The time after the prefix varies, so only its shape is checked
            // after the loop.
            QVERIFY2(label(window, "LblTabletProgress").startsWith(QStringLiteral("سؤال %1 از 30، آخرين پاسخ ساعت ").arg(item)),
                     qPrintable(label(window, "LblTabletProgress")));
        }
        QVERIFY(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d")).match(label(window, "LblTabletProgress")).hasMatch());
        // Becomes null when the window is destroyed. That may happen only once the event loop
        // runs, hence the retrying check; window must not be used after the click.
        QPointer<TabletWindow> closing(window);
        window->findChild<QPushButton*>(QStringLiteral("CmdEndTablet"))->click();
        QTRY_VERIFY(!closing);
        QVERIFY(!m_service->server().isListening());
        QVERIFY(m_service->server().sessions().isEmpty());
        // The quoted numbers are column names, one per item. Three answers of 1 give "111", and
        // the unanswered fourth is NULL and becomes "-". A NULL among the first three would make
        // the whole result NULL, so a lost answer shows.
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT \"1\" || \"2\" || \"3\" || coalesce(\"4\", '-') FROM Answer")).toString(),
                 QStringLiteral("111-"));
    }

    void sessionOutlivesTheMainWindow() {
        turnOn(true);
        openWindow();
        TabletWindow* window = openTabletWindow(QStringLiteral("1"));
        QVERIFY(window);
        const QByteArray code = window->session()->code();
        // The main window closes when the scoring window or the directory opens, and is made anew.
        m_window.reset();
        openWindow();
        // Comparing pointers shows that the new main window neither replaced the tablet window nor
        // opened a second one.
        QCOMPARE(tabletWindows(), QList<TabletWindow*>{window});
        const HttpReply entered = post("/api/code", {{QStringLiteral("code"), QString::fromLatin1(code)}});
        QCOMPARE(entered.status, 200);
        const QString token = QJsonDocument::fromJson(entered.body).object().value(QStringLiteral("token")).toString();
        QCOMPARE(post("/api/answer", {{QStringLiteral("token"), token}, {QStringLiteral("item"), 1}, {QStringLiteral("answer"), 3}})
                     .status,
                 200);
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT \"1\" FROM Answer WHERE Code = '1'")).toString(), QStringLiteral("3"));
        QVERIFY(label(window, "LblTabletProgress").startsWith(QStringLiteral("سؤال 1 از 30")));
    }

    void closingTheWindowEndsTheSessionToo() {
        turnOn(true);
        openWindow();
        TabletWindow* window = openTabletWindow(QStringLiteral("1"));
        QVERIFY(window);
        window->close();
        // Retried because the session may end only after the close has been processed by the event
        // loop.
        QTRY_VERIFY(m_service->server().sessions().isEmpty());
        QVERIFY(!m_service->server().isListening());
    }

    // Leaving the program while a subject may still be answering on a tablet is asked first, at
    // the exit confirmation's own confirm; a no keeps the program and the session.
    void leavingWhileATabletAnswersIsAsked_data() {
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("yes");
        QTest::newRow("no keeps the program") << false << false;
        QTest::newRow("yes ends it") << false << true;
        // No question is expected in this row, so its yes value plays no part: finished alone
        // decides that the program ends.
        QTest::newRow("a finished session asks nothing") << true << false;
    }
    void leavingWhileATabletAnswersIsAsked() {
        QFETCH(bool, finished);
        QFETCH(bool, yes);
        turnOn(true);
        openWindow();
        TabletWindow* window = openTabletWindow(QStringLiteral("1"));
        QVERIFY(window);
        if (finished)
            for (int item = 1; item <= 30; ++item) QVERIFY(window->session()->answer(item, 1));
        tablet::TabletService& service = *m_service;
        Prompts& prompts = m_test->prompts;
        m_test->shell.mayEndProgram = [&service, &prompts](QWidget* parent) {
            return tablet::MayEndProgram(service, prompts, parent);
        };
        // Queued only for an unfinished session; left unused, it would fail cleanup().
        if (!finished) m_test->prompts.expectQuestion(yes);
        auto* confirmation = new ExitConfirmation(m_test->shell);
        confirmation->setAttribute(Qt::WA_DeleteOnClose);
        confirmation->show();
        QTest::keyClick(confirmation, Qt::Key_Escape);  // the confirmation's Escape confirms
        // The three rows give 0, 1 and 1 program ends. The count is compared exactly, so ending
        // twice would fail as well.
        const bool ends = finished || yes;
        QCOMPARE(m_test->programEnded, ends ? 1 : 0);
        if (!ends) {
            QVERIFY(window->session()->acceptsAnswers());
            QVERIFY(m_service->server().isListening());
        }
        delete confirmation;
    }

    void unknownSubjectOpensNoSession() {
        turnOn(true);
        openWindow();
        NoticeCatcher notices;
        QVERIFY(!openTabletWindow(QStringLiteral("99")));
        QTRY_COMPARE(notices.texts(), QStringList{QStringLiteral("فردي با اين مشخصات وجود ندارد")});
        QVERIFY(!m_service->server().isListening());
    }

    void onlyARoleThatRunsTestsOpensASessionAndItIsRecorded() {
        turnOn(true);
        SignedIn signedIn;
        m_test->shell.access = &signedIn;
        signedIn.runs = false;
        // Opened after the role is set to refuse. The entry is then disabled with the reason as
        // its tooltip, not hidden as when the tablet is turned off.
        openWindow();
        QVERIFY(!button("CmdTablet")->isEnabled());
        QCOMPARE(button("CmdTablet")->toolTip(), RefusedText());
        m_window.reset();
        signedIn.runs = true;
        // Emptied so that the comparison below covers only what the permitted role does.
        signedIn.recorded.clear();
        openWindow();
        QVERIFY(openTabletWindow(QStringLiteral("1")));
        QCOMPARE(signedIn.recorded, QStringList{audit::TabletSession() + QStringLiteral(" کد 1")});
        m_window.reset();
        m_test->shell.access = nullptr;
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc code has to be included here, after
// the class.
ZORV_TEST_MAIN(tst_TabletWindow)
#include "tst_TabletWindow.moc"
