#include <sodium.h>

#include <QApplication>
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
#include "updater/Progress.h"

namespace {

// A fresh Ed25519 key pair for each object. The tests sign with the secret half and hand the
// public half to the window as hex; a second object serves as a stranger's key.
struct KeyPair {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    KeyPair() { crypto_sign_keypair(publicKey, secretKey); }
    QString publicHex() const {
        // The 32 key bytes become 64 hex digits, the form the window's publicKey setting takes.
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toHex());
    }
    QByteArray sign(const QByteArray& message) const {
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        // The null argument is where libsodium would report the length. It is not needed, because
        // a detached Ed25519 signature always fills the 64 bytes reserved above, which is also why
        // they may start uninitialized.
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.constData()), message.size(),
                             secretKey);
        return signature;
    }
};

// One message box as the window asked for it. The comparison operator lets a test compare the
// whole list of boxes at once, so an extra or missing box fails as surely as a wrong text.
struct Shown {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    bool operator==(const Shown& other) const {
        return title == other.title && text == other.text && icon == other.icon;
    }
};
// QCOMPARE finds this overload by the argument's namespace and prints its result on a mismatch.
// The icon appears as its enum number, so a critical box ends in "| 3".
char* toString(const Shown& shown) {
    return QTest::toString(shown.title + " | " + shown.text + " | " + QString::number(shown.icon));
}

// Used both to build the address given to the window and to match requests in serve, so the two
// cannot drift apart.
const QString installerPath = QStringLiteral("/Soft/Zorv/setup-Zorv.exe");

}  // namespace

class tst_Progress final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fileNameFromAddress_data();
    void fileNameFromAddress();
    void windowAtLoad();
    void signedInstallerIsStartedAndTheUpdaterEnds();
    void unverifiedInstallerIsDeletedAndNotStarted_data();
    void unverifiedInstallerIsDeletedAndNotStarted();
    void withoutAKeyNothingIsDownloaded_data();
    void withoutAKeyNothingIsDownloaded();
    void notFoundIsShownAndTheWindowIsIdleAgain();
    void cancelBeforeTheFirstProgressLeavesNoFile();
    void exitDuringTheDownloadEndsAndLeavesNoFile();
    void installerThatCannotStartIsAnError();
    void timerCopiesTheBarIntoTheLabel();

private:
    void makeWindow(const QString& key);
    void serve(const QByteArray& installer, std::function<TestHttpServer::Reply()> signatureReply);
    QPushButton* button() const { return m_window->findChild<QPushButton*>("cmdUpdate"); }
    QProgressBar* bar() const { return m_window->findChild<QProgressBar*>("ProgressBar"); }
    QString installerFile() const { return m_dir->filePath("setup-Zorv.exe"); }
    void verifyIdleWithoutFiles() const;

    KeyPair m_key;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<Progress> m_window;
    QList<Shown> m_shown;
    QStringList m_started;
    int m_ended = 0;
    bool m_startWorks = true;
};

void tst_Progress::initTestCase() {
    // sodium_init returns 0 the first time, 1 when the library is already set up and -1 on
    // failure, so both non-negative results are fine.
    QVERIFY(sodium_init() >= 0);
    QApplication::setLayoutDirection(Qt::RightToLeft);  // as Zorvupdate runs
}

void tst_Progress::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_shown.clear();
    m_started.clear();
    m_ended = 0;
    m_startWorks = true;
}

// Qt Test calls this after a failed test too. The window goes first, while the server it may be
// connected to still exists. A null m_server also makes the next makeWindow use its fixed address
// unless that test sets up a server of its own.
void tst_Progress::cleanup() {
    m_window.reset();
    m_server.reset();
}

void tst_Progress::makeWindow(const QString& key) {
    Progress::Settings settings;
    settings.programFolder = m_dir->path();
    settings.address = m_server ? m_server->url(installerPath)
                                : QStringLiteral("http://127.0.0.1:9/Soft/Zorv/setup-Zorv.exe");
    settings.publicKey = key;
    settings.timeoutMs = 60000;
    Progress::Services services;
    services.message = [this](QWidget*, const QString& text, const QString& title, QMessageBox::Icon icon) {
        m_shown.append({title, text, icon});
    };
    services.startProgram = [this](const QString& program) {
        m_started << program;
        return m_startWorks;
    };
    services.endProgram = [this] { ++m_ended; };
    m_window = std::make_unique<Progress>(settings, services);
}

