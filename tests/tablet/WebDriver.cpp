/*
 * Talks JSON over HTTP to a chromedriver process, which in turn runs the browser. start() must
 * come first: it prepares a home folder with a certificate store, launches the driver on a free
 * port and opens a session, whose id goes into the paths of the later calls. Those go through
 * command(), which returns the "value" of the answer and leaves a failure in m_error. As command()
 * sets m_error but does not clear it, the calls made in a session clear it first, so that what it
 * holds afterwards is their own failure.
 */
#include "tests/tablet/WebDriver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

namespace {

// The fixed key under which the W3C WebDriver standard wraps an element's id in an answer.
const QString kElementKey = QStringLiteral("element-6066-11e4-a52e-4f735466cecf");

// Listening on port 0 makes the system pick an unused port; the probe closes on return, which
// leaves the number for chromedriver to take.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool runTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
             QString* error) {
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    // waitForFinished() is false both for a tool that could not be started and for one still
    // running after 30 seconds, so either counts as a failure.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        *error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(tool.readAllStandardError());
        return false;
    }
    return true;
}

}  // namespace

WebDriver::WebDriver() : m_network(std::make_unique<QNetworkAccessManager>()) {}

WebDriver::~WebDriver() {
    // The session is ended while the driver still runs, as the driver is what closes the browser.
    if (!m_session.isEmpty()) command("DELETE", QStringLiteral("/session/") + m_session);
    if (m_driver.state() != QProcess::NotRunning) {
        m_driver.terminate();
        // kill() follows only if the polite end takes over 5 seconds. The waiting matters because
        // m_home is declared after m_driver and so is destroyed before it: the driver should be
        // done with the folder by then.
        if (!m_driver.waitForFinished(5000)) m_driver.kill();
        m_driver.waitForFinished(5000);
    }
}

