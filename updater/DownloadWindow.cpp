/*
 * Downloads the installer, has it checked against a signed manifest, and starts a checked copy. A
 * click runs downloadOrCancel(), which waits in FileDownloader::DownloadFile() while events are
 * still handled, so cancel, quit and close arrive in the middle of that call. They leave their
 * mark in the button's caption and in m_ending, which the waiting code reads once it resumes.
 * After a complete download finishDownload() fetches the manifest, compares, and either deletes
 * the installer with a message or starts the copy and ends the program.
 */
#include "updater/DownloadWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "BuildConfig.h"
#include "updater/InstallerSignature.h"
#include "updater/UpdateManifest.h"

namespace {

// Window geometry is kept in twips, 15 to a pixel at 96 dpi (Qt scales for high-DPI screens).
constexpr int twips(int value) { return value / 15; }

// Paints one picture of the full window size, 560 by 193 pixels, so the palette brush does not
// repeat inside the fixed window. The lines rise at 45 degrees, each moving as far right as the
// picture is high; starting at -193 lets them cover the top left corner too.
QPixmap BackgroundPicture() {
    QPixmap picture(twips(8400), twips(2900));
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, picture.height());
    gradient.setColorAt(0.0, QColor(232, 240, 250));
    gradient.setColorAt(1.0, QColor(196, 214, 236));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QColor(170, 190, 220));
    for (int x = -picture.height(); x < picture.width(); x += 24)
        painter.drawLine(x, picture.height(), x + picture.height(), 0);
    return picture;
}

}  // namespace

// The two captions are also the state of the window: downloadOrCancel() and downloadCancelled()
// compare the button's text with them. They must differ, and setting any other text on the button
// changes what those methods decide.
const QString DownloadWindow::captionDownload = QStringLiteral("دانلود");
const QString DownloadWindow::captionCancel = QStringLiteral("انصراف");
const QString DownloadWindow::textSuccess = QStringLiteral("دانلود فايل با موفقيت به پايان رسيد ");
const QString DownloadWindow::textNoKey = QStringLiteral(
    "This copy of Zorvupdate has no key to check the installer with, so it cannot install updates.");
const QString DownloadWindow::textBadSignature = QStringLiteral(
    "The downloaded file could not be verified: its signature is missing or wrong. The file was deleted.");
const QString DownloadWindow::textNotNewer = QStringLiteral(
    "The installer on the server is version %1, which is not newer than this copy (version %2). "
    "It was not installed. The file was deleted.");

DownloadWindow::DownloadWindow(Settings settings, Services services, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_settings(std::move(settings)),
      m_services(std::move(services)),
      m_fileDownloader(new FileDownloader(this)),
      m_signatureDownloader(new FileDownloader(this)),
      m_progressBar(new QProgressBar(this)),
      m_label4(new QLabel(this)),
      m_cmdUpdate(new QPushButton(captionDownload, this)),
      m_command1(new QPushButton(QStringLiteral("خروج"), this)),
      m_timer1(new QTimer(this)),
      m_text(new QLineEdit(this)),
      m_label1(new QLabel(QStringLiteral("Address File :"), this)),
      m_label3(new QLabel(QStringLiteral("به روز رساني نرم افزار %1").arg(QLatin1String(build::programName)),
                          this)),
      m_label2_0(new QLabel(QLatin1String(build::contactEmail), this)),
      m_label2_1(new QLabel(QLatin1String(build::contactWeb), this)) {
    setObjectName(QStringLiteral("Progress"));
    m_fileDownloader->setObjectName(QStringLiteral("FileDownloader"));
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_label4->setObjectName(QStringLiteral("Label4"));
    m_cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_text->setObjectName(QStringLiteral("Text"));
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label3->setObjectName(QStringLiteral("Label3"));
    m_label2_0->setObjectName(QStringLiteral("Label2_0"));
    m_label2_1->setObjectName(QStringLiteral("Label2_1"));

    // What the window is when it opens.
    setWindowTitle(QStringLiteral("Downloading File ... "));
    setFixedSize(twips(8400), twips(2900));
    move(twips(2475), twips(1620));
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Window, BackgroundPicture());
    setPalette(palette);
    setAutoFillBackground(true);

    QFont titleFont = m_label3->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    m_label3->setFont(titleFont);
    m_label3->setAlignment(Qt::AlignCenter);
    m_label3->setGeometry(twips(240), twips(150), twips(7920), twips(450));

    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setGeometry(twips(1080), twips(840), twips(7080), twips(330));
    m_label4->setText(QStringLiteral("0"));
    m_label4->setAlignment(Qt::AlignCenter);
    m_label4->setGeometry(twips(240), twips(840), twips(720), twips(330));

    m_cmdUpdate->setGeometry(twips(6480), twips(1440), twips(1680), twips(450));
    m_command1->setGeometry(twips(4680), twips(1440), twips(1680), twips(450));

    m_label1->setGeometry(twips(240), twips(1440), twips(1200), twips(300));
    m_text->setGeometry(twips(1440), twips(1440), twips(3000), twips(300));
    m_text->setText(m_settings.address);
    m_text->setReadOnly(true);
    m_label1->hide();
    m_text->hide();

    m_label2_0->setAlignment(Qt::AlignCenter);
    m_label2_1->setAlignment(Qt::AlignCenter);
    m_label2_0->setGeometry(twips(240), twips(2100), twips(3840), twips(300));
    m_label2_1->setGeometry(twips(4320), twips(2100), twips(3840), twips(300));

    // The installer may take long as long as it keeps moving, so it gets a silence limit and a
    // minimum amount per window. The manifest and signature are small and get a fixed deadline for
    // the whole transfer instead.
    m_fileDownloader->setTimeout(m_settings.timeoutMs);
    m_fileDownloader->setProgressFloor(m_settings.progressFloorBytes, m_settings.progressWindowMs);
    m_signatureDownloader->setTimeout(m_settings.timeoutMs);
    m_signatureDownloader->setDeadline(m_settings.smallFileDeadlineMs);

    connect(m_cmdUpdate, &QPushButton::clicked, this, &DownloadWindow::downloadOrCancel);
    connect(m_command1, &QPushButton::clicked, this, &DownloadWindow::quit);
    connect(m_timer1, &QTimer::timeout, this, &DownloadWindow::showPercentage);
    // Only the installer's downloader is connected. A failed manifest or signature fetch raises no
    // box of its own; it comes back as empty bytes and ends in textBadSignature.
    connect(m_fileDownloader, &FileDownloader::DownloadProgress, this,
            &DownloadWindow::showDownloadProgress);
    connect(m_fileDownloader, &FileDownloader::DowloadComplete, this,
            &DownloadWindow::markDownloadComplete);
    connect(m_fileDownloader, &FileDownloader::DownloadErrors, this,
            &DownloadWindow::reportDownloadError);
    // The number beside the bar is copied from it once a second, so it can lag behind the bar by
    // up to that long.
    m_timer1->start(1000);
}