void tst_Progress::serve(const QByteArray& installer, std::function<TestHttpServer::Reply()> signatureReply) {
    m_server = std::make_unique<TestHttpServer>([=](const QByteArray& path) {
        if (path == installerPath.toLatin1()) return TestHttpServer::ok(installer);
        if (path == installerPath.toLatin1() + ".sig") return signatureReply();
        return TestHttpServer::status("HTTP/1.1 404 Not Found");
    });
}

void tst_Progress::verifyIdleWithoutFiles() const {
    QCOMPARE(button()->text(), QStringLiteral("دانلود"));
    QCOMPARE(bar()->value(), 0);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

void tst_Progress::fileNameFromAddress_data() {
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
    // Shorter than the scheme itself, so the code must cope with an address that ends before the
    // prefix does.
    QTest::newRow("one character") << "h"
                                   << "";
    // The only dots lie before the last slash. Looking for a dot in the whole address would find
    // one, although the last segment "setup" has no extension.
    QTest::newRow("dot in the folder only") << "http://www.zorv.example/v2.3/setup"
                                            << "";
}

void tst_Progress::fileNameFromAddress() {
    QFETCH(QString, address);
    QFETCH(QString, name);
    QCOMPARE(Progress::GetFileName(address), name);
}

void tst_Progress::windowAtLoad() {
    makeWindow(m_key.publicHex());
    m_window->show();
    // Position and visibility are compared only after the window system has shown the window;
    // isVisible() is false for a child as long as its window is hidden.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Downloading File ... "));
    QCOMPARE(m_window->size(), QSize(560, 193));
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
    // With ZORV_GRAB set to a file path, a picture of the window is saved there for looking at by
    // eye. It has no influence on the result.
    if (!qEnvironmentVariableIsEmpty("ZORV_GRAB")) m_window->grab().save(qEnvironmentVariable("ZORV_GRAB"));
}

void tst_Progress::signedInstallerIsStartedAndTheUpdaterEnds() {
    const QByteArray installer(150000, 'z');
    serve(installer, [=] { return TestHttpServer::ok(m_key.sign(installer)); });
    makeWindow(m_key.publicHex());
    QStringList captions;
    connect(&m_window->downloader(), &FileDownloader::DownloadProgress, this,
            [&] { captions << button()->text(); });

    button()->click();

    QCOMPARE(captions.value(0), QStringLiteral("انصراف"));
    QCOMPARE(m_shown, (QList<Shown>{{"Success", QStringLiteral("دانلود فايل با موفقيت به پايان رسيد "),
                                     QMessageBox::Information}}));
    QCOMPARE(m_started, QStringList{installerFile()});
    QCOMPARE(m_ended, 1);
    QFile file(installerFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), installer);
    // A downloaded file carries no permission to run; the checked installer must be startable.
    QVERIFY(QFileInfo(installerFile()).isExecutable());
    QVERIFY(!QFile::exists(installerFile() + ".sig"));
    QCOMPARE(button()->text(), QStringLiteral("دانلود"));
}

void tst_Progress::unverifiedInstallerIsDeletedAndNotStarted_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("signature of other bytes") << 0;
    QTest::newRow("signed with another key") << 1;
    QTest::newRow("signature missing") << 2;
    QTest::newRow("signature cut short") << 3;
    QTest::newRow("signature with extra bytes") << 4;
}

void tst_Progress::unverifiedInstallerIsDeletedAndNotStarted() {
    QFETCH(int, kind);
    const QByteArray installer(150000, 'z');
    const KeyPair otherKey;
    serve(installer, [=] {
        switch (kind) {
            case 0:
                return TestHttpServer::ok(m_key.sign(installer + "!"));
            case 1:
                return TestHttpServer::ok(otherKey.sign(installer));
            case 2:
                return TestHttpServer::status("HTTP/1.1 404 Not Found");
            case 3:
                return TestHttpServer::ok(m_key.sign(installer).left(32));
            default:
                return TestHttpServer::ok(m_key.sign(installer) + "\n");
        }
    });
    makeWindow(m_key.publicHex());

    button()->click();

    QCOMPARE(m_shown, (QList<Shown>{{"Error", Progress::textBadSignature, QMessageBox::Critical}}));
    QCOMPARE(m_started, QStringList());
    QCOMPARE(m_ended, 0);
    verifyIdleWithoutFiles();
}

