/*
 * Clicks through a DownloadWindow against a local HTTP server and checks what it shows, starts and
 * leaves on disk. A downloading test first publishes files with serve(), serveSigned() or a server
 * of its own, then calls makeWindow(), which takes the address from that server, and then clicks.
 * The click returns when the download has ended, so the checks follow it directly, and anything
 * meant to happen meanwhile is hooked up beforehand. Message boxes, program starts and the
 * program's end are callbacks that record into m_shown, m_started and m_ended; init() resets these
 * and the folders.
 */
#include <sodium.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "TestHttpServer.h"
#include "updater/DownloadWindow.h"

namespace {

// An Ed25519 key pair, new and random for each instance: m_key plays the maker, and a temporary
// KeyPair() gives a valid signature by somebody else.
struct KeyPair {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    KeyPair() { crypto_sign_keypair(publicKey, secretKey); }
    // Two lower-case hex digits per byte, so the 32-byte key becomes 64 characters, the form in
    // which the window's settings take it. The size is passed because a raw key may contain zero
    // bytes.
    QString publicHex() const {
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toHex());
    }
    // A detached signature: the 64 raw bytes alone, without the message. The length is fixed, so
    // the out-parameter for it is null, and the uninitialised buffer is overwritten in full.
    QByteArray sign(const QByteArray& message) const {
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.constData()), message.size(),
                             secretKey);
        return signature;
    }
};

// One message box as the window asked for it. Equality covers title, text and icon, so comparing
// whole lists of these also catches a box too many or in the wrong order.
struct Shown {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    bool operator==(const Shown& other) const {
        return title == other.title && text == other.text && icon == other.icon;
    }
};
// Found by QCOMPARE through argument-dependent lookup to print a mismatch, for example "Error |
// text | 3", where 3 is the Critical icon. QTest frees the returned buffer.
char* toString(const Shown& shown) {
    return QTest::toString(shown.title + " | " + shown.text + " | " + QString::number(shown.icon));
}

// The server's path for the installer, and the prefix of its companions: ".manifest" and
// ".manifest.sig" are appended to it.
const QString installerPath = QStringLiteral("/Soft/Zorv/setup-Zorv.exe");

// The manifest the maker publishes beside an installer, written out here independently of the
// updater's own code.
QByteArray ManifestFor(const QByteArray& installer, const QByteArray& version = "2.4",
                       const QByteArray& product = "Zorv") {
    // For 150000 bytes this gives product=Zorv, version=2.4, size=150000 and sha256= with 64 hex
    // digits, each line closed by a bare LF. The signature covers these exact bytes, so another
    // order or line ending is another message.
    return "product=" + product + "\nversion=" + version + "\nsize=" + QByteArray::number(installer.size()) +
           "\nsha256=" + QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex() + "\n";
}

// A reply that announces a body far larger than any manifest or signature and keeps sending.
TestHttpServer::Reply Huge() {
    // ok() writes a head that fits its 65536 bytes; the next line replaces it with one that
    // announces 300000000.
    TestHttpServer::Reply reply = TestHttpServer::ok(QByteArray(64 * 1024, 's'));
    reply.head = "HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n";
    // Left open on purpose: a connection closed short of the announced length would be refused for
    // that, and the row would no longer prove that the size is what counts.
    reply.close = false;
    return reply;
}

using Published = QMap<QByteArray, TestHttpServer::Reply>;  // by suffix of the installer's path

}  // namespace

