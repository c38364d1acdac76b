#include "accounts/AccountBook.h"

#include <sodium.h>

namespace {

const QString kEnabled = QStringLiteral("AccountsEnabled");
const QString kIdleMinutes = QStringLiteral("IdleMinutes");
const QString kFailures = QStringLiteral("FailedLogins");
const QString kLockedUntil = QStringLiteral("LoginLockedUntil");

// The bytes of a password, wiped when they are no longer needed.
class SecretBytes final {
public:
    explicit SecretBytes(const QString& text) : m_bytes(text.toUtf8()) {}
    ~SecretBytes() { sodium_memzero(m_bytes.data(), size_t(m_bytes.size())); }
    // QByteArray shares its buffer between copies, and data() detaches a shared one: a copied
    // SecretBytes would wipe a fresh duplicate and leave the real bytes in memory.
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    const char* data() const { return m_bytes.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

}  // namespace

HashCost HashCost::interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}
HashCost HashCost::moderate() { return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE}; }
HashCost HashCost::minimal() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

AccountBook::AccountBook(HashCost cost, Clock clock)
    : m_cost(cost),
      m_clock(clock ? clock : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      m_ownClock(bool(clock)) {
    if (sodium_init() < 0) m_error = QStringLiteral("libsodium");
}

// Seats sharing a server share its lock-out, so its end is measured by the server's clock rather
// than each computer's own, which may be minutes apart.
QDateTime AccountBook::now() {
    if (!m_ownClock && m_db.isServer()) {
        store::Statement query =
            m_db.prepare(QStringLiteral("SELECT CAST(extract(epoch FROM clock_timestamp()) * 1000 AS bigint)"));
        if (query.next()) return QDateTime::fromMSecsSinceEpoch(query.int64(0), Qt::UTC);
    }
    return m_clock();
}

QString AccountDatabase(const Installation& installation) {
    return installation.usesServer() ? installation.subjectDatabase() : installation.settingsDatabase();
}

bool AccountBook::open(const QString& settingsDatabase) {
    m_notSetUp = false;
    // A file whose tables could not be added stays open, so that enabled() can still be asked.
    if (!m_db.open(settingsDatabase)) {
        m_error = m_db.lastError();
        return false;
    }
    if (!store::AddAccountTables(m_db)) {
        m_error = m_db.lastError();
        if (m_db.isServer() && m_db.tableName(QStringLiteral("IDE")).size() > 0) {
            m_notSetUp = true;
            m_error = QStringLiteral("جدول‌های حساب‌های کاربری روی سرور نیست: سرور با پرونده «\u2066%1\u2069» "
                                     "آماده نشده است.")
                          .arg(QString::fromLatin1(store::kServerSetupFile));
        }
        return false;
    }
    if (enabled()) prepareUnknownNames();
    return true;
}

void AccountBook::prepareUnknownNames() {
    if (m_dummyHash.isEmpty()) m_dummyHash = hash(QStringLiteral("unknown user name"));
}

QString AccountBook::setting(const QString& name, const QString& fallback) {
    store::Statement query = m_db.prepare(QStringLiteral("SELECT Value FROM AccountSettings WHERE Name = ?"));
    query.bind(1, name);
    return query.next() ? query.value(0).toString() : fallback;
}

bool AccountBook::setSetting(const QString& name, const QString& value) {
    store::Statement update =
        m_db.prepare(QStringLiteral("INSERT INTO AccountSettings (Name, Value) VALUES (?, ?) "
                                    "ON CONFLICT (Name) DO UPDATE SET Value = excluded.Value"));
    update.bind(1, name);
    update.bind(2, value);
    return update.run();
}

bool AccountBook::enabled() { return m_db.isOpen() && setting(kEnabled) == QLatin1String("1"); }

std::optional<bool> AccountBook::readEnabled() {
    if (!m_db.isOpen()) return std::nullopt;
    if (m_notSetUp) return false;
    store::Statement query = m_db.prepare(QStringLiteral("SELECT Value FROM AccountSettings WHERE Name = ?"));
    query.bind(1, kEnabled);
    const bool found = query.next();
    if (query.failed() || !query.isValid()) return std::nullopt;
    return found && query.value(0).toString() == QLatin1String("1");
}

// The blank test comes first, so a name of three spaces is reported as missing and not as badly
// spaced.
QString AccountBook::userNameProblem(const QString& userName) {
    if (userName.trimmed().isEmpty()) return QStringLiteral("نام کاربري را وارد کنيد");
    if (userName != userName.trimmed()) return QStringLiteral("نام کاربري نبايد با فاصله شروع يا تمام شود");
    if (userName.size() > 64) return QStringLiteral("نام کاربري بيش از ۶۴ حرف است");
    return {};
}

QString AccountBook::passwordProblem(const QString& password) {
    if (password.size() < kMinimumPasswordLength)
        return QStringLiteral("رمز عبور بايد دست کم %1 حرف باشد").arg(kMinimumPasswordLength);
    return {};
}

// The salt is drawn at random inside crypto_pwhash_str(), so the same password gives a different
// text each time and has to be checked with verify(). An empty result means failure, typically too
// little memory for the chosen cost, and callers test for it before storing.
QString AccountBook::hash(const QString& password) const {
    const SecretBytes secret(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, secret.data(), secret.size(), m_cost.operations, m_cost.memoryBytes) != 0)
        return {};
    return QString::fromLatin1(out);
}

