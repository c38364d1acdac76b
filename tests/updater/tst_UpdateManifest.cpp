/*
 * Checks how manifest text is parsed and how versions are compared, on plain values with no file,
 * server or signature involved. The _data functions supply rows, and the function of the same name
 * runs once for each. The refused manifests are a well-formed one with a single thing changed, so
 * a failing row points at one rule of the format.
 */
#include <QtTest>

#include "updater/UpdateManifest.h"

namespace {
// 64 hex digits, which decode to 32 bytes. It must stay above good, since globals in one file are
// initialized from top to bottom and good is built from it.
const QByteArray hash(64, 'a');
const QByteArray good = "product=Zorv\nversion=2.4\nsize=1234\nsha256=" + hash + "\n";
}  // namespace

class tst_UpdateManifest final : public QObject {
    Q_OBJECT

private slots:
    void onlyAWellFormedManifestIsRead_data();
    void onlyAWellFormedManifestIsRead();
    void versionsCompareAsMajorThenMinor_data();
    void versionsCompareAsMajorThenMinor();
};

void tst_UpdateManifest::onlyAWellFormedManifestIsRead_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("read");
    QTest::newRow("the four lines") << good << true;
    QTest::newRow("another order") << "sha256=" + hash + "\nsize=1234\nversion=2.4\nproduct=Zorv\n" << true;
    // The last line has to be ended as well, so a text cut off by one byte is noticed.
    QTest::newRow("no line feed at the end") << good.chopped(1) << false;
    QTest::newRow("a line missing") << QByteArray("product=Zorv\nversion=2.4\nsize=1234\n") << false;
    QTest::newRow("a line doubled") << good + "version=9.9\n" << false;
    QTest::newRow("an unknown line") << good + "note=x\n" << false;
    QTest::newRow("a blank line") << good + "\n" << false;
    QTest::newRow("carriage returns") << QByteArray(good).replace("\n", "\r\n") << false;
    QTest::newRow("version without a minor")
        << QByteArray(good).replace("version=2.4", "version=24") << false;
    QTest::newRow("version of three parts")
        << QByteArray(good).replace("version=2.4", "version=2.4.1") << false;
    // Ordinary number conversion would accept the plus sign, so the characters must be checked as
    // digits.
    QTest::newRow("version with a sign") << QByteArray(good).replace("version=2.4", "version=+2.4") << false;
    QTest::newRow("size 0") << QByteArray(good).replace("size=1234", "size=0") << false;
    QTest::newRow("size not a number") << QByteArray(good).replace("size=1234", "size=12k") << false;
    QTest::newRow("hash a digit short") << QByteArray(good).replace(hash, hash.left(63)) << false;
    // 'g' is the first letter past the hex digits. QByteArray::fromHex skips such characters
    // without an error, so decoding alone would not report them.
    QTest::newRow("hash not hex") << QByteArray(good).replace(hash, QByteArray(64, 'g')) << false;
    // The lines are still well formed but come to 1203 bytes, against 107 for the normal text.
    QTest::newRow("longer than a manifest may be")
        << QByteArray(good).replace("product=Zorv", "product=" + QByteArray(1100, 'Z')) << false;
}

void tst_UpdateManifest::onlyAWellFormedManifestIsRead() {
    QFETCH(QByteArray, text);
    QFETCH(bool, read);
    const auto manifest = UpdateManifest::Parse(text);
    QCOMPARE(manifest.has_value(), read);
    // A refused text has no value, so the fields below may not be touched.
    if (!read) return;
    QCOMPARE(manifest->product, QStringLiteral("Zorv"));
    QCOMPARE(manifest->version(), QStringLiteral("2.4"));
    QCOMPARE(manifest->size, 1234);
    // The field holds the 32 decoded bytes, not the 64 digits of the text.
    QCOMPARE(manifest->sha256, QByteArray::fromHex(hash));
}

void tst_UpdateManifest::versionsCompareAsMajorThenMinor_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("newer");  // than 2.10
    QTest::newRow("3.0") << 3 << 0 << true;
    QTest::newRow("2.11") << 2 << 11 << true;
    QTest::newRow("2.10") << 2 << 10 << false;
    // As a decimal 2.9 would be greater than 2.10; as a minor number 9 is less than 10.
    QTest::newRow("2.9") << 2 << 9 << false;
    // A large minor does not make up for a smaller major.
    QTest::newRow("1.99") << 1 << 99 << false;
}

void tst_UpdateManifest::versionsCompareAsMajorThenMinor() {
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(bool, newer);
    // Only the two version fields are set, as the comparison should need nothing else.
    UpdateManifest manifest;
    manifest.versionMajor = major;
    manifest.versionMinor = minor;
    QCOMPARE(manifest.IsNewerThan(2, 10), newer);
}

QTEST_MAIN(tst_UpdateManifest)
#include "tst_UpdateManifest.moc"
