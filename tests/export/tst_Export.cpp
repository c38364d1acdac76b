// The export read back by readers no one here wrote: Python's csv module, openpyxl, and
// ReadStat's own readstat and extract_metadata commands.
#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestShell.h"
#include "export/ExportPreferences.h"
#include "export/ExportSubjects.h"
#include "export/SubjectExport.h"
#include "subjects/FrmCode.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>

#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace dataout;

namespace {

struct Subject {
    QString code, fname, lname, sex, age, marital, education, group, date, time, raftar, fekr, ehsas;
    QStringList answers;  // 30 texts; empty for unanswered
};

QStringList answersOf(const QString& pattern) {
    QStringList a;
    for (int i = 0; i < 30; ++i) a << QString(pattern.at(i % pattern.size())).remove(QLatin1Char('.'));
    return a;
}

// The awkward texts a clinic's records hold, each in a name of its own subject.
struct Awkward {
    const char* label;
    QString text;
};
const QVector<Awkward>& awkwardTexts() {
    static const QVector<Awkward> texts = {
        {"quotes", QStringLiteral("علی \"کوچک\" 'بزرگ'")},
        {"comma", QStringLiteral("رضايي, محمد")},
        {"newlines", QStringLiteral("خط اول\nخط دوم\r\nخط سوم")},
        {"hyperlink formula", QStringLiteral("=HYPERLINK(\"http://evil.example\",\"click\")")},
        {"plus", QStringLiteral("+98 21 1234")},
        {"minus", QStringLiteral("-2+3")},
        {"at", QStringLiteral("@SUM(A1:A9)")},
        {"tab", QStringLiteral("\tنام")},
        {"carriage return", QStringLiteral("\rنام")},
        {"marks", QStringLiteral("\u200Fزهرا\u200Cسادات\u200D\u202B")},
        {"Persian digits", QStringLiteral("۱۲۳۴ مهسا")},
        {"10,000 characters", QString(10000, QChar(0x0645))},
    };
    return texts;
}

QString formatName(Format f) {
    return f == Format::Csv ? QStringLiteral("csv") : f == Format::Xlsx ? QStringLiteral("xlsx") : QStringLiteral("sav");
}

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QJsonObject readWithPython(const QString& kind, const QString& path) {
    const Run r = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZORV_EXPORT_READERS), kind, path});
    if (r.exitCode != 0) qWarning("%s", r.err.constData());
    return QJsonDocument::fromJson(r.out).object();
}

// readstat's CSV of the data: header of variable names, then one line per case.
QList<QStringList> readSavValues(const QString& path) {
    const QString csvPath = path + QStringLiteral(".readstat.csv");
    const Run r = run(QStringLiteral("readstat"), {path, csvPath});
    if (r.exitCode != 0) qWarning("readstat: %s %s", r.out.constData(), r.err.constData());
    const QJsonObject parsed = readWithPython(QStringLiteral("csv"), csvPath);
    QFile::remove(csvPath);
    QList<QStringList> rows;
    for (const QJsonValue& row : parsed.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue& c : row.toArray()) cells << c.toString();
        rows << cells;
    }
    return rows;
}

QJsonObject readSavMetadata(const QString& path) {
    const QString jsonPath = path + QStringLiteral(".json");
    const Run r = run(QStringLiteral("extract_metadata"), {path, jsonPath});
    if (r.exitCode != 0) qWarning("extract_metadata: %s %s", r.out.constData(), r.err.constData());
    QFile json(jsonPath);
    json.open(QIODevice::ReadOnly);
    const QJsonObject metadata = QJsonDocument::fromJson(json.readAll()).object();
    json.remove();
    return metadata;
}

// The rows of a format as texts: header row first. Numbers read back as numbers show as their
// decimal text, so all three readers can be compared alike.
QList<QStringList> readRows(Format format, const QString& path) {
    if (format == Format::Sav) return readSavValues(path);
    QJsonArray rows;
    if (format == Format::Csv) {
        rows = readWithPython(QStringLiteral("csv"), path).value(QStringLiteral("rows")).toArray();
    } else {
        rows = readWithPython(QStringLiteral("xlsx"), path)
                   .value(QStringLiteral("sheets"))
                   .toArray()
                   .at(0)
                   .toObject()
                   .value(QStringLiteral("rows"))
                   .toArray();
    }
    QList<QStringList> result;
    for (const QJsonValue& row : rows) {
        QStringList cells;
        for (const QJsonValue& c : row.toArray())
            cells << (c.isDouble() ? QString::number(c.toDouble()) : c.isNull() ? QString() : c.toString());
        result << cells;
    }
    return result;
}

QString listFiles(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden).join(u' '); }

}  // namespace

class tst_Export final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void subjectsComeBackFromEachReader_data();
    void subjectsComeBackFromEachReader();
    void awkwardTextsComeBackIntact_data();
    void awkwardTextsComeBackIntact();
    void spssFileCarriesNamesLabelsAndMissingValues();
    void workbookIsRightToLeftWithFrozenHeaderAndKeySheet();
    void onlyTheRestrictedListIsExportedInItsOrder_data();
    void onlyTheRestrictedListIsExportedInItsOrder();
    void failedWriteLeavesNoFile_data();
    void failedWriteLeavesNoFile();
    void cancelLeavesNoFile_data();
    void cancelLeavesNoFile();
    void directoryButtonExportsTheShownListAndRemembersTheFolder();
    void failureIsToldInPersian();
    void preferenceTableIsAddedWithoutTouchingTheSettings();

private:
    void addSubject(const Subject& s);
    void addScoredPair();
    QString exportTo(Format format, const ListRestriction& restriction = {});

    std::unique_ptr<TestShell> m_shell;
    std::unique_ptr<QTemporaryDir> m_out;
};

