#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestShell.h"
#include "TextLines.h"
#include "TypeText.h"
#include "app/MainWindow.h"
#include "settings/Logo.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

// The settings frames of the main window driven as the examiner uses them: the clinic details and
// their live captions, the clinic text block, the logo and its flag, the item editor.
class tst_SettingsFrames final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_shell;
    std::unique_ptr<NoticeCatcher> m_notices;
    std::unique_ptr<MainWindow> m_window;

    QString settingsDb() const { return m_shell->folder.settingsDatabase(); }
    QString subjectsDb() const { return m_shell->folder.subjectDatabase(); }
    // The field name is put into the statement as a quoted identifier because SQL can bind values
    // but not column names. Callers pass fixed names. A NULL column comes back as a null QVariant,
    // which the logo tests rely on.
    QVariant stored(const QString& field) const {
        return queryValue(settingsDb(), QStringLiteral("SELECT \"%1\" FROM Theme").arg(field));
    }
    // Reads the text straight from the database, so a comparison with the editor does not depend
    // on the window's own loading code.
    QString itemText(int id) const {
        return queryValue(subjectsDb(), QStringLiteral("SELECT QUs FROM QU WHERE ID = ?"), {QString::number(id)})
            .toString();
    }

    void openWindow() {
        m_window = std::make_unique<MainWindow>(m_shell->shell);
        QVERIFY(m_window->isLoaded());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Stops the program when the name or type does not match, so the callers need no null check.
    // The window keeps ownership.
    template <typename T>
    T* control(const char* name) const {
        T* found = m_window->findChild<T*>(QString::fromUtf8(name));
        if (!found) qFatal("no control %s", name);
        return found;
    }
    QWidget* frame(const char* name) const { return control<QWidget>(name); }
    void click(const char* button) const { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }

    // Clears the box with a real key press and then types, so the edit handlers run as they would
    // for a user. The box passes through an empty state on the way.
    void retype(QLineEdit* box, const QString& text) {
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        TypeText(box, text);
    }

    // Command9 brings up the settings frame, from which CmdClinic opens the details. The order
    // matters, since the second button belongs to the frame that the first one shows.
    void openClinicDetails() {
        click("Command9");
        click("CmdClinic");
        QVERIFY(frame("Frame9")->isVisible());
    }
    void openItemEditor() {
        click("Command9");
        click("CmdItems");
        QVERIFY(frame("Frame1")->isVisible());
    }

    // A picture file of the given size in the test's folder.
    QString pictureFile(const QString& name, const QSize& size, const char* format) const {
        // A new QImage holds undefined pixels until it is filled.
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        const QString path = m_shell->folder.path(name);
        if (!image.save(path, format)) qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    // Creates no window; each test calls openWindow() once its data is in place.
    void init() {
        m_shell = std::make_unique<TestShell>();
        QVERIFY(m_shell->folder.isValid());
        m_notices = std::make_unique<NoticeCatcher>();
    }

    // The window goes first, so prompts raised while it closes are still counted. An unused answer
    // also fails the test: a queued file name that was never asked for means that the expected
    // dialog did not open.
    void cleanup() {
        m_window.reset();
        QVERIFY2(m_shell->prompts.errors().isEmpty(), qPrintable(m_shell->prompts.errors().join(QLatin1Char('\n'))));
        QVERIFY(m_shell->prompts.allAnswersUsed());
        m_notices.reset();
        m_shell.reset();
    }

    // Each row gives T1 to T6 in order. Filled lines keep their order and each ends in CR LF, the
    // last one included; empty ones leave no blank line. With only T1 and T4 filled, the block has
    // two lines, and with none it is empty rather than a lone line break.
    void clinicTextBlockHoldsTheFilledLinesOnly_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("block");
        QTest::newRow("T1 and T4") << QStringList{"a@b.ir", "", "", "www.b.ir", "", ""}
                                   << QStringLiteral("a@b.ir\r\nwww.b.ir\r\n");
        QTest::newRow("all six") << QStringList{"1", "2", "3", "4", "5", "6"}
                                 << QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
        QTest::newRow("only the phone") << QStringList{"", "", "", "", "", "021-1234"} << QStringLiteral("021-1234\r\n");
        QTest::newRow("all empty") << QStringList{"", "", "", "", "", ""} << QString();
    }
    void clinicTextBlockHoldsTheFilledLinesOnly() {
        QFETCH(QStringList, lines);
        QFETCH(QString, block);
        QVERIFY(execSql(settingsDb(), QStringLiteral("UPDATE Theme SET T1=?, T2=?, T3=?, T4=?, T5=?, T6=?"),
                        {lines[0], lines[1], lines[2], lines[3], lines[4], lines[5]}));
        openWindow();
        QCOMPARE(m_window->clinicText(), block);
    }

    void codeWordLabelShowsTheStoredWordAtLoad() {
        // Stored before the window opens, so the label can only get the word from loading, not
        // from typing.
        QVERIFY(execSql(settingsDb(), QStringLiteral("UPDATE Theme SET T11=?"), {QStringLiteral("شماره پرونده")}));
        openWindow();
        openClinicDetails();
        QCOMPARE(control<QLabel>("LblT11")->text(), QStringLiteral("شماره پرونده"));
    }

    // The clinic details open over the settings frame; none of its buttons may show through.
    void clinicDetailsCoverTheSettingsFrame_data() {
        QTest::addColumn<QString>("skin");
        QTest::newRow("light skin") << QStringLiteral("1");
        QTest::newRow("dark skin") << QStringLiteral("25");
        QTest::newRow("no skin") << QString();
    }
    void clinicDetailsCoverTheSettingsFrame() {
        QFETCH(QString, skin);
        QFile skinName(m_shell->folder.installation().skinNameFile());
        QVERIFY(skinName.open(QIODevice::WriteOnly | QIODevice::Truncate));
        skinName.write(skin.toUtf8());
        skinName.close();
        openWindow();
        openClinicDetails();
        QWidget* details = frame("Frame9");
        auto* underneath = control<QPushButton>("Command68");
        const QRect button(underneath->mapTo(m_window.get(), QPoint(0, 0)), underneath->size());
        // A point of the button that lies on the bare background of the details frame.
        QPoint covered;
        for (int y = button.top() + 2; y < button.bottom() - 1 && covered.isNull(); y += 2)
            for (int x = button.right() - 4; x > button.left() + 3 && covered.isNull(); x -= 2)
                if (details->geometry().contains(QPoint(x, y)) &&
                    !details->childAt(details->mapFrom(m_window.get(), QPoint(x, y))))
                    covered = QPoint(x, y);
        QVERIFY(!covered.isNull());
        // And a point of that background away from the settings frame.
        const QPoint bare = details->geometry().bottomLeft() + QPoint(6, -6);
        QVERIFY(!frame("Frame8")->geometry().contains(bare));
        const QImage shot = m_window->grab().toImage();
        QCOMPARE(QColor(shot.pixel(covered)), QColor(shot.pixel(bare)));
    }

    // Captions carry their colon for left-to-right reading; they must be laid out that way, or
    // the colon lands on the side away from the box.
    void captionsKeepTheirColonBesideTheBox_data() {
        // The captions are compared to the letter, including their leading and trailing spaces and
        // the side on which the colon is stored.
        QTest::addColumn<QString>("frameName");
        QTest::addColumn<QString>("labelName");
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("caption");
        QTest::newRow("item number") << "Frame1" << "LblItemNumber" << "Text13" << ": شماره سوال  ";
        QTest::newRow("clinic name") << "Frame9" << "LblName" << "TxtName" << ":نام كلينيك ";
        QTest::newRow("address") << "Frame9" << "LblAdress" << "TxtAdress" << " :آدرس";
        QTest::newRow("phone") << "Frame9" << "LblT6" << "TxtT6" << " :تلفن";
    }
    void captionsKeepTheirColonBesideTheBox() {
        QFETCH(QString, frameName);
        QFETCH(QString, labelName);
        QFETCH(QString, boxName);
        QFETCH(QString, caption);
        openWindow();
        // The frame has to be open before positions are compared, and the two frames are reached
        // through different buttons.
        if (frameName == "Frame1") openItemEditor();
        else openClinicDetails();
        auto* label = control<QLabel>(qPrintable(labelName));
        auto* box = control<QWidget>(qPrintable(boxName));
        // The label stands to the right of its box, so the side facing the box is the label's
        // left.
        QVERIFY(label->x() > box->geometry().right());
        QString shown = label->text();
        // U+200E is the invisible left-to-right mark. It counts as a strong left-to-right
        // character, so placed before the Persian letters it decides the direction of the whole
        // text. It is removed here only for comparing the wording; the direction check below uses
        // the label's full text.
        shown.remove(QChar(0x200E));
        QCOMPARE(shown, caption);
        // A plain label reads right to left when its first strong letter is Persian.
        QVERIFY(!label->text().isRightToLeft());
        QVERIFY(label->alignment().testFlag(Qt::AlignLeft));
    }

    // The six contact lines take things like mail addresses, sites and phone numbers, whose
    // punctuation would jump about in a right-to-left box. Name, address and code word are Persian
    // text and keep the other direction.
    void contactLinesReadLeftToRight() {
        openWindow();
        openClinicDetails();
        for (const char* name : {"TxtT1", "TxtT2", "TxtT3", "TxtT4", "TxtT5", "TxtT6"})
            QCOMPARE(control<QLineEdit>(name)->layoutDirection(), Qt::LeftToRight);
        for (const char* name : {"TxtName", "TxtAdress", "TxtT11"})
            QCOMPARE(control<QLineEdit>(name)->layoutDirection(), Qt::RightToLeft);
    }

    void itemTextReadsFromTheRightEdge() {
        // The second line begins with digits, which have no strong direction of their own, so it
        // is the harder one to keep at the right edge.
        QVERIFY(execSql(subjectsDb(), QStringLiteral("UPDATE QU SET QUs=? WHERE ID=2"),
                        {QStringLiteral("وقتي عصباني مي شوم\n123 بار در روز")}));
        openWindow();
        openItemEditor();
        auto* text = control<QPlainTextEdit>("Text18");
        // An empty result means that no line was found off the right edge. It is checked for the
        // item shown on opening and again after moving to item 2, because replacing the text could
        // lose the alignment.
        QVERIFY2(LineNotFlushRight(text).isEmpty(), qPrintable(LineNotFlushRight(text)));
        click("CmdNextItem");
        QCOMPARE(text->toPlainText(), QStringLiteral("وقتي عصباني مي شوم\n123 بار در روز"));
        QVERIFY2(LineNotFlushRight(text).isEmpty(), qPrintable(LineNotFlushRight(text)));
    }

    // Follows one edit all the way: typing changes the captions at once, the database stays as it
    // was until the save, and the save writes the fields, closes the frame and gives a single
    // notice.
    void clinicDetailsDriveTheCaptionsAndAreSaved() {
        openWindow();
        // With no code word stored, the button uses the default wording. Once a word is typed, it
        // replaces the default after the same leading verb.
        QCOMPARE(control<QPushButton>("Command4")->text(), QStringLiteral("نمايش کد آزمودني"));
        openClinicDetails();
        QVERIFY(frame("Frame8")->isVisible());

        retype(control<QLineEdit>("TxtName"), QStringLiteral("کلينيک آرامش"));
        QCOMPARE(control<QLabel>("SkinLabel1")->text(), QStringLiteral("کلينيک آرامش"));
        retype(control<QLineEdit>("TxtT11"), QStringLiteral("شماره پرونده"));
        QCOMPARE(control<QPushButton>("Command4")->text(), QStringLiteral("نمايش شماره پرونده"));
        QCOMPARE(control<QLabel>("LblT11")->text(), QStringLiteral("شماره پرونده"));
        retype(control<QLineEdit>("TxtT2"), QStringLiteral("@aramesh"));
        retype(control<QLineEdit>("TxtT6"), QStringLiteral("021-5555"));
        // Nothing reaches the file before the save.
        QCOMPARE(stored(QStringLiteral("Name")).toString(), QString());

        click("CmdSaveClinic");
        QCOMPARE(m_notices->texts(), QStringList{QStringLiteral("تغييرات با موفقيت ذخيره شد")});
        QVERIFY(!frame("Frame9")->isVisible());
        QCOMPARE(stored(QStringLiteral("Name")).toString(), QStringLiteral("کلينيک آرامش"));
        QCOMPARE(stored(QStringLiteral("T11")).toString(), QStringLiteral("شماره پرونده"));
        QCOMPARE(stored(QStringLiteral("T2")).toString(), QStringLiteral("@aramesh"));
        // Only T2 and T6 were filled, so the block has two lines, in field order. It reflects the
        // save without the window being reopened.
        QCOMPARE(m_window->clinicText(), QStringLiteral("@aramesh\r\n021-5555\r\n"));
        QCOMPARE(control<QLabel>("SkinLabel1")->text(), QStringLiteral("کلينيک آرامش"));
    }

    void cancelledDetailsAreNeverWritten() {
        QVERIFY(execSql(settingsDb(), QStringLiteral("UPDATE Theme SET Name = 'قديم'")));
        openWindow();
        openClinicDetails();
        retype(control<QLineEdit>("TxtName"), QStringLiteral("جديد"));
        click("CmdCancelClinic");
        QVERIFY(!frame("Frame9")->isVisible());
        // Typing had already changed this caption, so cancelling has to bring back the stored name
        // on screen too.
        QCOMPARE(control<QLabel>("SkinLabel1")->text(), QStringLiteral("قديم"));
        // The flag is written at once; the abandoned name must not travel with it.
        control<QCheckBox>("Check1")->click();
        // Clicking the flag writes to the same table as the name. Were the typed name still held
        // as pending, this write could carry it into the file.
        QCOMPARE(stored(QStringLiteral("Check1")).toInt(), 1);
        QCOMPARE(stored(QStringLiteral("Name")).toString(), QStringLiteral("قديم"));
        QVERIFY(m_notices->texts().isEmpty());
    }

    // The caption says what the reports do, from the first look on, whatever the stored flag.
    void logoFlagIsWrittenOnEveryClick_data() {
        QTest::addColumn<int>("stored");
        QTest::newRow("stored 0") << 0;
        QTest::newRow("stored 1") << 1;
    }
    void logoFlagIsWrittenOnEveryClick() {
        QFETCH(int, stored);
        const QString shows = QStringLiteral("آرم را نمايش مي دهد");
        const QString hides = QStringLiteral("آرم را نمايش نمي دهد");
        QVERIFY(execSql(settingsDb(), QStringLiteral("UPDATE Theme SET Check1=?"), {stored}));
        openWindow();
        click("Command9");
        auto* flag = control<QCheckBox>("Check1");
        QCOMPARE(flag->text(), stored ? shows : hides);
        QCOMPARE(flag->isChecked(), stored != 0);
        QTest::mouseClick(flag, Qt::LeftButton, {}, QPoint(flag->width() - 8, flag->height() / 2));
        QCOMPARE(flag->text(), stored ? hides : shows);
        QCOMPARE(this->stored(QStringLiteral("Check1")).toInt(), 1 - stored);
        QTest::mouseClick(flag, Qt::LeftButton, {}, QPoint(flag->width() - 8, flag->height() / 2));
        QCOMPARE(flag->text(), stored ? shows : hides);
        QCOMPARE(this->stored(QStringLiteral("Check1")).toInt(), stored);
    }

    // Every control of the settings frame shows whole: inside the frame, on top of no other, and
    // wide enough for its caption.
    void settingsFrameControlsAreAllInSight() {
        QVERIFY(execSql(settingsDb(), QStringLiteral("UPDATE Theme SET Check1=1")));
        // The accounts button joins the frame when the program manages accounts.
        m_shell->shell.openAccounts = [](QWidget*) {};
        // So does the automatic backups' button when the program makes them.
        m_shell->shell.openAutoBackup = [](QWidget*) {};
        openWindow();
        click("Command9");
        QVERIFY(control<QPushButton>("CmdAccounts")->isVisible());
        QVERIFY(control<QPushButton>("CmdAutoBackup")->isVisible());
        QWidget* settings = frame("Frame8");
        QVERIFY(settings->isVisible());
        // The frame keeps clear of the main window's help band beneath it.
        QVERIFY(!settings->geometry().intersects(control<QLabel>("SkinLabel2")->geometry()));
        const QRect inside = settings->contentsRect();
        QList<QWidget*> shown;
        for (QWidget* child : settings->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->isVisible()) shown.append(child);
        QVERIFY(shown.size() >= 12);
        for (QWidget* child : shown)
            QVERIFY2(inside.contains(child->geometry()), qPrintable(child->objectName()));
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!shown[i]->geometry().intersects(shown[j]->geometry()),
                         qPrintable(shown[i]->objectName() + QLatin1String(" / ") + shown[j]->objectName()));
        for (QAbstractButton* button : settings->findChildren<QAbstractButton*>()) {
            const int room = qobject_cast<QCheckBox*>(button) ? button->width() - 24 : button->width() - 8;
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text().trimmed()) <= room,
                     qPrintable(button->objectName()));
        }
    }

    // An invalid storedSize marks a file that must be refused. The small picture keeps its size.
    // The large one is brought down to 512 wide with its 2:1 shape kept: 1500 × 512 / 3000 = 256.
    void chosenLogoIsCheckedAndStoredScaledDown_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("storedSize");  // invalid: nothing stored, a warning shown
        QTest::newRow("small PNG") << QStringLiteral("png 200x100") << QSize(200, 100);
        QTest::newRow("large JPEG scaled down") << QStringLiteral("jpg 3000x1500") << QSize(512, 256);
        QTest::newRow("not a picture") << QStringLiteral("text") << QSize();
        QTest::newRow("header claims 20000 x 20000") << QStringLiteral("bmp header") << QSize();
        QTest::newRow("file of 40 MB") << QStringLiteral("huge file") << QSize();
    }
    void chosenLogoIsCheckedAndStoredScaledDown() {
        QFETCH(QString, kind);
        QFETCH(QSize, storedSize);
        QString path;
        if (kind == QLatin1String("png 200x100")) {
            path = pictureFile(QStringLiteral("logo.png"), QSize(200, 100), "PNG");
        } else if (kind == QLatin1String("jpg 3000x1500")) {
            path = pictureFile(QStringLiteral("logo.jpg"), QSize(3000, 1500), "JPG");
        } else if (kind == QLatin1String("text")) {
            // Plain text under a .png name, so the refusal has to come from the content and not
            // from the file extension.
            path = m_shell->folder.path(QStringLiteral("logo.png"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("this is no picture at all\n");
        } else if (kind == QLatin1String("bmp header")) {
            // A real BMP whose header is made to claim 20,000 × 20,000 pixels.
            path = pictureFile(QStringLiteral("logo.bmp"), QSize(4, 4), "BMP");
            // The file object closes at the end of its branch, so the changes are on disk before
            // the window opens the picture.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint32 side = 20000;
            // In a BMP the width is at byte 18 and the height at byte 22, four bytes each. The few
            // real pixels stay as they are, so the file remains tiny while its header announces
            // 400 million pixels; it must be refused without making room for them.
            for (qint64 offset : {18, 22}) {
                file.seek(offset);
                file.write(reinterpret_cast<const char*>(&side), 4);
            }
        } else {
            path = pictureFile(QStringLiteral("logo.png"), QSize(50, 50), "PNG");
            QFile file(path);
            // Growing the file leaves the valid 50 × 50 picture at its start, so its size on disk,
            // 41,943,040 bytes, is the only thing that sets it apart from an acceptable logo.
            QVERIFY(file.resize(40LL * 1024 * 1024));
        }
        openWindow();
        // Queued before the click, because the file dialog is answered while the click is still
        // being handled.
        m_shell->prompts.expectOpenFileName(path);
        click("Command9");
        click("CmdLogo");
        QVERIFY(frame("Frame8")->isVisible());
        const auto* box = m_shell->prompts.last();
        QVERIFY(box);
        const QVariant logo = stored(QStringLiteral("logo"));
        // A refusal has to show a warning and leave the column NULL. The return then skips the
        // checks meant for a stored logo.
        if (!storedSize.isValid()) {
            QCOMPARE(box->kind, ScriptedPrompts::Kind::Message);
            QCOMPARE(box->icon, Prompts::Icon::Warning);
            QVERIFY2(box->text.contains(QStringLiteral("آرم ذخیره نشد")), qPrintable(box->text));
            QVERIFY(logo.isNull());
            return;
        }
        QCOMPARE(box->text, QStringLiteral(" لوگو ذخيره شد"));
        QCOMPARE(box->title, QStringLiteral("توجه"));
        QCOMPARE(box->icon, Prompts::Icon::Information);
        // Decodes the stored bytes again, which shows both that they form a readable picture and
        // that it has the expected size.
        QCOMPARE(DecodeLogo(logo.toByteArray()).size(), storedSize);
        QVERIFY(!control<QLabel>("Picture2")->pixmap().isNull());
    }

    void cancelledDialogWithoutAnEarlierChoiceChangesNothing() {
        openWindow();
        m_shell->prompts.expectOpenFileName(QString());
        click("Command9");
        click("CmdLogo");
        QCOMPARE(m_shell->prompts.shown().size(), 1);
        QVERIFY(stored(QStringLiteral("logo")).isNull());
        // Pictures are the first choice of the dialog, every file the second.
        QVERIFY2(m_shell->prompts.lastFilter.startsWith(QStringLiteral("تصویر (*.png *.jpg")),
                 qPrintable(m_shell->prompts.lastFilter));
        QVERIFY(m_shell->prompts.lastFilter.endsWith(QStringLiteral(";;همه فایل‌ها (*)")));
    }

    // Numbers outside 1 to 30 move to the nearer end, so 45 becomes 30 and 0 becomes 1. An erased
    // box falls back to 1, and Persian digits are turned into Latin ones. Only a letter brings up
    // a notice.
    void itemNumberBoxShowsItemsOneToThirty_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("notice");
        const QString mustBeNumber = QStringLiteral("شما بايد عدد وارد كنيد");
        QTest::newRow("45 shows 30") << QStringLiteral("45") << QStringLiteral("30") << QString();
        QTest::newRow("0 shows 1") << QStringLiteral("0") << QStringLiteral("1") << QString();
        QTest::newRow("erased shows 1") << QString() << QStringLiteral("1") << QString();
        QTest::newRow("7") << QStringLiteral("7") << QStringLiteral("7") << QString();
        QTest::newRow("Persian digits") << QStringLiteral("۱۲") << QStringLiteral("12") << QString();
        QTest::newRow("letter refused") << QStringLiteral("a") << QStringLiteral("1") << mustBeNumber;
    }
    void itemNumberBoxShowsItemsOneToThirty() {
        QFETCH(QString, typed);
        QFETCH(QString, number);
        QFETCH(QString, notice);
        openWindow();
        openItemEditor();
        auto* box = control<QLineEdit>("Text13");
        QCOMPARE(box->text(), QStringLiteral("1"));
        // The box opens with 1 in it. Without the selection, typing 7 would add a digit to that 1
        // instead of replacing it.
        box->selectAll();
        if (typed.isEmpty()) QTest::keyClick(box, Qt::Key_Backspace);
        else TypeText(box, typed);
        QCOMPARE(box->text(), number);
        // The text must belong to the number finally shown, not to the one typed: for 45, that is
        // item 30.
        QCOMPARE(control<QPlainTextEdit>("Text18")->toPlainText(), itemText(number.toInt()));
        QCOMPARE(m_notices->texts(), notice.isEmpty() ? QStringList() : QStringList{notice});
    }

    // At item 1 the previous button and at item 30 the next button leave the number alone; there
    // is no wrapping round. The text is compared too, so number and text cannot drift apart.
    void nextAndPreviousStopAtTheEnds() {
        openWindow();
        openItemEditor();
        auto* box = control<QLineEdit>("Text13");
        click("CmdPreviousItem");
        QCOMPARE(box->text(), QStringLiteral("1"));
        click("CmdNextItem");
        QCOMPARE(box->text(), QStringLiteral("2"));
        QCOMPARE(control<QPlainTextEdit>("Text18")->toPlainText(), itemText(2));
        retype(box, QStringLiteral("30"));
        click("CmdNextItem");
        QCOMPARE(box->text(), QStringLiteral("30"));
        QCOMPARE(control<QPlainTextEdit>("Text18")->toPlainText(), itemText(30));
    }

    void itemTextIsSavedOrCancelled() {
        openWindow();
        openItemEditor();
        click("CmdNextItem");
        auto* text = control<QPlainTextEdit>("Text18");
        // Kept to show that saving item 2 leaves its neighbour untouched.
        const QString third = itemText(3);
        text->setPlainText(QStringLiteral("متن تازه\nخط دوم"));
        click("CmdSaveItem");
        QCOMPARE(m_notices->texts(), QStringList{QStringLiteral("تغييرات ذخيره شد")});
        QCOMPARE(itemText(2), QStringLiteral("متن تازه\nخط دوم"));
        QCOMPARE(itemText(3), third);

        // The cancelled text must not reach the database, and the number box returns to 1 although
        // item 2 was being edited.
        text->setPlainText(QStringLiteral("دور انداخته"));
        click("CmdCancelItem");
        QVERIFY(!frame("Frame1")->isVisible());
        QCOMPARE(itemText(2), QStringLiteral("متن تازه\nخط دوم"));
        QCOMPARE(control<QLineEdit>("Text13")->text(), QStringLiteral("1"));
    }

    // One row for each way of writing from these frames. The item text goes to the subject
    // database, the other three to the settings database.
    void failedSaveIsNotAnnouncedAsSaved_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("clinic details") << QStringLiteral("clinic");
        QTest::newRow("item text") << QStringLiteral("item");
        QTest::newRow("logo flag") << QStringLiteral("flag");
        QTest::newRow("logo") << QStringLiteral("logo");
    }
    void failedSaveIsNotAnnouncedAsSaved() {
        QFETCH(QString, action);
        const bool item = action == QLatin1String("item");
        // The trigger aborts every UPDATE on the chosen table with the message "disk full", while
        // reading still works. The window can therefore load normally, and just the save fails.
        QVERIFY(execSql(item ? subjectsDb() : settingsDb(),
                        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                            .arg(item ? QStringLiteral("QU") : QStringLiteral("Theme"))));
        const QString itemBefore = itemText(1);
        openWindow();
        if (action == QLatin1String("clinic")) {
            openClinicDetails();
            retype(control<QLineEdit>("TxtName"), QStringLiteral("کلينيک"));
            click("CmdSaveClinic");
            // The frame stays open with what was typed.
            QVERIFY(frame("Frame9")->isVisible());
            QCOMPARE(control<QLineEdit>("TxtName")->text(), QStringLiteral("کلينيک"));
        } else if (item) {
            openItemEditor();
            control<QPlainTextEdit>("Text18")->setPlainText(QStringLiteral("متن"));
            click("CmdSaveItem");
        } else if (action == QLatin1String("flag")) {
            click("Command9");
            control<QCheckBox>("Check1")->click();
            // The click had already ticked the box, so after the failed write it must go back to
            // match the stored 0.
            QVERIFY(!control<QCheckBox>("Check1")->isChecked());
        } else {
            m_shell->prompts.expectOpenFileName(pictureFile(QStringLiteral("logo.png"), QSize(40, 40), "PNG"));
            click("Command9");
            click("CmdLogo");
        }
        // A success notice here would tell the user that data was kept when it was not. The
        // failure has to arrive as a warning box instead.
        QVERIFY(m_notices->texts().isEmpty());
        const auto* box = m_shell->prompts.last();
        QVERIFY(box);
        QCOMPARE(box->kind, ScriptedPrompts::Kind::Message);
        QCOMPARE(box->icon, Prompts::Icon::Warning);
        // The warning must carry the database's own reason as well as the plain statement that
        // nothing was saved.
        QVERIFY2(box->text.contains(QStringLiteral("ذخیره نشد")) && box->text.contains(QStringLiteral("disk full")),
                 qPrintable(box->text));
        // All four stored values are checked whichever action ran, so a failed write cannot hide a
        // change to another field.
        QCOMPARE(stored(QStringLiteral("Name")).toString(), QString());
        QCOMPARE(stored(QStringLiteral("Check1")).toInt(), 0);
        QVERIFY(stored(QStringLiteral("logo")).isNull());
        QCOMPARE(itemText(1), itemBefore);
    }
};

ZORV_TEST_MAIN(tst_SettingsFrames)
#include "tst_SettingsFrames.moc"
