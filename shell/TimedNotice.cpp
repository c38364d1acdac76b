#include "shell/TimedNotice.h"

#include "shell/DialogFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

const QString kNoticeTitle = QStringLiteral("پيام");

QString timerName(int timerId) { return QStringLiteral("TimedNoticeTimer%1").arg(timerId); }

// The owner's one-shot notice timer, made on first use and kept as the owner's child.
QTimer* ownerTimer(QObject* owner, int timerId) {
    const QString name = timerName(timerId);
    auto* timer = owner->findChild<QTimer*>(name, Qt::FindDirectChildrenOnly);
    if (!timer) {
        timer = new QTimer(owner);
        timer->setObjectName(name);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QPointer<QWidget> ownerWidget = qobject_cast<QWidget*>(owner);
        QObject::connect(timer, &QTimer::timeout, owner, [ownerWidget, timerId] {
            CloseTimedNotice(ownerWidget, timerId);
        });
    }
    return timer;
}

}  // namespace

void ShowTimedNotice(QWidget* owner, const QString& text, int ms) {
    QObject* timerOwner = owner ? static_cast<QObject*>(owner) : static_cast<QObject*>(qApp);
    ownerTimer(timerOwner, kTimedNoticeTimerId)->start(ms);

    QMessageBox box(QMessageBox::NoIcon, kNoticeTitle, text, QMessageBox::Ok, owner);
    // A short text would leave the box too narrow for its title.
    FitDialog(&box);
    box.exec();
}

void CloseTimedNotice(QWidget* owner, int timerId) {
    QObject* timerOwner = owner ? static_cast<QObject*>(owner) : static_cast<QObject*>(qApp);
    if (auto* timer = timerOwner->findChild<QTimer*>(timerName(timerId), Qt::FindDirectChildrenOnly)) timer->stop();
    // Whichever notice is open now is closed, whoever showed it; with none open nothing happens.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box || !box->isVisible() || box->windowTitle() != kNoticeTitle) continue;
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
            return;
        }
    }
}
