#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

// Watches for the timed notices (message boxes titled "پيام") while a test drives a window.
// It records each notice's text; by default it presses OK at once so a test need not wait the
// notice's second, or, with letExpire(true), leaves the box to close itself.
class NoticeCatcher final : public QObject {
    Q_OBJECT
public:
    explicit NoticeCatcher(QObject* parent = nullptr);
    void letExpire(bool expire) { m_letExpire = expire; }
    const QStringList& texts() const { return m_texts; }
    QString last() const { return m_texts.isEmpty() ? QString() : m_texts.last(); }
    void clear() { m_texts.clear(); }

private:
    void poll();

    QTimer m_timer;
    QStringList m_texts;
    QObject* m_seen = nullptr;
    bool m_letExpire = false;
};