QString DownloadWindow::GetFileName(const QString& address) {
    if (address.size() < 2) return {};
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseSensitive) ||
        address == QLatin1String("http://"))
        return {};
    const int slash = address.lastIndexOf(QLatin1Char('/'), address.size() - 2);
    if (slash < 0) return {};
    const QString candidate = address.mid(slash + 1);
    if (candidate.size() < 2 || candidate.lastIndexOf(QLatin1Char('.'), candidate.size() - 2) < 0) return {};
    return candidate;
}

void DownloadWindow::downloadOrCancel() {
    // This branch runs nested inside the earlier click that is still waiting in a download. Either
    // downloader may be the active one, so both are cancelled; the outer call then unwinds and
    // cleans up its file.
    if (m_cmdUpdate->text() != captionDownload) {
        m_fileDownloader->Cancel();
        m_signatureDownloader->Cancel();
        setIdle();
        return;
    }
    // Without the maker's key no installer could ever be checked; say so before downloading it.
    if (!InstallerSignature::IsUsableKey(m_settings.publicKey)) {
        m_services.message(this, textNoKey, QStringLiteral("Error"), QMessageBox::Critical);
        return;
    }
    // The caption has to change before DownloadFile() starts handling events, or a second click
    // would begin another download instead of cancelling this one.
    m_cmdUpdate->setText(captionCancel);
    m_progressBar->setValue(0);
    const QString installer = QDir(m_settings.programFolder).filePath(GetFileName(m_settings.address));
    // Cleared first because the DowloadComplete signal sets it during the call below; a cancelled
    // or failed download leaves it false and finishDownload() is not reached.
    m_completed = false;
    m_fileDownloader->DownloadFile(m_settings.address, installer);
    if (m_completed && !m_ending) finishDownload(installer);
}

void DownloadWindow::quit() {
    // Set before anything else so that a download still waiting further down the stack sees it on
    // resuming and starts no installer. Nothing sets it back to false.
    m_ending = true;
    m_fileDownloader->Cancel();
    m_signatureDownloader->Cancel();
    m_services.endProgram();
}

void DownloadWindow::closeEvent(QCloseEvent* event) {
    m_ending = true;
    m_fileDownloader->Cancel();
    m_signatureDownloader->Cancel();
    event->accept();
}

void DownloadWindow::showPercentage() { m_label4->setText(QString::number(m_progressBar->value())); }

void DownloadWindow::showDownloadProgress(const QString& percentage) {
    // The bar ends at 100; a reply that runs past its announced length is stopped by the downloader.
    m_progressBar->setValue(qBound(0, percentage.toInt(), 100));
}

// Only notes the fact: the signal comes from inside DownloadFile(), and the follow-up, which
// downloads and waits again, starts after that call has returned.
void DownloadWindow::markDownloadComplete() { m_completed = true; }

// Runs inside the failing DownloadFile() call. A cancel by the user raises no error, so it brings
// up no box.
void DownloadWindow::reportDownloadError(const QString& text) {
    m_services.message(this, text, QStringLiteral("Error"), QMessageBox::Critical);
    setIdle();
    m_fileDownloader->Cancel();
}

