#include "TestMain.h"
#include "TestShell.h"
#include "app/Accessibility.h"
#include "EveryWindow.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Every control of every window is announced by a name a person can act on.
class tst_Accessibility final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    std::unique_ptr<QWidget> m_window;

    // Builds the window (or the main window with one of its frames open) named by a row.
    QWidget* open(const QString& name) {
        m_window = MakeWindow(name, m_test->shell);
        if (!m_window) return nullptr;
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get())) return nullptr;
        OpenWindowState(name, m_window.get());
        return m_window.get();
    }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
    }
    void cleanup() {
        m_window.reset();
        m_test.reset();
    }

    void everyVisibleControlHasAName_data() {
        QTest::addColumn<QString>("window");
        for (const QString& name : EveryWindowName()) QTest::newRow(qPrintable(name)) << name;
    }
    void everyVisibleControlHasAName() {
        QFETCH(QString, window);
        QWidget* shown = open(window);
        QVERIFY(shown);
        const QStringList unnamed = UnnamedControls(shown);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1String(", "))));
    }

    // A name must be the right label's words, not merely some text: the label beside the box on
    // its reading side, without the colon and direction marks of its caption.
    void controlTakesItsOwnLabel_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("registration code, from T11") << "Frm1 registration" << "Text11" << "کد آزمودني";
        QTest::newRow("registration empty drop-down") << "Frm1 registration" << "Combo2" << "جنس";
        QTest::newRow("registration second column") << "Frm1 registration" << "Combo3" << "گروه";
        QTest::newRow("clinic name, marks dropped") << "Frm1 settings clinic" << "TxtName" << "نام كلينيك";
        QTest::newRow("item text under the number's label") << "Frm1 settings items" << "Text18" << "متن سؤال";
        QTest::newRow("directory list between two labels") << "FrmCode" << "DataCombo1" << "نام خانوادگي";
        QTest::newRow("test window details in a group box") << "FrmTest opening" << "Text5" << "سن";
        QTest::newRow("answer option") << "FrmTest answering" << "Option3" << "گاهي اوقات";
        QTest::newRow("scoring box") << "FrmkLID" << "TxtSen" << "سن";
        QTest::newRow("backup path beside the dated label") << "Frmbackup" << "Text1" << "مسير فايل پشتيبان";
        QTest::newRow("exit picture") << "exitpro" << "c1" << "انصراف";
        QTest::newRow("chart bar") << "Frm3" << "shpr_0" << "رفتار پرخاشگرانه: 12 از 36";
        QTest::newRow("about box") << "About" << "About" << "درباره ما";
    }
    void controlTakesItsOwnLabel() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, name);
        QWidget* shown = open(window);
        QVERIFY(shown);
        QWidget* widget = shown->objectName() == control ? shown : shown->findChild<QWidget*>(control);
        QVERIFY(widget);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
    }

    // The clinic's word for the code is read at each opening; the box's name follows the label.
    void codeBoxNameFollowsTheClinicsWord() {
        QVERIFY(execSql(m_test->folder.settingsDatabase(), QStringLiteral("UPDATE Theme SET T11 = ?"),
                        {QStringLiteral("شماره پرونده")}));
        QWidget* shown = open(QStringLiteral("FrmTest opening"));
        QVERIFY(shown);
        QCOMPARE(shown->findChild<QLineEdit*>(QStringLiteral("Text1"))->accessibleName(), QStringLiteral("شماره پرونده"));
    }

    // The exit confirmation's pictures are buttons to assistive technology and to the keyboard.
    void exitPicturesPressLikeButtons() {
        QWidget* shown = open(QStringLiteral("exitpro"));
        QVERIFY(shown);
        QAccessibleInterface* cancel =
            QAccessible::queryAccessibleInterface(shown->findChild<QLabel*>(QStringLiteral("c1")));
        QCOMPARE(cancel->role(), QAccessible::Button);
        QVERIFY(cancel->actionInterface());
        cancel->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_test->mainWindowShown, 1);

        QWidget* shownAgain = open(QStringLiteral("exitpro"));
        auto* confirm = shownAgain->findChild<QLabel*>(QStringLiteral("k1"));
        confirm->setFocus();
        QTest::keyClick(confirm, Qt::Key_Return);
        QCOMPARE(m_test->programEnded, 1);
    }
};

ZORV_TEST_MAIN(tst_Accessibility)
#include "tst_Accessibility.moc"
