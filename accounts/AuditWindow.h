#pragma once

#include "accounts/AuditTrail.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class Session;
struct Shell;

// The administrator's view of the audit trail: filters by user, action and date, whether the
// chain is intact, and export of what is shown to CSV.
class AuditWindow final : public QDialog {
    Q_OBJECT
public:
    AuditWindow(Shell& shell, Session& session, QWidget* parent = nullptr);
    AuditWindow(const AuditWindow&) = delete;
    AuditWindow& operator=(const AuditWindow&) = delete;

    void refresh();
    void exportShown();
    AuditFilter filter() const;

private:
    Shell& m_shell;
    Session& m_session;
    QList<AuditRow> m_rows;
    QComboBox* m_user = nullptr;
    QComboBox* m_action = nullptr;
    QCheckBox* m_byDate = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_verdict = nullptr;
    QPushButton* m_export = nullptr;
};