// Putting the caption back also makes downloadCancelled() true, so call this only when the running
// update is over.
void DownloadWindow::setIdle() {
    m_cmdUpdate->setText(captionDownload);
    m_progressBar->setValue(0);
}

bool DownloadWindow::downloadCancelled() const { return m_ending || m_cmdUpdate->text() != captionCancel; }

QString DownloadWindow::privateBase() const {
    return m_settings.privateFolder.isEmpty() ? QDir::tempPath() : m_settings.privateFolder;
}

// A small file of the update (the manifest or its signature), refused unread when the server
// announces more than it may hold.
QByteArray DownloadWindow::fetchSmallFile(const QString& address, qint64 maximumLength) {
    // The folder and its contents are deleted when this method returns, so the bytes are read into
    // memory first. An empty result stands for any failure.
    QTemporaryDir folder(QDir(privateBase()).filePath(QStringLiteral("Zorvupdate-XXXXXX")));
    if (!folder.isValid()) return {};
    const QString path = folder.filePath(QStringLiteral("download"));
    m_signatureDownloader->setMaximumLength(maximumLength);
    QByteArray bytes;
    if (m_signatureDownloader->DownloadFile(address, path)) {
        QFile file(path);
        // Reading one byte past the limit keeps an oversized file recognisable by its length
        // instead of cutting it to a size that fits. The file object closes before the folder is
        // removed, which Windows needs in order to delete it.
        if (file.open(QIODevice::ReadOnly)) bytes = file.read(maximumLength + 1);
    }
    return bytes;
}

std::optional<UpdateManifest> DownloadWindow::fetchManifest() {
    const QString address = m_settings.address + QStringLiteral(".manifest");
    const QByteArray text = fetchSmallFile(address, UpdateManifest::maximumSize);
    // A cancel must be caught here, because DownloadFile() clears the downloader's cancel flag
    // when it starts; the signature would otherwise be fetched regardless.
    if (text.isEmpty() || downloadCancelled()) return std::nullopt;
    const QByteArray signature =
        fetchSmallFile(address + QStringLiteral(".sig"), InstallerSignature::signatureSize);
    if (downloadCancelled()) return std::nullopt;
    std::optional<UpdateManifest> manifest = UpdateManifest::Open(text, signature, m_settings.publicKey);
    // The signature shows only who signed the manifest; this refuses one signed with the same key
    // for another product.
    if (manifest && manifest->product != QLatin1String(build::programName)) return std::nullopt;
    return manifest;
}

void DownloadWindow::refuse(const QString& installer, const QString& text) {
    // Deleted before the box opens, so the file is already gone while the user reads that it was.
    QFile::remove(installer);
    setIdle();
    m_services.message(this, text, QStringLiteral("Error"), QMessageBox::Critical);
}

void DownloadWindow::finishDownload(const QString& installer) {
    // A downloaded program is started only when the maker's signed manifest names a newer
    // version and exactly its bytes.
    const std::optional<UpdateManifest> manifest = fetchManifest();
    // Tested before the manifest itself, since a cancelled fetch also yields none and would be
    // reported as a bad signature. The installer finished downloading, so the downloader no longer
    // removes it.
    if (downloadCancelled()) {  // ended or cancelled while the manifest was fetched
        QFile::remove(installer);
        return;
    }
    if (!manifest || !manifest->Describes(installer)) return refuse(installer, textBadSignature);
    // The two-value arg() fills both places in one pass, so a percent sign in the manifest's
    // version is not taken for a placeholder. For a running 2.3 the second becomes "2.3".
    if (!manifest->IsNewerThan(m_settings.versionMajor, m_settings.versionMinor))
        return refuse(installer,
                      textNotNewer.arg(
                          manifest->version(),
                          QStringLiteral("%1.%2").arg(m_settings.versionMajor).arg(m_settings.versionMinor)));

    m_services.message(this, textSuccess, QStringLiteral("Success"), QMessageBox::Information);
    setIdle();
    // The success box may have let the user quit or close the window. Only m_ending can tell now:
    // setIdle() has reset the caption, so downloadCancelled() would be true in any case.
    if (m_ending) {
        QFile::remove(installer);
        return;
    }

    // From here to the start nothing waits for the user: the check is made on the copy that runs.
    const QString program = manifest->CheckedCopy(installer, privateBase());
    // The download is removed whether or not a copy was made, since only the copy is started. That
    // is why the failure below shows its message directly instead of calling refuse().
    QFile::remove(installer);
    if (program.isEmpty()) {
        m_services.message(this, textBadSignature, QStringLiteral("Error"), QMessageBox::Critical);
        return;
    }
    if (!m_services.startProgram(program)) {
        // The copy sits in a folder of its own, so the whole folder goes. After a successful start
        // it is left in place, as the installer is running from it.
        QDir(QFileInfo(program).path()).removeRecursively();
        m_services.message(
            this, QStringLiteral("The file, \"") + program + QStringLiteral("\" could not be started."),
            QStringLiteral("Error"), QMessageBox::Critical);
        return;
    }
    m_services.endProgram();
}
