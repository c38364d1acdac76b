/*
 * Opens application windows one after another and checks their geometry against the screen. The
 * table test takes a key per row, builds that window from a new TestShell, shows it, brings it to
 * the keyed state and only then measures its frame and the listed controls. The report preview is
 * opened by a different call, so it has a test to itself that shares the same frame check.
 */
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <memory>

#include "EveryWindow.h"
#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestShell.h"
#include "report/ReportPreview.h"
#include "scoring/SubjectsReport.h"
#include "scoring/PrintSubjectsReport.h"

// Every window inside the screen's available area, on the screen the test is run on (CTest runs
// it under X servers of 1280x800, 1280x1024 at scale 1.5 and 1920x1080 at scale 2), and each
// frame and the version line inside its window.
class tst_WindowsFit final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    std::unique_ptr<QWidget> m_window;

    static QRect area(QWidget* window) {
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        return screen->availableGeometry();
    }
    static void verifyInside(QWidget* window) {
        // Retried until it holds or times out, since a window's frame may still move or grow after
        // it is shown. On failure the macro returns from this helper only, so the caller carries
        // on with its remaining steps.
        QTRY_VERIFY2(area(window).contains(window->frameGeometry()),
                     qPrintable(QStringLiteral("%1: %2,%3 %4x%5 outside %6x%7")
                                    .arg(window->objectName())
                                    .arg(window->frameGeometry().x())
                                    .arg(window->frameGeometry().y())
                                    .arg(window->frameGeometry().width())
                                    .arg(window->frameGeometry().height())
                                    .arg(area(window).width())
                                    .arg(area(window).height())));
    }

private slots:
    // QtTest calls init and cleanup around every data row, so no row sees the folder or shell of
    // the one before.
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
    }
    void cleanup() {
        // The window was built from m_test->shell, so it goes first, while the shell still exists.
        m_window.reset();
        m_test.reset();
    }

    void everyWindowFitsItsScreen_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("inside");  // controls that must lie wholly in the window
        QTest::newRow("main window") << "MainWindow" << QStringList{"Frame7", "SkinLabel9", "Command6"};
        QTest::newRow("registration") << "MainWindow registration" << QStringList{"Frame10", "Command8"};
        QTest::newRow("settings") << "MainWindow settings" << QStringList{"Frame8"};
        QTest::newRow("test") << "TestRunWindow opening" << QStringList{"Command1"};
        QTest::newRow("scoring") << "ScoringWindow" << QStringList{"Command4"};
        QTest::newRow("chart") << "ProfileChartWindow" << QStringList{"CmdPrint", "lblrate_6"};
        // With an empty list only the frame is checked.
        QTest::newRow("directory") << "SubjectDirectory" << QStringList{};
        QTest::newRow("backup") << "BackupWindow" << QStringList{};
    }
    void everyWindowFitsItsScreen() {
        QFETCH(QString, window);
        QFETCH(QStringList, inside);
        m_window = MakeWindow(window, m_test->shell);
        QVERIFY(m_window);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        OpenWindowState(window, m_window.get());
        QApplication::processEvents();
        verifyInside(m_window.get());
        for (const QString& name : inside) {
            auto* control = m_window->findChild<QWidget*>(name);
            QVERIFY2(control, qPrintable(name));
            // mapTo adds up the offsets of nested parents, giving a place comparable with rect(),
            // which starts at 0,0. In a window 800 wide, a control 100 wide passes at x 700 (it
            // ends at 799) and fails at 701.
            const QRect place(control->mapTo(m_window.get(), QPoint(0, 0)), control->size());
            QVERIFY2(m_window->rect().contains(place), qPrintable(name));
        }
    }

    void previewFitsItsScreen() {
        NoticeCatcher notices;
        ReportPreview* preview =
            OpenReportPreview(MakeSubjectsReport(m_test->folder.installation(), {}), m_test->prompts, nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        verifyInside(preview);
        // m_window does not hold the preview, so cleanup would not release it.
        delete preview;
    }
};

ZORV_TEST_MAIN(tst_WindowsFit)
#include "tst_WindowsFit.moc"
