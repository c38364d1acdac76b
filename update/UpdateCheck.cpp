/*
 * Turns a server's base address into a number that can be compared with the running version,
 * keeping no state between calls. VersionFileAddress builds the address, FetchText waits for the
 * body and NewestVersionNumber reads it. A failed fetch has no error of its own: its empty text
 * simply reads as 0.
 */
#include "update/UpdateCheck.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace UpdateCheck {

QString VersionTitle(const QString& programTitle, int major, int minor) {
    return programTitle + QLatin1Char(' ') + QString::number(major) + QLatin1Char('.') +
           QString::number(minor);
}

// The digits are joined, not weighted, so the server's file must use the same form: "24" beats 23,
// but "2.4" reads as 2.4 and does not.
qint64 CurrentVersionNumber(int major, int minor) {
    return (QString::number(major) + QString::number(minor)).toLongLong();
}

double NewestVersionNumber(const QString& text) {
    int i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    // Taken before the sign, so that the converted part includes it.
    const int start = i;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) ++i;
    const auto isDigit = [&](int at) {
        return at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9');
    };
    bool digits = false;
    while (isDigit(i)) {
        ++i;
        digits = true;
    }
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (isDigit(i)) {
            ++i;
            digits = true;
        }
    }
    // A lone sign or point reaches here without a digit and counts as no number.
    if (!digits) return 0;
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    return ok ? value : 0;
}

bool IsUpdateKey(const QString& publicKeyHex) {
    const QString key = publicKeyHex.trimmed();
    if (key.size() != 64) return false;
    for (const QChar c : key)
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) &&
            !(c >= QLatin1Char('a') && c <= QLatin1Char('f')) &&
            !(c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            return false;
    return true;
}

QString VersionFileAddress(const QString& baseUrl) {
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base + QStringLiteral("/Soft/Zorv/LastVersion.txt");
}

QString FetchText(const QString& address, int timeoutMs) {
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(address)};
    // Limits the time without any transfer, not the length of the whole fetch.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A quit sent before exec would be lost, so a reply that has already finished must not enter
    // the loop.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    QString text;
    // Stays 0 when no HTTP answer came, which fails the range test below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        text = QString::fromUtf8(reply->readAll());
    // The loop can also end because the application is quitting; the text is then still empty.
    if (!reply->isFinished()) reply->abort();
    delete reply;
    return text;
}

}  // namespace UpdateCheck
