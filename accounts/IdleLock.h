#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// Watches the keyboard and mouse of the whole program; after the idle time with neither, runs
// lock (which covers the windows with the login). While a subject's test is open the lock waits:
// a subject answering at their own pace is never interrupted.
class IdleLock final : public QObject {
    Q_OBJECT
public:
    IdleLock(std::chrono::milliseconds idle, std::function<void()> lock, QObject* parent = nullptr);

    void setIdle(std::chrono::milliseconds idle);
    bool isLocking() const { return m_locking; }

    // True while a window of the on-screen test is shown.
    static bool testInProgress();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void timedOut();

    QTimer m_timer;
    std::function<void()> m_lock;
    bool m_locking = false;
};