void tst_Progress::withoutAKeyNothingIsDownloaded_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("empty setting") << QString();
    // The right length of 64 but no hex digits, so a test of the length alone would let it pass.
    QTest::newRow("not hex") << QString(64, QLatin1Char('x'));
    // 62 valid digits make 31 bytes, one short of a key.
    QTest::newRow("too short") << m_key.publicHex().left(62);
}

void tst_Progress::withoutAKeyNothingIsDownloaded() {
    QFETCH(QString, key);
    const QByteArray installer(1000, 'z');
    serve(installer, [=] { return TestHttpServer::ok(m_key.sign(installer)); });
    makeWindow(key);

    button()->click();

    QCOMPARE(m_shown, (QList<Shown>{{"Error", Progress::textNoKey, QMessageBox::Critical}}));
    QCOMPARE(m_server->requests().size(), 0);
    QCOMPARE(m_started, QStringList());
    verifyIdleWithoutFiles();
}

// The installer itself is missing here, which gets a message naming the address. A missing
// manifest beside an existing installer gets textBadSignature instead.
void tst_Progress::notFoundIsShownAndTheWindowIsIdleAgain() {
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

void tst_Progress::cancelBeforeTheFirstProgressLeavesNoFile() {
    m_server = std::make_unique<TestHttpServer>([](const QByteArray&) {
        TestHttpServer::Reply silent;
        silent.answer = false;
        silent.close = false;
        return silent;
    });
    makeWindow(m_key.publicHex());
    QString captionWhileWaiting;
    // Set up before the first click, which does not return until the download ends. The timer
    // fires from the event loop running inside that click, and its own click is the cancel.
    QTimer::singleShot(100, this, [&] {
        captionWhileWaiting = button()->text();
        button()->click();
    });

    button()->click();

    QCOMPARE(captionWhileWaiting, QStringLiteral("انصراف"));
    // Cancelling is the user's own choice, so no box reports it.
    QCOMPARE(m_shown, QList<Shown>());
    QCOMPARE(m_started, QStringList());
    verifyIdleWithoutFiles();
}

void tst_Progress::exitDuringTheDownloadEndsAndLeavesNoFile() {
    m_server = std::make_unique<TestHttpServer>([](const QByteArray&) {
        TestHttpServer::Reply held = TestHttpServer::ok(QByteArray(100000, 'z'));
        held.sendBytes = 20000;
        held.close = false;
        return held;
    });
    makeWindow(m_key.publicHex());
    connect(&m_window->downloader(), &FileDownloader::DownloadProgress, this,
            [&] { m_window->findChild<QPushButton*>("Command1")->click(); });

    button()->click();

    QCOMPARE(m_ended, 1);
    QCOMPARE(m_shown, QList<Shown>());
    QCOMPARE(m_started, QStringList());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

void tst_Progress::installerThatCannotStartIsAnError() {
    const QByteArray installer(5000, 'z');
    serve(installer, [=] { return TestHttpServer::ok(m_key.sign(installer)); });
    makeWindow(m_key.publicHex());
    m_startWorks = false;

    button()->click();

    QCOMPARE(m_shown.size(), 2);
    QCOMPARE(m_shown[0].title, QStringLiteral("Success"));
    QCOMPARE(m_shown[1], (Shown{"Error", "The file, \"" + installerFile() + "\" could not be started.",
                                QMessageBox::Critical}));
    QCOMPARE(m_started, QStringList{installerFile()});
    QCOMPARE(m_ended, 0);
    QCOMPARE(button()->text(), QStringLiteral("دانلود"));
}

void tst_Progress::timerCopiesTheBarIntoTheLabel() {
    makeWindow(m_key.publicHex());
    auto* label = m_window->findChild<QLabel*>("Label4");
    QCOMPARE(label->text(), QStringLiteral("0"));
    bar()->setValue(45);
    // The label follows the bar by a timer and not at once, so this keeps the event loop running
    // and looks again for up to 3 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("45"), 3000);
}

QTEST_MAIN(tst_Progress)
#include "tst_Progress.moc"
