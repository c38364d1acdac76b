/*
 * Drives real modal dialogs through the prompt layer and checks what a Persian reader sees in
 * them: titles, captions, reading direction, file kinds and message lines. A modal call blocks its
 * test until the dialog ends, so such a test first arms whenOpen, whose timer fires inside the
 * dialog's event loop, copies what it finds into the test's locals and closes the dialog. The
 * comparisons follow once the call has returned. initTestCase installs the Persian translation and
 * the dialog fitting once, and the later tests rely on both. Other tests call the fitting and text
 * functions directly.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QAbstractFileIconProvider>
#include <QImage>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <memory>

#include "TestMain.h"
#include "shell/DialogFit.h"
#include "shell/Prompts.h"
#include "shell/TimedNotice.h"

namespace {

// Runs check on the first visible dialog of type T that opens, then lets close() end it.
template <typename T>
void whenOpen(std::function<void(T*)> check, std::function<void(T*)> close) {
    // Arm this before the call that opens the dialog, because nothing after that call runs until
    // the dialog has ended. The timer has no parent and disposes of itself in the tick that finds
    // a dialog.
    auto* poll = new QTimer;
    // Both callbacks are copied into the lambda, since whenOpen returns before the first tick.
    // What they capture by reference stays alive because the test is still blocked in the modal
    // call.
    QObject::connect(poll, &QTimer::timeout, [poll, check, close] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<T*>(window);
            // A dialog is a top-level widget as soon as it is constructed, so a hidden one is
            // passed over until it has been shown and has its size.
            if (!dialog || !dialog->isVisible()) continue;
            // Stopping first keeps a later tick from running the callbacks twice if they let
            // events through. The timer is deleted later, not here, because its own signal is
            // still being delivered.
            poll->stop();
            poll->deleteLater();
            check(dialog);
            close(dialog);
            // Closing may destroy windows that the copied list still points to, so the walk must
            // not go on.
            return;
        }
    });
    poll->start(20);
}

// findChild searches the whole widget tree, so this works for message boxes and input dialogs
// alike; a dialog without a button box is rejected, which also ends its loop.
void clickFirstButton(QDialog* dialog) {
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
        buttons->buttons().value(0)->click();
    else
        dialog->reject();
}

// Returns the captions as the buttons hold them, with any "&" still in place. Without a button box
// the list is empty, so a caller's size check fails.
QStringList buttonTexts(QDialog* dialog) {
    QStringList texts;
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
        for (QAbstractButton* button : buttons->buttons()) texts << button->text();
    return texts;
}

class ButtonsWithIcons final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // With this hint set, QDialogButtonBox puts icons on its standard buttons whatever the
        // base style prefers. All other hints go to the base style.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

}  // namespace

// Qt's own dialogs as the program shows them in Persian: the whole title, captions without
// accelerator marks, file dialogs that read paths left to right, message lines that read from the
// right edge.
class tst_Dialogs final : public QObject {
    Q_OBJECT

    QTranslator m_qtPersian;
    QtPrompts m_prompts;

private slots:
    void initTestCase() {
        // The program loads Qt's Persian translation, whose «&بله» and «&نه» carry marks.
        QVERIFY(m_qtPersian.load(QStringLiteral("qtbase_fa"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        // The application keeps a pointer and does not take ownership, so the translator is a
        // member that lives as long as the test object.
        QCoreApplication::installTranslator(&m_qtPersian);
        // From here on dialogs and menus are fitted as they open; most tests below never call
        // FitDialog themselves.
        InstallDialogFitting(*qApp);
    }

    // The kind column picks the call that opens the dialog. The timed notice takes no title
    // argument, so its row holds the title that ShowTimedNotice sets by itself.
    void wholeTitleShows_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("timed notice") << "notice" << QStringLiteral("پيام");
        QTest::newRow("message") << "message" << QStringLiteral("توجه");
        QTest::newRow("question") << "question" << QStringLiteral("Zorv");
        QTest::newRow("scoring input box") << "input" << QStringLiteral(" کد آزمودني را وارد کنيد");
    }
    void wholeTitleShows() {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QWidget owner;
        owner.show();
        int width = 0;
        int room = 0;
        QString shownTitle;
        // QDialog is the common base of the four kinds. The owner is a plain QWidget, so the poll
        // cannot mistake it for the dialog.
        whenOpen<QDialog>(
            [&](QDialog* dialog) {
                width = dialog->width();
                room = TitleRoom(dialog);
                shownTitle = dialog->windowTitle();
            },
            clickFirstButton);
        const QString text = QStringLiteral("ذخيره شد");
        if (kind == "notice")
            ShowTimedNotice(&owner, text);
        else if (kind == "message")
            m_prompts.message(&owner, text, title, Prompts::Icon::None);
        else if (kind == "question")
            m_prompts.askYesNo(&owner, text, title, Prompts::Icon::Question);
        else
            m_prompts.inputText(&owner, QStringLiteral(" Enter Number "), title, QString());
        // If no dialog was caught, the title is still empty and the test stops here, before the
        // widths are compared.
        QCOMPARE(shownTitle, title);
        // The room must exceed the bare text, and the dialog must be at least as wide as the room.
        // For a title of 90 px and a room of 150 px, a dialog of 150 px passes and one of 149 px
        // fails.
        QVERIFY(room > QFontMetrics(owner.font()).horizontalAdvance(title));
        QVERIFY2(width >= room, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(room)));
    }

    // The program's own windows are laid out in twips at a fixed size; a title bar gives them no
    // reason to grow, and a window without one needs no room for it.
    void windowsOfFixedSizeOrWithoutTitleBarKeepTheirSize_data() {
        QTest::addColumn<bool>("frameless");
        QTest::newRow("fixed size") << false;
        QTest::newRow("no title bar") << true;
    }
    void windowsOfFixedSizeOrWithoutTitleBarKeepTheirSize() {
        QFETCH(bool, frameless);
        QDialog dialog(nullptr, frameless ? Qt::FramelessWindowHint : Qt::WindowFlags());
        dialog.setWindowTitle(QStringLiteral("عنواني بسيار بلند براي پنجره اي کوچک"));
        if (frameless)
            dialog.resize(120, 60);
        else
            dialog.setFixedSize(120, 60);
        // The dialog is never shown, so the fitting has to be called by hand.
        FitDialog(&dialog);
        QCOMPARE(dialog.size(), QSize(120, 60));
        // The minimum is checked as well as the size, since a raised minimum would also show that
        // the title had been given room. resize() leaves it at 0, while setFixedSize() sets it to
        // 120.
        QCOMPARE(dialog.minimumWidth(), frameless ? 0 : 120);
    }

    void persianButtonsCarryNoAcceleratorMark() {
        // Makes sure the translation does carry a mark; otherwise the test would pass with nothing
        // removed.
        QVERIFY(QCoreApplication::translate("QPlatformTheme", "&Yes").contains(QLatin1Char('&')));
        QWidget owner;
        owner.show();
        QStringList texts;
        // The captions are copied before the click on No, which ends the box and makes askYesNo
        // return false.
        whenOpen<QMessageBox>([&](QMessageBox* box) { texts = buttonTexts(box); },
                              [](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
        QVERIFY(!m_prompts.askYesNo(&owner, QStringLiteral("خارج مي شويد؟"), QStringLiteral("Zorv"),
                                    Prompts::Icon::Question));
        QCOMPARE(texts.size(), 2);
        // QStringList::contains compares whole strings, so a caption that still had its "&" would
        // not match.
        QVERIFY(texts.contains(QStringLiteral("بله")));
        QVERIFY(texts.contains(QStringLiteral("نه")));
    }

    void contextMenusCarryNoAcceleratorMark() {
        QLineEdit box;
        box.setText(QStringLiteral("متن"));
        box.show();
        // The caller owns the menu Qt returns; the unique_ptr frees it even when a QVERIFY leaves
        // the test early.
        std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
        QStringList marked;
        for (const QAction* action : menu->actions())
            if (action->text().contains(QLatin1Char('&'))) marked << action->text();
        QVERIFY2(!marked.isEmpty(), "Qt's Persian menu entries carry marks");
        // popup() returns at once, unlike exec(), so the same actions can be read again after the
        // menu has appeared.
        menu->popup(box.mapToGlobal(QPoint(5, 5)));
        QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
        marked.clear();
        for (const QAction* action : menu->actions())
            if (action->text().contains(QLatin1Char('&'))) marked << action->text();
        QVERIFY2(marked.isEmpty(), qPrintable(marked.join(QLatin1Char(' '))));
    }

    // A single "&" goes wherever it stands in the word. A doubled one is Qt's way of writing a
    // literal ampersand, so "&&" comes out as one "&" and the spaces around it stay.
    void withoutMnemonic_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Persian") << QStringLiteral("&بله") << QStringLiteral("بله");
        QTest::newRow("inside a word") << QStringLiteral("ذخ&يره") << QStringLiteral("ذخيره");
        QTest::newRow("literal ampersand") << QStringLiteral("چاپ && ذخيره") << QStringLiteral("چاپ & ذخيره");
        QTest::newRow("none") << QStringLiteral("انصراف") << QStringLiteral("انصراف");
    }
    void withoutMnemonic() {
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        QCOMPARE(WithoutMnemonic(caption), shown);
    }

    void latinCaptionsKeepTheirMark() {
        QDialog dialog;
        auto* buttons = new QDialogButtonBox(&dialog);
        // Both buttons sit in one box, so a single FitDialog call has to decide caption by
        // caption: the Latin one keeps its mark and the Persian one loses it.
        QAbstractButton* latin = buttons->addButton(QStringLiteral("&Open"), QDialogButtonBox::AcceptRole);
        QAbstractButton* persian =
            buttons->addButton(QStringLiteral("&باز کن"), QDialogButtonBox::AcceptRole);
        FitDialog(&dialog);
        QCOMPARE(latin->text(), QStringLiteral("&Open"));
        QCOMPARE(persian->text(), QStringLiteral("باز کن"));
    }

    // Qt's file dialog under a right-to-left layout shows "tmp/…/run1/" and "KiB 8.00".
    void fileDialogsReadPathsLeftToRight_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("open") << false;
        QTest::newRow("save") << true;
    }
    void fileDialogsReadPathsLeftToRight() {
        QFETCH(bool, save);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The name mixes Persian, digits, dots and an unpaired bracket, and already ends in the
        // filter's suffix. It must come back unchanged, with no second suffix added.
        const QString suggested = folder.filePath(QStringLiteral("Zorv-در تاريخ1402.5.9 ساعت)14.30).mdbB"));
        QWidget owner;
        owner.show();
        QStringList leftToRight;
        // Starts as the opposite of the expected direction, so a dialog that was never examined
        // fails the comparison.
        Qt::LayoutDirection dialogDirection = Qt::LeftToRight;
        QString proposedName;
        QString folderShown;
        whenOpen<QFileDialog>(
            [&](QFileDialog* dialog) {
                dialogDirection = dialog->layoutDirection();
                // These are the object names inside Qt's own file dialog. A native dialog has no
                // such children, and the list would come out short.
                for (const char* name : {"listView", "treeView", "lookInCombo", "fileNameEdit"}) {
                    auto* view = dialog->findChild<QWidget*>(QLatin1String(name));
                    if (view && view->layoutDirection() == Qt::LeftToRight)
                        leftToRight << QLatin1String(name);
                }
                if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    proposedName = edit->text();
                // The folder's path shows in a read-only left-to-right box.
                auto* folder = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
                // The text counts only if the box exists, is read-only and runs left to right. Any
                // other case gives an empty string, which cannot equal the folder's absolute path.
                folderShown = folder && folder->lineEdit() && folder->lineEdit()->isReadOnly() &&
                                      folder->lineEdit()->layoutDirection() == Qt::LeftToRight
                                  ? folder->lineEdit()->text()
                                  : QString();
            },
            [save](QFileDialog* dialog) {
                // QFileDialog::accept is a protected slot, so it is called by name through the
                // meta-object.
                if (save)
                    QMetaObject::invokeMethod(dialog, "accept");
                else
                    dialog->reject();
            });
        const QString filter = QStringLiteral("Database Backup (*.mdbB)");
        // Saving starts from the full suggested path and opening from the folder alone. The open
        // dialog is rejected, which must give an empty string.
        const QString chosen = save ? m_prompts.saveFileName(&owner, {}, suggested, filter)
                                    : m_prompts.openFileName(&owner, {}, folder.path(), filter);
        // The order matters: the names were gathered in the order of the loop above.
        QCOMPARE(leftToRight, (QStringList{"listView", "treeView", "lookInCombo", "fileNameEdit"}));
        // Its captions stay Persian and right to left.
        QCOMPARE(dialogDirection, Qt::RightToLeft);
        QCOMPARE(folderShown, QDir(folder.path()).absolutePath());
        if (save) {
            // The edit shows just the file name, while the returned value carries the whole path.
            QCOMPARE(proposedName, QFileInfo(suggested).fileName());
            QCOMPARE(chosen, suggested);
        } else {
            QCOMPARE(chosen, QString());
        }
    }

    // The type column names the clinic's files in Persian, not with the desktop's English names
    // ("SQLite3 database"); the filter offered is the caller's, as written.
    void fileDialogsNameFileKindsInPersian() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Both files get the same SQLite header, so detection by content would name them alike.
        // The expected kinds differ, so the backup's kind has to come from its file name.
        QByteArray sqlite("SQLite format 3");
        // The zero byte is appended explicitly because the array built from the literal leaves out
        // its terminator. 15 characters, this zero and 4080 more make 4096 bytes.
        sqlite.append('\0').append(QByteArray(4080, '\0'));
        for (const char* name : {"Zorv-1402.5.9.mdbB", "Theme.adz"}) {
            QFile file(folder.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(sqlite);
        }
        QImage(4, 4, QImage::Format_RGB32).save(folder.filePath(QStringLiteral("logo.png")));
        QWidget owner;
        owner.show();
        QStringList filters;
        QStringList kinds;
        whenOpen<QFileDialog>(
            [&](QFileDialog* dialog) {
                // The filters and the icon provider are asked while the dialog is open, since it
                // is gone once openFileName returns.
                filters = dialog->nameFilters();
                for (const char* name : {"Zorv-1402.5.9.mdbB", "Theme.adz", "logo.png"})
                    kinds << dialog->iconProvider()->type(QFileInfo(folder.filePath(QLatin1String(name))));
            },
            [](QFileDialog* dialog) { dialog->reject(); });
        m_prompts.openFileName(&owner, {}, folder.path(), QStringLiteral("Database Backup (*.mdbB)"));
        QCOMPARE(filters, QStringList{QStringLiteral("Database Backup (*.mdbB)")});
        QCOMPARE(kinds, (QStringList{QStringLiteral("پشتیبان پایگاه داده"), QStringLiteral("پایگاه داده SQLite"),
                                     QStringLiteral("تصویر PNG")}));
    }

    void messageLinesWithoutPersianLettersReadFromTheRight_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The right-to-left mark gives a line its direction; the isolate pair keeps a Latin run in
        // its own order inside it.
        const QChar rlm(0x200F), lri(0x2066), pdi(0x2069);
        // The second line has digits and spaces but no letters, so it gets the mark alone, placed
        // before its leading space.
        QTest::newRow("unanswered items")
            << QStringLiteral("شما به سوالات زير پاسخ نداده ايد \n\n 1   2   18  ")
            << QStringLiteral("شما به سوالات زير پاسخ نداده ايد \n\n") + rlm +
                   QStringLiteral(" 1   2   18  ");
        // The path holds Persian letters in its file name, so its line is left as it is.
        QTest::newRow("path") << QStringLiteral("فايل PDF ذخيره نشد:\n/tmp/a b/گزارش.pdf")
                              << QStringLiteral("فايل PDF ذخيره نشد:\n/tmp/a b/گزارش.pdf");
        // A Latin line under a Persian one gets the mark and the isolate pair. The "\r\n" stays
        // outside them, unchanged.
        QTest::newRow("system message") << QStringLiteral("اشکال در ايجاد نسخه پشتيباني\r\nDisk full")
                                        << QStringLiteral("اشکال در ايجاد نسخه پشتيباني\r\n") + rlm + lri +
                                               QStringLiteral("Disk full") + pdi;
        // With no Persian in the whole text nothing is added, not even to the line of digits.
        QTest::newRow("left-to-right text") << QStringLiteral("Error\n12") << QStringLiteral("Error\n12");
    }
    void messageLinesWithoutPersianLettersReadFromTheRight() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(RightToLeftMessage(text), shown);
    }

    // A skinned button drew its icon and caption left to right, and «تأیید» ran into its edge.
    void buttonCaptionsHaveRoomUnderASkin() {
        // The desktop's style puts its standard icons on dialog buttons, as it does on the clinic's.
        const QString styleName = QApplication::style()->name();
        // The application takes ownership of the new style and deletes the old one, so the name
        // was read beforehand in order to restore it.
        QApplication::setStyle(new ButtonsWithIcons(QStyleFactory::create(styleName)));
        QFile skin(TestProgramFolder::builtProgramFolder() + QStringLiteral("/skin/1.skn"));
        QVERIFY(skin.open(QIODevice::ReadOnly));
        QWidget owner;
        // Dialogs opened with this owner as parent inherit its style sheet, which is how the skin
        // reaches the notice's buttons.
        owner.setStyleSheet(QString::fromUtf8(skin.readAll()));
        owner.show();
        QStringList cramped;
        whenOpen<QMessageBox>(
            [&](QMessageBox* box) {
                for (QAbstractButton* button : box->buttons()) {
                    const QFontMetrics metrics(button->font());
                    const int room = button->width() - metrics.horizontalAdvance(button->text());
                    // A button fails if it shows an icon or has less than two average characters
                    // to spare. With a width of 80 px, a caption of 50 and an average of 8, the
                    // room is 30 against a needed 16, which passes.
                    if (!button->icon().isNull() || room < 2 * metrics.averageCharWidth())
                        cramped << QStringLiteral("%1: %2 px to spare%3")
                                       .arg(button->text())
                                       .arg(room)
                                       .arg(button->icon().isNull() ? QString()
                                                                    : QStringLiteral(", beside an icon"));
                }
            },
            clickFirstButton);
        ShowTimedNotice(&owner, QStringLiteral("فايل PDF ذخيره شد"));
        // The style is restored before the check, because a failing QVERIFY returns at once and
        // would leave the icon style to whatever runs next.
        QApplication::setStyle(styleName);
        QVERIFY2(cramped.isEmpty(), qPrintable(cramped.join(QLatin1Char('\n'))));
    }
};

ZORV_TEST_MAIN(tst_Dialogs)
#include "tst_Dialogs.moc"
