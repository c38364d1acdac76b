/*
 * Runs a callback when a single-shot timer expires; an application-wide event filter restarts it
 * on each key, mouse, wheel or touch event. If a test is showing at that moment, another full
 * interval is waited instead.
 */
#include "accounts/IdleLock.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

IdleLock::IdleLock(std::chrono::milliseconds idle, std::function<void()> lock, QObject* parent)
    : QObject(parent), m_lock(std::move(lock)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(idle);
    connect(&m_timer, &QTimer::timeout, this, &IdleLock::timedOut);
    qApp->installEventFilter(this);
    m_timer.start();
}

void IdleLock::setIdle(std::chrono::milliseconds idle) {
    m_timer.setInterval(idle);
    // During the callback only the interval is stored; timedOut() starts the timer afterwards.
    if (!m_locking) m_timer.start();
}

bool IdleLock::testInProgress() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("FrmTest") && window->isVisible()) return true;
    return false;
}

bool IdleLock::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
            if (!m_locking) m_timer.start();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void IdleLock::timedOut() {
    if (testInProgress()) {
        m_timer.start();
        return;
    }
    // Input while m_lock() runs, such as typing a password, must not start the timer again.
    m_locking = true;
    m_lock();
    m_locking = false;
    m_timer.start();
}
