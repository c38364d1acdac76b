/*
 * Drives the about box's animation by hand, calling its tick methods directly so that no test
 * waits for a timer. Every test gets a new box built with the full set of addresses, and two tests
 * build one of their own to see what missing entries do. Four labels move up over a list of eleven
 * credits, and a label that wraps to the bottom takes the next slot. The colour cycle and the
 * credit line that assembles itself advance through tick methods of their own.
 */
#include "BuildConfig.h"
#include "TestMain.h"
#include "shell/Twips.h"
#include "info/AboutBox.h"

#include <QLabel>
#include <QLineEdit>

// The about box's animation: which credit each line shows as it wraps, the colour cycle of the
// first line and the credit line that assembles itself.
class tst_AboutBox final : public QObject {
    Q_OBJECT

    std::unique_ptr<AboutBox> m_window;

    // Numbered from 1, while the credits count from 0: Label1 opens with credit 0.
    QLabel* label(int n) const { return m_window->findChild<QLabel*>(QStringLiteral("Label%1").arg(n)); }

private slots:
    // QTest runs only slots that return void, so this helper isn't taken for a test although it
    // stands among them. It fills every address, so a test can clear one and see the effect of
    // that alone.
    static MakerAddresses allAddresses() {
        MakerAddresses addresses;
        addresses.contactPhone = QStringLiteral("0912-000-1111");
        addresses.contactEmail = QStringLiteral("info@site.ir");
        addresses.contactWeb = QStringLiteral("www.site.ir");
        addresses.shopUrl = QStringLiteral("https://shop.site.ir");
        addresses.telegramName = QStringLiteral("@clinic_news");
        addresses.programmer = QStringLiteral("مریم رضایی، درمانگاه آرامش");
        addresses.creditLine = QStringLiteral("Programmed by Maryam Rezaei");
        return addresses;
    }

    void init() { m_window = std::make_unique<AboutBox>(nullptr, allAddresses()); }
    void cleanup() { m_window.reset(); }

    void opensWithFirstFourCredits() {
        const QStringList& credits = m_window->credits();
        // The slots run from 0 to 10, and the last three are empty.
        QCOMPARE(credits.size(), 11);
        QCOMPARE(credits.at(0), QStringLiteral("نام نرم افزار:"));
        QCOMPARE(credits.at(2), QStringLiteral("مریم رضایی، درمانگاه آرامش"));
        // Each contact is isolated left to right, so its "@", "-" and "." stay in place.
        const MakerAddresses addresses = allAddresses();
        // U+2066 opens a left-to-right isolate and U+2069 closes it. Without them the
        // right-to-left text around a contact could reorder its punctuation.
        for (const QString& contact : {addresses.contactPhone, addresses.contactEmail, addresses.contactWeb,
                                       addresses.shopUrl, addresses.telegramName})
            QVERIFY(credits.join('\n').contains(QChar(0x2066) + contact + QChar(0x2069)));
        QVERIFY(credits.at(8).isEmpty() && credits.at(9).isEmpty() && credits.at(10).isEmpty());
        const int tops[] = {1920, 2640, 3240, 3840};
        for (int n = 1; n <= 4; ++n) {
            QCOMPARE(label(n)->text(), credits.at(n - 1));
            QCOMPARE(label(n)->y(), twips(tops[n - 1]));
        }
        // Slots 0 to 3 are on the labels, so the first line to wrap takes slot 4.
        QCOMPARE(m_window->nextSlot(), 4);
        QCOMPARE(m_window->pos(), twipsPoint(2700, 1200));
    }

    // Built without a programmer or a credit line, the box shows no words of its own in their
    // place.
    void aProgramBuiltWithoutCreditsShowsNoneOfItsOwn() {
        AboutBox window(nullptr, MakerAddresses{});
        QVERIFY(window.credits().at(2).isEmpty());
        QCOMPARE(window.findChild<QLineEdit*>("Text1")->text(), QString());
        // Latin letters are allowed only in a credit that begins with the program's name; anywhere
        // else they would be words the box brought itself.
        for (const QString& credit : window.credits())
            for (const QChar c : credit)
                QVERIFY2(!(c.isLetter() && c.script() == QChar::Script_Latin) ||
                             credit.startsWith(QString::fromUtf8(build::programName)),
                         qPrintable(credit));
    }

