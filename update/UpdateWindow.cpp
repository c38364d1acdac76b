/*
 * Shows the running version in a dialog and, on a click, compares it with the number in the
 * server's version file. The constructor builds the widgets and ends with load(), which sets the
 * title, position and skin. checkForUpdate() then reports that no key is set, starts the updater
 * and ends the program, or explains why nothing was started. The fetch blocks inside that click,
 * so title, cursor and button show a busy state that restoreIdle() undoes.
 */
#include "update/UpdateWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "BuildConfig.h"
#include "shell/Skin.h"
#include "shell/Twips.h"
#include "update/UpdateCheck.h"

// One text serves both cases because the check cannot tell them apart: a failed fetch gives an
// empty text, which reads as 0 and so looks like a server without a newer version.
const QString UpdateWindow::textLatestOrOffline =
    QStringLiteral("شما آخرين ورژن نرم افزار را داريد و يا اينکه ارتباط شما با اينترنت برقرار نمي باشد ");
const QString UpdateWindow::textUpdaterMissing = QStringLiteral(
    "برنامه بروز رساني (Zorvupdate) اجرا نشد. اين برنامه بايد در پوشه نرم افزار باشد؛ "
    "در صورت نبودن، نرم افزار را دوباره نصب کنيد.");

const QString UpdateWindow::textNotSetUp = QStringLiteral(
    "بروز رساني در اين نسخه از نرم افزار راه اندازي نشده است. "
    "براي دريافت نسخه جديد با سازنده نرم افزار تماس بگيريد.");

UpdateWindow::UpdateWindow(Shell& shell, int versionMajor, int versionMinor, QString baseUrl, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_shell(shell),
      m_versionMajor(versionMajor),
      m_versionMinor(versionMinor),
      m_baseUrl(std::move(baseUrl)),
      m_updateKey(QString::fromLatin1(build::updatePublicKey)),
      m_timeoutMs(UpdateCheck::defaultTimeoutMs),
      m_label1(new QLabel(this)),
      m_skinLabel1(new QLabel(this)),
      m_command1(new QPushButton(QStringLiteral("بررسي آپديت جديد"), this)),
      m_command2(new QPushButton(QStringLiteral("خروج"), this)) {
    setObjectName(QStringLiteral("FrmUpdate"));
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_skinLabel1->setObjectName(QStringLiteral("SkinLabel1"));
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command2->setObjectName(QStringLiteral("Command2"));

    // The rectangles below are laid out by hand for this size: the buttons span 240 to 2520 and
    // 2760 to 5040 of 5280 twips, which leaves 240 at each edge and between them. No layout
    // adjusts them if the size changes.
    setFixedSize(twipsSize(5280, 2520));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    QFont titleFont = m_label1->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    m_label1->setFont(titleFont);
    m_label1->setAlignment(Qt::AlignCenter);
    m_label1->setGeometry(twipsRect(240, 120, 4800, 480));
    m_skinLabel1->setText(QStringLiteral(
        "جهت به روز رساني نرم افزار ابتدا اتصال به اينترنت را چک کنيد سپس روي دکمه آپديت کليک کنيد"));
    m_skinLabel1->setWordWrap(true);
    m_skinLabel1->setAlignment(Qt::AlignCenter);
    m_skinLabel1->setGeometry(twipsRect(240, 720, 4800, 720));
    m_command1->setGeometry(twipsRect(2760, 1680, 2280, 480));
    m_command2->setGeometry(twipsRect(240, 1680, 2280, 480));
    // Push buttons in a QDialog are auto-default unless told otherwise; with this off on both,
    // Enter neither starts a check nor closes the window.
    m_command1->setAutoDefault(false);
    m_command2->setAutoDefault(false);

    connect(m_command1, &QPushButton::clicked, this, &UpdateWindow::checkForUpdate);
    // Command2 also answers the Esc key, which a dialog turns into reject().
    connect(m_command2, &QPushButton::clicked, this, &QDialog::reject);
    load();
}

void UpdateWindow::load() {
    // Kept in a member because checkForUpdate() overwrites the window title and restoreIdle() puts
    // this one back.
    m_versionTitle =
        UpdateCheck::VersionTitle(QString::fromUtf8(build::programName), m_versionMajor, m_versionMinor);
    setWindowTitle(m_versionTitle);
    m_label1->setText(m_versionTitle);
    move(twipsPoint(4085, 2745));
    ApplyCurrentSkin(this, m_shell.installation);
}

void UpdateWindow::checkForUpdate() {
    // Zorvupdate starts no installer it cannot check, and a copy built without the maker's key
    // can check none: say so here, and keep Zorv running, rather than hand over to an updater
    // that could only refuse.
    if (!UpdateCheck::IsUpdateKey(m_updateKey)) {
        m_shell.prompts.message(this, textNotSetUp, QString::fromUtf8(build::programName),
                                Prompts::Icon::Information);
        return;
    }
    // From here on, each way out has to undo the busy state. Override cursors stack, so the one
    // pushed here needs exactly one restoreOverrideCursor(). The key check above returns before
    // this point and has nothing to undo.
    m_command1->setEnabled(false);
    setWindowTitle(QStringLiteral("Please wait..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);

    const QString text = UpdateCheck::FetchText(UpdateCheck::VersionFileAddress(m_baseUrl), m_timeoutMs);
    const double newest = UpdateCheck::NewestVersionNumber(text);
    const qint64 current = UpdateCheck::CurrentVersionNumber(m_versionMajor, m_versionMinor);

    // For version 2.3 current is 23: a file holding "24" starts the updater, while "23", or the 0
    // of a failed fetch, falls through to the last message.
    if (newest > static_cast<double>(current)) {
        if (m_shell.startProgram(m_shell.installation.updaterProgram(), {})) {
            // The window is closing, so only the cursor is restored here, not the title or button.
            // The return keeps the messages below from appearing if endProgram() comes back.
            accept();
            QApplication::restoreOverrideCursor();
            m_shell.endProgram();
            return;
        }
        restoreIdle();
        m_shell.prompts.message(this, textUpdaterMissing, QString::fromUtf8(build::programName),
                                Prompts::Icon::Critical);
        return;
    }
    // The pointer is back to normal before the message, as the box is the user's to read.
    restoreIdle();
    m_shell.prompts.message(this, textLatestOrOffline, QString::fromUtf8(build::programName),
                            Prompts::Icon::Information);
}

void UpdateWindow::restoreIdle() {
    setWindowTitle(m_versionTitle);
    QApplication::restoreOverrideCursor();
    m_command1->setEnabled(true);
}