bool WebDriver::start(const QString& caFile, int width, int height) {
    const QString driver = QStandardPaths::findExecutable(QStringLiteral("chromedriver"));
    const QString browser = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    const QString certutil = QStandardPaths::findExecutable(QStringLiteral("certutil"));
    if (driver.isEmpty() || browser.isEmpty() || certutil.isEmpty()) {
        m_error = QStringLiteral("chromium, chromedriver or certutil is not installed (packages chromium, "
                                 "chromium-driver, libnss3-tools)");
        return false;
    }
    if (!m_home.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // Chromium on Linux takes its trusted roots from the NSS database in the user's home.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // certutil and the driver both get this environment, so that the store written here is the one
    // the browser reads.
    environment.insert(QStringLiteral("HOME"), m_home.path());
    const QString nss = QStringLiteral("sql:") + m_home.path() + QStringLiteral("/.pki/nssdb");
    QDir().mkpath(m_home.path() + QStringLiteral("/.pki/nssdb"));
    // -N creates the store without a password, then -A adds the root to it; the trust "C,," makes
    // it an authority for TLS servers and for nothing else. If the first step fails the second is
    // skipped, and runTool has already filled m_error.
    if (!runTool(certutil, {QStringLiteral("-N"), QStringLiteral("-d"), nss, QStringLiteral("--empty-password")},
                 environment, &m_error) ||
        !runTool(certutil,
                 {QStringLiteral("-A"), QStringLiteral("-d"), nss, QStringLiteral("-n"), QStringLiteral("Zorv test root"),
                  QStringLiteral("-t"), QStringLiteral("C,,"), QStringLiteral("-i"), caFile},
                 environment, &m_error))
        return false;

    const quint16 port = freePort();
    m_driver.setProcessEnvironment(environment);
    m_driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_driver.setStandardOutputFile(QProcess::nullDevice());
    m_driver.start(driver, {QStringLiteral("--port=%1").arg(port)});
    if (!m_driver.waitForStarted(10000)) {
        m_error = QStringLiteral("chromedriver did not start");
        return false;
    }
    m_base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    // The driver answers its status once it listens.
    QDeadlineTimer deadline(20000);
    bool ready = false;
    while (!ready && !deadline.hasExpired()) {
        // Until the driver listens, command() gets no answer and returns an undefined value, which
        // these conversions turn into false.
        ready = command("GET", QStringLiteral("/status")).toObject().value(QStringLiteral("ready")).toBool();
        if (!ready) QThread::msleep(50);
    }
    if (!ready) {
        m_error = QStringLiteral("chromedriver did not answer");
        return false;
    }
    const QJsonArray arguments{QStringLiteral("--headless=new"),
                               QStringLiteral("--no-sandbox"),
                               QStringLiteral("--disable-gpu"),
                               QStringLiteral("--disable-dev-shm-usage"),
                               QStringLiteral("--no-first-run"),
                               QStringLiteral("--disable-extensions"),
                               QStringLiteral("--disable-background-networking"),
                               QStringLiteral("--disable-component-update"),
                               QStringLiteral("--disable-sync"),
                               QStringLiteral("--lang=fa"),
                               QStringLiteral("--user-data-dir=") + m_home.path() + QStringLiteral("/profile"),
                               QStringLiteral("--window-size=%1,%2").arg(width).arg(height)};
    const QJsonObject options{{QStringLiteral("binary"), browser}, {QStringLiteral("args"), arguments}};
    const QJsonObject capabilities{
        {QStringLiteral("alwaysMatch"),
         QJsonObject{{QStringLiteral("browserName"), QStringLiteral("chrome")},
                     {QStringLiteral("goog:chromeOptions"), options}}}};
    const QJsonValue session =
        command("POST", QStringLiteral("/session"), QJsonObject{{QStringLiteral("capabilities"), capabilities}});
    // A refused session has no sessionId in its answer. The empty id also tells the destructor
    // that there is no session to delete.
    m_session = session.toObject().value(QStringLiteral("sessionId")).toString();
    if (m_session.isEmpty()) {
        if (m_error.isEmpty()) m_error = QStringLiteral("no browser session");
        return false;
    }
    // The page's own viewport is the tablet's, whatever the window around it takes, with touch.
    m_error.clear();
    command("POST", QStringLiteral("/session/%1/goog/cdp/execute").arg(m_session),
            QJsonObject{{QStringLiteral("cmd"), QStringLiteral("Emulation.setDeviceMetricsOverride")},
                        {QStringLiteral("params"), QJsonObject{{QStringLiteral("width"), width},
                                                               {QStringLiteral("height"), height},
                                                               {QStringLiteral("deviceScaleFactor"), 1},
                                                               {QStringLiteral("mobile"), true}}}});
    command("POST", QStringLiteral("/session/%1/goog/cdp/execute").arg(m_session),
            QJsonObject{{QStringLiteral("cmd"), QStringLiteral("Emulation.setTouchEmulationEnabled")},
                        {QStringLiteral("params"), QJsonObject{{QStringLiteral("enabled"), true}}}});
    // A failure of either override is still seen here, since a later success does not clear its
    // message.
    return m_error.isEmpty();
}

// Sends one request and stays in a local event loop until it finishes. Two kinds of failure reach
// m_error: no usable answer at all, and an answer whose value carries "error" and "message". In
// the second case the error object itself is returned, so callers that look for their own key in
// it find nothing.
QJsonValue WebDriver::command(const QByteArray& method, const QString& path, const QJsonValue& body) {
    QNetworkRequest request(QUrl(m_base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(120000);
    // A POST must carry a JSON object even when it has nothing to say, so it gets "{}"; without a
    // body the other methods send nothing.
    const QByteArray data = body.isUndefined() || body.isNull()
                                ? QByteArray(method == "POST" ? "{}" : "")
                                : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = m_network->sendCustomRequest(request, method, data);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray raw = reply->readAll();
    const QJsonObject answer = QJsonDocument::fromJson(raw).object();
    // The driver reports its own errors with an HTTP error status and a JSON body. That case is
    // left to the check of the value below, which takes the message from the body.
    const bool failed = reply->error() != QNetworkReply::NoError && answer.isEmpty();
    if (failed) m_error = reply->errorString();
    reply->deleteLater();
    const QJsonValue value = answer.value(QStringLiteral("value"));
    if (value.isObject() && value.toObject().contains(QStringLiteral("error")))
        m_error = value.toObject().value(QStringLiteral("message")).toString();
    return value;
}

bool WebDriver::open(const QString& url) {
    m_error.clear();
    command("POST", QStringLiteral("/session/%1/url").arg(m_session), QJsonObject{{QStringLiteral("url"), url}});
    return m_error.isEmpty();
}

bool WebDriver::reload() {
    m_error.clear();
    command("POST", QStringLiteral("/session/%1/refresh").arg(m_session));
    return m_error.isEmpty();
}

// A missing element is an error answer without the element key, so the result is an empty string
// and m_error says why.
QString WebDriver::find(const QString& selector) {
    m_error.clear();
    const QJsonValue found =
        command("POST", QStringLiteral("/session/%1/element").arg(m_session),
                QJsonObject{{QStringLiteral("using"), QStringLiteral("css selector")}, {QStringLiteral("value"), selector}});
    return found.toObject().value(kElementKey).toString();
}

bool WebDriver::click(const QString& selector) {
    const QString element = find(selector);
    if (element.isEmpty()) return false;
    command("POST", QStringLiteral("/session/%1/element/%2/click").arg(m_session, element));
    return m_error.isEmpty();
}

bool WebDriver::type(const QString& selector, const QString& text) {
    const QString element = find(selector);
    if (element.isEmpty()) return false;
    command("POST", QStringLiteral("/session/%1/element/%2/value").arg(m_session, element),
            QJsonObject{{QStringLiteral("text"), text}});
    return m_error.isEmpty();
}

// A script that throws gives back the driver's error object and not a value of its own; toBool()
// on it is false and toString() is empty.
QJsonValue WebDriver::run(const QString& script, const QJsonArray& arguments) {
    m_error.clear();
    return command("POST", QStringLiteral("/session/%1/execute/sync").arg(m_session),
                   QJsonObject{{QStringLiteral("script"), script}, {QStringLiteral("args"), arguments}});
}

QByteArray WebDriver::screenshotPng() {
    m_error.clear();
    return QByteArray::fromBase64(
        command("GET", QStringLiteral("/session/%1/screenshot").arg(m_session)).toString().toLatin1());
}

bool WebDriver::waitFor(const QString& script, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A script that fails counts as not yet true and is tried again until the time is up.
        if (run(script).toBool()) return true;
        // Twenty milliseconds in an event loop and not in a sleep: a server in this thread keeps
        // working between the tries.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return false;
}
