#include "updater/FileDownloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStorageInfo>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

const QString errorNothing = QStringLiteral("Nothing to download!");
const QString errorAuthorization = QStringLiteral("Authorization failed!");
const QString errorNoConnection = QStringLiteral("Cannot establish connection.");
const QString errorResponse = QStringLiteral("The server returned the following response:");
const QString errorDiskSpace = QStringLiteral("There is not enough free space on disk for this file.");
const QString errorReset = QStringLiteral("The connection with the server was reset.");
const QString errorWrite = QStringLiteral("Cannot write file to disk.");
const QString errorInvalidLength = QStringLiteral("Error: Invalid Content-Length occurred.");
const QString errorInvalidRange = QStringLiteral("Error: Invalid Content-Range occurred.");
const QString errorTimeOut = QStringLiteral("Error: Time-out occurred.");
const QChar cr = QLatin1Char('\r');
constexpr qint64 eventPassIntervalNs = 1000 * 1000;

// The number at the start of a header value, blanks before it skipped; anything that does not
// begin a number gives 0. Values too long to hold are reported as the largest 64-bit number.
qint64 LeadingNumber(const QByteArray& text) {
    int i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    qint64 value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            value = std::numeric_limits<qint64>::max();
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

bool IsDigits(const QByteArray& text) {
    if (text.isEmpty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The request asks for the file from byte 0 to its end, so a 206 must say that it carries
// exactly that; any other part would be written as though it were the whole file.
bool IsWholeFileRange(const QByteArray& value, qint64 length) {
    const int space = value.indexOf(' ');
    if (space < 0 || value.left(space).compare("bytes", Qt::CaseInsensitive) != 0) return false;
    return value.mid(space + 1) == "0-" + QByteArray::number(length - 1) + '/' + QByteArray::number(length);
}

// The nearest folder of the path that exists, so the free space of a folder that is still to
// be created is read from the drive it will be created on.
QString ExistingFolderOf(const QString& folder) {
    QDir dir(folder);
    while (!dir.exists() && !dir.isRoot()) {
        if (!dir.cdUp()) {
            dir.setPath(QFileInfo(dir.path()).path());
        }
    }
    return dir.path();
}

}  // namespace

FileDownloader::FileDownloader(QObject* parent)
    : QObject(parent),
      m_network(new QNetworkAccessManager(this)),
      m_deadline(new QTimer(this)),
      m_progressWindow(new QTimer(this)) {
    m_deadline->setSingleShot(true);
    m_progressWindow->setInterval(defaultProgressWindowMs);
    connect(m_deadline, &QTimer::timeout, this, &FileDownloader::stopForTime);
    connect(m_progressWindow, &QTimer::timeout, this, &FileDownloader::checkProgressFloor);
}

FileDownloader::~FileDownloader() {
    if (m_reply && !m_reply->isFinished()) m_reply->abort();
}

qint64 FileDownloader::Percentage(qint64 received, qint64 expected) {
    if (expected <= 0) return 0;
    const qint64 scaled = received * 100;
    qint64 whole = scaled / expected;
    const qint64 rest = scaled % expected;
    if (rest * 2 > expected || (rest * 2 == expected && whole % 2 != 0)) ++whole;
    return whole;
}

void FileDownloader::Cancel() {
    m_cancel = true;
    if (m_wait) m_wait->quit();
}

void FileDownloader::setProgressFloor(qint64 bytes, int windowMs) {
    m_floorBytes = windowMs > 0 ? bytes : 0;
    if (windowMs > 0) m_progressWindow->setInterval(windowMs);
}

void FileDownloader::startClocks() {
    m_timedOut = false;
    m_receivedAtWindowStart = 0;
    if (m_deadlineMs > 0) m_deadline->start(m_deadlineMs);
    if (m_floorBytes > 0) m_progressWindow->start();
}

void FileDownloader::stopClocks() {
    m_deadline->stop();
    m_progressWindow->stop();
}

void FileDownloader::checkProgressFloor() {
    // Before the length is known the whole floor is owed; near the end, only what is left.
    const qint64 owed =
        m_expected > 0 ? qMin(m_floorBytes, m_expected - m_receivedAtWindowStart) : m_floorBytes;
    if (m_received - m_receivedAtWindowStart < owed) return stopForTime();
    m_receivedAtWindowStart = m_received;
}

// Ends the running download as a cancel would; the end step then says it took too long.
void FileDownloader::stopForTime() {
    stopClocks();
    if (m_cancel) return;
    m_timedOut = true;
    m_cancel = true;
    if (m_wait) m_wait->quit();
}

void FileDownloader::raiseError(const QString& text) {
    // A box that the client shows runs its own event loop; no clock may end the download under it.
    stopClocks();
    emit DownloadErrors(text);
}

void FileDownloader::setFreeSpaceProbe(std::function<qint64(const QString&)> probe) {
    m_freeSpace = std::move(probe);
}

bool FileDownloader::DownloadFile(const QString& address, const QString& destination, const QString& userName,
                                  const QString& password) {
    m_cancel = false;
    m_fileWritten = false;
    m_received = 0;
    m_expected = 0;

    emit DownloadEvents(QStringLiteral("Getting file information"));
    QCoreApplication::processEvents();

    QUrl url(address);
    if (!userName.isEmpty()) url.setUserName(userName);
    if (!password.isEmpty()) url.setPassword(password);
    QNetworkRequest request(url);
    request.setRawHeader("Range", "bytes=" + QByteArray::number(m_received) + "-");
    // The announced length counts the bytes on the wire; a body that Qt inflated would not match it.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(m_timeoutMs);
    startClocks();
    m_reply = m_network->get(request);
    // Bounded, so that a server faster than the disk never puts the whole file in memory.
    m_reply->setReadBufferSize(readBufferSize);

    waitFor(Wait::Headers);
    if (!m_cancel && checkStatus(address) && enoughSpace(destination)) {
        QCoreApplication::processEvents();
        if (!m_cancel) writeBody(destination);
    }
    return endStep(destination);
}

void FileDownloader::waitFor(Wait what) {
    QNetworkReply* reply = m_reply;
    auto ready = [&] {
        if (m_cancel || !reply) return true;
        if (reply->isFinished()) return true;
        if (what == Wait::Headers)
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        return reply->bytesAvailable() > 0;
    };
    if (ready()) return;

    QEventLoop loop;
    bool woken = false;
    auto wake = [&] {
        if (ready()) {
            woken = true;
            loop.quit();
        }
    };
    const auto c1 = connect(reply, &QNetworkReply::metaDataChanged, &loop, wake);
    const auto c2 = connect(reply, &QNetworkReply::readyRead, &loop, wake);
    const auto c3 = connect(reply, &QNetworkReply::finished, &loop, wake);
    m_wait = &loop;
    loop.exec();
    m_wait = nullptr;
    disconnect(c1);
    disconnect(c2);
    disconnect(c3);
    // The loop also ends when the whole program is told to quit; that ends the download as a cancel.
    if (!woken && !ready()) m_cancel = true;
}

QString FileDownloader::headerBlock() const {
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return {};
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status.toInt());
    const QByteArray reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    text += ' ' + reason + "\r\n";
    for (const auto& [name, value] : m_reply->rawHeaderPairs()) text += name + ": " + value + "\r\n";
    text += "\r\n";
    return QString::fromLatin1(text);
}

bool FileDownloader::checkStatus(const QString& address) {
    const QString header = headerBlock();
    const QString status = header.mid(9, 3);

    if (status == QLatin1String("200") || status == QLatin1String("206")) {
        const QByteArray lengthText = m_reply->rawHeader("Content-Length").trimmed();
        const qint64 length = LeadingNumber(lengthText);
        // Qt frames the body by its own reading of the header: the first of two Content-Length
        // headers (which reach rawHeader joined by ", "), none at all when anything follows the
        // digits. Only a value that is one plain number means the same to both.
        if (length > 0 && !IsDigits(lengthText)) {
            raiseError(errorInvalidLength);
            m_cancel = true;
            return false;
        }
        if (length > std::numeric_limits<qint32>::max()) {
            raiseError(QStringLiteral("Error: Overflow occurred."));
            m_cancel = true;
            return false;
        }
        if (m_maximumLength > 0 && length > m_maximumLength) {
            raiseError(QStringLiteral("The server announced %1 bytes; this file may have at most %2.")
                           .arg(length)
                           .arg(m_maximumLength));
            m_cancel = true;
            return false;
        }
        if (length <= 0) {
            // No usable length means there is no way to tell a whole file from a cut one.
            raiseError(errorNothing);
            m_cancel = true;
            return false;
        }
        if (status == QLatin1String("206") &&
            !IsWholeFileRange(m_reply->rawHeader("Content-Range").trimmed(), length)) {
            raiseError(errorInvalidRange);
            m_cancel = true;
            return false;
        }
        m_expected = static_cast<qint32>(length);
        return true;
    }

    if (status == QLatin1String("204")) {
        raiseError(errorNothing);
    } else if (status == QLatin1String("401")) {
        raiseError(errorAuthorization);
    } else if (status == QLatin1String("404")) {
        raiseError(QStringLiteral("The file, \"") + address + QStringLiteral("\" was not found!"));
    } else if (status == QLatin1String("\r\n")) {
        raiseError(errorNoConnection);
    } else {
        const int end = header.indexOf(cr);
        const QString firstLine = end < 0 ? QStringLiteral("<nothing>") : header.left(end + 1);
        raiseError(errorResponse + cr + cr + firstLine);
    }
    m_cancel = true;
    return false;
}

bool FileDownloader::enoughSpace(const QString& destination) {
    const QString folder = ExistingFolderOf(QFileInfo(destination).absolutePath());
    qint64 free = -1;
    if (m_freeSpace) {
        free = m_freeSpace(folder);
    } else {
        const QStorageInfo storage(folder);
        if (storage.isValid()) free = storage.bytesAvailable();
    }
    if (free >= 0 && free < m_expected) {
        raiseError(errorDiskSpace);
        return false;
    }
    return true;
}

bool FileDownloader::writeBody(const QString& destination) {
    auto fail = [&](int number, const QString& description) {
        raiseError(errorWrite + cr + cr + QStringLiteral("Error ") + QString::number(number) +
                   QStringLiteral(": ") + description);
        m_cancel = true;
        return false;
    };

    const QFileInfo target(destination);
    const QString folder = target.absolutePath();
    if (!QFileInfo::exists(folder)) {
        std::error_code error;
        std::filesystem::create_directory(std::filesystem::path(folder.toStdString()), error);
        if (error) return fail(error.value(), QString::fromStdString(error.message()));
    }

    QFile file(destination);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(file.error(), file.errorString());
    m_fileWritten = true;

    // The window gets an event pass whenever a millisecond has gone by since the last one, not
    // after every piece: a pass per 1024 bytes spends most of a fast download polling for events,
    // while one a millisecond keeps the window just as live and a cancel just as quick.
    QElapsedTimer sincePass;
    sincePass.start();
    for (;;) {
        if (m_reply->bytesAvailable() <= 0) {
            if (m_reply->isFinished()) break;
            waitFor(Wait::Body);
            if (m_cancel) break;
            continue;
        }
        const QByteArray piece = m_reply->read(pieceSize);
        if (piece.isEmpty()) break;
        if (file.write(piece) != piece.size()) {
            file.close();
            return fail(file.error(), file.errorString());
        }
        if (m_cancel) break;
        m_received += piece.size();
        emit DownloadProgress(QString::number(Percentage(m_received, m_expected)));
        // More than was announced can only be a broken reply; the end step reports it.
        if (m_received > m_expected) break;
        if (sincePass.nsecsElapsed() >= eventPassIntervalNs) {
            QCoreApplication::processEvents();
            sincePass.restart();
        }
    }
    if (!file.flush()) {
        file.close();
        return fail(file.error(), file.errorString());
    }
    file.close();
    return true;
}

bool FileDownloader::endStep(const QString& destination) {
    stopClocks();
    if (m_reply) {
        if (!m_reply->isFinished()) m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    bool result = false;
    if (m_received == m_expected && m_expected > 0 && !m_cancel) {
        emit DowloadComplete();
        result = true;
    } else {
        if (!m_fileWritten) {
            m_cancel = true;
        } else if (!m_cancel) {
            raiseError(errorReset);
        }
        if (m_fileWritten && QFileInfo::exists(destination)) QFile::remove(destination);
        // Said once the request is abandoned and its file gone.
        if (m_timedOut) raiseError(errorTimeOut);
    }
    return result;
}