// Qt Test runs init() and cleanup() around each test and each of its data rows. A _data slot runs
// before the init() of its rows, so it may use m_key but not m_dir, m_server or m_window.
class tst_DownloadWindow final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fileNameFromAddress_data();
    void fileNameFromAddress();
    void windowAtLoad();
    void checkedCopyOfTheInstallerIsStartedAndTheUpdaterEnds();
    void onlyANewerVersionIsInstalled_data();
    void onlyANewerVersionIsInstalled();
    void unverifiedInstallerIsDeletedAndNotStarted_data();
    void unverifiedInstallerIsDeletedAndNotStarted();
    void installerSwappedWhileTheSuccessBoxIsOpenIsNotStarted();
    void withoutAKeyNothingIsDownloaded_data();
    void withoutAKeyNothingIsDownloaded();
    void notFoundIsShownAndTheWindowIsIdleAgain();
    void cancelBeforeTheFirstProgressLeavesNoFile();
    void exitDuringTheDownloadEndsAndLeavesNoFile();
    void installerThatCannotStartIsAnError();
    void timerCopiesTheBarIntoTheLabel();
    void installerReplyThatDoesNotHoldIsRefused_data();
    void installerReplyThatDoesNotHoldIsRefused();
    void slowManifestOrSignatureIsRefused_data();
    void slowManifestOrSignatureIsRefused();

private:
    void makeWindow(const QString& key);
    void serve(const QByteArray& installer, const Published& others);
    void serve(const TestHttpServer::Reply& installer, const Published& others);
    // The installer with its genuine manifest of the given version.
    void serveSigned(const QByteArray& installer, const QByteArray& version = "2.4");
    // Widgets are looked up by object name; an unknown name gives null. The window owns them, so a
    // pointer is good only until cleanup().
    QPushButton* button() const { return m_window->findChild<QPushButton*>("cmdUpdate"); }
    QProgressBar* bar() const { return m_window->findChild<QProgressBar*>("ProgressBar"); }
    // The download lands in the program folder; the copy that is started lies below the private
    // one. Both must be empty again after a refusal.
    QString programFolder() const { return m_dir->filePath("program"); }
    QString privateFolder() const { return m_dir->filePath("private"); }
    QString installerFile() const { return QDir(programFolder()).filePath("setup-Zorv.exe"); }
    // Hidden and system entries are listed too, so a leftover temporary file with a leading dot is
    // noticed. A folder that does not exist also gives an empty list.
    static QStringList entries(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
    void verifyIdleWithoutFiles() const;

    KeyPair m_key;
    // Stays until the next init() replaces it, which deletes the old folder. Members are destroyed
    // in reverse order, so window and server go before the folder they use.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<DownloadWindow> m_window;
    QList<Shown> m_shown;
    // The paths handed to startProgram, in order; nothing is really run.
    QStringList m_started;
    // How often the window asked for the program to end. The callback only counts, so the test
    // process lives on.
    int m_ended = 0;
    // What startProgram reports back to the window. It is read at the moment of the call, so a
    // test may change it after makeWindow().
    bool m_startWorks = true;
    // Runs inside the window's message call, thus at a time when a real box would still be open.
    std::function<void(const Shown&)> m_onMessage;
    // Runs inside the start request, while the file to be started is certain to be looked at in
    // the state in which it would run.
    std::function<void(const QString&)> m_startProgram;
    int m_smallFileDeadlineMs = 0;  // 0: the window's own figures
    int m_progressWindowMs = 0;
};

void tst_DownloadWindow::initTestCase() {
    // Zero means initialised now and 1 means it already was; only a negative result is a failure.
    QVERIFY(sodium_init() >= 0);
    QApplication::setLayoutDirection(Qt::RightToLeft);  // as Zorvupdate runs
}

void tst_DownloadWindow::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(programFolder()) && QDir().mkpath(privateFolder()));
    // One object runs all tests, so values left by the last one would count in the next. A
    // leftover m_onMessage or m_startProgram would even call a lambda whose captured locals are
    // gone.
    m_shown.clear();
    m_started.clear();
    m_ended = 0;
    m_startWorks = true;
    m_onMessage = nullptr;
    m_startProgram = nullptr;
    m_smallFileDeadlineMs = 0;
    m_progressWindowMs = 0;
}

void tst_DownloadWindow::cleanup() {
    // The window goes before the server it is connected to, so closing the server cannot make it
    // raise another message.
    m_window.reset();
    m_server.reset();
}

