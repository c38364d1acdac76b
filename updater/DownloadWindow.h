#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "updater/FileDownloader.h"

struct UpdateManifest;

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// The only window of Zorvupdate: downloads the installer into the updater's own folder with a
// progress bar, checks it against the maker's signed manifest (a newer version, these very
// bytes), starts a checked copy of it and ends the updater.
class DownloadWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int defaultSmallFileDeadlineMs = 20000;

    // What the window is pointed at; main() fills it from the build settings.
    struct Settings {
        QString programFolder;  // the updater's own folder, where the installer is written
        QString address;        // http address of the installer; its manifest lies at address + ".manifest"
        QString publicKey;      // 64 hex digits of the maker's Ed25519 public key
        int versionMajor = 0;   // the running version: only a newer one is installed
        int versionMinor = 0;
        // Where the checked copy of the installer is made, in a folder of its own that only this
        // user may enter; empty: the system's temporary folder.
        QString privateFolder;
        int timeoutMs = FileDownloader::defaultTimeoutMs;  // the most the server may stay silent
        // The longest the manifest and its signature may each take, from the request to the last byte.
        int smallFileDeadlineMs = defaultSmallFileDeadlineMs;
        // The installer must bring this many bytes in every window (or the rest of it, when less).
        qint64 progressFloorBytes = FileDownloader::defaultProgressFloorBytes;
        int progressWindowMs = FileDownloader::defaultProgressWindowMs;
    };
    // Everything that reaches outside the window, so a test can watch it happen.
    struct Services {
        std::function<void(QWidget* parent, const QString& text, const QString& title,
                           QMessageBox::Icon icon)>
            message;
        std::function<bool(const QString& program)> startProgram;
        std::function<void()> endProgram;
    };

    static const QString captionDownload;
    static const QString captionCancel;
    static const QString textSuccess;
    static const QString textNoKey;
    static const QString textBadSignature;
    static const QString textNotNewer;  // %1: the installer's version, %2: the running one

    DownloadWindow(Settings settings, Services services, QWidget* parent = nullptr);

    // The file name at the end of an http address, or an empty text.
    static QString GetFileName(const QString& address);

    FileDownloader& downloader() { return *m_fileDownloader; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void downloadOrCancel();
    void quit();
    void showPercentage();
    void showDownloadProgress(const QString& percentage);
    void markDownloadComplete();
    void reportDownloadError(const QString& text);
    void setIdle();
    bool downloadCancelled() const;
    QString privateBase() const;
    QByteArray fetchSmallFile(const QString& address, qint64 maximumLength);
    std::optional<UpdateManifest> fetchManifest();
    void refuse(const QString& installer, const QString& text);
    void finishDownload(const QString& installer);

    Settings m_settings;
    Services m_services;
    FileDownloader* m_fileDownloader = nullptr;
    FileDownloader* m_signatureDownloader = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_label4 = nullptr;
    QPushButton* m_cmdUpdate = nullptr;
    QPushButton* m_command1 = nullptr;
    QTimer* m_timer1 = nullptr;
    QLineEdit* m_text = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label3 = nullptr;
    QLabel* m_label2_0 = nullptr;
    QLabel* m_label2_1 = nullptr;
    bool m_completed = false;
    bool m_ending = false;
};
