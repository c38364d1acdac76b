#pragma once

#include <QString>

class QWidget;

// The identifier of every window's notice timer.
inline constexpr int kTimedNoticeTimerId = 20480;

// Shows a modal message box titled "پيام" with one OK button and no icon, which closes itself
// after ms milliseconds as if OK had been pressed. Returns when the box has closed. Each owner
// window has one restartable timer; a second notice within the time restarts it.
void ShowTimedNotice(QWidget* owner, const QString& text, int ms = 1000);

// The timer's routine: closes the box titled "پيام" that is open now, if any.
void CloseTimedNotice(QWidget* owner, int timerId);