    // An empty contact keeps its slot and the others don't move up: phone is 3 and shop 6, while
    // e-mail stays at 4 and Telegram at 7.
    void aContactLeftEmptyLeavesItsLineEmpty() {
        MakerAddresses addresses = allAddresses();
        addresses.contactPhone.clear();
        addresses.shopUrl.clear();
        AboutBox window(nullptr, addresses);
        const QStringList& credits = window.credits();
        QCOMPARE(credits.size(), 11);
        QVERIFY(credits.at(3).isEmpty());
        QVERIFY(credits.at(6).isEmpty());
        QVERIFY(credits.at(4).contains(addresses.contactEmail));
        QVERIFY(credits.at(7).contains(addresses.telegramName));
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("Label4"))->text().isEmpty());
    }

    void creditsWrapInSlotOrder() {
        // 1920 twips less 62 steps of 15 is 990: the 63rd tick takes the first line to the bottom.
        for (int tick = 0; tick < 62; ++tick) m_window->scrollCredits();
        QCOMPARE(label(1)->text(), m_window->credits().at(0));
        m_window->scrollCredits();
        QCOMPARE(label(1)->text(), m_window->credits().at(4));
        // The position after the wrap is 5670 twips.
        QCOMPARE(label(1)->y(), twips(7185 - 1500 - 15));

        // Slot 4 has already come in on the tick above, so the list starts with it.
        QList<int> shown{4};
        int ys[5] = {};
        for (int n = 1; n <= 4; ++n) ys[n] = label(n)->y();
        while (shown.size() < 11) {
            m_window->scrollCredits();
            for (int n = 1; n <= 4; ++n) {
                // A line only moves up between wraps, so a larger y means that it has just
                // wrapped. The empty credits are all equal and indexOf finds the first, so any of
                // them would count as 8.
                if (label(n)->y() > ys[n]) shown << int(m_window->credits().indexOf(label(n)->text()));
                ys[n] = label(n)->y();
            }
            // The next slot goes back to 0 after 8, so it can't reach 9.
            QVERIFY(m_window->nextSlot() >= 0 && m_window->nextSlot() < 9);
        }
        // The empty slot 8 shows as an empty line; slots 9 and 10 never come.
        QCOMPARE(shown, QList<int>({4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5}));
    }

    void firstLineCyclesItsColours() {
        // The cycle has eight colours; the last two entries repeat the first two to show that it
        // starts again.
        const QList<QColor> expected{{0, 0, 0},     {0, 128, 0},   {128, 0, 0}, {128, 128, 0}, {128, 128, 128},
                                     {0, 255, 0},   {255, 0, 0},   {255, 255, 0}, {0, 0, 0},     {0, 128, 0}};
        for (const QColor& colour : expected) {
            m_window->cycleColours();
            QCOMPARE(label(1)->palette().color(QPalette::WindowText), colour);
        }
    }

    void creditLineAssemblesItself() {
        auto* line = m_window->findChild<QLineEdit*>("Text1");
        QCOMPARE(line->text(), AboutBox::InitialCreditLine(m_window->creditLine()));
        QVERIFY(line->isReadOnly());
        // Full stops hold the places of the blanks between words, while the blanks in the opening
        // text only spread the letters apart.
        const int stops = int(line->text().count('.'));
        QVERIFY(stops > 0);
        // First one blank goes per tick, until the letters stand together.
        for (qsizetype blanks = line->text().count(' '); blanks > 0; --blanks) {
            m_window->typeCreditLine();
            QCOMPARE(line->text().count(' '), blanks - 1);
            QCOMPARE(line->text().count('.'), stops);
        }
        // Then each full stop becomes the blank between two words.
        m_window->typeCreditLine();
        // The tick just before this loop removes no full stop: the count is first one lower after
        // the loop's own first tick.
        for (int left = stops; left > 0; --left) {
            m_window->typeCreditLine();
            QCOMPARE(line->text().count('.'), left - 1);
        }
        QCOMPARE(line->text(), m_window->creditLine());
        // Further ticks must leave the finished line alone.
        for (int tick = 0; tick < 5; ++tick) m_window->typeCreditLine();
        QCOMPARE(line->text(), m_window->creditLine());
    }
};

ZORV_TEST_MAIN(tst_AboutBox)
#include "tst_AboutBox.moc"
