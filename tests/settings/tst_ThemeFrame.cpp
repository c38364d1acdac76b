/*
 * Tests the skin number control by driving a real MainWindow with simulated clicks and key
 * presses. Before each test a new TestShell is built and its skin.txt set to 5; a test may
 * overwrite that file, but has to do so before openThemeFrame builds the window that starts from
 * it. Changes then go through the box or the two step buttons, and verifyCurrent compares the
 * window with the files on disk. Failed or refused input is checked through the notices and
 * prompts collected along the way.
 */
#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestShell.h"
#include "TypeText.h"
#include "shell/Skin.h"
#include "app/MainWindow.h"
#include "subjects/SubjectDirectory.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

// The theme frame: the number box and its limits, the skin on the main window at once, skin.txt
// for every window that loads later, and a failed change that keeps the current look.
class tst_ThemeFrame final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_shell;
    std::unique_ptr<NoticeCatcher> m_notices;
    std::unique_ptr<MainWindow> m_window;

    Installation installation() const { return m_shell->folder.installation(); }

    // Returns the raw bytes, so a test can see exactly what was written. The marker stands for a
    // file that won't open, which keeps that case distinct from an empty file.
    QByteArray skinTxt() const {
        QFile file(installation().skinNameFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    void writeSkinTxt(const QByteArray& contents) const {
        QFile file(installation().skinNameFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }
    // Text mode turns CRLF into a plain newline on reading, so the expected sheet has the same
    // line ends on each platform.
    QString sheet(const QString& name) const {
        QFile file(installation().skinFile(name));
        return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void openThemeFrame() {
        m_window = std::make_unique<MainWindow>(m_shell->shell);
        QVERIFY(m_window->isLoaded());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Command9 and then Command68 have to be clicked before the box is used; the two checks
        // below confirm that both frames are showing.
        click("Command9");
        click("Command68");
        QVERIFY(m_window->findChild<QWidget*>(QStringLiteral("Frame6"))->isVisible());
        QVERIFY(m_window->findChild<QWidget*>(QStringLiteral("Frame8"))->isVisible());
    }

    QLineEdit* box() const { return m_window->findChild<QLineEdit*>(QStringLiteral("Txtthema")); }
    void click(const char* name) const {
        auto* button = m_window->findChild<QPushButton*>(QString::fromUtf8(name));
        // Stops the whole run with the button's name, since mouseClick can't be given a null
        // widget.
        if (!button) qFatal("no button %s", name);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The main window wears skin name, and skin.txt names it for the windows that load later.
    void verifyCurrent(const QString& name) const {
        QCOMPARE(box()->text(), name);
        QCOMPARE(m_window->styleSheet(), sheet(name));
        QCOMPARE(m_window->skinName(), name);
        QCOMPARE(ReadSkinName(installation()), name);
    }

private slots:
    void init() {
        m_shell = std::make_unique<TestShell>();
        QVERIFY(m_shell->folder.isValid());
        m_notices = std::make_unique<NoticeCatcher>();
        writeSkinTxt("5\n");
    }

    void cleanup() {
        // The window goes first, while the shell it was built on still exists, and before the
        // prompts are read, so an error raised during its destruction is counted too.
        m_window.reset();
        QVERIFY2(m_shell->prompts.errors().isEmpty(), qPrintable(m_shell->prompts.errors().join(QLatin1Char('\n'))));
        QVERIFY(m_shell->prompts.allAnswersUsed());
        m_notices.reset();
        m_shell.reset();
    }

    void openingRewritesTheCurrentName() {
        // Only the number before the space and comma counts as the name, and after opening the
        // file holds just 12 apart from surrounding whitespace.
        writeSkinTxt("12 ,old\r\n");
        openThemeFrame();
        verifyCurrent(QStringLiteral("12"));
        QCOMPARE(skinTxt().trimmed(), QByteArray("12"));
    }

    void typedNumberIsKeptBetweenOneAndFortyEight_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("60 gives 48") << QStringLiteral("60") << QStringLiteral("48");
        QTest::newRow("0 gives 1") << QStringLiteral("0") << QStringLiteral("1");
        QTest::newRow("erased gives 1") << QString() << QStringLiteral("1");
        QTest::newRow("23") << QStringLiteral("23") << QStringLiteral("23");
        // Twenty digits exceed even an unsigned 64-bit integer, so a number too large to convert
        // must still end at the upper limit and not be treated like an erased box.
        QTest::newRow("many digits give 48") << QStringLiteral("99999999999999999999") << QStringLiteral("48");
    }
    void typedNumberIsKeptBetweenOneAndFortyEight() {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        openThemeFrame();
        // Selecting everything makes the input replace the 5 from init; otherwise 23 would be
        // joined to it.
        box()->selectAll();
        if (typed.isEmpty()) QTest::keyClick(box(), Qt::Key_Backspace);
        else TypeText(box(), typed);
        verifyCurrent(name);
        // Bringing a number within the limits is silent: it raises neither a notice nor a prompt.
        QVERIFY(m_notices->texts().isEmpty());
        QVERIFY(m_shell->prompts.shown().isEmpty());

        // A window that loads afterwards wears the new skin.
        SubjectDirectory directory(m_shell->shell, {});
        QCOMPARE(directory.styleSheet(), sheet(name));
    }

    // The box snaps back to "1" when erased, and the next digit replaces that 1.
    void erasedBoxTakesTheNextDigit() {
        openThemeFrame();
        box()->selectAll();
        QTest::keyClick(box(), Qt::Key_Backspace);
        QCOMPARE(box()->text(), QStringLiteral("1"));
        // The selection is what lets the next digit replace the 1. Without it, typing 2 would give
        // 12 or 21, both within the limits and so accepted as they are.
        QCOMPARE(box()->selectedText(), QStringLiteral("1"));
        TypeText(box(), QStringLiteral("2"));
        verifyCurrent(QStringLiteral("2"));
    }

    void letterIsRefused() {
        openThemeFrame();
        TypeText(box(), QStringLiteral("a"));
        // Comparing the whole list also proves that the letter raised exactly one notice.
        QCOMPARE(m_notices->texts(), QStringList{QStringLiteral("شما بايد عدد وارد كنيد")});
        verifyCurrent(QStringLiteral("5"));
    }

    void nextAndPreviousStopAtTheEnds_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("name");
        // At either end the number stays put, 48 on next and 1 on previous; elsewhere a click
        // moves it by one, as from 5 to 6.
        QTest::newRow("next on 48") << QByteArray("48") << QByteArray("Comdtnext") << QStringLiteral("48");
        QTest::newRow("previous on 1") << QByteArray("1") << QByteArray("Comdtback") << QStringLiteral("1");
        QTest::newRow("next on 5") << QByteArray("5") << QByteArray("Comdtnext") << QStringLiteral("6");
        QTest::newRow("previous on 48") << QByteArray("48") << QByteArray("Comdtback") << QStringLiteral("47");
    }
    void nextAndPreviousStopAtTheEnds() {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, button);
        QFETCH(QString, name);
        writeSkinTxt(start + '\n');
        openThemeFrame();
        click(button.constData());
        verifyCurrent(name);
    }

    void failedChangeKeepsTheCurrentLook_data() {
        QTest::addColumn<bool>("skinFileMissing");
        QTest::newRow("skin file missing") << true;
        QTest::newRow("skin.txt cannot be written") << false;
    }
    void failedChangeKeepsTheCurrentLook() {
        QFETCH(bool, skinFileMissing);
        openThemeFrame();
        if (skinFileMissing) {
            // The file of the skin about to be chosen is removed, while that of skin 5 stays for
            // the comparison below.
            QVERIFY(QFile::remove(installation().skinFile(QStringLiteral("9"))));
        } else {
            // A folder in skin.txt's place: the file can be neither replaced nor removed.
            QVERIFY(QFile::remove(installation().skinNameFile()));
            QVERIFY(QDir().mkdir(installation().skinNameFile()));
        }
        box()->selectAll();
        TypeText(box(), QStringLiteral("9"));
        const auto* message = m_shell->prompts.last();
        QVERIFY(message);
        QCOMPARE(message->kind, ScriptedPrompts::Kind::Message);
        QCOMPARE(message->icon, Prompts::Icon::Warning);
        QCOMPARE(box()->text(), QStringLiteral("5"));
        QCOMPARE(m_window->styleSheet(), sheet(QStringLiteral("5")));
        QCOMPARE(m_window->skinName(), QStringLiteral("5"));
        // Checked in this case only: in the other one skin.txt is now a folder, and skinTxt would
        // return its marker.
        if (skinFileMissing) QCOMPARE(skinTxt().trimmed(), QByteArray("5"));
    }
};

ZORV_TEST_MAIN(tst_ThemeFrame)
#include "tst_ThemeFrame.moc"
