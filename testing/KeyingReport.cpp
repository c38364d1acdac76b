/*
 * Turns the figures of double entry into a window, a print preview and a PDF file.
 * ShowKeyingReport checks the right to see them and opens the window, which reads the figures once
 * in its constructor and keeps them. The grid, the preview and the PDF are filled from that one
 * copy, so they agree with each other even if the database changes meanwhile. Both the grid and
 * the report take their cells from rowTexts and their columns from kColumns, matched by position.
 */
#include "testing/KeyingReport.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include "report/ReportPreview.h"
#include "shell/Accessibility.h"
#include "shell/Shell.h"
#include "shell/Skin.h"
#include "shell/TimedNotice.h"
#include "shell/Twips.h"

namespace {

using report::Column;
using report::Control;
using report::MakeControl;

// The right edge of the first column: 7547 + 3200 = 10747. Each column's left plus its width is
// the left of the column before it, so changing one width means moving its neighbours and perhaps
// this value.
constexpr int kWidth = 10747;
const QString kTitle = QStringLiteral("Zorv");

// Right to left: the examiner first.
const Column kColumns[] = {
    {"Name", "آزمونگر", 7547, 3200},        {"Keyings", "ورودهای بررسی‌شده", 5347, 2200},
    {"Differing", "سؤال‌های ناهمسان", 3547, 1800}, {"Wrong", "ورود نادرست", 1847, 1700},
    {"Rate", "نرخ خطا", 47, 1800},
};

QString totalsText(const doubleentry::KeyingFigures& figures) {
    return QStringLiteral("پاسخنامه‌های بررسی‌شده: %1    سؤال‌های ناهمسان: %2").arg(figures.checks).arg(figures.differing);
}

// The texts must stand in the order of kColumns, and there must be five: KeyerRows and the grid
// both pair them with the columns by index.
QStringList rowTexts(const doubleentry::KeyerFigures& keyer) {
    return {doubleentry::KeyerName(keyer.name), QString::number(keyer.keyings), QString::number(keyer.differing),
            QString::number(keyer.wrong), doubleentry::RateText(keyer.rate())};
}

class KeyerRows final : public report::DataSource {
public:
    // Formats every row at once and keeps the texts, so the figures passed in need not outlive the
    // data source.
    explicit KeyerRows(const doubleentry::KeyingFigures& figures) {
        for (const doubleentry::KeyerFigures& keyer : figures.keyers) {
            const QStringList texts = rowTexts(keyer);
            QHash<QString, QString> row;
            for (int i = 0; i < 5; ++i) row.insert(QLatin1String(kColumns[i].field), texts[i]);
            m_rows << row;
        }
    }
    int rowCount() const override { return int(m_rows.size()); }
    // A row out of range or an unknown field gives an empty string, because value() falls back to
    // a default.
    QVariant value(int row, const QString& field) const override { return m_rows.value(row).value(field); }

private:
    QVector<QHash<QString, QString>> m_rows;
};

}  // namespace

