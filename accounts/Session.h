#pragma once

#include "accounts/AccountBook.h"
#include "accounts/AuditTrail.h"
#include "app/Access.h"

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

private:
    AccountBook& m_book;
    AuditTrail m_trail;
    QString m_userName;
    Role m_role = Role::Receptionist;
};

// The names of the recorded actions, as the audit window lists them.
namespace audit {
inline QString Login() { return QStringLiteral("ورود"); }
inline QString FailedLogin() { return QStringLiteral("ورود ناموفق"); }
inline QString Locked() { return QStringLiteral("قفل صفحه"); }
inline QString Register() { return QStringLiteral("ثبت نام آزمودني"); }
inline QString Correct() { return QStringLiteral("اصلاح مشخصات"); }
inline QString TestSession() { return QStringLiteral("پاسخ در صفحه"); }
inline QString AnswerSheet() { return QStringLiteral("ورود پاسخنامه"); }
inline QString Score() { return QStringLiteral("کليد گذاري"); }
inline QString Print() { return QStringLiteral("چاپ"); }
inline QString Export() { return QStringLiteral("خروجي"); }
inline QString Delete() { return QStringLiteral("حذف آزمودني"); }
inline QString Backup() { return QStringLiteral("پشتيبان"); }
inline QString EncryptedBackup() { return QStringLiteral("پشتيبان رمزدار"); }
inline QString Restore() { return QStringLiteral("بازيابي"); }
inline QString Settings() { return QStringLiteral("تنظيمات"); }
inline QString AccountChange() { return QStringLiteral("تغيير حساب"); }
inline QString Refused() { return QStringLiteral("کار نا مجاز"); }
}  // namespace audit