void tst_DownloadWindow::makeWindow(const QString& key) {
    DownloadWindow::Settings settings;
    settings.programFolder = programFolder();
    settings.privateFolder = privateFolder();
    // The running copy counts as version 2.3; the rows on newer and older versions and the text of
    // the refusal depend on these two numbers.
    settings.versionMajor = 2;
    settings.versionMinor = 3;
    // The fixed address serves tests without a server; none of them clicks the download button.
    settings.address = m_server ? m_server->url(installerPath)
                                : QStringLiteral("http://127.0.0.1:9/Soft/Zorv/setup-Zorv.exe");
    settings.publicKey = key;
    // Far above the 1000 ms that the slow-reply tests set below, so that their own limit ends the
    // download and not this one.
    settings.timeoutMs = 60000;
    if (m_smallFileDeadlineMs > 0) settings.smallFileDeadlineMs = m_smallFileDeadlineMs;
    if (m_progressWindowMs > 0) settings.progressWindowMs = m_progressWindowMs;
    DownloadWindow::Services services;
    // The box is recorded before the hook runs, so the hook finds itself as the last entry. It
    // gets a reference into m_shown and must not change that list.
    services.message = [this](QWidget*, const QString& text, const QString& title, QMessageBox::Icon icon) {
        m_shown.append({title, text, icon});
        if (m_onMessage) m_onMessage(m_shown.last());
    };
    services.startProgram = [this](const QString& program) {
        m_started << program;
        if (m_startProgram) m_startProgram(program);
        return m_startWorks;
    };
    services.endProgram = [this] { ++m_ended; };
    m_window = std::make_unique<DownloadWindow>(settings, services);
}

void tst_DownloadWindow::serve(const QByteArray& installer, const Published& others) {
    serve(TestHttpServer::ok(installer), others);
}

void tst_DownloadWindow::serve(const TestHttpServer::Reply& installer, const Published& others) {
    // Captures by value: the handler lives on in the server after this function has returned, when
    // the caller's reply and map may be gone.
    m_server = std::make_unique<TestHttpServer>([=](const QByteArray& path) {
        const QByteArray base = installerPath.toLatin1();
        if (path == base) return installer;
        // For a request ending in "setup-Zorv.exe.manifest.sig" the part after the base is
        // ".manifest.sig", the key of the map. Without the contains() test a missing key would
        // give an empty default reply instead of the 404 below.
        if (path.startsWith(base) && others.contains(path.mid(base.size())))
            return others[path.mid(base.size())];
        return TestHttpServer::status("HTTP/1.1 404 Not Found");
    });
}

void tst_DownloadWindow::serveSigned(const QByteArray& installer, const QByteArray& version) {
    // The installer itself is not signed: the signature covers the manifest, and the manifest's
    // size and hash tie it to the installer. The same bytes must be signed and served.
    const QByteArray manifest = ManifestFor(installer, version);
    serve(installer, {{".manifest", TestHttpServer::ok(manifest)},
                      {".manifest.sig", TestHttpServer::ok(m_key.sign(manifest))}});
}

// The state after each refused, failed or cancelled download: the button offers the download
// again, the bar is at 0 and both folders are empty. A failed check returns from this helper only
// and not from its caller, so call it last.
void tst_DownloadWindow::verifyIdleWithoutFiles() const {
    QCOMPARE(button()->text(), QStringLiteral("دانلود"));
    QCOMPARE(bar()->value(), 0);
    QCOMPARE(entries(programFolder()), QStringList());
    QCOMPARE(entries(privateFolder()), QStringList());
}

void tst_DownloadWindow::fileNameFromAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::newRow("installer") << "http://www.zorv.example/Soft/Zorv/setup-Zorv.exe"
                               << "setup-Zorv.exe";
    QTest::newRow("no extension") << "http://www.zorv.example/Soft/Zorv/setup"
                                  << "";
    QTest::newRow("ends in a slash") << "http://www.zorv.example/Soft/Zorv/"
                                     << "";
    QTest::newRow("https") << "https://www.zorv.example/Soft/Zorv/setup-Zorv.exe"
                           << "";
    QTest::newRow("capital HTTP") << "HTTP://www.zorv.example/setup-Zorv.exe"
                                  << "";
    QTest::newRow("scheme only") << "http://"
                                 << "";
    // Shorter than the scheme, so looking for the prefix must not read past the end.
    QTest::newRow("one character") << "h"
                                   << "";
    // The dot of "v2.3" stands before the last slash and does not count as an extension.
    QTest::newRow("dot in the folder only") << "http://www.zorv.example/v2.3/setup"
                                            << "";
}

