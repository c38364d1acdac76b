// The PDF writer alone: the report of subjects over rows held in memory (so no database read is
// measured), written to a file through cairo and Pango, and for comparison through Qt's own PDF
// writer, at 1,000 and 10,000 subjects.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "scoring/SubjectsReport.h"
#include "report/ReportPreview.h"

namespace {

// Rows as a clinic's are: names and particulars that repeat, codes that do not.
class MemoryRows final : public report::DataSource {
public:
    explicit MemoryRows(int rows) : m_rows(rows) {}
    int rowCount() const override { return m_rows; }
    // Each value is worked out from the row number, so nothing is stored per row and two passes
    // over the same row agree. Row 8, for example, gives code 1008, first[1], last[2], study[0],
    // group D, Sen 26 and, being even, the second Jens word.
    QVariant value(int row, const QString& field) const override {
        static const QStringList first{"مريم", "علي", "زهرا", "محمد", "لاله", "حسين", "فاطمه"};
        static const QStringList last{"حسيني", "فلاحي", "احمدي", "کريمي", "صلاحي", "رضايي"};
        static const QStringList study{"ديپلم", "ليسانس", "فوق ليسانس", "دکترا"};
        if (field == QLatin1String("Code")) return QString::number(1000 + row);
        if (field == QLatin1String("FName")) return first[row % first.size()];
        if (field == QLatin1String("LName")) return last[row % last.size()];
        if (field == QLatin1String("Tahsil")) return study[row % study.size()];
        if (field == QLatin1String("Group")) return QString(QChar('A' + row % 5));
        if (field == QLatin1String("Sen")) return QString::number(18 + row % 50);
        if (field == QLatin1String("Jens")) return row % 2 ? QStringLiteral("مرد") : QStringLiteral("زن");
        // Any field not named above gets a small number from 0 to 36, so an unknown field name
        // yields a value too, not an invalid QVariant.
        return QString::number(row % 37);
    }

private:
    int m_rows;
};

// Builds the report both benchmarks print, so they differ in the writer and not in the content.
// The report takes ownership of the rows.
std::unique_ptr<SubjectsReport> makeReport(int rows) {
    auto report = std::make_unique<SubjectsReport>();
    report->setText(QStringLiteral("Section4"), QStringLiteral("Label9"),
                    QStringLiteral("کلينيک روانشناسي آرامش"));
    report->setText(QStringLiteral("Section3"), QStringLiteral("Label4"),
                    QStringLiteral("تهران، خيابان وليعصر، پلاک ۱۲ طبقه ۳"));
    report->setText(QStringLiteral("Section3"), QStringLiteral("Label8"),
                    QStringLiteral("info@aramesh.ir\r\n021-88888888\r\n"));
    report->setDataSource(std::make_unique<MemoryRows>(rows));
    return report;
}

// The report is made once, outside the timed loop; each iteration writes the same path again.
void BM_PdfWriter(benchmark::State& state) {
    QTemporaryDir dir;
    const auto report = makeReport(int(state.range(0)));
    const QString path = dir.filePath(QStringLiteral("r.pdf"));
    for (auto _ : state)
        if (!WriteReportPdf(*report, path)) state.SkipWithError("not written");
    state.counters["subjects"] = double(state.range(0));
    // Read after the loop, so this is the size of the last file written, in units of 1,000,000
    // bytes.
    state.counters["file_MB"] = QFileInfo(path).size() / 1e6;
}
BENCHMARK(BM_PdfWriter)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QtPdfWriter(benchmark::State& state) {
    QTemporaryDir dir;
    const auto report = makeReport(int(state.range(0)));
    const QString path = dir.filePath(QStringLiteral("r.pdf"));
    for (auto _ : state) {
        // The writer is made and destroyed inside the loop, so its set-up and the closing of the
        // file are part of the measured time.
        QPdfWriter writer(path);
        writer.setResolution(1200);
        writer.setPageLayout(DefaultReportPage());
        if (!report->print(writer)) state.SkipWithError("not written");
    }
    state.counters["subjects"] = double(state.range(0));
    state.counters["file_MB"] = QFileInfo(path).size() / 1e6;
}
BENCHMARK(BM_QtPdfWriter)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when QApplication is constructed, so the variable has to be set
    // before that. A non-empty value from the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
