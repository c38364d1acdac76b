#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "updater/InstallerSignature.h"

// The maker's tool and Zorvupdate must agree on the key and signature formats.
class tst_ZorvSign final : public QObject {
    Q_OBJECT

private slots:
    void signatureMadeByTheToolPassesTheUpdatersCheck();

private:
    static QByteArray run(const QStringList& arguments, int expectedExit = 0);
};

QByteArray tst_ZorvSign::run(const QStringList& arguments, int expectedExit) {
    QProcess tool;
    tool.start(QStringLiteral(ZORV_SIGN_PROGRAM), arguments);
    if (!tool.waitForFinished(30000) || tool.exitCode() != expectedExit) {
        qWarning() << arguments << tool.exitCode() << tool.readAllStandardError();
        return "failed";
    }
    return tool.readAllStandardOutput();
}

void tst_ZorvSign::signatureMadeByTheToolPassesTheUpdatersCheck() {
    QTemporaryDir dir;
    const QString secret = dir.filePath("zorv.key");
    const QString installer = dir.filePath("setup-Zorv.exe");
    QFile file(installer);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(70000, 'i'));
    file.close();

    const QString publicKey = QString::fromLatin1(run({"keygen", secret}).trimmed());
    QVERIFY2(InstallerSignature::IsUsableKey(publicKey), qPrintable(publicKey));
    QCOMPARE(QFile::permissions(secret) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QCOMPARE(QString::fromLatin1(run({"public", secret}).trimmed()), publicKey);
    run({"keygen", secret}, 1);  // an existing key is never replaced
    QCOMPARE(QString::fromLatin1(run({"public", secret}).trimmed()), publicKey);

    run({"sign", secret, installer});
    QFile signatureFile(installer + ".sig");
    QVERIFY(signatureFile.open(QIODevice::ReadOnly));
    const QByteArray signature = signatureFile.readAll();
    QCOMPARE(signature.size(), InstallerSignature::signatureSize);
    QVERIFY(InstallerSignature::Verify(installer, signature, publicKey));
    QCOMPARE(run({"verify", publicKey, installer}), QByteArray("good signature\n"));

    QVERIFY(file.open(QIODevice::Append));
    file.write("x");
    file.close();
    QVERIFY(!InstallerSignature::Verify(installer, signature, publicKey));
    QCOMPARE(run({"verify", publicKey, installer}, 1), QByteArray("BAD signature\n"));
}

QTEST_MAIN(tst_ZorvSign)
#include "tst_ZorvSign.moc"