void tst_DownloadWindow::fileNameFromAddress() {
    QFETCH(QString, address);
    QFETCH(QString, name);
    QCOMPARE(DownloadWindow::GetFileName(address), name);
}

void tst_DownloadWindow::windowAtLoad() {
    makeWindow(m_key.publicHex());
    m_window->show();
    // The isVisible() checks below need this: a child reports false, whatever its own setting,
    // until its window is shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Downloading File ... "));
    QCOMPARE(m_window->size(), QSize(560, 193));
    // Holds where the platform leaves a window where it was put; a window manager that places
    // windows itself would break this line.
    QCOMPARE(m_window->pos(), QPoint(165, 108));
    QVERIFY(m_window->windowFlags() & Qt::Tool);
    QVERIFY(!(m_window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(button()->text(), QStringLiteral("دانلود"));
    QCOMPARE(m_window->findChild<QPushButton*>("Command1")->text(), QStringLiteral("خروج"));
    QCOMPARE(bar()->minimum(), 0);
    QCOMPARE(bar()->maximum(), 100);
    QVERIFY(!m_window->findChild<QLabel*>("Label1")->isVisible());
    QVERIFY(!m_window->findChild<QLineEdit*>("Text")->isVisible());
    QVERIFY(m_window->findChild<QLabel*>("Label3")->isVisible());
    QVERIFY(m_window->findChild<QLabel*>("Label2_0")->isVisible());
    QVERIFY(m_window->findChild<QLabel*>("Label2_1")->isVisible());
    // With ZORV_GRAB set to a file path, a picture of the window is saved there, in the format its
    // suffix names; otherwise nothing happens.
    if (!qEnvironmentVariableIsEmpty("ZORV_GRAB")) m_window->grab().save(qEnvironmentVariable("ZORV_GRAB"));
}

void tst_DownloadWindow::checkedCopyOfTheInstallerIsStartedAndTheUpdaterEnds() {
    const QByteArray installer(150000, 'z');
    serveSigned(installer);
    makeWindow(m_key.publicHex());
    QStringList captions;
    // Samples the caption at each progress event, as the button has already changed back once
    // click() returns.
    connect(&m_window->downloader(), &FileDownloader::DownloadProgress, this,
            [&] { captions << button()->text(); });
    QByteArray startedBytes;
    QFile::Permissions startedMode, folderMode;
    // Bytes and permissions are read during the start request, because what counts is the file at
    // the moment it would run.
    m_startProgram = [&](const QString& program) {
        QFile file(program);
        if (file.open(QIODevice::ReadOnly)) startedBytes = file.readAll();
        startedMode = QFile::permissions(program);
        folderMode = QFile::permissions(QFileInfo(program).path());
    };

    button()->click();

    // value(0) gives an empty string if no progress was raised, so the test fails here instead of
    // reading past the list.
    QCOMPARE(captions.value(0), QStringLiteral("انصراف"));
    QCOMPARE(m_shown, (QList<Shown>{{"Success", QStringLiteral("دانلود فايل با موفقيت به پايان رسيد "),
                                     QMessageBox::Information}}));
    QCOMPARE(m_ended, 1);
    // What starts is a copy of its own, in a folder only this user may enter, read-and-run only.
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(QFileInfo(m_started[0]).fileName(), QStringLiteral("setup-Zorv.exe"));
    // From private/x/setup-Zorv.exe one step up is x and the next is the private folder: the copy
    // has a folder of its own in between.
    QCOMPARE(QFileInfo(QFileInfo(m_started[0]).path()).dir().absolutePath(),
             QDir(privateFolder()).absolutePath());
    QCOMPARE(startedBytes, installer);
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Qt reports the current user's rights besides the owner's; they depend on who runs the test
    // and are masked out. What remains must be exactly owner read and run, so a right for group or
    // others fails as well.
    QCOMPARE(startedMode & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QCOMPARE(folderMode & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser), owner);
    QCOMPARE(entries(programFolder()), QStringList());
    QCOMPARE(button()->text(), QStringLiteral("دانلود"));
}

void tst_DownloadWindow::onlyANewerVersionIsInstalled_data() {
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("installed");
    QTest::newRow("2.4 at 2.3") << QByteArray("2.4") << true;
    // The minor number is compared as a number: 10 is above 3, although "2.10" sorts before "2.3"
    // as text.
    QTest::newRow("2.10 at 2.3") << QByteArray("2.10") << true;
    // The major number decides first; 0 against 3 in the minor does not matter.
    QTest::newRow("3.0 at 2.3") << QByteArray("3.0") << true;
    QTest::newRow("same version") << QByteArray("2.3") << false;
    // A valid signature alone is not enough, or an old release with its real manifest could
    // replace a newer copy.
    QTest::newRow("older, with its own genuine signature") << QByteArray("2.2") << false;
    // The minor 9 is above 3, but the lower major already settles it.
    QTest::newRow("older major") << QByteArray("1.9") << false;
}

void tst_DownloadWindow::onlyANewerVersionIsInstalled() {
    QFETCH(QByteArray, version);
    QFETCH(bool, installed);
    const QByteArray installer(20000, 'o');
    serveSigned(installer, version);
    makeWindow(m_key.publicHex());

    button()->click();

    if (installed) {
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(m_ended, 1);
    } else {
        QCOMPARE(m_shown,
                 (QList<Shown>{{"Error",
                                QStringLiteral("The installer on the server is version %1, which is not "
                                               "newer than this copy (version 2.3). It was not installed. "
                                               "The file was deleted.")
                                    .arg(QString::fromLatin1(version)),
                                QMessageBox::Critical}}));
        QCOMPARE(m_started, QStringList());
        QCOMPARE(m_ended, 0);
        verifyIdleWithoutFiles();
    }
}

void tst_DownloadWindow::unverifiedInstallerIsDeletedAndNotStarted_data() {
    QTest::addColumn<Published>("published");
    using S = TestHttpServer;
    // Must equal the bytes the test below serves, since the manifests made here describe them.
    const QByteArray installer(150000, 'z');
    const QByteArray manifest = ManifestFor(installer);
    const S::Reply goodSignature = S::ok(m_key.sign(manifest));
    const auto with = [&](const QByteArray& text, const QByteArray& signature) {
        return Published{{".manifest", S::ok(text)}, {".manifest.sig", S::ok(signature)}};
    };
    // Size and hash still fit the installer; only the signature, made over the unedited text, does
    // not.
    QTest::newRow("manifest edited after signing")
        << with(QByteArray(manifest).replace("version=2.4", "version=9.9"), m_key.sign(manifest));
    QTest::newRow("manifest signed with another key") << with(manifest, KeyPair().sign(manifest));
    // One byte more, so both size and hash differ (150001 against 150000) under a valid signature.
    const QByteArray otherBytes = ManifestFor(installer + "!");
    QTest::newRow("manifest of other bytes") << with(otherBytes, m_key.sign(otherBytes));
    // The hash is right and only the size is off by one, so the size line has to be checked for
    // itself.
    const QByteArray otherSize =
        QByteArray(manifest).replace("size=150000", "size=" + QByteArray::number(installer.size() + 1));
    QTest::newRow("manifest of another size") << with(otherSize, m_key.sign(otherSize));
    const QByteArray otherProduct = ManifestFor(installer, "2.4", "Other");
    QTest::newRow("manifest of another product") << with(otherProduct, m_key.sign(otherProduct));
    // The signed text now names both version 2.4 and 9.9; it has to be refused as a whole rather
    // than one of the two chosen.
    const QByteArray malformed = manifest + "version=9.9\n";
    QTest::newRow("signed manifest with a doubled line") << with(malformed, m_key.sign(malformed));
    // The manifest's address answers 404 here: a valid signature over the installer's bytes does
    // not replace it.
    QTest::newRow("only a signature of the installer itself")
        << Published{{".sig", S::ok(m_key.sign(installer))}};
    QTest::newRow("signature missing") << Published{{".manifest", S::ok(manifest)}};
    // Half of the 64 bytes. The next row has 65, so a longer file is not cut down to fit either.
    QTest::newRow("signature cut short") << with(manifest, m_key.sign(manifest).left(32));
    QTest::newRow("signature with extra bytes") << with(manifest, m_key.sign(manifest) + "\n");
    QTest::newRow("manifest announced as 300 MB")
        << Published{{".manifest", Huge()}, {".manifest.sig", goodSignature}};
    QTest::newRow("signature announced as 300 MB")
        << Published{{".manifest", S::ok(manifest)}, {".manifest.sig", Huge()}};
}

void tst_DownloadWindow::unverifiedInstallerIsDeletedAndNotStarted() {
    QFETCH(Published, published);
    serve(QByteArray(150000, 'z'), published);
    makeWindow(m_key.publicHex());

    button()->click();

    // One text for all rows, and it is the only box: the success message must not have come first.
    QCOMPARE(m_shown, (QList<Shown>{{"Error", DownloadWindow::textBadSignature, QMessageBox::Critical}}));
    QCOMPARE(m_started, QStringList());
    QCOMPARE(m_ended, 0);
    verifyIdleWithoutFiles();
}

void tst_DownloadWindow::installerSwappedWhileTheSuccessBoxIsOpenIsNotStarted() {
    const QByteArray installer(150000, 'z');
    serveSigned(installer);
    makeWindow(m_key.publicHex());
    m_onMessage = [&](const Shown& shown) {
        // The hook is called for the error box too; opening the file again then would write a new
        // one that verifyIdleWithoutFiles() finds.
        if (shown.title != QLatin1String("Success")) return;
        QFile file(installerFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Only the content differs, so a check of size alone would let it pass. The file is closed
        // when the hook returns, before the window goes on.
        file.write(QByteArray(installer.size(), 'e'));  // same length, other bytes
    };

    button()->click();

    // The success box was shown after a first check; the second box proves that the bytes are
    // checked again before the start.
    QCOMPARE(m_shown.size(), 2);
    QCOMPARE(m_shown[1], (Shown{"Error", DownloadWindow::textBadSignature, QMessageBox::Critical}));
    QCOMPARE(m_started, QStringList());
    QCOMPARE(m_ended, 0);
    verifyIdleWithoutFiles();
}

void tst_DownloadWindow::withoutAKeyNothingIsDownloaded_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("empty setting") << QString();
    // The right length of 64, but no hex digits.
    QTest::newRow("not hex") << QString(64, QLatin1Char('x'));
    // 62 digits are 31 bytes, one short of a key.
    QTest::newRow("too short") << m_key.publicHex().left(62);
}

void tst_DownloadWindow::withoutAKeyNothingIsDownloaded() {
    QFETCH(QString, key);
    const QByteArray installer(1000, 'z');
    serveSigned(installer);
    makeWindow(key);

    button()->click();

    QCOMPARE(m_shown, (QList<Shown>{{"Error", DownloadWindow::textNoKey, QMessageBox::Critical}}));
    // Everything published is genuine, so only the key can be the reason. No request at all means
    // that it is checked before the first connection.
    QCOMPARE(m_server->requests().size(), 0);
    QCOMPARE(m_started, QStringList());
    verifyIdleWithoutFiles();
}

void tst_DownloadWindow::notFoundIsShownAndTheWindowIsIdleAgain() {
    m_server = std::make_unique<TestHttpServer>(
        [](const QByteArray&) { return TestHttpServer::status("HTTP/1.1 404 Not Found"); });
    makeWindow(m_key.publicHex());

    button()->click();

    const QString text =
        QStringLiteral("The file, \"") + m_server->url(installerPath) + QStringLiteral("\" was not found!");
    QCOMPARE(m_shown, (QList<Shown>{{"Error", text, QMessageBox::Critical}}));
    QCOMPARE(m_started, QStringList());
    verifyIdleWithoutFiles();
}

void tst_DownloadWindow::cancelBeforeTheFirstProgressLeavesNoFile() {
    m_server = std::make_unique<TestHttpServer>([](const QByteArray&) {
        TestHttpServer::Reply silent;
        silent.answer = false;
        silent.close = false;
        return silent;
    });
    makeWindow(m_key.publicHex());
    QString captionWhileWaiting;
    // Set before the click, which does not return while the download waits. The timer fires inside
    // that wait, and its click on the same button is the cancel.
    QTimer::singleShot(100, this, [&] {
        captionWhileWaiting = button()->text();
        button()->click();
    });

    button()->click();

    QCOMPARE(captionWhileWaiting, QStringLiteral("انصراف"));
    // A cancel is the user's own wish and shows no box.
    QCOMPARE(m_shown, QList<Shown>());
    QCOMPARE(m_started, QStringList());
    verifyIdleWithoutFiles();
}

void tst_DownloadWindow::exitDuringTheDownloadEndsAndLeavesNoFile() {
    m_server = std::make_unique<TestHttpServer>([](const QByteArray&) {
        TestHttpServer::Reply held = TestHttpServer::ok(QByteArray(100000, 'z'));
        // 20000 of 100000 bytes arrive and the connection stays open, so the download can neither
        // finish nor fail before the exit button is clicked.
        held.sendBytes = 20000;
        held.close = false;
        return held;
    });
    makeWindow(m_key.publicHex());
    connect(&m_window->downloader(), &FileDownloader::DownloadProgress, this,
            [&] { m_window->findChild<QPushButton*>("Command1")->click(); });

    button()->click();

    // Exactly one request to end, though the handler clicks at each progress event: the exit must
    // stop further ones.
    QCOMPARE(m_ended, 1);
    QCOMPARE(m_shown, QList<Shown>());
    QCOMPARE(m_started, QStringList());
    QCOMPARE(entries(programFolder()), QStringList());
    QCOMPARE(entries(privateFolder()), QStringList());
}

void tst_DownloadWindow::installerThatCannotStartIsAnError() {
    const QByteArray installer(5000, 'z');
    serveSigned(installer);
    makeWindow(m_key.publicHex());
    m_startWorks = false;

    button()->click();

    // The download itself was good, so its success box still comes first; the error about the
    // start follows.
    QCOMPARE(m_shown.size(), 2);
    QCOMPARE(m_shown[0].title, QStringLiteral("Success"));
    QCOMPARE(m_started.size(), 1);
    // The text names the private copy, the file that was to be started, and not the download in
    // the program folder.
    QCOMPARE(m_shown[1], (Shown{"Error", "The file, \"" + m_started[0] + "\" could not be started.",
                                QMessageBox::Critical}));
    QCOMPARE(m_ended, 0);
    verifyIdleWithoutFiles();
}

void tst_DownloadWindow::timerCopiesTheBarIntoTheLabel() {
    makeWindow(m_key.publicHex());
    auto* label = m_window->findChild<QLabel*>("Label4");
    QCOMPARE(label->text(), QStringLiteral("0"));
    bar()->setValue(45);
    // The label may follow later, so this polls while events run; a plain compare would still see
    // the old text.
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("45"), 3000);
}

void tst_DownloadWindow::installerReplyThatDoesNotHoldIsRefused_data() {
    QTest::addColumn<TestHttpServer::Reply>("reply");
    QTest::addColumn<QString>("error");
    // Each reply carries the bytes the signed manifest names: the downloader must refuse it on
    // its own, without the manifest.
    const QByteArray installer(3000, 'z');
    const auto withHead = [&](const QByteArray& head) {
        TestHttpServer::Reply reply = TestHttpServer::ok(installer);
        reply.head = head + "Connection: close\r\n";
        return reply;
    };
    QTest::newRow("two Content-Length headers")
        << withHead("HTTP/1.1 200 OK\r\nContent-Length: 3000\r\nContent-Length: 3000\r\n")
        << QStringLiteral("Error: Invalid Content-Length occurred.");
    QTest::newRow("Content-Length with junk after the digits")
        << withHead("HTTP/1.1 200 OK\r\nContent-Length: 3000abc\r\n")
        << QStringLiteral("Error: Invalid Content-Length occurred.");
    // The range fits the 3000 bytes sent, but of a file of 9000: accepting it would store a third
    // as the whole.
    QTest::newRow("206 of a range not asked for")
        << withHead(
               "HTTP/1.1 206 Partial Content\r\nContent-Length: 3000\r\nContent-Range: bytes 0-2999/9000\r\n")
        << QStringLiteral("Error: Invalid Content-Range occurred.");
    // 60 bytes at one per 50 ms take 3 s. A window of 1000 ms sees about 20 of them, though the
    // line is never silent for long.
    TestHttpServer::Reply drip = TestHttpServer::ok(installer.left(60));
    drip.dripMs = 50;
    QTest::newRow("body slower than the floor") << drip << QStringLiteral("Error: Time-out occurred.");
}

void tst_DownloadWindow::installerReplyThatDoesNotHoldIsRefused() {
    QFETCH(TestHttpServer::Reply, reply);
    QFETCH(QString, error);
    // Made from the row's own body, so size and hash fit even the 60-byte reply.
    const QByteArray manifest = ManifestFor(reply.body);
    serve(reply, {{".manifest", TestHttpServer::ok(manifest)},
                  {".manifest.sig", TestHttpServer::ok(m_key.sign(manifest))}});
    // Before makeWindow(), which copies it into the settings; later it would have no effect.
    m_progressWindowMs = 1000;
    makeWindow(m_key.publicHex());

    button()->click();

    QCOMPARE(m_shown, (QList<Shown>{{"Error", error, QMessageBox::Critical}}));
    QCOMPARE(m_started, QStringList());
    QCOMPARE(m_ended, 0);
    verifyIdleWithoutFiles();
}

void tst_DownloadWindow::slowManifestOrSignatureIsRefused_data() {
    QTest::addColumn<QByteArray>("slowSuffix");
    QTest::newRow("manifest") << QByteArray(".manifest");
    QTest::newRow("signature") << QByteArray(".manifest.sig");
}

void tst_DownloadWindow::slowManifestOrSignatureIsRefused() {
    QFETCH(QByteArray, slowSuffix);
    const QByteArray installer(5000, 'z');
    const QByteArray manifest = ManifestFor(installer);
    Published published{{".manifest", TestHttpServer::ok(manifest)},
                        {".manifest.sig", TestHttpServer::ok(m_key.sign(manifest))}};
    // One byte per 40 ms: the manifest's 107 bytes need about 4.3 s and the signature's 64 about
    // 2.6 s, both beyond the deadline of 1000 ms.
    published[slowSuffix].dripMs = 40;
    serve(installer, published);
    m_smallFileDeadlineMs = 1000;
    makeWindow(m_key.publicHex());

    button()->click();

    // To the user a check that cannot be completed is the same as a failed one; the time-out is
    // not named.
    QCOMPARE(m_shown, (QList<Shown>{{"Error", DownloadWindow::textBadSignature, QMessageBox::Critical}}));
    QCOMPARE(m_started, QStringList());
    verifyIdleWithoutFiles();
}

// The moc file is included below because the Q_OBJECT class stands in this .cpp and its generated
// code needs the full definition.
QTEST_MAIN(tst_DownloadWindow)
#include "tst_DownloadWindow.moc"
