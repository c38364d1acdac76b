/*
 * Runs the zorv-sign program as a separate process and gives the files it writes to the updater's
 * own classes. The single test is one chain: make a key, write a manifest, accept it, then change
 * the installer and the manifest and expect both to be refused. Later steps use the files and the
 * public key of earlier ones, so their order matters.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "updater/InstallerSignature.h"
#include "updater/UpdateManifest.h"

// The maker's tool and Zorvupdate must agree on the key, manifest and signature formats.
class tst_ZorvSign final : public QObject {
    Q_OBJECT

private slots:
    void manifestMadeByTheToolPassesTheUpdatersCheck();

private:
    static QByteArray run(const QStringList& arguments, int expectedExit = 0);
};

// Returns the tool's standard output if it ended with the expected code. Otherwise it logs the
// error output and returns "failed", which matches none of the expected outputs.
QByteArray tst_ZorvSign::run(const QStringList& arguments, int expectedExit) {
    QProcess tool;
    tool.start(QStringLiteral(ZORV_SIGN_PROGRAM), arguments);
    if (!tool.waitForFinished(30000) || tool.exitCode() != expectedExit) {
        qWarning() << arguments << tool.exitCode() << tool.readAllStandardError();
        return "failed";
    }
    return tool.readAllStandardOutput();
}

void tst_ZorvSign::manifestMadeByTheToolPassesTheUpdatersCheck() {
    QTemporaryDir dir;
    const QString secret = dir.filePath("zorv.key");
    const QString installer = dir.filePath("setup-Zorv.exe");
    QFile file(installer);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(70000, 'i'));
    // Closing writes out buffered bytes, so the tool reads the complete 70000.
    file.close();

    const QString publicKey = QString::fromLatin1(run({"keygen", secret}).trimmed());
    QVERIFY2(InstallerSignature::IsUsableKey(publicKey), qPrintable(publicKey));
    // Neither group nor others may read the secret key.
    QCOMPARE(QFile::permissions(secret) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QCOMPARE(QString::fromLatin1(run({"public", secret}).trimmed()), publicKey);
    run({"keygen", secret}, 1);  // an existing key is never replaced
    // The same public key as before shows that the refused second keygen left the file alone.
    QCOMPARE(QString::fromLatin1(run({"public", secret}).trimmed()), publicKey);

    // A two-digit minor, so that both sides must treat it as the number 10. The result is not
    // looked at here because the files read below show whether it worked.
    run({"manifest", secret, installer, "2.10"});
    const auto read = [](const QString& path) {
        QFile published(path);
        // An unreadable file gives empty bytes, which fail the size check below.
        return published.open(QIODevice::ReadOnly) ? published.readAll() : QByteArray();
    };
    const QByteArray text = read(installer + ".manifest");
    const QByteArray signature = read(installer + ".manifest.sig");
    QCOMPARE(signature.size(), InstallerSignature::signatureSize);
    const auto manifest = UpdateManifest::Open(text, signature, publicKey);
    // Stops the test before the lines that use the manifest's fields.
    QVERIFY2(manifest, text.constData());
    QCOMPARE(manifest->product, QStringLiteral("Zorv"));
    QCOMPARE(manifest->versionMajor, 2);
    QCOMPARE(manifest->versionMinor, 10);
    QVERIFY(manifest->Describes(installer));
    QCOMPARE(run({"verify", publicKey, installer + ".manifest"}), QByteArray("good signature\n"));

    // One added byte makes 70001. The manifest object is unchanged, so Describes must look at the
    // file again on this second call.
    QVERIFY(file.open(QIODevice::Append));
    file.write("x");
    file.close();
    QVERIFY(!manifest->Describes(installer));
    QFile edited(installer + ".manifest");
    QVERIFY(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // One digit changes and the length stays the same, while the signature file still belongs to
    // the old text.
    edited.write(QByteArray(text).replace("version=2.10", "version=2.11"));
    edited.close();
    QCOMPARE(run({"verify", publicKey, installer + ".manifest"}, 1), QByteArray("BAD signature\n"));

    // A version Zorvupdate could not compare is refused before anything is written.
    QVERIFY(QFile::remove(installer + ".manifest.sig"));
    // Exit code 2 marks bad arguments. The explanation goes to standard error, so the output is
    // empty.
    QCOMPARE(run({"manifest", secret, installer, "24"}, 2), QByteArray());
    // The old signature was removed just above, so finding one here would mean that the refused
    // call had written it.
    QVERIFY(!QFile::exists(installer + ".manifest.sig"));
}

QTEST_MAIN(tst_ZorvSign)
#include "tst_ZorvSign.moc"
