#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>

#include "BuildConfig.h"
#include "updater/DownloadWindow.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Starts the installer from the updater's folder without arguments, its window minimized with
// the focus.
bool StartInstaller(const QString& program) {
    QProcess process;
    process.setProgram(program);
    process.setWorkingDirectory(QCoreApplication::applicationDirPath());
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        arguments->startupInfo->wShowWindow = SW_SHOWMINIMIZED;
    });
#endif
    return process.startDetached();
}

// The folder the installer is downloaded into: the updater's own, unless the Debian package
// installed it (its marker file lies beside the programs), whose program folder no user may
// write; then the computer's data folder that the package makes for the clinic's group.
QString DownloadFolder() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (QFileInfo::exists(programFolder + QStringLiteral("/packaged"))) return QStringLiteral("/var/lib/zorv");
    return programFolder;
}

QString InstallerAddress() {
    QString base = QString::fromUtf8(build::updateBaseUrl);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base + QStringLiteral("/Soft/Zorv/setup-Zorv.exe");
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    application.setLayoutDirection(Qt::RightToLeft);

    DownloadWindow::Settings settings;
    settings.programFolder = DownloadFolder();
    settings.address = InstallerAddress();
    settings.publicKey = QString::fromLatin1(build::updatePublicKey);
    settings.versionMajor = build::versionMajor;
    settings.versionMinor = build::versionMinor;

    DownloadWindow::Services services;
    services.message = [](QWidget* parent, const QString& text, const QString& title,
                          QMessageBox::Icon icon) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
        box.exec();
    };
    services.startProgram = StartInstaller;
    services.endProgram = [] { QCoreApplication::exit(0); };

    DownloadWindow window(settings, services);
    window.show();
    return application.exec();
}
