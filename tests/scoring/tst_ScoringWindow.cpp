/*
 * Drives ScoringWindow through real clicks and checks what it shows, stores and announces. Each
 * test puts a subject row and an answer row into a temporary database, opens the window, scripts
 * the reply to the code prompt and clicks the scoring button, then compares the window's fields,
 * the database, the recorded message boxes and the recorded notices. init() and cleanup() surround
 * every data row, so each one starts from fresh databases and the same codes can be reused. Two
 * tests leave the usual path: one answers the real Qt input dialog, the other reaches the window
 * through the main menu.
 */
#include <QClipboard>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestShell.h"
#include "TypeText.h"
#include "TextLines.h"
#include "app/MainWindow.h"
#include "scoring/ProfileChartWindow.h"
#include "scoring/ScoringWindow.h"

namespace {

// Thirty answers from a compact spelling: one character per item, '.' for unanswered.
QStringList answersOf(const QString& spelled) {
    // A dot becomes an empty string, which addAnswers() later stores as no value, while other
    // characters are kept even when they are no valid answer: "2.x" gives "2", "" and "x".
    QStringList answers;
    for (QChar c : spelled) answers << (c == QLatin1Char('.') ? QString() : QString(c));
    return answers;
}

QString allItems(QChar answer) { return QString(30, answer); }

// Items count from 1 and string positions from 0, so item 18 is position 17. The spelling is taken
// by value, so the caller's string stays as it was. The item must lie between 1 and the length of
// the string.
QString withItem(QString spelled, int item, QChar answer) {
    spelled[item - 1] = answer;
    return spelled;
}

}  // namespace

