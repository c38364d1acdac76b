/*
 * Checks ShowTimedNotice from outside. The call blocks, so each test first queues single-shot
 * timers, which fire inside the box's own event loop and read or click it. openNotice finds the
 * box on screen, and noticeTimer finds the timer kept on the owner, which outlives a box closed by
 * hand. Elapsed times then tell whether the click or the timer ended the wait.
 */
#include "TestMain.h"
#include "shell/TimedNotice.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {
// Matches on visibility and title together, so the "Zorv" box below is not taken for a notice.
// Gives null when none is open.
QMessageBox* openNotice() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box && box->isVisible() && box->windowTitle() == QStringLiteral("پيام")) return box;
    }
    return nullptr;
}
QTimer* noticeTimer(QWidget* owner) {
    return owner->findChild<QTimer*>(QStringLiteral("TimedNoticeTimer%1").arg(kTimedNoticeTimerId));
}
}  // namespace

// The self-closing notice: a real modal box titled "پيام", one OK button, no icon, and the caller
// blocked until it has closed.
class tst_TimedNotice final : public QObject {
    Q_OBJECT
private slots:
    void closesItselfAfterItsTime_data() {
        QTest::addColumn<int>("ms");
        QTest::newRow("one second") << 1000;
        QTest::newRow("profile hint, two seconds") << 2000;
    }
    void closesItselfAfterItsTime() {
        QFETCH(int, ms);
        QWidget owner;
        owner.show();
        QString title, text;
        int buttons = 0;
        // Starts at a value the notice must not have, so the NoIcon check fails if the probe never
        // found a box.
        QMessageBox::Icon icon = QMessageBox::Warning;
        QTimer::singleShot(100, [&] {
            if (QMessageBox* box = openNotice()) {
                title = box->windowTitle();
                text = box->text();
                buttons = int(box->buttons().size());
                icon = box->icon();
            }
        });
        QElapsedTimer clock;
        clock.start();
        ShowTimedNotice(&owner, QStringLiteral("ذخيره شد"), ms);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(title, QStringLiteral("پيام"));
        QCOMPARE(text, QStringLiteral("ذخيره شد"));
        QCOMPARE(buttons, 1);
        QCOMPARE(icon, QMessageBox::NoIcon);
        // The 1000 ms row passes from 950 to 2999 ms, which leaves room for timer slack and a slow
        // machine.
        QVERIFY2(elapsed >= ms - 50 && elapsed < ms + 2000, qPrintable(QString::number(elapsed)));
        QVERIFY(!openNotice());
    }

    void closedByTheUserEarlyTheTimerStillFiresOnceAndHarmlessly() {
        QWidget owner;
        owner.show();
        QTimer::singleShot(50, [] {
            if (QMessageBox* box = openNotice()) box->button(QMessageBox::Ok)->click();
        });
        QElapsedTimer clock;
        clock.start();
        ShowTimedNotice(&owner, QStringLiteral("a"));
        // Returning before 900 ms shows that the click at 50 ms ended the call, not the timer.
        QVERIFY(clock.elapsed() < 900);
        QTimer* timer = noticeTimer(&owner);
        QVERIFY(timer && timer->isActive());
        // An unrelated box open when the timer fires is left alone.
        QMessageBox other(QMessageBox::NoIcon, QStringLiteral("Zorv"), QStringLiteral("x"), QMessageBox::Ok, &owner);
        other.show();
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 3000);
        QVERIFY(other.isVisible());
    }

    void secondNoticeRestartsTheOwnersTimer() {
        QWidget owner;
        owner.show();
        QElapsedTimer clock;
        // Stays -1 until the second notice opens, so the wait below cannot end in the gap between
        // the two boxes.
        qint64 secondOpenedAt = -1;
        // The first notice is closed by hand after 600 ms and a second one opened at once: it
        // must get its full second, not the 400 ms left of the first.
        QTimer::singleShot(600, [&] {
            if (QMessageBox* box = openNotice()) box->button(QMessageBox::Ok)->click();
            // Put off to a later turn of the loop, so the click handler returns before the second
            // call blocks.
            QTimer::singleShot(0, [&] {
                secondOpenedAt = clock.elapsed();
                ShowTimedNotice(&owner, QStringLiteral("second"));
            });
        });
        clock.start();
        ShowTimedNotice(&owner, QStringLiteral("first"));
        QTRY_VERIFY_WITH_TIMEOUT(secondOpenedAt >= 0 && !openNotice(), 4000);
        const qint64 secondLasted = clock.elapsed() - secondOpenedAt;
        QVERIFY2(secondLasted >= 900, qPrintable(QString::number(secondLasted)));
        // Still one timer after two notices: it is started again, not joined by another.
        QCOMPARE(owner.findChildren<QTimer*>().size(), 1);
    }
};

ZORV_TEST_MAIN(tst_TimedNotice)
#include "tst_TimedNotice.moc"
