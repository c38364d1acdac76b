#pragma once

#include "accounts/Roles.h"
#include "shell/Installation.h"
#include "store/AccountTables.h"
#include "store/Database.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// How much work and memory one Argon2id password hash costs.
struct HashCost {
    unsigned long long operations;
    size_t memoryBytes;
    static HashCost interactive();  // a login: about a tenth of a second, 64 MiB
    static HashCost moderate();     // a backup's key: under a second, 256 MiB
    static HashCost minimal();      // the least libsodium accepts; for tests
};

struct Account {
    QString userName;
    Role role = Role::Examiner;
    bool active = true;
};

struct LoginResult {
    // Unavailable: the accounts could not be read (the server is out of reach); nothing was counted.
    enum class Outcome { Accepted, Refused, LockedOut, Unavailable };
    Outcome outcome = Outcome::Refused;
    Role role = Role::Examiner;
    int secondsLocked = 0;  // LockedOut: how long until the next try
};

// Where the accounts live: the settings file Theme.adz, or, once the subject file is on a clinic
// server, that server, where every seat shares one list, one lock-out and one trail.
QString AccountDatabase(const Installation& installation);

// The accounts of the clinic, stored in the settings database (or on the clinic server). Passwords are kept only as
// Argon2id hashes in libsodium's own text form, which carries its salt and cost. Five failed
// logins in a row lock every login for a minute; the count and the end of the lock are stored,
// so starting the program again does not lift it.
class AccountBook final {
public:
    using Clock = std::function<QDateTime()>;
    static constexpr int kFailuresBeforeLock = 5;
    static constexpr int kLockSeconds = 60;
    static constexpr int kMinimumPasswordLength = 8;
    static constexpr int kDefaultIdleMinutes = 10;

    explicit AccountBook(HashCost cost = HashCost::interactive(), Clock clock = {});

    // Opens the settings database and adds the account tables it lacks. False when it could not;
    // enabled() still tells whether a file that opened has accounts turned on. A server address
    // opens the server's tables, which its set-up made; a server without them leaves the program
    // without accounts (notSetUp()).
    bool open(const QString& settingsDatabase);
    bool notSetUp() const { return m_notSetUp; }
    store::Database& database() { return m_db; }
    QString lastError() const { return m_error; }

    bool enabled();
    // Whether accounts are on; nullopt when that could not be read (a server out of reach).
    std::optional<bool> readEnabled();
    // Turns accounts on with the first administrator, in one transaction.
    bool turnOn(const QString& userName, const QString& password);
    bool turnOff();

    int idleMinutes();
    bool setIdleMinutes(int minutes);

    QList<Account> accounts();
    std::optional<Account> account(const QString& userName);
    bool addAccount(const QString& userName, Role role, const QString& password);
    bool setPassword(const QString& userName, const QString& password);
    bool setRole(const QString& userName, Role role);
    bool setActive(const QString& userName, bool active);

    LoginResult logIn(const QString& userName, const QString& password);
    // Seconds until logins are allowed again; 0 when they are.
    int secondsLocked();
    // True once the hash that an unknown name is checked against has been made: when accounts
    // that are on were opened, or when they were turned on. The first refusal of an unknown name
    // then costs what every later one does.
    bool unknownNamesReady() const { return !m_dummyHash.isEmpty(); }

    // What is wrong with a new user name or password, in Persian; empty when it will do.
    static QString userNameProblem(const QString& userName);
    static QString passwordProblem(const QString& password);

private:
    QString setting(const QString& name, const QString& fallback = {});
    bool setSetting(const QString& name, const QString& value);
    QString hash(const QString& password) const;
    void prepareUnknownNames();
    bool verify(const QString& storedHash, const QString& password) const;
    bool leavesAnAdministrator(const QString& userName, Role role, bool active);
    QDateTime now();

    store::Database m_db;
    HashCost m_cost;
    Clock m_clock;
    bool m_ownClock = false;  // the clock was given (tests); otherwise a server's clock is taken
    QString m_error;
    bool m_notSetUp = false;
    int m_failures = 0;           // the failures since the last success, as the file should hold them
    QDateTime m_lockedUntil;      // the lock, as the file should hold it
    QString m_dummyHash;  // verified against for unknown names, so they take as long
};
