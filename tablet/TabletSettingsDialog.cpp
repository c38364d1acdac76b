/*
 * Shows the stored tablet switch and port for editing, and tells which root certificate the
 * tablets need. The constructor fills the controls from TabletSettings::load() and wires the
 * buttons; nothing is written until save() runs. save() reads the controls back, stores them
 * through TabletSettings and records a real change, and the dialog closes as accepted only when it
 * returns true.
 */
#include "tablet/TabletSettingsDialog.h"

#include "shell/Accessibility.h"
#include "shell/Bidi.h"
#include "shell/Shell.h"
#include "shell/Twips.h"
#include "tablet/TabletIdentity.h"
#include "tablet/TabletSettings.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tablet {

namespace {
const QString kTitle = QStringLiteral("Zorv");
}

TabletSettingsDialog::TabletSettingsDialog(Shell& shell, QWidget* parent) : QDialog(parent), m_shell(shell) {
    setObjectName(QStringLiteral("TabletSettings"));
    setWindowTitle(QStringLiteral("اجرا روي تبلت"));
    const TabletSettings stored = TabletSettings::load(shell.installation.settingsDatabase());

    auto* column = new QVBoxLayout(this);
    m_on = new QCheckBox(QStringLiteral("آزمودني مي تواند تست را روي تبلت در شبکه کلينيک پاسخ دهد"), this);
    m_on->setObjectName(QStringLiteral("CheckTablet"));
    m_on->setChecked(stored.on);
    column->addWidget(m_on);

    auto* form = new QFormLayout;
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("TxtTabletPort"));
    // Narrower than the 1 to 65535 that TabletSettings accepts: QSpinBox clamps, so a stored 443
    // would show, and be saved, as 1024.
    m_port->setRange(1024, 65535);
    m_port->setValue(stored.port);
    m_port->setLayoutDirection(Qt::LeftToRight);
    form->addRow(QStringLiteral("درگاه (پورت):"), m_port);
    column->addLayout(form);

    const QString folder = shell.installation.dataFolder();
    // The mere presence of the clinic's file in the data folder picks the text; its contents are
    // not looked at, and a file added while the dialog is open does not change the label.
    const bool clinics = QFileInfo::exists(folder + QLatin1Char('/') + ClinicCertificateName());
    const QString root = clinics ? QStringLiteral("گواهي کلينيک (%1) به کار مي رود؛ تبلت ها بايد ريشه CA کلينيک را بشناسند.")
                                       .arg(ClinicCertificateName())
                                 : QStringLiteral("برنامه گواهي خود را مي سازد. ريشه آن را يک بار روي هر تبلت نصب کنيد:\n%1")
                                       .arg(LeftToRightRun(QDir::toNativeSeparators(folder + QLatin1Char('/') +
                                                                                     OwnCaCertificateName())));
    m_root = new QLabel(root, this);
    m_root->setObjectName(QStringLiteral("LblTabletRoot"));
    m_root->setWordWrap(true);
    m_root->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_root);

    auto* buttons = new QHBoxLayout;
    m_save = new QPushButton(QStringLiteral("ذخيره"), this);
    m_save->setObjectName(QStringLiteral("CmdSave"));
    m_cancel = new QPushButton(QStringLiteral("انصراف"), this);
    m_cancel->setObjectName(QStringLiteral("CmdCancel"));
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);
    // A failed save leaves the dialog open with the choices still in it, so the user can try again
    // or cancel.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (save()) accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(twips(5400));
    NameControlsFromLabels(this);
    SetReadingTabOrder(this);
    UseEnterKey(this, m_save);
}

bool TabletSettingsDialog::save() {
    TabletSettings chosen;
    chosen.on = m_on->isChecked();
    chosen.port = m_port->value();
    // Has to be read before chosen.save() overwrites it, for the comparison at the end.
    const TabletSettings before = TabletSettings::load(m_shell.installation.settingsDatabase());
    if (!chosen.save(m_shell.installation.settingsDatabase())) {
        m_shell.prompts.message(this, QStringLiteral("اين انتخاب ذخيره نشد."), kTitle, Prompts::Icon::Warning);
        return false;
    }
    // Saving on and 8443 over the same values writes them again but leaves no record; going from
    // 8443 to 9000 leaves one, which names the new values and not the old.
    if (before.on != chosen.on || before.port != chosen.port)
        m_shell.record(audit::Settings(), QStringLiteral("اجرا روي تبلت: %1، درگاه %2")
                                              .arg(chosen.on ? QStringLiteral("روشن") : QStringLiteral("خاموش"))
                                              .arg(chosen.port));
    return true;
}

}  // namespace tablet
