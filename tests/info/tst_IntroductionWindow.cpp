/*
 * Checks the introduction window against the database and the two menu buttons that open the
 * information windows. The text is stored first and the window built afterwards, then its edit box
 * is compared with what was stored. For the menu, a runner put into the main window takes the
 * place of the modal loop, so a click returns at once and the dialog can be examined.
 */
#include "TestMain.h"
#include "TestShell.h"
#include "app/MainWindow.h"
#include "info/AboutBox.h"
#include "info/IntroductionWindow.h"

#include <QPlainTextEdit>
#include <QPushButton>

// The questionnaire introduction shows the text the database holds, read-only; the main menu
// opens it and the about box.
class tst_IntroductionWindow final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;

private slots:
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
    }
    void cleanup() { m_test.reset(); }

    void showsIntroductionText_data() {
        QTest::addColumn<QString>("tafsir");  // "shipped": the text the database comes with
        QTest::newRow("shipped text") << "shipped";
        QTest::newRow("empty") << "";
        // The single quotes would end an SQL literal, but the text is passed as a bound value. 200
        // repeats give a text of many lines.
        QTest::newRow("quotes and many lines") << QString("«خط یک» 'quoted'\n").repeated(200);
    }
    void showsIntroductionText() {
        QFETCH(QString, tafsir);
        const QString db = m_test->folder.subjectDatabase();
        // "shipped" is a marker and not a text: the row is left as it is and read to get the
        // expected value. Any other value is written, and this must come before the window is
        // built.
        if (tafsir == "shipped")
            tafsir = queryValue(db, "SELECT tafsir FROM Theme").toString();
        else
            QVERIFY(execSql(db, "UPDATE Theme SET tafsir = ?", {tafsir}));

        IntroductionWindow window(m_test->shell);
        QCOMPARE(window.windowTitle(), QStringLiteral("معرفي پرسشنامه"));
        auto* text = window.findChild<QPlainTextEdit*>("Text3");
        QCOMPARE(text->toPlainText(), tafsir);
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(text->document()->defaultTextOption().textDirection(), Qt::RightToLeft);
        QVERIFY(!tafsir.isEmpty() || text->toPlainText().isEmpty());
    }

    void menuOpensTheInformationWindows_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("skinned");
        QTest::newRow("introduction") << "Command11" << "Frmravansanji" << true;
        QTest::newRow("about box, without a skin") << "Command12" << "About" << false;
    }
    void menuOpensTheInformationWindows() {
        QFETCH(QString, button);
        QFETCH(QString, window);
        QFETCH(bool, skinned);
        MainWindow main(m_test->shell);
        QVERIFY(main.isLoaded());
        QString opened;
        bool wearsSkin = false;
        // Without this runner the click would wait in the dialog's own loop. The dialog is
        // examined inside it, while it surely exists.
        main.setModalRunner([&](QDialog& dialog) {
            opened = dialog.objectName();
            // A style sheet on a parent also applies to its children, so the whole chain of
            // parents is searched and not the dialog alone.
            for (QWidget* w = &dialog; w; w = w->parentWidget()) wearsSkin = wearsSkin || !w->styleSheet().isEmpty();
        });
        main.findChild<QPushButton*>(button)->click();
        QCOMPARE(opened, window);
        QCOMPARE(wearsSkin, skinned);
    }
};

ZORV_TEST_MAIN(tst_IntroductionWindow)
#include "tst_IntroductionWindow.moc"
