/*
 * Lays out a dialog over the audit trail: filter controls on top, a table in the middle, and a
 * verdict line with the export and close buttons below. A change to a filter runs refresh(), which
 * reads the matching rows into m_rows, refills the table from them and checks the chain again.
 * exportShown() writes that same m_rows, so the file holds what the table last showed, not the
 * answer to a new query. The lists of users and actions are read once, when the window is built.
 */
#include "accounts/AuditWindow.h"

#include "accounts/Session.h"
#include "shell/Shell.h"
#include "shell/Skin.h"

#include <QCalendar>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The first entry of both combo boxes. filter() knows it by its index 0 and not by this text, so a
// user who happened to have this name could still be picked.
const QString kEveryone = QStringLiteral("همه");
}

AuditWindow::AuditWindow(Shell& shell, Session& session, QWidget* parent)
    : QDialog(parent), m_shell(shell), m_session(session) {
    setObjectName(QStringLiteral("FrmAudit"));
    setWindowTitle(QStringLiteral("دفتر رويدادها"));
    setLayoutDirection(Qt::RightToLeft);
    resize(900, 520);

    m_user = new QComboBox(this);
    m_user->setObjectName(QStringLiteral("CmbUser"));
    m_action = new QComboBox(this);
    m_action->setObjectName(QStringLiteral("CmbAction"));
    m_byDate = new QCheckBox(QStringLiteral("از تاريخ"), this);
    m_byDate->setObjectName(QStringLiteral("ChkDate"));
    // Both ends start at today, so ticking the box first asks for a range of a single day.
    m_from = new QDateEdit(QDate::currentDate(), this);
    m_from->setObjectName(QStringLiteral("DateFrom"));
    m_to = new QDateEdit(QDate::currentDate(), this);
    m_to->setObjectName(QStringLiteral("DateTo"));
    for (QDateEdit* edit : {m_from, m_to}) {
        // Days are picked in the Persian calendar, written year first as the clinic writes them.
        edit->setCalendar(QCalendar(QCalendar::System::Jalali));
        // The window runs right to left, which would turn round the order of the year, month and
        // day sections; this keeps the year first.
        edit->setLayoutDirection(Qt::LeftToRight);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        // Matches the box, which starts unticked; its handler below enables both edits together.
        edit->setEnabled(false);
    }
    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("کاربر:"), this));
    filters->addWidget(m_user);
    filters->addWidget(new QLabel(QStringLiteral("کار:"), this));
    filters->addWidget(m_action);
    filters->addWidget(m_byDate);
    filters->addWidget(m_from);
    filters->addWidget(new QLabel(QStringLiteral("تا"), this));
    filters->addWidget(m_to);
    filters->addStretch();

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("TblAudit"));
    m_table->setColumnCount(6);
    m_table->setHorizontalHeaderLabels({QStringLiteral("رديف"), QStringLiteral("تاريخ شمسي"),
                                        QStringLiteral("تاريخ ميلادي"), QStringLiteral("کاربر"),
                                        QStringLiteral("کار"), QStringLiteral("شرح")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);

    m_verdict = new QLabel(this);
    m_verdict->setObjectName(QStringLiteral("LblVerdict"));
    m_export = new QPushButton(QStringLiteral("خروجي CSV"), this);
    m_export->setObjectName(QStringLiteral("CmdExport"));
    auto* close = new QPushButton(QStringLiteral("خروج"), this);
    close->setObjectName(QStringLiteral("CmdClose"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_verdict, 1);
    bottom->addWidget(m_export);
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);

    // Filled before the signals are connected: adding the first item moves the current index from
    // -1 to 0, which would already run refresh(). The call at the end of the constructor does the
    // first fill once.
    m_user->addItem(kEveryone);
    m_user->addItems(m_session.trail().userNames());
    m_action->addItem(kEveryone);
    m_action->addItems(m_session.trail().actions());

    connect(m_user, &QComboBox::currentIndexChanged, this, &AuditWindow::refresh);
    connect(m_action, &QComboBox::currentIndexChanged, this, &AuditWindow::refresh);
    // Unticking refreshes too, since it drops both bounds and brings back the rows outside the
    // range.
    connect(m_byDate, &QCheckBox::toggled, this, [this](bool on) {
        m_from->setEnabled(on);
        m_to->setEnabled(on);
        refresh();
    });
    connect(m_from, &QDateEdit::dateChanged, this, &AuditWindow::refresh);
    connect(m_to, &QDateEdit::dateChanged, this, &AuditWindow::refresh);
    connect(m_export, &QPushButton::clicked, this, &AuditWindow::exportShown);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    ApplyCurrentSkin(this, shell.installation);
    refresh();
}

