#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestServer.h"
#include "TestShell.h"
#include "TypeText.h"
#include "app/MainWindow.h"
#include "history/SubjectEditDialog.h"
#include "scoring/ScoringWindow.h"
#include "store/Database.h"
#include "subjects/SubjectDirectory.h"
#include "subjects/RegistrationFrame.h"
#include "testing/TestRunWindow.h"
#include "testing/AnswerSheet.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

// On a clinic server, a look-up whose read failed is no answer: the windows that look a subject
// up by code say that the server could not be read, naming it, and never "no such person"; the
// registration frame says why it proposes no code. The connection is cut between two actions of
// each window (the server ends the seat's sessions, or stops), the button is pressed as the
// examiner presses it, and the next press, with the server back, finds the subject as before.
class tst_FailedReads final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    std::unique_ptr<NoticeCatcher> m_notices;

    QString db() const { return m_test->folder.subjectDatabase(); }

    static QPushButton* button(QWidget* window, const char* name) {
        auto* found = window->findChild<QPushButton*>(QLatin1String(name), Qt::FindChildrenRecursively);
        if (!found) qFatal("no button %s", name);
        return found;
    }
    static QLineEdit* box(QWidget* window, const char* name) {
        auto* found = window->findChild<QLineEdit*>(QLatin1String(name), Qt::FindChildrenRecursively);
        if (!found) qFatal("no box %s", name);
        return found;
    }
    int count(const QString& sql) const { return queryValue(db(), sql).toInt(); }

    // The server ends every session of the seat, as a restart or a cut network does to an idle
    // connection; the seat learns of it at its next statement.
    bool endSessions() const {
        store::Database admin;
        if (!admin.open(db())) return false;
        store::Statement end = admin.prepare(QStringLiteral(
            "SELECT string_agg(CASE WHEN pg_terminate_backend(pid) THEN pid::text END, ',') FROM pg_stat_activity "
            "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
        if (!end.next()) return false;
        const QString ended = end.value(0).toString();
        if (ended.isEmpty()) return false;
        // The seat may open new sessions meanwhile (a grid that paints): only the ended ones count.
        for (int i = 0; i < 100; ++i) {
            store::Statement left = admin.prepare(
                QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ANY (string_to_array(?, ',')::int[])"));
            left.bind(1, ended);
            if (left.next() && left.int64(0) == 0) return true;
            QTest::qWait(20);
        }
        return false;
    }

    // One window of the seat, opened and used once before the cut.
    struct Window {
        std::unique_ptr<QWidget> widget;
        // Presses the window's button for subject 1; queues the answers the press asks for
        // when the read succeeds (found) or fails.
        std::function<void(bool found)> press;
        // What the examiner sees when subject 1 was found.
        std::function<bool()> found;
    };

    Window open(const QString& name, QStringList& seen) {
        Shell& shell = m_test->shell;
        ScriptedPrompts& prompts = m_test->prompts;
        Window w;
        if (name == QLatin1String("test run")) {
            auto* main = new MainWindow(shell);
            w.widget.reset(main);
            main->setModalRunner([&seen](QDialog& test) { seen << box(&test, "Text2")->text(); });
            w.press = [main, &prompts](bool) {
                prompts.expectText(QStringLiteral("1"));
                button(main, "Command2")->click();
            };
            w.found = [&seen] { return seen.endsWith(QStringLiteral("پرويز")); };
        } else if (name == QLatin1String("answer sheet")) {
            auto* sheet = new AnswerSheet(shell);
            w.widget.reset(sheet);
            w.press = [sheet](bool) {
                box(sheet, "Text10")->clear();
                box(sheet, "Text4")->setText(QStringLiteral("1"));
                button(sheet, "Command3")->click();
            };
            w.found = [sheet] { return box(sheet, "Text10")->text() == QStringLiteral("پرويز احمدي"); };
        } else if (name == QLatin1String("scoring")) {
            auto* scoring = new ScoringWindow(shell);
            w.widget.reset(scoring);
            w.press = [scoring, &prompts, this](bool) {
                m_notices->clear();
                prompts.expectText(QStringLiteral("1"));
                button(scoring, "Command1")->click();
            };
            w.found = [this] {
                return m_notices->texts().contains(QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد"));
            };
        } else if (name == QLatin1String("delete")) {
            auto* directory = new SubjectDirectory(shell, {});
            w.widget.reset(directory);
            // The examiner answers No: the question is what shows the subject was found.
            w.press = [directory, &prompts](bool found) {
                if (found) prompts.expectQuestion(false);
                box(directory, "Text5")->setText(QStringLiteral("1"));
                button(directory, "Command2")->click();
            };
            w.found = [&prompts] {
                return prompts.last() && prompts.last()->kind == ScriptedPrompts::Kind::Question;
            };
        } else if (name == QLatin1String("edit")) {
            auto* directory = new SubjectDirectory(shell, {});
            w.widget.reset(directory);
            directory->setSubjectActions({[&shell, &seen](QWidget* parent, const QString& code) {
                                              // The dialog that opens is read and closed at once.
                                              QTimer::singleShot(0, [&seen] {
                                                  for (QWidget* top : QApplication::topLevelWidgets())
                                                      if (auto* dialog = qobject_cast<SubjectEditDialog*>(top)) {
                                                          seen << box(dialog, "Text6")->text();
                                                          dialog->reject();
                                                      }
                                              });
                                              return history::EditSubject(parent, shell, code);
                                          },
                                          {},
                                          {}});
            w.press = [directory](bool) {
                box(directory, "Text5")->setText(QStringLiteral("1"));
                button(directory, "CommandEditSubject")->click();
            };
            w.found = [&seen] { return seen.endsWith(QStringLiteral("پرويز")); };
        } else {
            auto* main = new MainWindow(shell);
            w.widget.reset(main);
            w.press = [main](bool) { button(main, "Command1")->click(); };
            w.found = [main] { return box(main, "Text11")->text() == QStringLiteral("2"); };
        }
        w.widget->show();
        return w;
    }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>(true);
        QVERIFY2(m_test->folder.isValid(), qPrintable(m_test->folder.error()));
        m_notices = std::make_unique<NoticeCatcher>();
        QStringList answers;
        for (int item = 1; item <= 30; ++item) answers << QStringLiteral("\"%1\" = '1'").arg(item);
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code, FName, LName, Jens, Sen) VALUES "
                                             "('1', 'پرويز', 'احمدي', 'مرد', '30')")));
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code) VALUES ('1')")));
        QVERIFY(execSql(db(), QStringLiteral("UPDATE Answer SET %1 WHERE Code = '1'").arg(answers.join(", "))));
    }
    void cleanup() {
        if (!TestServer::shared().isRunning()) TestServer::shared().start();
        m_notices.reset();
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    void aFailedReadIsNamedNeverNotFound_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("stopped");
        for (const char* window : {"test run", "answer sheet", "scoring", "delete", "edit", "registration"}) {
            QTest::addRow("%s, sessions ended", window) << window << false;
            QTest::addRow("%s, server stopped", window) << window << true;
        }
    }
    void aFailedReadIsNamedNeverNotFound() {
        QFETCH(QString, window);
        QFETCH(bool, stopped);
        // A read that found its session ended reads again on a new connection: only a server
        // that cannot be reached fails it.
        const bool foundAfterEnd = !stopped;
        QStringList seen;
        Window w = open(window, seen);
        QVERIFY(QTest::qWaitForWindowExposed(w.widget.get()));
        // The first press, before the cut, finds the subject.
        w.press(true);
        QTRY_VERIFY2(w.found(), qPrintable(m_test->prompts.shownTexts().join('\n') + m_notices->texts().join('\n')));
        if (window == QLatin1String("registration")) button(w.widget.get(), "Command10")->click();
        seen.clear();
        m_notices->clear();
        m_test->prompts.clearShown();

        TestServer& server = TestServer::shared();
        QVERIFY(stopped ? server.stop() : endSessions());
        w.press(foundAfterEnd);
        if (stopped) QVERIFY(server.start());
        QTest::qWait(50);
        for (const QString& notice : m_notices->texts())
            QVERIFY2(!notice.contains(QStringLiteral("وجود ندارد")), qPrintable(notice));
        if (foundAfterEnd) {
            QVERIFY2(w.found(), qPrintable(m_test->prompts.shownTexts().join('\n')));
        } else {
            QVERIFY(!w.found());
            const auto* shown = m_test->prompts.last();
            QVERIFY(shown);
            QCOMPARE(shown->icon, Prompts::Icon::Warning);
            QVERIFY2(shown->text.contains(QStringLiteral("خوانده نشد")), qPrintable(shown->text));
            QVERIFY2(shown->text.contains(QStringLiteral("ارتباط با سرور پایگاه داده «\u2066127.0.0.1:")),
                     qPrintable(shown->text));
        }

        // The next press reconnects and finds the subject as before.
        if (window == QLatin1String("registration")) button(w.widget.get(), "Command10")->click();
        seen.clear();
        m_notices->clear();
        w.press(true);
        QTRY_VERIFY(w.found());
        // Nothing was registered, nor deleted, on the way.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE")), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Answer")), 1);
        w.widget.reset();
    }
};

ZORV_TEST_MAIN(tst_FailedReads)
#include "tst_FailedReads.moc"
