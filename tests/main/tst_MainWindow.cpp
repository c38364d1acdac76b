/*
 * Drives the main window through its buttons, labels and record set, and checks what reaches the
 * screen, the database and the shell's records of prompts, started programs and opened addresses.
 * A test first prepares its program folder, database or environment, then builds the window,
 * usually with openWindow(), because the window reads its settings while it loads. Answers to
 * prompts are queued with expectText() before the click that asks for them. cleanup() then checks
 * that the prompts reported no error and that no queued answer was left over, so a test that
 * expects a prompt which doesn't come fails there.
 */
#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestShell.h"
#include "shell/FullScreenTest.h"
#include "shell/Twips.h"
#include "app/MainWindow.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <optional>

// Declared before any test names the type: a declaration after its first use is ill-formed,
// which clang refuses.
Q_DECLARE_METATYPE(std::optional<QString>)

// The main window as a person meets it: the menu, the help band, the guards on an empty answer
// table, the run-test entry's code checks and the links.
class tst_MainWindow final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    // Refers to the shell inside m_test, so it has to be destroyed before m_test; cleanup() keeps
    // that order.
    std::unique_ptr<MainWindow> m_window;

    QString db() const { return m_test->folder.subjectDatabase(); }
    // Finds hidden buttons too, and gives null for a name the window doesn't have, so a caller
    // that uses the result directly must name an existing button.
    QPushButton* button(const char* name) const { return m_window->findChild<QPushButton*>(QLatin1String(name)); }
    // Writes the code to both tables, which is what the run-test entry needs to accept it. Tests
    // that want a person without answers insert the IDE row alone.
    void addSubject(const QString& code) {
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code) VALUES (?)"), {code}));
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code) VALUES (?)"), {code}));
    }
    // The offscreen platform moves no real pointer, so the move is delivered to the widget itself.
    static void hover(QWidget* widget, QPoint at = QPoint(5, 5)) {
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent() delivers the event before it returns, but what the window does in response
        // may come later, so callers wait with QTRY_VERIFY.
        QApplication::sendEvent(widget, &move);
    }
    // Every address set, as a maker's build has them.
    static MakerAddresses allAddresses() {
        // The strings are assigned by position, so their order has to follow the members of
        // MakerAddresses. The fourth is the handle that the channel notice test looks for.
        return {QStringLiteral("https://site.ir"),      QStringLiteral("https://shop.ir"),
                QStringLiteral("https://t.me/clinic"),  QStringLiteral("@clinic_news"),
                QStringLiteral("https://update.ir"),    QStringLiteral("info@site.ir"),
                QStringLiteral("021-5555"),             QStringLiteral("www.site.ir")};
    }
    void openWindow(const MakerAddresses& addresses = allAddresses()) {
        m_window = std::make_unique<MainWindow>(m_test->shell);
        // The addresses are set before show(), so that the visibility checks see the window as the
        // addresses leave it.
        m_window->setMakerAddresses(addresses);
        QVERIFY(m_window->isLoaded());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
    }
    void cleanup() {
        // The window is destroyed before the checks, while the prompts in m_test still exist, so a
        // prompt raised during its destruction is counted as well.
        m_window.reset();
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        // Fails when a test queued an answer that nothing asked for. If a check here ends the
        // function early, m_test stays until the next init() replaces it, and the window is
        // already gone by then.
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    void menuShowsEveryCaption_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("register") << "Command1" << "ثبت نام آزمودني";
        QTest::newRow("run test") << "Command2" << "اجراي تست";
        QTest::newRow("scoring") << "Command3" << "کليد گذاري";
        QTest::newRow("code directory, from T11") << "Command4" << "نمايش کد آزمودني";
        QTest::newRow("introduction") << "Command11" << "معرفي پرسشنامه";
        QTest::newRow("calculator") << "Command5" << "ماشين حساب";
        QTest::newRow("settings") << "Command9" << "تنظيمات";
        QTest::newRow("answer sheet") << "CmdPasokh" << "پاسخنامه";
        QTest::newRow("about") << "Command12" << "درباره ما";
        QTest::newRow("update") << "Command17" << "بروز رساني";
        QTest::newRow("exit") << "Command6" << "خروج";
        QTest::newRow("help") << "CmdHelp" << "Help";
        // The space at the end belongs to the expected caption, since the whole text is compared.
        QTest::newRow("software list") << "Command19" << "دانلود ليست نرم افزار ";
        QTest::newRow("channel") << "Cmandkanal" << "عضويت در کانال";
    }
    void menuShowsEveryCaption() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        openWindow();
        auto* control = m_window->findChild<QPushButton*>(name);
        QVERIFY(control);
        QVERIFY(control->isVisible());
        QCOMPARE(control->text(), caption);
        // Captions mix Persian with Latin text such as "Help", so the direction is checked on the
        // button itself and not judged from its text.
        QCOMPARE(control->layoutDirection(), Qt::RightToLeft);
    }

    void loadShowsTitleVersionSkinAndHiddenFrames() {
        QFile skinName(m_test->folder.installation().skinNameFile());
        QVERIFY(skinName.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The name is written with a line end, but skinName() is expected to be "17": the window
        // has to drop the newline before it uses the name to find the skin's file.
        skinName.write("17\n");
        // Closing flushes the name to disk; the window reads the file while it loads, so this has
        // to come before openWindow().
        skinName.close();
        openWindow();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Zorv"));
        QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("SkinLabel9"))->text(), QStringLiteral("Zorv 2.3"));
        QCOMPARE(m_window->skinName(), QStringLiteral("17"));
        QFile sheet(m_test->folder.installation().skinFile(QStringLiteral("17")));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        // The style sheet must match the skin's file exactly, which also shows that the name led
        // to the right file.
        QCOMPARE(m_window->styleSheet(), QString::fromUtf8(sheet.readAll()));
        QCOMPARE(m_window->exitPromptFlag(), QStringLiteral("2"));
        for (const char* frame : {"Frame10", "Frame8", "Frame9", "Frame1", "Frame6"}) {
            const QWidget* found = m_window->findChild<QWidget*>(QLatin1String(frame));
            // A frame that doesn't exist yet passes as well as a hidden one; only a visible frame
            // fails, and its name is the failure message.
            QVERIFY2(!found || !found->isVisible(), frame);
        }
        QVERIFY(!m_window->findChild<QLabel*>(QStringLiteral("SkinLabel2"))->isVisible());
    }

    void helpBandFollowsTheMouse() {
        openWindow();
        auto* band = m_window->findChild<QLabel*>(QStringLiteral("SkinLabel2"));
        hover(button("Command1"));
        // Waits for the band because it may appear only after the event has been handled.
        QTRY_VERIFY(band->isVisible());
        QCOMPARE(band->text(), QStringLiteral(" شما بايد هر آزمودني را ابتدا ثبت نام کرده و سپس روي دکمه اجراي تست کليک "
                                              "کرده و کد آزمودني را وارد کنيد"));
        hover(button("Command4"));
        QTRY_VERIFY(band->text().contains(QStringLiteral("روي  اين قسمت")));
        // A button without a text leaves the band as it is.
        hover(button("Command5"));
        // There is no change to wait for when nothing should happen, so a fixed 50 ms gives an
        // unwanted hiding time to show before the check.
        QTest::qWait(50);
        QVERIFY(band->isVisible());
        // The move is sent to the window itself and not to a button, which is what has to clear
        // and hide the band.
        hover(m_window.get(), QPoint(20, 200));
        QTRY_VERIFY(!band->isVisible());
        QVERIFY(band->text().isEmpty());
    }

    void entriesThatNeedSubjectsDoNothingWithAnEmptyAnswerTable_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("run test") << "Command2";
        QTest::newRow("scoring") << "Command3";
        QTest::newRow("directory") << "Command4";
    }
    void entriesThatNeedSubjectsDoNothingWithAnEmptyAnswerTable() {
        QFETCH(QString, name);
        // Puts a person in IDE and leaves Answer empty, so the entries have to judge by the Answer
        // table; a check of IDE would let them go on.
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code) VALUES ('1')")));
        openWindow();
        NoticeCatcher notices;
        m_window->findChild<QPushButton*>(name)->click();
        QTest::qWait(50);
        QVERIFY(m_test->prompts.shown().isEmpty());
        QVERIFY(notices.texts().isEmpty());
        QVERIFY(m_window->isVisible());
        // The flag has the value that loading gave it, so the refused entry hasn't changed it on
        // its way out.
        QCOMPARE(m_window->exitPromptFlag(), QStringLiteral("2"));
    }

    void runTestEntryAnswersMissingAndUnknownCodes_data() {
        // The optional keeps two cases apart: no value is a cancelled prompt, while an empty
        // string is a prompt accepted with nothing typed. Both must lead to the same notice.
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<QString>("notice");
        const QString missing = QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد");
        const QString unknown = QStringLiteral("فردي با اين مشخصات وجود ندارد");
        QTest::newRow("cancelled") << std::optional<QString>() << missing;
        QTest::newRow("empty") << std::optional<QString>(QString()) << missing;
        QTest::newRow("unknown") << std::optional<QString>(QStringLiteral("99")) << unknown;
        // The typed text has to be compared as a plain code. If it became part of the SQL, its OR
        // would match subject 1, and the notice for an unknown code would not appear.
        QTest::newRow("quote") << std::optional<QString>(QStringLiteral("1' OR '1'='1")) << unknown;
        QTest::newRow("IDE row only") << std::optional<QString>(QStringLiteral("7")) << unknown;
    }
    void runTestEntryAnswersMissingAndUnknownCodes() {
        QFETCH(std::optional<QString>, typed);
        QFETCH(QString, notice);
        addSubject(QStringLiteral("1"));
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code) VALUES ('7')")));
        openWindow();
        NoticeCatcher notices;
        // Queued before the click, because the prompt takes its answer while the click is being
        // handled.
        m_test->prompts.expectText(typed);
        button("Command2")->click();
        // Compares the whole list, so a second notice fails the test just as a missing one does.
        QTRY_COMPARE(notices.texts(), QStringList{notice});
        const auto& asked = m_test->prompts.shown().first();
        QCOMPARE(asked.kind, ScriptedPrompts::Kind::Input);
        QCOMPARE(asked.text, QStringLiteral(" Plese Insert Code "));
        QCOMPARE(asked.title, QStringLiteral("Enter Code "));
    }

    // With accounts on, the examiner's key ends a full-screen test only after an examiner's or
    // administrator's password was given; refused, the subject stays in the test.
    void examinersKeyAsksForAPasswordWithAccountsOn() {
        // Permits every action, so that the password question is the only thing that can hold the
        // test window open. A non-null shell.access is what stands for accounts being on.
        struct Everyone final : Access {
            bool may(Action) const override { return true; }
            void record(const QString&, const QString&) override {}
        } signedIn;
        addSubject(QStringLiteral("1"));
        QVERIFY(WriteFullScreenTest(m_test->folder.installation(), true));
        m_test->shell.access = &signedIn;
        int asked = 0;
        bool given = false;
        // Counts the questions and answers with the current value of given, which the modal runner
        // below changes from false to true between the two key presses.
        m_test->shell.confirmExaminer = [&](QWidget*) {
            ++asked;
            return given;
        };
        openWindow();
        bool stayed = false, left = false;
        // Takes the place of running the dialog modally: the window calls it during the click on
        // Command2 and goes on when it returns. The results are kept in stayed and left, to be
        // checked after the click.
        m_window->setModalRunner([&](QDialog& run) {
            run.show();
            QApplication::setActiveWindow(&run);
            // Returning here leaves asked at 0 and both flags false, so the checks after the click
            // fail.
            if (!QTest::qWaitForWindowActive(&run)) return;
            run.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
            const auto examinersKey = [&run] {
                QTest::keyClick(run.focusWidget() ? run.focusWidget() : &run, Qt::Key_Q,
                                Qt::ControlModifier | Qt::ShiftModifier);
            };
            // The first press is refused and must leave the run visible; the second is granted and
            // must close it. Two presses mean two questions, so a remembered refusal or an unasked
            // exit would change the count.
            examinersKey();
            stayed = run.isVisible();
            given = true;
            examinersKey();
            left = !run.isVisible();
        });
        m_test->prompts.expectText(QStringLiteral("1"));
        button("Command2")->click();
        // signedIn is a local object, while the window lives on until cleanup(), so the shell must
        // let go of the pointer before this function ends. Done ahead of the checks, because a
        // failing one returns at once.
        m_test->shell.access = nullptr;
        QCOMPARE(asked, 2);
        QVERIFY(stayed);
        QVERIFY(left);
    }

    void resetDropsAnUnsavedRegistration() {
        addSubject(QStringLiteral("1"));
        openWindow();
        RecordSet& ide = m_window->adodc2();
        ide.addNew();
        // The new row is filled but not saved, so it exists only in the window's record set when
        // the reset comes.
        ide.setValue(QStringLiteral("Code"), QStringLiteral("2"));
        m_window->ResetMainWindow();
        QCOMPARE(ide.recordCount(), 1);
        QVERIFY(!ide.isNewRow());
        // Counts the rows in the database itself, because the record set could drop the new row
        // from view after having written it.
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 1);
        QVERIFY(button("Command1")->isEnabled());
    }

    void linksOpenTheMakersAddresses() {
        openWindow();
        button("CmdHelp")->click();
        button("Command19")->click();
        button("Cmandkanal")->click();
        QTest::mouseClick(m_window->findChild<QLabel*>(QStringLiteral("Picture1")), Qt::LeftButton);
        // Four clicks give five addresses: Help, the software list and the channel open one each,
        // and the banner opens two, which are entries 3 and 4.
        QCOMPARE(m_test->openedUrls.size(), 5);
        QVERIFY(m_test->openedUrls[0].endsWith(QStringLiteral("/discussions.html")));
        QVERIFY(m_test->openedUrls[1].endsWith(QStringLiteral("/Soft/soft-list2.pdf")));
        QVERIFY(m_test->openedUrls[2].startsWith(QStringLiteral("https://")));
        QVERIFY(m_test->openedUrls[3] != m_test->openedUrls[4]);
    }

    // A build without an address shows nothing that would open it or name it, and the menu
    // closes up over a hidden button.
    void anEmptyBuildSettingHidesWhatDependsOnIt_data() {
        QTest::addColumn<QString>("emptied");
        QTest::addColumn<QStringList>("hidden");
        QTest::newRow("none") << QString() << QStringList{};
        QTest::newRow("site") << "site" << QStringList{"CmdHelp", "Command19"};
        QTest::newRow("channel address") << "telegramUrl" << QStringList{"Cmandkanal"};
        QTest::newRow("channel name") << "telegramName" << QStringList{"SkinLabel21_10"};
        QTest::newRow("update server") << "update" << QStringList{"Command17"};
    }
    void anEmptyBuildSettingHidesWhatDependsOnIt() {
        QFETCH(QString, emptied);
        QFETCH(QStringList, hidden);
        MakerAddresses addresses = allAddresses();
        // The row's text selects the one address to clear. The "none" row has an empty text,
        // matches no line and so keeps the full set.
        if (emptied == "site") addresses.siteUrl.clear();
        if (emptied == "telegramUrl") addresses.telegramUrl.clear();
        if (emptied == "telegramName") addresses.telegramName.clear();
        if (emptied == "update") addresses.updateBaseUrl.clear();
        openWindow(addresses);
        for (const char* name : {"CmdHelp", "Command19", "Cmandkanal", "SkinLabel21_10", "Command17"}) {
            auto* control = m_window->findChild<QWidget*>(QLatin1String(name));
            QVERIFY(control);
            // All five controls are checked in each row, so an empty address must hide its own
            // controls and leave the others visible.
            QCOMPARE(control->isVisible(), !hidden.contains(QLatin1String(name)));
        }
        // The button after "درباره ما", the ninth, takes the tenth place of the column.
        const QPushButton* next = emptied == "update" ? button("Command6") : button("Command17");
        // Places are 580 twips apart and start at 60, so the tenth begins at 60 + 9 * 580 = 5280.
        // With the update button hidden, the exit button has to move up into that place.
        QCOMPARE(next->y(), twipsRect(60, 60 + 9 * 580, 1950, 450).y());
    }

    void channelNoticeKeepsTheHandleInOnePiece() {
        openWindow();
        const QString notice = m_window->findChild<QLabel*>(QStringLiteral("SkinLabel21_10"))->text();
        // U+2066 and U+2069 open and close a left-to-right isolate. Without them the right-to-left
        // sentence around the handle could move its "@" to the other end.
        QVERIFY2(notice.contains(QChar(0x2066) + QStringLiteral("@clinic_news") + QChar(0x2069)), qPrintable(notice));
    }

    void aBannerWithoutAddressesOpensNothing() {
        MakerAddresses none;
        openWindow(none);
        QTest::mouseClick(m_window->findChild<QLabel*>(QStringLiteral("Picture1")), Qt::LeftButton);
        QVERIFY(m_test->openedUrls.isEmpty());
        // The plain arrow tells the user that the banner can't be clicked, in step with the empty
        // list of opened addresses.
        QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("Picture1"))->cursor().shape(), Qt::ArrowCursor);
    }

    // The banner wears the skin: its colours come from the skin's accent, and under white text
    // it stays dark enough to read, in a dark skin as in a light one.
    void theBannerFollowsTheSkin() {
        QList<QColor> banners;
        for (const QByteArray& skin : {QByteArray("1\n"), QByteArray("25\n")}) {
            QFile name(m_test->folder.installation().skinNameFile());
            QVERIFY(name.open(QIODevice::WriteOnly | QIODevice::Truncate));
            name.write(skin);
            name.close();
            // A local window is used in place of m_window, so each skin gets a new window that
            // reads the name file just written and is gone before the next skin is set.
            MainWindow window(m_test->shell);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            auto* banner = window.findChild<QLabel*>(QStringLiteral("Picture1"));
            const QImage picture = banner->pixmap().toImage();
            const QColor middle = picture.pixel(picture.width() / 2, picture.height() / 2);
            const QColor accent = banner->palette().color(QPalette::Highlight);
            // Allows the hue to differ by up to 20 degrees, so an accent of 210 accepts a middle
            // of 195. Below a saturation of 30 the accent is nearly grey and its hue says little,
            // so the comparison is waived.
            QVERIFY2(qAbs(middle.hslHue() - accent.hslHue()) <= 20 || accent.hslSaturation() < 30,
                     qPrintable(middle.name() + QLatin1Char('/') + accent.name()));
            // Lightness runs from 0 to 255, so the limit of 110 keeps the middle of the banner in
            // the darker half, whatever the skin.
            QVERIFY2(middle.lightness() < 110, qPrintable(middle.name()));
            banners << middle;
        }
        QVERIFY(banners[0] != banners[1]);
    }

    void calculatorIsTheFirstOneOnThePath() {
        QTemporaryDir bin;
        const QByteArray savedPath = qgetenv("PATH");
        // Points PATH at an empty folder, so calculators installed on the machine can't be found
        // and the first click has to end in a message.
        qputenv("PATH", bin.path().toLocal8Bit());
        openWindow();
        button("Command5")->click();
        QCOMPARE(m_test->prompts.shown().size(), 1);
        QCOMPARE(m_test->prompts.last()->kind, ScriptedPrompts::Kind::Message);
        QVERIFY(m_test->started.isEmpty());

        const auto install = [&bin](const char* name) {
            QFile calculator(bin.filePath(QString::fromLatin1(name)));
            QVERIFY(calculator.open(QIODevice::WriteOnly));
            calculator.write("#!/bin/sh\n");
            calculator.close();
            // The owner's execute permission makes the file count as a program; the script itself
            // does nothing.
            calculator.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        install("xcalc");
        // The same window finds the program just installed, so the search has to be made at each
        // click and not once at loading.
        button("Command5")->click();
        QCOMPARE(m_test->started, QStringList{bin.filePath(QStringLiteral("xcalc"))});
        // The desktop's own calculator, in the desktop's language, comes before xcalc.
        install("mate-calc");
        button("Command5")->click();
        // PATH belongs to the whole process, so it is put back before the last comparison, which
        // returns at once if it fails.
        qputenv("PATH", savedPath);
        // xcalc is still in the folder, so this shows that the order of preference decides and not
        // which program is there. last() is used because the earlier click left its entry in the
        // list.
        QCOMPARE(m_test->started.last(), bin.filePath(QStringLiteral("mate-calc")));
    }
};

ZORV_TEST_MAIN(tst_MainWindow)
#include "tst_MainWindow.moc"
