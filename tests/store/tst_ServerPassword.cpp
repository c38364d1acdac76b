#include "TestMain.h"
#include "store/ServerPassword.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace {

store::ServerSettings server(const QString& database) {
    store::ServerSettings settings;
    settings.useServer = true;
    settings.host = QStringLiteral("db.clinic.example");
    settings.port = 5432;
    settings.database = database;
    settings.user = QStringLiteral("zorv");
    return settings;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Inside a session of its own with a keyring running: keeps a password, reads it back, and says
// where it went. Prints "keyring", then the password read back, then whether the file holds it.
int keepInKeyring(const QString& folder, const QString& password) {
    const store::ServerPasswordStore store(folder, true);
    if (!store.usesKeyring()) return 10;
    if (!password.isEmpty() && !store.save(server(QStringLiteral("zorv")), password)) return 11;
    const std::optional<QString> read = store.password(server(QStringLiteral("zorv")));
    std::printf("keyring\n%s\n%s\n", read ? qPrintable(*read) : "(none)",
                contents(store.passwordFile()).isEmpty() ? "no file" : "file");
    return 0;
}

}  // namespace

// Each OS account keeps its own clinic-server password: in its keyring where one runs, else in a
// file of its own configuration folder that only it may read.
class tst_ServerPassword final : public QObject {
    Q_OBJECT

private slots:
    void fileKeepsEachServersPasswordForTheAccountAlone() {
        QTemporaryDir account;
        const store::ServerPasswordStore store(account.filePath(QStringLiteral("zorv")), false);
        QVERIFY(!store.usesKeyring());
        QVERIFY(!store.password(server(QStringLiteral("zorv"))));
        // Characters the password-file form escapes come back as typed.
        const QString tricky = QStringLiteral("a:b\\c d*");
        QVERIFY(store.save(server(QStringLiteral("zorv")), tricky));
        QVERIFY(store.save(server(QStringLiteral("other")), QStringLiteral("second")));
        QCOMPARE(store.password(server(QStringLiteral("zorv"))), std::optional<QString>(tricky));
        QVERIFY(store.save(server(QStringLiteral("zorv")), QStringLiteral("changed")));
        QCOMPARE(store.password(server(QStringLiteral("zorv"))), std::optional<QString>(QStringLiteral("changed")));
        QCOMPARE(store.password(server(QStringLiteral("other"))), std::optional<QString>(QStringLiteral("second")));
        QCOMPARE(QFile::permissions(store.passwordFile()) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                             QFile::WriteUser),
                 QFileDevice::Permissions());
        QVERIFY(store.forget(server(QStringLiteral("zorv"))));
        QVERIFY(!store.password(server(QStringLiteral("zorv"))));
        QCOMPARE(store.password(server(QStringLiteral("other"))), std::optional<QString>(QStringLiteral("second")));
        // A password that would end the line is refused rather than cut.
        QVERIFY(!store.save(server(QStringLiteral("zorv")), QStringLiteral("a\nb")));
    }

    // The account's folder is its own configuration folder, wherever its XDG_CONFIG_HOME says.
    void eachAccountHasItsOwnFolder() {
        QTemporaryDir first, second;
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(first.path()));
        const QString firstFolder = store::ServerPasswordStore::accountFolderOfThisUser();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(second.path()));
        const QString secondFolder = store::ServerPasswordStore::accountFolderOfThisUser();
        qputenv("XDG_CONFIG_HOME", saved);
        QCOMPARE(firstFolder, first.filePath(QStringLiteral("zorv")));
        QCOMPARE(secondFolder, second.filePath(QStringLiteral("zorv")));
        QVERIFY(store::ServerPasswordStore(firstFolder, false).save(server(QStringLiteral("zorv")), QStringLiteral("one")));
        QVERIFY(!store::ServerPasswordStore(secondFolder, false).password(server(QStringLiteral("zorv"))));
        if (::geteuid() != 0) return;
        // A real second account cannot read the first one's file.
        QProcess other;
        other.setProcessChannelMode(QProcess::MergedChannels);
        QFile::setPermissions(first.path(), QFile::permissions(first.path()) | QFile::ExeOther);
        other.start(QStringLiteral("runuser"), {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                                                QStringLiteral("cat"), firstFolder + QStringLiteral("/server.pgpass")});
        QVERIFY(other.waitForFinished(10000));
        QVERIFY(other.exitCode() != 0);
        QVERIFY(!other.readAll().contains("one"));
    }

    // With a keyring running in the account's session, the password goes there and no file is
    // written; another account (another session and keyring) does not find it.
    void keyringHoldsThePasswordWhereOneRuns() {
        for (const char* program : {"dbus-run-session", "gnome-keyring-daemon"})
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
                QSKIP("no session bus or keyring programs here (tools/setup.sh installs them)");
        const auto session = [](const QString& home, const QString& password) {
            QDir().mkpath(home + QStringLiteral("/config"));
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("HOME"), home);
            environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
            environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
            environment.remove(QStringLiteral("DISPLAY"));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::SeparateChannels);
            // The keyring is made and unlocked with a login password of the test's.
            child.start(QStringLiteral("dbus-run-session"),
                        {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("printf unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null "
                                        "2>&1; exec \"$0\" --keyring \"$1\" \"$2\""),
                         QCoreApplication::applicationFilePath(), home + QStringLiteral("/config/zorv"), password});
            child.waitForFinished(60000);
            return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        QTemporaryDir first, second;
        QFile::setPermissions(first.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(second.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QStringList kept = session(first.path(), QStringLiteral("in-the-keyring"));
        QCOMPARE(kept, (QStringList{QStringLiteral("keyring"), QStringLiteral("in-the-keyring"), QStringLiteral("no file")}));
        const QStringList other = session(second.path(), QString());
        QCOMPARE(other, (QStringList{QStringLiteral("keyring"), QStringLiteral("(none)"), QStringLiteral("no file")}));
    }
};

int main(int argc, char** argv) {
    if (argc == 4 && qstrcmp(argv[1], "--keyring") == 0) {
        QCoreApplication app(argc, argv);
        return keepInKeyring(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    ZORV_TEST_SETUP
    tst_ServerPassword test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ServerPassword.moc"
