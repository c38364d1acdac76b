#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QNetworkAccessManager;

// Headless Chromium driven through chromedriver's WebDriver protocol. Each call waits for its
// reply while the event loop runs, so a server in the same thread answers the browser meanwhile.
// The browser's profile and certificate store are a temporary folder of its own: it trusts the
// root given to start() and nothing of this machine's user.
class WebDriver final {
public:
    WebDriver();
    ~WebDriver();
    WebDriver(const WebDriver&) = delete;
    WebDriver& operator=(const WebDriver&) = delete;

    // Starts chromedriver and a browser trusting caFile (PEM) as a root, with a window of the given
    // size. False, with error(), when either is missing or would not start.
    bool start(const QString& caFile, int width, int height);
    QString error() const { return m_error; }

    bool open(const QString& url);
    bool reload();
    // The element of the CSS selector; empty when there is none.
    QString find(const QString& selector);
    bool click(const QString& selector);
    bool type(const QString& selector, const QString& text);
    // Runs script (a function body) in the page and returns its value.
    QJsonValue run(const QString& script, const QJsonArray& arguments = {});
    QByteArray screenshotPng();
    // Runs the event loop until script returns true or timeoutMs pass.
    bool waitFor(const QString& script, int timeoutMs = 10000);

private:
    QJsonValue command(const QByteArray& method, const QString& path, const QJsonValue& body = {});

    std::unique_ptr<QNetworkAccessManager> m_network;
    QProcess m_driver;
    QTemporaryDir m_home;
    QString m_base;
    QString m_session;
    QString m_error;
};
