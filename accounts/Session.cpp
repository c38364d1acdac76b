/*
 * Ties the account book, the signed-in person and the audit trail together: until signIn gives a
 * name that is not empty, may refuses every action.
 */
#include "accounts/Session.h"

Session::Session(AccountBook& book, AuditTrail::Clock clock)
    : m_book(book), m_trail(book.database(), std::move(clock)) {}

void Session::signIn(const QString& userName, Role role) {
    m_userName = userName;
    m_role = role;
}

bool Session::may(Action action) const { return signedIn() && RoleMay(m_role, action); }

void Session::record(const QString& action, const QString& detail) {
    m_trail.append(m_userName, action, detail);
}

// Returns -1 when there are no accounts at all, as distinct from 0, when accounts exist but no
// active one may key a sheet.
int Session::sheetKeyers() const {
    const QList<Account> accounts = m_book.accounts();
    if (accounts.isEmpty()) return -1;
    int keyers = 0;
    for (const Account& account : accounts)
        if (account.active && RoleMay(account.role, Action::AnswerSheet)) ++keyers;
    return keyers;
}