// The scoring window as the examiner meets it: the code asked for, unanswered items listed, the
// three scores by the key shown and stored, the hand-over to the chart, the help panel.
class tst_ScoringWindow final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    // Members are destroyed in reverse order of declaration, so the window goes before the notices
    // and the shell it was built on. Keep the window declared last.
    std::unique_ptr<NoticeCatcher> m_notices;
    std::unique_ptr<ScoringWindow> m_window;

    QString db() const { return m_test->folder.subjectDatabase(); }
    // Widgets are found by object name and the result is used without a null check, so names such
    // as Command1 or TxtRaftar must stay the same in the window for the tests to work.
    QPushButton* button(const char* name) const {
        return m_window->findChild<QPushButton*>(QLatin1String(name));
    }
    QString shown(const char* name) const {
        return m_window->findChild<QLineEdit*>(QLatin1String(name))->text();
    }
    QWidget* resultFrame() const { return m_window->findChild<QWidget*>(QStringLiteral("Frame3")); }

    // Name and personal details are the same for each subject; just the code and the group vary.
    // The profile test relies on these fixed values, so a change here must be repeated there. The
    // score columns are left out of the INSERT, which is why an unscored subject reads back as
    // three empty strings.
    void addSubject(const QString& code, const QStringList& answers,
                    const QString& group = QStringLiteral("C")) {
        QVERIFY(execSql(
            db(),
            QStringLiteral("INSERT INTO IDE (Code, FName, LName, Sen, Jens, Taahol, Tahsil, \"Date\", "
                           "\"Time\", \"Group\") VALUES (?, 'سارا', 'احمدي', '27', 'زن', 'مجرد', "
                           "'ليسانس', '1403/05/09', '10:20:30', ?)"),
            {code, group}));
        addAnswers(code, answers);
    }
    // Builds an INSERT with one column per answer. The columns are named "1", "2" and so on, and
    // need the double quotes because a bare number would be read as a literal. Placeholders grow
    // in step with the columns, so values must hold the code first and then the answers in item
    // order.
    void addAnswers(const QString& code, const QStringList& answers) {
        QString columns = QStringLiteral("Code");
        QString marks = QStringLiteral("?");
        QVariantList values{code};
        for (int i = 0; i < answers.size(); ++i) {
            columns += QStringLiteral(", \"%1\"").arg(i + 1);
            marks += QStringLiteral(", ?");
            // An invalid QVariant is Qt's form of SQL NULL, so an unanswered item is stored as
            // NULL and not as an empty text.
            values << (answers[i].isEmpty() ? QVariant() : QVariant(answers[i]));
        }
        QVERIFY(
            execSql(db(), QStringLiteral("INSERT INTO Answer (%1) VALUES (%2)").arg(columns, marks), values));
    }
    // Returns the scores in the order Raftar, Fekr, Ehsas, the same order in which the tests list
    // their expected values. A column name cannot be a bound parameter, so it is put into the text
    // from the fixed list, while the code is bound. NULL turns into an empty string.
    QStringList storedScores(const QString& code) const {
        QStringList scores;
        for (const char* field : {"Raftar", "Fekr", "Ehsas"})
            scores << queryValue(
                          db(), QStringLiteral("SELECT %1 FROM IDE WHERE Code = ?").arg(QLatin1String(field)),
                          {code})
                          .toString();
        return scores;
    }
    // A child widget reports isVisible() as true only while its window is shown too, so the checks
    // on the frames need the window on screen first.
    void openWindow() {
        m_window = std::make_unique<ScoringWindow>(m_test->shell);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // The reply has to be scripted before the click, because the prompt is asked and answered
    // while click() is still running. When this returns, scoring is finished and its effects can
    // be checked at once. An empty optional stands for a cancelled prompt.
    void score(const std::optional<QString>& code) {
        m_test->prompts.expectText(code);
        button("Command1")->click();
    }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
        m_notices = std::make_unique<NoticeCatcher>();
    }
    // The window is closed down first, so anything it still asks or reports is counted by the
    // checks that follow. Errors recorded by the scripted prompts fail the test, and so does a
    // scripted reply that was never asked for. The shell is released last because the checks read
    // from it.
    void cleanup() {
        m_window.reset();
        m_notices.reset();
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    void asksForTheCodeAndRefusesNone_data() {
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::newRow("cancelled") << std::optional<QString>();
        // An optional holding an empty string is OK pressed on an empty box, which differs from
        // the cancelled row above but must lead to the same refusal.
        QTest::newRow("empty") << std::optional<QString>(QString());
    }
    void asksForTheCodeAndRefusesNone() {
        QFETCH(std::optional<QString>, answer);
        // A subject exists, so the refusal comes from the missing code and not from an empty
        // database.
        addSubject(QStringLiteral("1"), answersOf(allItems('1')));
        openWindow();
        score(answer);
        const ScriptedPrompts::Shown* asked = m_test->prompts.last();
        QVERIFY(asked && asked->kind == ScriptedPrompts::Kind::Input);
        QCOMPARE(asked->text, QStringLiteral(" Enter Number "));
        QCOMPARE(asked->title, QStringLiteral(" کد آزمودني را وارد کنيد"));
        QCOMPARE(m_notices->texts(),
                 QStringList{QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد")});
        QVERIFY(!resultFrame()->isVisible());
        QVERIFY(m_window->selectedCode().isEmpty());
    }

    // Scoring a known subject first makes the result frame visible, so the second attempt has
    // something to hide.
    void unknownCodeIsReportedAndHidesTheResults() {
        addSubject(QStringLiteral("1"), answersOf(allItems('2')));
        openWindow();
        score(QStringLiteral("1"));
        QVERIFY(resultFrame()->isVisible());
        // A quote in the code is matched as text, not read as SQL.
        score(QStringLiteral("1' OR '1'='1"));
        QCOMPARE(m_notices->last(), QStringLiteral("فردي با اين مشخصات وجود ندارد"));
        QVERIFY(!resultFrame()->isVisible());
        // The failed lookup hides the results but leaves the last code that was found selected.
        QCOMPARE(m_window->selectedCode(), QStringLiteral("1"));
    }

    // The expected values follow from the key: Raftar sums 12 items, Fekr 7 and Ehsas 11. Item 18
    // belongs to Fekr and counts 3 minus the answer. With 3 everywhere that gives 12 × 3 = 36, 6 ×
    // 3 + 0 = 18 and 11 × 3 = 33.
    void scoresByTheKeyAreShownStoredAndAnnounced_data() {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QString>("unanswered");
        QTest::addColumn<QStringList>("scores");
        // The list as the warning spells it: one blank, the number, two blanks.
        const auto listed = [](int except) {
            // No item has the number 0, so listed(0) names all thirty, and listed(18) names the
            // other twenty-nine.
            QString list;
            for (int i = 1; i <= 30; ++i)
                if (i != except) list += QStringLiteral(" %1  ").arg(i);
            return list;
        };
        QTest::newRow("all 0: item 18 counts 3") << allItems('0') << QString() << QStringList{"0", "3", "0"};
        QTest::newRow("all 3: item 18 counts 0")
            << allItems('3') << QString() << QStringList{"36", "18", "33"};
        QTest::newRow("all empty: every item listed, all 0")
            << allItems('.') << listed(0) << QStringList{"0", "0", "0"};
        // The unanswered item 18 adds nothing, not the 3 that an answer of 0 would add, so Fekr is
        // 6 × 2 = 12.
        QTest::newRow("only 18 empty, others 2")
            << withItem(allItems('2'), 18, '.') << QStringLiteral(" 18  ") << QStringList{"24", "12", "22"};
        QTest::newRow("item 18 alone, 0")
            << withItem(allItems('.'), 18, '0') << listed(18) << QStringList{"0", "3", "0"};
        // The letter scores 0 yet is missing from the expected warning: an item counts as
        // unanswered when it is empty, not when its content is invalid.
        QTest::newRow("item 18 alone, not an answer")
            << withItem(allItems('.'), 18, 'x') << listed(18) << QStringList{"0", "0", "0"};
    }
    void scoresByTheKeyAreShownStoredAndAnnounced() {
        QFETCH(QString, answers);
        QFETCH(QString, unanswered);
        QFETCH(QStringList, scores);
        addSubject(QStringLiteral("9"), answersOf(answers));
        openWindow();
        score(QStringLiteral("9"));

        // The input box, then the warning when items are unanswered.
        const QList<ScriptedPrompts::Shown>& boxes = m_test->prompts.shown();
        // The success announcement is a notice and not a box, so it does not add to this count.
        QCOMPARE(boxes.size(), unanswered.isEmpty() ? 1 : 2);
        if (!unanswered.isEmpty()) {
            QCOMPARE(boxes[1].title, QStringLiteral("خطا"));
            QCOMPARE(boxes[1].icon, Prompts::Icon::Warning);
            QCOMPARE(boxes[1].text, QStringLiteral("شما به سوالات زير پاسخ نداده ايد \n\n") + unanswered);
        }
        QVERIFY(resultFrame()->isVisible());
        // The extra parentheses keep the commas of the braced list from being read as separate
        // macro arguments.
        QCOMPARE((QStringList{shown("TxtRaftar"), shown("TxtFekr"), shown("TxtEhsas")}), scores);
        QCOMPARE(storedScores(QStringLiteral("9")), scores);
        // Unanswered items only cause a warning; the scores are still stored and announced.
        QCOMPARE(m_notices->texts(), QStringList{QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد")});
        QCOMPARE(shown("TxtCode"), QStringLiteral("9"));
        QCOMPARE(shown("TxtFName"), QStringLiteral("سارا"));
        QCOMPARE(m_window->selectedCode(), QStringLiteral("9"));
    }

    // Only "0" to "3" exactly are answers; a stored text with a blank or a letter counts 0, and
    // item 18 is read backwards only when it holds one of the four codes.
    void onlyTheFourAnswerCodesCount_data() {
        QTest::addColumn<QString>("others");
        QTest::addColumn<QString>("item18");
        QTest::addColumn<QStringList>("scores");
        QTest::newRow("item 18 ' 1'") << "2" << " 1" << QStringList{"24", "12", "22"};
        QTest::newRow("item 18 '1 '") << "2" << "1 " << QStringList{"24", "12", "22"};
        QTest::newRow("item 18 'x'") << "2" << "x" << QStringList{"24", "12", "22"};
        // The one valid item 18 in the group with 2 elsewhere: 6 × 2 from the other Fekr items
        // plus 3 − 1 gives 14, against 12 in the rows where it is not a valid code.
        QTest::newRow("item 18 '1'") << "2" << "1" << QStringList{"24", "14", "22"};
        QTest::newRow("others ' 1'") << " 1" << "1" << QStringList{"0", "2", "0"};
        QTest::newRow("others '3 '") << "3 " << "0" << QStringList{"0", "3", "0"};
        // "03" must not be converted to the number 3, otherwise Raftar would be 36 here.
        QTest::newRow("others '03'") << "03" << "3" << QStringList{"0", "0", "0"};
    }
    void onlyTheFourAnswerCodesCount() {
        QFETCH(QString, others);
        QFETCH(QString, item18);
        QFETCH(QStringList, scores);
        QStringList answers;
        // The list is built directly because answersOf() makes one answer per character and could
        // not express " 1" or "03".
        for (int item = 1; item <= 30; ++item) answers << (item == 18 ? item18 : others);
        addSubject(QStringLiteral("3"), answers);
        openWindow();
        score(QStringLiteral("3"));
        QCOMPARE((QStringList{shown("TxtRaftar"), shown("TxtFekr"), shown("TxtEhsas")}), scores);
        QCOMPARE(storedScores(QStringLiteral("3")), scores);
    }

    // The real input box: a code typed or pasted with the digits of a Persian or Arabic
    // keyboard is the code in the digits 0-9.
    void theInputBoxTakesPersianDigits_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("paste");
        QTest::newRow("typed Persian digits") << QStringLiteral("۱۲") << false;
        QTest::newRow("pasted Arabic-Indic digits") << QStringLiteral("١٢") << true;
        QTest::newRow("typed mixed digits") << QStringLiteral("1۲") << false;
    }
    // Uses a shell of its own with QtPrompts in place of the scripted prompts, sharing just the
    // installation folder with the fixture. The prompts and the shell are declared before the
    // window so that they outlive it.
    void theInputBoxTakesPersianDigits() {
        QFETCH(QString, keys);
        QFETCH(bool, paste);
        addSubject(QStringLiteral("12"), answersOf(allItems('1')));
        QtPrompts dialogs;
        Shell shell{m_test->folder.installation(), dialogs, {}, {}, {}, {}};
        ScoringWindow window(shell);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString shownInBox;
        QTimer poll;
        // click() does not return while the modal dialog is open, so the box must be filled in
        // from inside the dialog's own event loop. The timer does that, trying again until the
        // dialog is visible.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            // Stopped before typing, so that a further timeout during the input cannot run this
            // code a second time.
            poll.stop();
            auto* box = dialog->findChild<QLineEdit*>();
            if (paste) {
                QApplication::clipboard()->setText(keys);
                box->paste();
            } else {
                TypeText(box, keys);
            }
            // Read before accept(), which shows that the digits are already converted in the box
            // and not just after the dialog closes.
            shownInBox = box->text();
            dialog->accept();
        });
        // Has to start before the click, since nothing after click() runs until the dialog is
        // closed.
        poll.start(10);
        window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        QCOMPARE(shownInBox, QStringLiteral("12"));
        QCOMPARE(window.selectedCode(), QStringLiteral("12"));
        // With 1 everywhere, Raftar is 12, Ehsas is 11, and Fekr is 6 plus 3 − 1 for item 18,
        // which makes 8.
        QCOMPARE(storedScores(QStringLiteral("12")), (QStringList{"12", "8", "11"}));
    }

    void scoringAgainUsesTheAnswersStoredSince() {
        addSubject(QStringLiteral("5"), answersOf(allItems('1')));
        addSubject(QStringLiteral("6"), answersOf(allItems('3')));
        openWindow();
        score(QStringLiteral("5"));
        QCOMPARE(storedScores(QStringLiteral("5")), (QStringList{"12", "8", "11"}));
        // Another window stores new answers while this one is open.
        QVERIFY(
            execSql(db(), QStringLiteral("UPDATE Answer SET \"15\" = '3', \"18\" = '3' WHERE Code = '5'")));
        score(QStringLiteral("5"));
        // Item 15 goes from 1 to 3 and lifts Raftar from 12 to 14. Item 18 goes from 1 to 3, its
        // share falls from 2 to 0, and Fekr drops from 8 to 6. Old answers kept in the window
        // would repeat 12, 8, 11.
        QCOMPARE(storedScores(QStringLiteral("5")), (QStringList{"14", "6", "11"}));
        QCOMPARE(shown("TxtRaftar"), QStringLiteral("14"));
        // Scoring one subject must leave the others unscored.
        QCOMPARE(storedScores(QStringLiteral("6")), (QStringList{"", "", ""}));
    }

    void scoresThatCouldNotBeStoredAreNotReportedAsSaved_data() {
        QTest::addColumn<QString>("breakage");
        // The trigger makes each UPDATE on IDE fail. It is created after the subject is inserted,
        // and does not concern INSERT anyway.
        QTest::newRow("the write fails") << QStringLiteral(
            "CREATE TRIGGER refuse BEFORE UPDATE ON IDE BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        // An UPDATE that matches no row is not an SQL error, so this case shows that the absence
        // of an error is not enough to report success. The answers are still there, so the scores
        // can be computed.
        QTest::newRow("no IDE row for the answers") << QStringLiteral("DELETE FROM IDE WHERE Code = '4'");
    }
    void scoresThatCouldNotBeStoredAreNotReportedAsSaved() {
        QFETCH(QString, breakage);
        addSubject(QStringLiteral("4"), answersOf(allItems('2')));
        QVERIFY(execSql(db(), breakage));
        openWindow();
        score(QStringLiteral("4"));
        QVERIFY(m_notices->texts().isEmpty());
        const ScriptedPrompts::Shown* said = m_test->prompts.last();
        QVERIFY(said && said->kind == ScriptedPrompts::Kind::Message);
        QCOMPARE(said->text, QStringLiteral("نمره ها محاسبه شد ولي در پرونده آزمودني ذخيره نشد."));
        // The computed scores stay on screen even though they were not stored.
        QCOMPARE(shown("TxtRaftar"), QStringLiteral("24"));
        QVERIFY(
            queryValue(db(), QStringLiteral("SELECT Raftar FROM IDE WHERE Code = '4'")).toString().isEmpty());
    }

    // Follows one selection through the chart: the first click on Command5 opens it and uses up
    // the selected code, the second finds no code and shows a hint instead.
    void profileHandsOverOnceAndThenAsksForANewSelection() {
        addSubject(QStringLiteral("12"), answersOf(withItem(allItems('2'), 18, '.')), QStringLiteral("E"));
        openWindow();
        score(QStringLiteral("12"));
        button("Command5")->click();
        ProfileChartWindow* chart = m_window->chart();
        QVERIFY(chart);
        QVERIFY(QTest::qWaitForWindowExposed(chart));
        const auto label = [chart](const QString& name) { return chart->findChild<QLabel*>(name)->text(); };
        QCOMPARE((QStringList{label("Label3_0"), label("Label3_1"), label("Label3_2")}),
                 (QStringList{"24", "12", "22"}));
        const QStringList details{QStringLiteral("12"), QStringLiteral("سارا احمدي"),
                                  QStringLiteral("27"), QStringLiteral("مجرد"),
                                  QStringLiteral("زن"), QStringLiteral("ليسانس"),
                                  QStringLiteral("E"),  QStringLiteral("1403/05/09")};
        // Pairs each detail with the number of its label. Numbers 7 and 8 are skipped, so the
        // eighth detail, the date, belongs to lblSID_9.
        const int places[] = {0, 1, 2, 3, 4, 5, 6, 9};
        for (int i = 0; i < 8; ++i) QCOMPARE(label(QStringLiteral("lblSID_%1").arg(places[i])), details[i]);
        // The product is 4219.99992, so the width has to be rounded; cutting off the fraction
        // would give 4219.
        QCOMPARE(chart->drawnBarWidth(0), 4220);  // 24 × 175.83333
        QVERIFY(m_window->selectedCode().isEmpty());

        // Removes the success notice from scoring, so that the hint is the only text left to
        // compare.
        m_notices->clear();
        m_notices->letExpire(true);
        QElapsedTimer clock;
        clock.start();
        button("Command5")->click();
        QCOMPARE(
            m_notices->texts(),
            QStringList{QStringLiteral(
                "ابتدا روي انتخاب آزمودني کليک کرده سپس کد آزمودني را وارد کنيد بعد روي مشاهده کليک کنيد ")});
        // The clock runs across the click, so the click must not return before the hint has had
        // its time. The limit of 1500 ms leaves room below the two seconds.
        QVERIFY2(clock.elapsed() >= 1500, "the hint stays two seconds");

        chart->close();
        // The window may let go of the chart only once the event loop has run, so this is polled.
        // The local chart pointer must not be used after the close.
        QTRY_VERIFY(!m_window->chart());
        QVERIFY(m_window->isVisible());
    }

    void helpPanelShowsItsSevenLines() {
        openWindow();
        auto* panel = m_window->findChild<QWidget*>(QStringLiteral("Frame2"));
        QVERIFY(!panel->isVisible());
        button("Command2")->click();
        QVERIFY(panel->isVisible());
        auto* text = panel->findChild<QPlainTextEdit*>();
        QVERIFY(text->isReadOnly());
        // Lines are compared exactly, including the blank that ends each one but the last.
        QCOMPARE(text->toPlainText().split('\n'),
                 (QStringList{"در اين قسمت از نرم افزار ابتدا روي انتخاب آزمودني ",
                              "کليک کرده سپس کد آزمودني را وارد کنيد و دکمه اينتر ",
                              "را فشار دهيد نتيجه آزمون نمايش داده و ذخيره خواهد ",
                              "شد در صورتيکه تمايل داريد نتيجه آزمون را پرينت ",
                              "بگيريد روي مشاهده پروفايل کليک کنيد و در صورتيکه ",
                              "تمايل به پرينت نتيجه آزمون کل آزمودنيها را داريد روي ",
                              "دکمه پرينت کل آزمودنيها کليک کنيد"}));
        // Persian lines read from the panel's right edge.
        QVERIFY2(LineNotFlushRight(text).isEmpty(), qPrintable(LineNotFlushRight(text)));
        panel->findChild<QPushButton*>(QStringLiteral("Command7"))->click();
        QVERIFY(!panel->isVisible());
    }

    void captionsAndCodeLabel() {
        // The label text comes from the settings database, so it is changed before the window
        // opens. The window puts a colon in front of the stored text.
        QVERIFY(execSql(m_test->folder.settingsDatabase(),
                        QStringLiteral("UPDATE Theme SET T11 = 'شماره پرونده'")));
        openWindow();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("کليد گذاري"));
        QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("LblCode"))->text(),
                 QStringLiteral(":شماره پرونده"));
        QCOMPARE(button("Command3")->text(), QStringLiteral("پرينت کل  آزمودني ها "));
        QCOMPARE(button("Command4")->text(), QStringLiteral(" خروج"));
        QCOMPARE(button("Command5")->text(), QStringLiteral("مشاهده پروفايل"));
    }

    void closingShowsTheMainWindowAgain_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel button") << false;
        QTest::newRow("Escape") << true;
    }
    void closingShowsTheMainWindowAgain() {
        QFETCH(bool, escape);
        openWindow();
        // The key goes to a text field and not to the window, which shows that Escape also closes
        // it while a child has the focus.
        if (escape) QTest::keyClick(m_window->findChild<QLineEdit*>(QStringLiteral("TxtFName")), Qt::Key_Escape);
        else button("Command4")->click();
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_test->mainWindowShown, 1);
    }

    // The main window deletes itself on closing, so it is created with new and watched through a
    // QPointer, which turns null on deletion. The scoring window is opened by the menu, so
    // m_window stays empty here and the window has to be searched for among the top-level widgets.
    void mainMenuOpensTheScoringWindowInItsPlace() {
        addSubject(QStringLiteral("1"), answersOf(allItems('1')));
        auto* main = new MainWindow(m_test->shell);
        main->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<MainWindow> mainAlive(main);
        QVERIFY(main->isLoaded());
        main->show();
        main->findChild<QPushButton*>(QStringLiteral("Command3"))->click();
        QTRY_VERIFY(!mainAlive);
        ScoringWindow* scoring = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<ScoringWindow*>(window); candidate && candidate->isVisible())
                scoring = candidate;
        QVERIFY(scoring);
        QVERIFY(scoring->testAttribute(Qt::WA_DeleteOnClose));
        // The main window has closed to make way for the scoring window, which must not count as
        // the end of the program.
        QCOMPARE(m_test->programEnded, 0);
        // This window deletes itself on closing, so the pointer must not be used afterwards.
        scoring->close();
        QCOMPARE(m_test->mainWindowShown, 1);
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in a source file and not
// in a header.
ZORV_TEST_MAIN(tst_ScoringWindow)
#include "tst_ScoringWindow.moc"