// Salt and cost are read from the stored text, not from m_cost, so hashes made under another cost
// still verify.
bool AccountBook::verify(const QString& storedHash, const QString& password) const {
    const SecretBytes secret(password);
    const QByteArray stored = storedHash.toLatin1();
    return crypto_pwhash_str_verify(stored.constData(), secret.data(), secret.size()) == 0;
}

bool AccountBook::turnOn(const QString& userName, const QString& password) {
    if (!userNameProblem(userName).isEmpty() || !passwordProblem(password).isEmpty()) return false;
    const QString stored = hash(password);
    if (stored.isEmpty()) return false;
    if (!m_db.exec(QStringLiteral("BEGIN"))) return false;
    store::Statement insert = m_db.prepare(
        QStringLiteral("INSERT INTO Accounts (UserName, Role, PasswordHash, Active) VALUES (?, ?, ?, 1) "
                       "ON CONFLICT (UserName) DO UPDATE SET Role = excluded.Role, "
                       "PasswordHash = excluded.PasswordHash, Active = 1"));
    insert.bind(1, userName);
    insert.bind(2, RoleKey(Role::Administrator));
    insert.bind(3, stored);
    if (!insert.run() || !setSetting(kEnabled, QStringLiteral("1"))) {
        m_error = m_db.lastError();
        m_db.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    if (!m_db.exec(QStringLiteral("COMMIT"))) return false;
    prepareUnknownNames();
    return true;
}

bool AccountBook::turnOff() { return setSetting(kEnabled, QStringLiteral("0")); }

// Text that is no number, zero and negative values give the default: "abc" or "-5" reads as 10,
// "25" as 25.
int AccountBook::idleMinutes() {
    bool ok = false;
    const int minutes = setting(kIdleMinutes).toInt(&ok);
    return ok && minutes > 0 ? minutes : kDefaultIdleMinutes;
}

bool AccountBook::setIdleMinutes(int minutes) {
    return minutes > 0 && setSetting(kIdleMinutes, QString::number(minutes));
}

QList<Account> AccountBook::accounts() {
    QList<Account> list;
    store::Statement query =
        m_db.prepare(QStringLiteral("SELECT UserName, Role, Active FROM Accounts ORDER BY UserName"));
    while (query.next()) {
        const auto role = RoleFromKey(query.value(1).toString());
        // A row whose role key is unknown is left out, so account() does not find it and it cannot
        // count as an administrator.
        if (!role) continue;
        list.append({query.value(0).toString(), *role, query.value(2).toInt() != 0});
    }
    return list;
}

std::optional<Account> AccountBook::account(const QString& userName) {
    for (const Account& a : accounts())
        if (a.userName == userName) return a;
    return std::nullopt;
}

bool AccountBook::addAccount(const QString& userName, Role role, const QString& password) {
    if (!userNameProblem(userName).isEmpty() || !passwordProblem(password).isEmpty() || account(userName))
        return false;
    const QString stored = hash(password);
    if (stored.isEmpty()) return false;
    store::Statement insert = m_db.prepare(
        QStringLiteral("INSERT INTO Accounts (UserName, Role, PasswordHash, Active) VALUES (?, ?, ?, 1)"));
    insert.bind(1, userName);
    insert.bind(2, RoleKey(role));
    insert.bind(3, stored);
    return insert.run();
}

bool AccountBook::setPassword(const QString& userName, const QString& password) {
    if (!passwordProblem(password).isEmpty() || !account(userName)) return false;
    const QString stored = hash(password);
    if (stored.isEmpty()) return false;
    store::Statement update =
        m_db.prepare(QStringLiteral("UPDATE Accounts SET PasswordHash = ? WHERE UserName = ?"));
    update.bind(1, stored);
    update.bind(2, userName);
    // An UPDATE that matches no row still runs without error; changes() tells that case from a
    // real change.
    return update.run() && m_db.changes() == 1;
}

// The clinic always keeps one active administrator: without one, nobody could manage accounts.
bool AccountBook::leavesAnAdministrator(const QString& userName, Role role, bool active) {
    // Judges the list as it would be after the change, with the proposed role and state put in for
    // userName. Demoting the sole active administrator finds no match and gives false; a second
    // active administrator would match and let the change go on.
    for (const Account& a : accounts()) {
        const Role r = a.userName == userName ? role : a.role;
        const bool on = a.userName == userName ? active : a.active;
        if (r == Role::Administrator && on) return true;
    }
    return false;
}

bool AccountBook::setRole(const QString& userName, Role role) {
    const auto existing = account(userName);
    if (!existing || !leavesAnAdministrator(userName, role, existing->active)) return false;
    store::Statement update = m_db.prepare(QStringLiteral("UPDATE Accounts SET Role = ? WHERE UserName = ?"));
    update.bind(1, RoleKey(role));
    update.bind(2, userName);
    return update.run() && m_db.changes() == 1;
}

bool AccountBook::setActive(const QString& userName, bool active) {
    const auto existing = account(userName);
    if (!existing || !leavesAnAdministrator(userName, existing->role, active)) return false;
    store::Statement update =
        m_db.prepare(QStringLiteral("UPDATE Accounts SET Active = ? WHERE UserName = ?"));
    update.bind(1, active ? 1 : 0);
    update.bind(2, userName);
    return update.run() && m_db.changes() == 1;
}

int AccountBook::secondsLocked() {
    QDateTime until = QDateTime::fromString(setting(kLockedUntil), Qt::ISODate);
    // The later of the stored and the remembered end wins. The remembered one decides when the
    // file could not be written, the stored one after a restart, when m_lockedUntil is still
    // invalid.
    if (m_lockedUntil.isValid() && (!until.isValid() || m_lockedUntil > until)) until = m_lockedUntil;
    if (!until.isValid()) return 0;
    const qint64 left = now().secsTo(until);
    // A lock further off than its own length means the clock was set back: it ends a minute on.
    if (left > kLockSeconds) {
        // With a lock stored for 12:01 and the clock moved back to 11:00, 3660 seconds would
        // remain; the end becomes 11:01. Both copies are replaced, since the later one would
        // otherwise win again at the next call.
        m_lockedUntil = now().addSecs(kLockSeconds);
        setSetting(kLockedUntil, m_lockedUntil.toString(Qt::ISODate));
        return kLockSeconds;
    }
    return left > 0 ? int(left) : 0;
}

static LoginResult LoginResultFor(LoginResult::Outcome outcome, Role role = Role::Examiner, int seconds = 0) {
    LoginResult result;
    result.outcome = outcome;
    result.role = role;
    result.secondsLocked = seconds;
    return result;
}

LoginResult AccountBook::logIn(const QString& userName, const QString& password) {
    if (const int seconds = secondsLocked(); seconds > 0)
        return LoginResultFor(LoginResult::Outcome::LockedOut, Role::Examiner, seconds);

    QString stored;
    Role role = Role::Receptionist;
    bool known = false;
    bool active = false;
    store::Statement query =
        m_db.prepare(QStringLiteral("SELECT PasswordHash, Role, Active FROM Accounts WHERE UserName = ?"));
    query.bind(1, userName);
    const bool found = query.next();
    if (!query.isValid() || query.failed()) return LoginResultFor(LoginResult::Outcome::Unavailable);
    if (found) {
        stored = query.value(0).toString();
        const auto storedRole = RoleFromKey(query.value(1).toString());
        known = storedRole.has_value();
        role = storedRole.value_or(Role::Receptionist);
        active = query.value(2).toInt() != 0;
    }
    // An unknown name costs the same hash as a known one, so the time taken does not tell them apart.
    if (stored.isEmpty()) {
        prepareUnknownNames();  // made already when the accounts opened; here only if that failed
        stored = m_dummyHash;
        known = false;
    }
    const bool matches = verify(stored, password);
    if (matches && known && active) {
        m_failures = 0;
        setSetting(kFailures, QStringLiteral("0"));
        return LoginResultFor(LoginResult::Outcome::Accepted, role);
    }
    // Counted in the file, so a restart does not lift the lock, and here, so a file that cannot
    // be written does not allow guessing without end. The count is raised where it is stored, in
    // one statement, so that the failures of seats sharing a server all count.
    store::Statement raise = m_db.prepare(
        QStringLiteral("INSERT INTO AccountSettings (Name, Value) VALUES (?, '1') ON CONFLICT (Name) DO UPDATE "
                       "SET Value = CAST(CAST(AccountSettings.Value AS INTEGER) + 1 AS TEXT) RETURNING Value"));
    raise.bind(1, kFailures);
    const bool counted = raise.next();
    const int storedCount = counted ? raise.value(0).toInt() : 0;
    const bool written = counted && raise.run();
    const int failures = qMax(storedCount, m_failures + 1);
    m_failures = failures;
    if (failures >= kFailuresBeforeLock || !written) {
        m_failures = 0;
        m_lockedUntil = now().addSecs(kLockSeconds);
        setSetting(kFailures, QStringLiteral("0"));
        setSetting(kLockedUntil, m_lockedUntil.toString(Qt::ISODate));
        return LoginResultFor(LoginResult::Outcome::LockedOut, Role::Examiner, kLockSeconds);
    }
    return LoginResultFor(LoginResult::Outcome::Refused);
}
