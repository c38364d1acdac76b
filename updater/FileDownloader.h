#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Download control of Zorvupdate: fetches one file over HTTP with a single GET, writes it in
// pieces to a local path, reports through its four events and removes what an incomplete
// download wrote. Runs on the caller's thread and keeps the caller's window live meanwhile.
class FileDownloader final : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultTimeoutMs = 15000;
    static constexpr int pieceSize = 1024;
    static constexpr qint64 readBufferSize = 2 * 1024 * 1024;
    static constexpr qint64 defaultProgressFloorBytes = pieceSize;
    static constexpr int defaultProgressWindowMs = 30000;

    explicit FileDownloader(QObject* parent = nullptr);
    ~FileDownloader() override;
    FileDownloader(const FileDownloader&) = delete;
    FileDownloader& operator=(const FileDownloader&) = delete;

    // Returns only when the download has ended; every event is raised from inside this call.
    // True when the whole announced length was received and the download was not cancelled.
    bool DownloadFile(const QString& address, const QString& destination, const QString& userName = {},
                      const QString& password = {});
    void Cancel();

    // How long the server may stay silent (before the headers or within the body).
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    int timeout() const { return m_timeoutMs; }
    // The longest one download may take, from the request to its last byte; 0: no limit. A
    // server that sends a byte now and then stays within the silence time-out for ever.
    void setDeadline(int milliseconds) { m_deadlineMs = milliseconds; }
    // The least a download must bring in every window of the given length (or what is left of
    // the file, when that is less); 0 bytes: no floor.
    void setProgressFloor(qint64 bytes, int windowMs);
    // The most bytes a file may announce; a reply announcing more is refused before anything is
    // written. 0 (the default) leaves only the 32-bit limit of the length.
    void setMaximumLength(qint64 bytes) { m_maximumLength = bytes; }
    // Replaces the free-space query of the destination's drive (bytes available in a folder).
    void setFreeSpaceProbe(std::function<qint64(const QString& folder)> probe);

    // Whole-number percentage of received / expected, halves going to the even neighbour.
    static qint64 Percentage(qint64 received, qint64 expected);

signals:
    void DownloadErrors(const QString& text);
    void DownloadEvents(const QString& text);
    void DowloadComplete();
    void DownloadProgress(const QString& percentage);

private:
    enum class Wait { Headers, Body };
    void waitFor(Wait what);
    void raiseError(const QString& text);
    void startClocks();
    void stopClocks();
    void checkProgressFloor();
    void stopForTime();
    QString headerBlock() const;
    bool checkStatus(const QString& address);
    bool enoughSpace(const QString& destination);
    bool writeBody(const QString& destination);
    bool endStep(const QString& destination);

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QEventLoop* m_wait = nullptr;
    QTimer* m_deadline = nullptr;
    QTimer* m_progressWindow = nullptr;
    std::function<qint64(const QString&)> m_freeSpace;
    bool m_cancel = false;
    bool m_fileWritten = false;
    bool m_timedOut = false;
    qint64 m_received = 0;  // may pass the expected length when a reply is broken
    qint32 m_expected = 0;
    int m_timeoutMs = defaultTimeoutMs;
    qint64 m_maximumLength = 0;
    int m_deadlineMs = 0;
    qint64 m_floorBytes = defaultProgressFloorBytes;
    qint64 m_receivedAtWindowStart = 0;
};