namespace doubleentry {

QString KeyerName(const QString& name) { return name.isEmpty() ? QStringLiteral("بدون حساب کاربری") : name; }

// For example, 3 wrong items in 2 keyings are 3 of 60, shown as 5.0 and the sign. QString::number
// ignores the locale, so the digits are Latin and the decimal mark is a point.
QString RateText(double rate) { return QString::number(rate, 'f', 1) + QStringLiteral("٪"); }

void ShowKeyingReport(QWidget* parent, Shell& shell) {
    // Checked before the window is made, since its constructor already reads the figures.
    if (!shell.may(Action::Accounts)) {
        shell.prompts.message(parent, RefusedText(), kTitle, Prompts::Icon::Warning);
        return;
    }
    auto* window = new KeyingReportWindow(shell, parent);
    // show() returns at once and nobody keeps the pointer, so the window deletes itself when
    // closed. It holds a reference to the shell, which must outlive it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

}  // namespace doubleentry

QString KeyingReport::title() { return QStringLiteral("گزارش ورود دوباره پاسخنامه"); }

KeyingReport::KeyingReport(const doubleentry::KeyingFigures& figures)
    : BandedReport(QStringLiteral("KeyingReport"), kWidth) {
    // The title takes 100 to 600 and the totals 700 to 1100 of the 1300 high band; the rest is
    // space before the table.
    report::Section& header = section(Role::ReportHeader);
    header.height = 1300;
    Control& heading = header.add(
        MakeControl(Control::Kind::Label, QStringLiteral("LabelTitle"), QRect(0, 100, kWidth, 500)));
    heading.text = title();
    heading.fontSize = 300;
    heading.bold = true;
    Control& totals = header.add(
        MakeControl(Control::Kind::Label, QStringLiteral("LabelTotals"), QRect(0, 700, kWidth, 400)));
    totals.text = totalsText(figures);
    totals.fontSize = 220;
    // AlignAbsolute keeps the text at the right edge; without it a right-to-left layout would
    // mirror it to the left.
    totals.alignment = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;

    // A name may be in Persian or Latin letters, so its own text decides its direction; the number
    // columns are fixed left to right.
    report::AddColumnTable(section(Role::PageHeader), section(Role::Detail), kColumns, kWidth, [](const QString& field) {
        return field == QLatin1String("Name") ? Qt::LayoutDirectionAuto : Qt::LeftToRight;
    });
    setDataSource(std::make_unique<KeyerRows>(figures));
}

KeyingReportWindow::KeyingReportWindow(Shell& shell, QWidget* parent)
    : QDialog(parent), m_shell(shell), m_figures(doubleentry::ReadKeyingFigures(shell.installation.subjectDatabase())) {
    setObjectName(QStringLiteral("KeyingReportWindow"));
    setWindowTitle(KeyingReport::title());
    auto* page = new QVBoxLayout(this);
    // After a failed read the label says so in place of totals, which would look like real counts.
    m_totals = new QLabel(m_figures.ok ? totalsText(m_figures)
                                       : QStringLiteral("ورودهای پاسخنامه از پایگاه داده خوانده نشد."),
                          this);
    m_totals->setObjectName(QStringLiteral("LabelTotals"));
    page->addWidget(m_totals);
    m_grid = new QTableWidget(int(m_figures.keyers.size()), 5, this);
    m_grid->setObjectName(QStringLiteral("GridKeyers"));
    m_grid->setAccessibleName(KeyingReport::title());
    QStringList headers;
    for (const Column& column : kColumns) headers << QString::fromUtf8(column.title);
    m_grid->setHorizontalHeaderLabels(headers);
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (int row = 0; row < m_figures.keyers.size(); ++row) {
        const QStringList texts = rowTexts(m_figures.keyers[row]);
        for (int column = 0; column < 5; ++column) {
            auto* cell = new QTableWidgetItem(texts[column]);
            cell->setTextAlignment(Qt::AlignCenter);
            m_grid->setItem(row, column, cell);
        }
    }
    page->addWidget(m_grid, 1);
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        // In a dialog push buttons are auto-default, so Enter could otherwise set off a print or
        // an export.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* print = button("CommandPrint", "چاپ");
    QPushButton* pdf = button("CommandPdf", "ذخيره PDF");
    QPushButton* exit = button("CommandExit", "خروج");
    // Depends on the read having succeeded, not on there being rows: figures without any examiner
    // can still be printed.
    print->setEnabled(m_figures.ok);
    pdf->setEnabled(m_figures.ok);
    page->addLayout(buttons);
    connect(print, &QPushButton::clicked, this, &KeyingReportWindow::printReport);
    connect(pdf, &QPushButton::clicked, this, &KeyingReportWindow::exportPdf);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    resize(twipsSize(8400, 4200));
    ApplyCurrentSkin(this, m_shell.installation);
    NameControlsFromLabels(this);
}

void KeyingReportWindow::printReport() {
    // Each print builds a new report and hands its ownership to the preview.
    OpenReportPreview(std::make_unique<KeyingReport>(m_figures), m_shell.prompts, this);
}

// True only when the file was written. False covers both a cancelled file dialog, which passes
// silently, and a failed write, which is reported.
bool KeyingReportWindow::exportPdf() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString path = m_shell.prompts.saveFileName(this, KeyingReport::title(),
                                                QDir(folder).filePath(QStringLiteral("Zorv-double-entry.pdf")),
                                                QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return false;
    // Only a name without any suffix is completed: "figures" becomes "figures.pdf", while
    // "figures.txt" stays as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    KeyingReport report(m_figures);
    if (!WriteReportPdf(report, path)) {
        m_shell.prompts.message(this, QStringLiteral("فایل PDF نوشته نشد."), kTitle, Prompts::Icon::Warning);
        return false;
    }
    ShowTimedNotice(this, QStringLiteral("ذخيره شد"));
    return true;
}
