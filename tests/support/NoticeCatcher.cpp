/*
 * A 5 ms timer scans the application's top-level windows, so notices are caught only while an
 * event loop runs.
 */
#include "NoticeCatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

NoticeCatcher::NoticeCatcher(QObject* parent) : QObject(parent) {
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &NoticeCatcher::poll);
    m_timer.start();
}

void NoticeCatcher::poll() {
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box || !box->isVisible() || box->windowTitle() != QStringLiteral("پيام")) continue;
        // A box that stays open over several polls is recorded once. Clearing m_seen on
        // destruction lets a later box at the same address count as new.
        if (box != m_seen) {
            m_seen = box;
            m_texts << box->text();
            connect(box, &QObject::destroyed, this, [this, box] {
                if (m_seen == box) m_seen = nullptr;
            });
        }
        if (!m_letExpire)
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
    }
}