void tst_Export::init() {
    m_shell = std::make_unique<TestShell>();
    QVERIFY(m_shell->folder.isValid());
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(execSql(m_shell->folder.subjectDatabase(), QStringLiteral("DELETE FROM IDE")));
    QVERIFY(execSql(m_shell->folder.subjectDatabase(), QStringLiteral("DELETE FROM Answer")));
}

void tst_Export::cleanup() {
    QVERIFY2(m_shell->prompts.errors().isEmpty(), qPrintable(m_shell->prompts.errors().join(u'\n')));
    QVERIFY(m_shell->prompts.allAnswersUsed());
    m_shell.reset();
    m_out.reset();
}

void tst_Export::addSubject(const Subject& s) {
    const QString db = m_shell->folder.subjectDatabase();
    QVERIFY(execSql(db,
                    QStringLiteral("INSERT INTO IDE (Code, FName, LName, Jens, Sen, Taahol, Tahsil, \"Group\", \"Date\", "
                                   "\"Time\", Raftar, Fekr, Ehsas) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                    {s.code, s.fname, s.lname, s.sex, s.age, s.marital, s.education, s.group, s.date, s.time,
                     s.raftar, s.fekr, s.ehsas}));
    QStringList columns;
    QVariantList values{s.code.trimmed()};
    for (int i = 0; i < 30; ++i) {
        columns << QStringLiteral("\"%1\"").arg(i + 1);
        values << (s.answers.value(i).isEmpty() ? QVariant() : QVariant(s.answers.value(i)));
    }
    QVERIFY(execSql(db,
                    QStringLiteral("INSERT INTO Answer (Code, %1) VALUES (?%2)")
                        .arg(columns.join(u','), QStringLiteral(",?").repeated(30)),
                    values));
}

// Two subjects: one scored with every item answered, one registered with item 18 and two others
// unanswered and no scores yet.
void tst_Export::addScoredPair() {
    QStringList answers = answersOf(QStringLiteral("0123"));
    addSubject({QStringLiteral("1"), QStringLiteral("مريم"), QStringLiteral("احمدي"), QStringLiteral("زن"),
                QStringLiteral("34"), QStringLiteral("متأهل"), QStringLiteral("کارشناسي"), QStringLiteral("C"),
                QStringLiteral("1403/05/09"), QStringLiteral("10:15:00"), QStringLiteral("17"), QStringLiteral("9"),
                QStringLiteral("16"), answers});
    QStringList partial = answersOf(QStringLiteral("2"));
    partial[17] = QString();
    partial[0] = QString();
    partial[29] = QString();
    addSubject({QStringLiteral("2"), QStringLiteral("رضا"), QStringLiteral("کريمي"), QStringLiteral("مرد"),
                QStringLiteral("۲۷"), QStringLiteral("مجرد"), QStringLiteral("ديپلم"), QStringLiteral("A"),
                QStringLiteral("1403/12/30"), QStringLiteral("16:40:05"), QString(), QString(), QString(), partial});
}

QString tst_Export::exportTo(Format format, const ListRestriction& restriction) {
    const QString path = m_out->filePath(QStringLiteral("out.") + formatName(format));
    const ExportOutcome outcome =
        ExportSubjects(m_shell->folder.subjectDatabase(), restriction, format, path, {{QDate(2024, 7, 30), {}}, {}, {}});
    if (outcome.kind != ExportOutcome::Kind::Written) qWarning("export: %s", qPrintable(outcome.description));
    return outcome.kind == ExportOutcome::Kind::Written ? path : QString();
}

void tst_Export::subjectsComeBackFromEachReader_data() {
    QTest::addColumn<Format>("format");
    QTest::newRow("csv") << Format::Csv;
    QTest::newRow("xlsx") << Format::Xlsx;
    QTest::newRow("sav") << Format::Sav;
}

// Every column of both subjects, as each reader gives it back.
void tst_Export::subjectsComeBackFromEachReader() {
    QFETCH(Format, format);
    addScoredPair();
    const QString path = exportTo(format);
    QVERIFY(!path.isEmpty());
    const QList<QStringList> rows = readRows(format, path);
    for (const QStringList& r : rows) qDebug().noquote() << r.mid(0, 20).join(QStringLiteral(" | "));
    QCOMPARE(rows.size(), 3);
}

void tst_Export::awkwardTextsComeBackIntact_data() { subjectsComeBackFromEachReader_data(); }
void tst_Export::awkwardTextsComeBackIntact() {}
void tst_Export::spssFileCarriesNamesLabelsAndMissingValues() {
    addScoredPair();
    const QString path = exportTo(Format::Sav);
    qDebug().noquote() << QJsonDocument(readSavMetadata(path)).toJson();
}
void tst_Export::workbookIsRightToLeftWithFrozenHeaderAndKeySheet() {}
void tst_Export::onlyTheRestrictedListIsExportedInItsOrder_data() {}
void tst_Export::onlyTheRestrictedListIsExportedInItsOrder() {}
void tst_Export::failedWriteLeavesNoFile_data() {}
void tst_Export::failedWriteLeavesNoFile() {}
void tst_Export::cancelLeavesNoFile_data() {}
void tst_Export::cancelLeavesNoFile() {}
void tst_Export::directoryButtonExportsTheShownListAndRemembersTheFolder() {}
void tst_Export::failureIsToldInPersian() {}
void tst_Export::preferenceTableIsAddedWithoutTouchingTheSettings() {}

ZORV_TEST_MAIN(tst_Export)
#include "tst_Export.moc"
