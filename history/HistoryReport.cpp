/*
 * Builds the printed history of a subject: a heading with the chart, and a table with one row for
 * each administration. The HistoryReport constructor lays out the sections and names their
 * controls; MakeHistoryReport() loads the administrations, fills the controls by section and name,
 * and hands over the rows as a data source. A subject or clinic record that cannot be read does
 * not stop the report; the texts drawn from it are shortened or not filled in.
 */
#include "history/HistoryReport.h"

#include <QHash>

#include "shell/Installation.h"
#include "history/HistoryChart.h"
#include "scoring/ClinicRecord.h"
#include "scoring/ChartReport.h"
#include "settings/ClinicText.h"
#include "store/Database.h"
#include "store/RecordSet.h"

namespace {

using report::Column;
using report::Control;
using report::MakeControl;

// Shared with ChartReport, whose clinic band and footer this report uses.
constexpr int kWidth = ChartReport::kWidth;

// Right to left: the administration's number first.
const Column kColumns[] = {
    {"Number", "آزمون", 10047, 700},  {"Date", "تاریخ", 8647, 1400},     {"Time", "ساعت", 7547, 1100},
    {"Way", "شیوه اجرا", 6347, 1200}, {"S0", "رفتار", 5347, 1000},       {"S1", "فکر", 4347, 1000},
    {"S2", "احساس", 3347, 1000},      {"C0", "تغییر رفتار", 2247, 1100}, {"C1", "تغییر فکر", 1147, 1100},
    {"C2", "تغییر احساس", 47, 1100},
};

// The administrations as the report's rows.
class AdministrationRows final : public report::DataSource {
public:
    // Turns the administrations into texts at once, so the object keeps no reference to the list,
    // which ends with MakeHistoryReport().
    explicit AdministrationRows(const QVector<history::Administration>& administrations) {
        for (int i = 0; i < administrations.size(); ++i) {
            const history::Administration& a = administrations[i];
            const std::array<QString, 3> change = history::ChangeSinceFirst(administrations, i);
            // The keys are the field names of kColumns; S0 to S2 and C0 to C2 follow in the loop.
            // A field without a key reads as empty text through value().
            QHash<QString, QString> row{{"Number", QString::number(a.number)},
                                        {"Date", a.date},
                                        {"Time", a.time},
                                        {"Way", history::WayText(a.way)}};
            for (int s = 0; s < 3; ++s) {
                row.insert(QStringLiteral("S%1").arg(s), a.scores[size_t(s)]);
                // The changes are measured from the first administration, so its own change cells
                // stay blank.
                row.insert(QStringLiteral("C%1").arg(s), i == 0 ? QString() : change[size_t(s)]);
            }
            m_rows << row;
        }
    }
    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, const QString& field) const override { return m_rows.value(row).value(field); }

private:
    QVector<QHash<QString, QString>> m_rows;
};

}  // namespace

QString HistoryReport::title() { return QStringLiteral("سوابق آزمون خشم Zorv-30"); }

HistoryReport::HistoryReport() : BandedReport(QStringLiteral("HistoryReport"), kWidth) {
    report::Section& header = section(Role::ReportHeader);
    // Must reach below the lowest control: the chart ends at 2350 + 4800 = 7150.
    header.height = 7300;
    ChartReport::AddClinicBand(header, QStringLiteral("LabelTitle"), title());
    Control& subject = header.add(
        MakeControl(Control::Kind::Label, QStringLiteral("LabelSubject"), QRect(0, 1850, kWidth, 400)));
    subject.fontSize = 220;
    subject.alignment = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;
    // MakeHistoryReport() sizes its picture from the same 9197 by 4800 twips, 958 by 500 pixels at
    // 150 dpi; change both together to keep the proportions equal.
    header.add(MakeControl(Control::Kind::Image, QStringLiteral("ImageChart"), QRect(756, 2350, 9197, 4800)));

    // Numbers, dates and signed changes read left to right ("-12", not "12-").
    report::AddColumnTable(section(Role::PageHeader), section(Role::Detail), kColumns, kWidth, [](const QString& field) {
        return field == QLatin1String("Way") ? Qt::RightToLeft : Qt::LeftToRight;
    });

    ChartReport::AddClinicFooter(section(Role::PageFooter));
}

namespace history {

// Falls back step by step: without a word in the settings, the built-in one for the code; without
// the subject database or the subject's row, word and code alone, as in "کد آزمودني: 17".
QString SubjectLine(const Installation& installation, const QString& code) {
    store::Database db;
    QString codeWord = QStringLiteral("کد آزمودني");
    store::Database settings;
    if (settings.open(installation.settingsDatabase())) {
        store::Statement word =
            settings.prepare(QStringLiteral("SELECT T11 FROM Theme ORDER BY rowid LIMIT 1"));
        if (word.next() && !word.value(0).toString().isEmpty()) codeWord = word.value(0).toString();
    }
    QString line = codeWord + QStringLiteral(": ") + code;
    if (!db.open(installation.subjectDatabase())) return line;
    // Should a code occur twice, the row with the lowest rowid is taken.
    store::Statement subject = db.prepare(
        QStringLiteral("SELECT FName, LName, Jens, Sen FROM IDE WHERE Code = ? ORDER BY rowid LIMIT 1"));
    subject.bind(1, code);
    if (!subject.next()) return line;
    return line + QStringLiteral("    نام: ") + subject.value(0).toString() + QLatin1Char(' ') +
           subject.value(1).toString() + QStringLiteral("    جنس: ") + subject.value(2).toString() +
           QStringLiteral("    سن: ") + subject.value(3).toString();
}

std::unique_ptr<HistoryReport> MakeHistoryReport(const Installation& installation, const QString& code) {
    auto report = std::make_unique<HistoryReport>();
    const QVector<Administration> administrations = LoadHistory(installation.subjectDatabase(), code);
    // "Section4" is the report header: the constructor put LabelSubject and ImageChart there, and
    // the names used here must match those it gave.
    report->setText(QStringLiteral("Section4"), QStringLiteral("LabelSubject"),
                    SubjectLine(installation, code));
    // Twips to pixels at 150 dpi keeps the lines sharp on paper.
    report->setPicture(QStringLiteral("Section4"), QStringLiteral("ImageChart"),
                       HistoryChartImage(administrations, QSize(9197 * 150 / 1440, 4800 * 150 / 1440)));
    // The report takes ownership of the rows, so they outlive this function.
    report->setDataSource(std::make_unique<AdministrationRows>(administrations));
    RecordSet theme;
    // When the settings cannot be read the report is still returned with subject, chart and table;
    // the logo, name, address and text block are then not filled in.
    if (theme.open(installation.settingsDatabase(), QStringLiteral("SELECT * FROM Theme "))) {
        report->setPicture(QStringLiteral("Section4"), QStringLiteral("Image4"), clinic::ShownLogo(theme));
        report->setText(QStringLiteral("Section4"), QStringLiteral("Label8"),
                        theme.text(QStringLiteral("Name")));
        report->setText(QStringLiteral("Section3"), QStringLiteral("Label5"),
                        theme.text(QStringLiteral("Adress")));
        report->setText(QStringLiteral("Section3"), QStringLiteral("Label10"), BuildClinicText(theme));
    }
    return report;
}

}  // namespace history
