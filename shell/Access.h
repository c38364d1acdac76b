#pragma once

#include <QString>

// What a signed-in person may do. The main window disables what the role may not use, and each
// action asks again where it runs, so a control reached some other way still refuses.
enum class Action {
    Register,     // register a subject, correct a registration
    RunTest,      // the on-screen test
    AnswerSheet,  // key in a paper answer sheet
    Score,        // the scoring window
    Directory,    // the subject directory
    SeeResults,   // scores and answers anywhere they are shown
    Print,
    Export,
    Delete,           // delete a subject
    Settings,         // clinic details, logo, items, theme
    Accounts,         // accounts, the audit trail
    PlainBackup,      // an unencrypted copy of the subject database
    EncryptedBackup,  // a copy under a passphrase
    Restore,
};

// The hand-over through which windows ask for permission and record what was done. Without one
// (accounts never turned on) everything is allowed and nothing is recorded.
class Access {
public:
    virtual ~Access() = default;
    virtual bool may(Action action) const = 0;
    // Appends one row to the audit trail in the name of the signed-in person.
    virtual void record(const QString& action, const QString& detail = {}) = 0;
    // The signed-in person's user name; empty where nobody signs in.
    virtual QString signedInName() const { return {}; }
    // How many active accounts may key a paper answer sheet; -1 when it could not be told.
    virtual int sheetKeyers() const { return -1; }
};

// The tooltip of a control the signed-in role may not use, and the message of a refused action.
inline QString RefusedText() { return QStringLiteral("شما اجازه استفاده از اين بخش را نداريد"); }

// The names of the recorded actions, as the audit window lists them.
namespace audit {
inline QString Login() { return QStringLiteral("ورود"); }
inline QString FailedLogin() { return QStringLiteral("ورود ناموفق"); }
inline QString Locked() { return QStringLiteral("قفل صفحه"); }
inline QString Register() { return QStringLiteral("ثبت نام آزمودني"); }
inline QString Correct() { return QStringLiteral("اصلاح مشخصات"); }
inline QString TestSession() { return QStringLiteral("پاسخ در صفحه"); }
inline QString TabletSession() { return QStringLiteral("پاسخ روي تبلت"); }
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