// A control left at its start leaves its field empty or its date invalid, which AuditFilter takes
// as no limit. With only a user picked, userName is set, action stays empty and both dates stay
// invalid.
AuditFilter AuditWindow::filter() const {
    AuditFilter f;
    if (m_user->currentIndex() > 0) f.userName = m_user->currentText();
    if (m_action->currentIndex() > 0) f.action = m_action->currentText();
    if (m_byDate->isChecked()) {
        f.from = m_from->date();
        f.to = m_to->date();
    }
    return f;
}

void AuditWindow::refresh() {
    m_rows = m_session.trail().rows(filter());
    // A smaller count deletes the surplus rows with their cells, so nothing of the former filter
    // stays below the new rows.
    m_table->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const AuditRow& row = m_rows[r];
        // The order must follow the header labels set in the constructor. The first 19 characters
        // of the time leave out the offset from UTC: 2024-05-01T13:45:10+03:30 shows as 2024-05-01
        // 13:45:10.
        const QStringList cells{QString::number(row.seq),
                                row.persianAt,
                                row.at.left(19).replace(QLatin1Char('T'), QLatin1Char(' ')),
                                row.userName,
                                row.action,
                                row.detail};
        // The table owns its items and deletes the one a new item replaces.
        for (int c = 0; c < cells.size(); ++c) m_table->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    m_table->resizeColumnsToContents();
    // verify() takes no filter, so the verdict and its row count speak of the whole trail even
    // when the table shows only a few rows.
    const AuditVerification check = m_session.trail().verify();
    if (check.intact) {
        m_verdict->setText(QStringLiteral("دفتر رويدادها دست نخورده است (%1 رديف)").arg(check.rows));
        // Takes off the red that an earlier broken verdict may have left.
        m_verdict->setStyleSheet(QString());
    } else {
        m_verdict->setText(QStringLiteral("هشدار: رديف %1 بيرون از برنامه تغيير کرده يا پاک شده است")
                               .arg(check.firstBrokenSeq));
        m_verdict->setStyleSheet(QStringLiteral("color: rgb(225, 60, 60); font-weight: bold;"));
    }
}

void AuditWindow::exportShown() {
    // The right is asked for at the moment of the export, before a file name is chosen.
    if (!m_shell.may(Action::Accounts)) {
        m_shell.prompts.message(this, RefusedText(), QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return;
    }
    const QString path = m_shell.prompts.saveFileName(
        this, QStringLiteral("خروجي دفتر رويدادها"),
        m_shell.installation.backupFolder() + QStringLiteral("/audit.csv"), QStringLiteral("CSV (*.csv)"));
    // No name was chosen: nothing is written and nothing is recorded.
    if (path.isEmpty()) return;
    QString error;
    if (!ExportAuditCsv(m_rows, path, &error)) {
        m_shell.prompts.message(this, QStringLiteral("فايل ذخيره نشد") + QStringLiteral("\r\n") + error,
                                QStringLiteral("خطا"), Prompts::Icon::Critical);
        return;
    }
    // Recorded only once the file is written, so a failed export does not count as one. The count
    // is that of the rows in the file, which does not include this new entry.
    m_session.record(audit::Export(), QStringLiteral("دفتر رويدادها، %1 رديف").arg(m_rows.size()));
    m_shell.prompts.message(this, QStringLiteral("فايل ذخيره شد"), QStringLiteral("Zorv"),
                            Prompts::Icon::Information);
}
