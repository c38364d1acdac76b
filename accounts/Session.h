#pragma once

#include "accounts/AccountBook.h"
#include "accounts/AuditTrail.h"
#include "shell/Access.h"

#include <QString>

// The person signed in: what their role allows, and the audit trail written in their name.
class Session final : public Access {
public:
    explicit Session(AccountBook& book, AuditTrail::Clock clock = {});

    // Sets the signed-in person after a successful login.
    void signIn(const QString& userName, Role role);
    bool signedIn() const { return !m_userName.isEmpty(); }
    const QString& userName() const { return m_userName; }
    Role role() const { return m_role; }
    AccountBook& book() { return m_book; }
    AuditTrail& trail() { return m_trail; }

    bool may(Action action) const override;
    void record(const QString& action, const QString& detail = {}) override;
    QString signedInName() const override { return m_userName; }
    int sheetKeyers() const override;

private:
    AccountBook& m_book;
    AuditTrail m_trail;
    QString m_userName;
    Role m_role = Role::Receptionist;
};
