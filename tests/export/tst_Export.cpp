// The export read back by readers no one here wrote: Python's csv module, openpyxl, and
// ReadStat's own readstat and extract_metadata commands.
#include <sys/resource.h>

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <csignal>
#include <memory>

#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestServer.h"
#include "TestShell.h"
#include "export/ExportPreferences.h"
#include "export/ExportSubjects.h"
#include "export/SubjectExport.h"
#include "store/ServerMigration.h"
#include "store/Database.h"
#include "subjects/SubjectDirectory.h"

using namespace dataout;

namespace {

// Fields are texts in the order of the IDE columns that addSubject binds. addScoredPair fills the
// struct by position, so a field moved here must move there and in addSubject too. Fields left out
// stay null strings.
struct Subject {
    QString code, fname, lname, sex, age, marital, education, group, date, time, raftar, fekr, ehsas;
    QStringList answers;  // 30 texts; empty for unanswered
};

// Repeats the pattern over the 30 items: "0123" gives item 1 "0", item 4 "3", item 5 "0" and item
// 30 "1". A '.' becomes an empty text, which addSubject stores as unanswered. The pattern must not
// be empty, because its length is the divisor.
QStringList answersOf(const QString& pattern) {
    QStringList a;
    for (int i = 0; i < 30; ++i) a << QString(pattern.at(i % pattern.size())).remove(QLatin1Char('.'));
    return a;
}

// A subject with only a code, a first name, a group and answers.
Subject named(const QString& code, const QString& fname, const QString& group,
              const QStringList& answers = {}) {
    // With no answers given the list stays empty, and addSubject then stores all 30 items as NULL.
    Subject s;
    s.code = code;
    s.fname = fname;
    s.group = group;
    s.answers = answers;
    return s;
}

// The awkward texts a clinic's records hold, each in a name of its own subject.
struct Awkward {
    // Passed to QVERIFY2 as the failure message, so a failing row says which kind of text was
    // damaged.
    const char* label;
    QString text;
};
// Position matters: the text at index i is stored under code i + 1 and looked for in row i + 1 of
// the export, after the header. Six of the texts start with a character that gets an apostrophe in
// CSV.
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
        {"Excel escape look-alike", QStringLiteral("_x0041_ نام_x000D_")},
        {"10,000 characters", QString(10000, QChar(0x0645))},
    };
    return texts;
}

// Serves as both the file extension and the test row's name, so the readers and the listing checks
// depend on these exact words.
QString formatName(Format f) {
    return f == Format::Csv    ? QStringLiteral("csv")
           : f == Format::Xlsx ? QStringLiteral("xlsx")
                               : QStringLiteral("sav");
}

// An exit code of -1 marks a program that crashed; callers treat whatever is not 0 as a failure
// and print what the program wrote.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks for up to 120 seconds. QProcess collects both streams while it waits, so a program with
// much output does not stall on a full pipe, and the two stay apart: JSON from standard output is
// not mixed with error messages.
Run run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// The kind picks what the script does with the file: "csv" and "xlsx" return its contents,
// "csv-types" the type of each column. A failed run only warns here and gives an empty object, so
// it is the caller's comparison of rows or types that fails the test.
QJsonObject readWithPython(const QString& kind, const QString& path) {
    const Run r = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZORV_EXPORT_READERS), kind, path});
    if (r.exitCode != 0) qWarning("%s", r.err.constData());
    return QJsonDocument::fromJson(r.out).object();
}

// readstat's CSV of the data: header of variable names, then one line per case.
QList<QStringList> readSavValues(const QString& path) {
    // The .csv ending matters, since readstat chooses its output format from the file name. For
    // out.sav the intermediate file is out.sav.readstat.csv, in the same folder.
    const QString csvPath = path + QStringLiteral(".readstat.csv");
    const Run r = run(QStringLiteral("readstat"), {path, csvPath});
    if (r.exitCode != 0) qWarning("readstat: %s %s", r.out.constData(), r.err.constData());
    // The intermediate file goes through Python's csv reader rather than being split at line ends,
    // because a quoted cell may itself hold commas and line breaks.
    const QJsonObject parsed = readWithPython(QStringLiteral("csv"), csvPath);
    // Removed only after it has been parsed, so that the folder again holds nothing but the
    // export.
    QFile::remove(csvPath);
    QList<QStringList> rows;
    for (const QJsonValue& row : parsed.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue& c : row.toArray()) cells << c.toString();
        rows << cells;
    }
    return rows;
}

// The tool writes its JSON to a file beside the export, which is read and then removed. If the
// tool fails, the parse yields an empty object and the caller's count of variables does not match.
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
    // These cells are all texts, numbers included, in readstat's own notation; normalised() brings
    // them to the form the other readers give.
    if (format == Format::Sav) return readSavValues(path);
    QJsonArray rows;
    if (format == Format::Csv) {
        rows = readWithPython(QStringLiteral("csv"), path).value(QStringLiteral("rows")).toArray();
    } else {
        // Takes the first sheet only, the one with the subjects; the second is the key sheet,
        // which has its own test.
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
        // openpyxl gives real numbers and nulls: 34.0 becomes "34" and an empty cell an empty
        // text, which is how the csv reader shows them. QString::number keeps six significant
        // digits, enough for the ages, scores and answers stored here.
        for (const QJsonValue& c : row.toArray())
            cells << (c.isDouble() ? QString::number(c.toDouble()) : c.isNull() ? QString() : c.toString());
        result << cells;
    }
    return result;
}

// Hidden files are listed too, so a temporary file left behind under a dotted name would be
// noticed. Names come sorted and joined by spaces; a folder without files gives an empty string.
QString listFiles(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).join(u' ');
}

}  // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data. init and cleanup run around every row, so each row starts with emptied tables
// and a new output folder.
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
    void ageTypedInLettersLeavesTheAgeColumnNumeric_data();
    void ageTypedInLettersLeavesTheAgeColumnNumeric();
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
    void serverGivesTheSameFile_data();
    void serverGivesTheSameFile();

private:
    // These helpers stay outside the slots section: Qt Test would run a slot without parameters,
    // such as addScoredPair, as a test of its own.
    void addSubject(const Subject& s);
    void addScoredPair();
    QString exportTo(Format format, const ListRestriction& restriction = {});

    std::unique_ptr<TestShell> m_shell;
    // The fixture's own connection, used to write subjects. The export is given the path of the
    // same database, not this object.
    store::Database m_db;
    // Kept apart from the shell's folder, where the databases lie, so that a listing shows just
    // what an export left behind.
    std::unique_ptr<QTemporaryDir> m_out;
};

// The shell comes first because its folder supplies the database path. A failed check returns at
// once and the steps after it do not run.
void tst_Export::init() {
    m_shell = std::make_unique<TestShell>();
    QVERIFY(m_shell->folder.isValid());
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_db.open(m_shell->folder.subjectDatabase()));
    // The fixture's own rows need no durable commits.
    QVERIFY(m_db.exec(QStringLiteral("PRAGMA synchronous = OFF")));
    // Both tables are emptied so that the row counts in the tests, such as header plus two, count
    // only the subjects a test adds itself.
    QVERIFY(m_db.exec(QStringLiteral("DELETE FROM IDE")));
    QVERIFY(m_db.exec(QStringLiteral("DELETE FROM Answer")));
}

// The prompts are checked while the shell still exists: an error shown unasked, or a scripted
// answer no dialog used, fails the test. The connection is then closed before the shell that holds
// the database folder goes.
void tst_Export::cleanup() {
    QVERIFY2(m_shell->prompts.errors().isEmpty(), qPrintable(m_shell->prompts.errors().join(u'\n')));
    QVERIFY(m_shell->prompts.allAnswersUsed());
    m_db.close();
    m_shell.reset();
    m_out.reset();
}

// A subject is one row in IDE and one in Answer, tied together by the code. Both are written even
// when there are no answers.
void tst_Export::addSubject(const Subject& s) {
    store::Statement subject = m_db.prepare(QStringLiteral(
        "INSERT INTO IDE (Code, FName, LName, Jens, Sen, Taahol, Tahsil, \"Group\", \"Date\", \"Time\", "
        "Raftar, Fekr, Ehsas) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    // Parameters count from 1, and the values in the loop must stand in the same order as the
    // thirteen columns named in the statement above.
    int i = 1;
    for (const QString& v : {s.code, s.fname, s.lname, s.sex, s.age, s.marital, s.education, s.group, s.date,
                             s.time, s.raftar, s.fekr, s.ehsas})
        subject.bind(i++, v);
    QVERIFY2(subject.run(), qPrintable(m_db.lastError()));
    // The answer columns are named by bare numbers, so they need double quotes; without them SQL
    // would read 1 as a number, not as a column.
    QStringList columns;
    for (int item = 1; item <= 30; ++item) columns << QStringLiteral("\"%1\"").arg(item);
    // One placeholder for the code and thirty repeated ones make 31 parameters.
    store::Statement answer = m_db.prepare(QStringLiteral("INSERT INTO Answer (Code, %1) VALUES (?%2)")
                                               .arg(columns.join(u','), QStringLiteral(",?").repeated(30)));
    // The code goes into Answer trimmed but into IDE as given, so a code with blanks around it
    // differs between the two tables.
    answer.bind(1, s.code.trimmed());
    // Item index 0 goes to parameter 2, since the code holds parameter 1. value() gives an empty
    // text past the end of a short list, so missing and empty answers alike are bound as NULL.
    for (int item = 0; item < 30; ++item)
        answer.bind(item + 2, s.answers.value(item).isEmpty() ? QVariant() : QVariant(s.answers.value(item)));
    QVERIFY2(answer.run(), qPrintable(m_db.lastError()));
}

// Two subjects: one scored with every item answered, one registered with item 18 and two others
// unanswered and no scores yet.
void tst_Export::addScoredPair() {
    QStringList answers = answersOf(QStringLiteral("0123"));
    addSubject({QStringLiteral("1"), QStringLiteral("مريم"), QStringLiteral("احمدي"), QStringLiteral("زن"),
                QStringLiteral("34"), QStringLiteral("متأهل"), QStringLiteral("کارشناسي"),
                QStringLiteral("C"), QStringLiteral("1403/05/09"), QStringLiteral("10:15:00"),
                QStringLiteral("17"), QStringLiteral("9"), QStringLiteral("16"), answers});
    QStringList partial = answersOf(QStringLiteral("2"));
    // Index 17 is item 18, which the key sheet marks as reversed; indexes 0 and 29 are the first
    // and last items, where a column shifted by one would show.
    partial[17] = QString();
    partial[0] = QString();
    partial[29] = QString();
    // The three scores are null strings, and the age is in Persian digits, so the numeric age
    // column and the age as typed must differ for this subject.
    addSubject({QStringLiteral("2"), QStringLiteral("رضا"), QStringLiteral("کريمي"), QStringLiteral("مرد"),
                QStringLiteral("۲۷"), QStringLiteral("مجرد"), QStringLiteral("ديپلم"), QStringLiteral("A"),
                QStringLiteral("1403/12/30"), QStringLiteral("16:40:05"), QString(), QString(), QString(),
                partial});
}

// Writes out.csv, out.xlsx or out.sav and returns its path, or an empty string for every outcome
// but Written, which callers must check before reading. The day is fixed at 30 July 2024 so that
// the result does not depend on when the test runs.
QString tst_Export::exportTo(Format format, const ListRestriction& restriction) {
    const QString path = m_out->filePath(QStringLiteral("out.") + formatName(format));
    const ExportOutcome outcome = ExportSubjects(m_shell->folder.subjectDatabase(), restriction, format, path,
                                                 {{QDate(2024, 7, 30), {}}, {}, {}});
    if (outcome.kind != ExportOutcome::Kind::Written) qWarning("export: %s", qPrintable(outcome.description));
    return outcome.kind == ExportOutcome::Kind::Written ? path : QString();
}

// Also supplies the rows of the awkward text and cancel tests, so a format added here is tried
// there as well.
void tst_Export::subjectsComeBackFromEachReader_data() {
    QTest::addColumn<Format>("format");
    QTest::newRow("csv") << Format::Csv;
    QTest::newRow("xlsx") << Format::Xlsx;
    QTest::newRow("sav") << Format::Sav;
}

// A reader's cell as text: numbers in their shortest decimal form ("34.000000" and 34.0 are
// "34"), and the SPSS date (seconds since 14 October 1582) as its ISO day.
QString normalised(Format format, const QString& column, const QString& cell) {
    bool number = false;
    const double value = cell.toDouble(&number);
    if (!number) return cell;
    // The value is divided by the 86400 seconds of a day: 13941676800 gives 161362 days, which
    // added to 14 October 1582 is 2024-07-30.
    if (format == Format::Sav && column == QLatin1String("date"))
        return QDate(1582, 10, 14).addDays(qint64(value / 86400)).toString(Qt::ISODate);
    return QString::number(value);
}

// Every column of both subjects, as each reader gives it back.
void tst_Export::subjectsComeBackFromEachReader() {
    QFETCH(Format, format);
    addScoredPair();
    const QString path = exportTo(format);
    QVERIFY(!path.isEmpty());
    // Listed before reading, because the SPSS reader puts a file of its own in this folder. A
    // single name also shows that the export left no temporary file.
    QCOMPARE(listFiles(m_out->path()), QStringLiteral("out.") + formatName(format));
    const QList<QStringList> rows = readRows(format, path);
    QCOMPARE(rows.size(), 3);

    QStringList names;
    for (const ExportColumn& c : ExportColumns()) names << QString::fromLatin1(c.name);
    // The workbook is headed by the columns' titles, the other two formats by their ASCII names.
    QStringList header;
    for (const ExportColumn& c : ExportColumns())
        header << (format == Format::Xlsx ? c.title : QString::fromLatin1(c.name));
    QCOMPARE(rows[0], header);

    // Item 18 as stored (not recoded); the second subject has items 1, 18 and 30 unanswered and
    // no scores. Age "۲۷" was stored in Persian digits.
    const bool sav = format == Format::Sav;
    // The order follows ExportColumns: sixteen cells, then the thirty answers. Only the SPSS file
    // holds codes for sex, marital status and education; the others hold the words. "34" stands
    // twice, as the number and as typed, and the last "0" counts the unanswered items.
    QStringList first{"1",
                      "مريم",
                      "احمدي",
                      sav ? "2" : "زن",
                      "34",
                      "34",
                      sav ? "2" : "متأهل",
                      sav ? "2" : "کارشناسي",
                      "C",
                      "1403/05/09",
                      "2024-07-30",
                      "10:15:00",
                      "17",
                      "9",
                      "16",
                      "0"};
    for (int i = 0; i < 30; ++i) first << QString::number(i % 4);
    // The codes do not follow the order of the rows: this second subject has code 1 in all three
    // coded fields, while the first has 2. The empty texts are the missing scores, and "3" counts
    // the unanswered items.
    QStringList second{"2",
                       "رضا",
                       "کريمي",
                       sav ? "1" : "مرد",
                       "27",
                       "۲۷",
                       sav ? "1" : "مجرد",
                       sav ? "1" : "ديپلم",
                       "A",
                       "1403/12/30",
                       "2025-03-20",
                       "16:40:05",
                       "",
                       "",
                       "",
                       "3"};
    // An unanswered item is the code 9 in the SPSS file and an empty cell elsewhere. Indexes 0, 17
    // and 29 are the items addScoredPair cleared.
    for (int i = 0; i < 30; ++i) second << ((i == 0 || i == 17 || i == 29) ? (sav ? "9" : "") : "2");
    const QList<QStringList> expected{first, second};
    for (int r = 0; r < 2; ++r) {
        QStringList got;
        // Row 0 is the header, hence r + 1. value() gives an empty text for a cell that is not
        // there, so a short row shows up as a difference instead of an index out of range.
        for (int c = 0; c < names.size(); ++c) got << normalised(format, names[c], rows[r + 1].value(c));
        QCOMPARE(got, expected[r]);
    }
}

void tst_Export::awkwardTextsComeBackIntact_data() { subjectsComeBackFromEachReader_data(); }

// Quotes, commas, line breaks, formulas, direction and joiner marks, Persian digits and very
// long names come back as stored; in CSV a text a spreadsheet would run as a formula carries a
// leading apostrophe instead.
void tst_Export::awkwardTextsComeBackIntact() {
    QFETCH(Format, format);
    const QVector<Awkward>& texts = awkwardTexts();
    for (int i = 0; i < texts.size(); ++i) {
        Subject s =
            named(QString::number(i + 1), texts[i].text, QStringLiteral("B"), answersOf(QStringLiteral("1")));
        // The same text stands in both name columns, so it is tested twice in a row, and damage to
        // the first would also shift the second.
        s.lname = texts[i].text;
        s.date = QStringLiteral("1403/01/01");
        addSubject(s);
    }
    const QString path = exportTo(format);
    QVERIFY(!path.isEmpty());
    const QList<QStringList> rows = readRows(format, path);
    // A line break or comma that escaped its quotes would split a record; the count catches extra
    // rows before the cells are compared.
    QCOMPARE(rows.size(), texts.size() + 1);
    for (int i = 0; i < texts.size(); ++i) {
        QString expected = texts[i].text;
        // Only the first character decides: "-2+3" is expected as "'-2+3", while "رضايي, محمد"
        // stays as it is. The workbook and the SPSS file are expected to hold the text unchanged
        // in every case. front() needs a text that is not empty, which holds for the whole list.
        if (format == Format::Csv && QStringLiteral("=+-@\t\r").contains(expected.front()))
            expected.prepend(QLatin1Char('\''));
        QVERIFY2(rows[i + 1].value(1) == expected, texts[i].label);
        QVERIFY2(rows[i + 1].value(2) == expected, texts[i].label);
        // The code confirms that this is the right subject's row, not a neighbour's after a shift.
        QCOMPARE(rows[i + 1].value(0), QString::number(i + 1));
    }
}

// Variable names in ASCII, Persian labels, value labels for the coded fields and the answers,
// the unanswered code declared missing, a real date type, and UTF-8 as the file's encoding.
void tst_Export::ageTypedInLettersLeavesTheAgeColumnNumeric_data() {
    QTest::addColumn<Format>("format");
    QTest::newRow("csv") << Format::Csv;
    QTest::newRow("xlsx") << Format::Xlsx;
}

// One age typed in letters no longer turns the age column into text for a statistics program:
// that cell is empty, and the age as typed stands in the column beside it.
void tst_Export::ageTypedInLettersLeavesTheAgeColumnNumeric() {
    QFETCH(Format, format);
    Subject thirty = named(QStringLiteral("1"), QStringLiteral("مريم"), QStringLiteral("A"));
    thirty.age = QStringLiteral("سی");
    Subject aged = named(QStringLiteral("2"), QStringLiteral("رضا"), QStringLiteral("A"));
    aged.age = QStringLiteral("41");
    addSubject(thirty);
    addSubject(aged);
    const QString path = exportTo(format);
    QVERIFY(!path.isEmpty());
    // The position is fixed here and checked against the column names just below, so a column
    // inserted earlier fails there and not in the less clear comparisons further on.
    const int age = 4;
    QCOMPARE(QString::fromLatin1(ExportColumns()[age].name), QStringLiteral("age"));
    QCOMPARE(QString::fromLatin1(ExportColumns()[age + 1].name), QStringLiteral("age_text"));
    if (format == Format::Csv) {
        // Read as R's read.csv reads it: a column is numeric when every cell that is not empty is
        // a number.
        const QJsonObject types = readWithPython(QStringLiteral("csv-types"), path);
        QCOMPARE(types.value(QStringLiteral("age")).toString(), QStringLiteral("numeric"));
        QCOMPARE(types.value(QStringLiteral("age_text")).toString(), QStringLiteral("character"));
    } else {
        const QJsonObject sheet =
            readWithPython(QStringLiteral("xlsx"), path).value(QStringLiteral("sheets")).toArray().at(0).toObject();
        const QJsonArray types = sheet.value(QStringLiteral("types")).toArray();
        // Row 0 is the header and row 1 the age in letters, so row 2 is the age 41, which must be
        // a number cell.
        QCOMPARE(types.at(2).toArray().at(age).toString(), QStringLiteral("n"));
    }
    const QList<QStringList> rows = readRows(format, path);
    QCOMPARE(rows.size(), 3);
    // mid(age, 2) takes the number and the text beside it: the age in letters leaves the first
    // empty and keeps the second, while 41 fills both.
    QCOMPARE(rows[1].mid(age, 2), (QStringList{QString(), QStringLiteral("سی")}));
    QCOMPARE(rows[2].mid(age, 2), (QStringList{QStringLiteral("41"), QStringLiteral("41")}));
}

void tst_Export::spssFileCarriesNamesLabelsAndMissingValues() {
    addScoredPair();
    const QString path = exportTo(Format::Sav);
    QVERIFY(!path.isEmpty());
    const QJsonArray variables = readSavMetadata(path).value(QStringLiteral("variables")).toArray();
    // Must come before the loop, which uses the same index for both lists; a failed comparison
    // leaves the test, so the loop cannot run past the end of the columns.
    QCOMPARE(variables.size(), ExportColumns().size());
    QHash<QString, QJsonObject> byName;
    for (int i = 0; i < variables.size(); ++i) {
        const QJsonObject v = variables[i].toObject();
        QCOMPARE(v.value(QStringLiteral("name")).toString(), QString::fromLatin1(ExportColumns()[i].name));
        QCOMPARE(v.value(QStringLiteral("label")).toString(), ExportColumns()[i].title);
        byName.insert(v.value(QStringLiteral("name")).toString(), v);
    }
    // Renders a variable's value labels as "code=label" texts in the order the file holds them, so
    // codes, words and order are compared in one go.
    const auto labels = [&](const char* name) {
        QStringList out;
        for (const QJsonValue& c :
             byName.value(QString::fromLatin1(name)).value(QStringLiteral("categories")).toArray())
            out << QStringLiteral("%1=%2")
                       .arg(c[QStringLiteral("code")].toInt())
                       .arg(c[QStringLiteral("label")].toString());
        return out;
    };
    QCOMPARE(labels("sex"), (QStringList{"1=مرد", "2=زن"}));
    QCOMPARE(labels("marital"), (QStringList{"1=مجرد", "2=متأهل"}));
    QCOMPARE(labels("education"), (QStringList{"1=ديپلم", "2=کارشناسي"}));
    // The first item, the reversed item 18 and the last one. Code 9 has to be both labelled and
    // declared missing: the label alone would let a statistics program count it as an answer.
    for (const char* item : {"q01", "q18", "q30"}) {
        QCOMPARE(labels(item), (QStringList{"0=هرگز", "1=به ندرت", "2=گاهي اوقات", "3=هميشه", "9=بي پاسخ"}));
        QCOMPARE(byName.value(QString::fromLatin1(item))
                     .value(QStringLiteral("missing"))[QStringLiteral("values")]
                     .toArray(),
                 (QJsonArray{9}));
    }
    QCOMPARE(byName.value(QStringLiteral("date")).value(QStringLiteral("format")).toString(),
             QStringLiteral("DATE"));
    // Both codes consist of digits, yet the variable must stay text.
    QCOMPARE(byName.value(QStringLiteral("code")).value(QStringLiteral("type")).toString(),
             QStringLiteral("STRING"));

    // Given one file and no output name, readstat prints a summary, which includes the file's
    // encoding.
    const Run summary = run(QStringLiteral("readstat"), {path});
    QVERIFY2(summary.out.contains("UTF-8"), summary.out.constData());
}

void tst_Export::workbookIsRightToLeftWithFrozenHeaderAndKeySheet() {
    addScoredPair();
    // The restriction to group C leaves only the scored subject, so row 1 of the sheet has a
    // number in every score and answer cell checked below.
    const QString path = exportTo(Format::Xlsx, {QStringLiteral("Group"), QStringLiteral("C")});
    QVERIFY(!path.isEmpty());
    const QJsonArray sheets =
        readWithPython(QStringLiteral("xlsx"), path).value(QStringLiteral("sheets")).toArray();
    QCOMPARE(sheets.size(), 2);
    const QJsonObject data = sheets[0].toObject();
    QVERIFY(data.value(QStringLiteral("rightToLeft")).toBool());
    // The frozen pane is named by its top left scrolling cell: A2 keeps row 1, the header, in
    // place and no column.
    QCOMPARE(data.value(QStringLiteral("frozen")).toString(), QStringLiteral("A2"));
    // Numbers are number cells, the Gregorian day a date cell, the code a text.
    const QJsonArray types = data.value(QStringLiteral("types")).toArray()[1].toArray();
    QCOMPARE(types[0].toString(), QStringLiteral("s"));
    QCOMPARE(types[4].toString(), QStringLiteral("n"));
    QCOMPARE(types[5].toString(), QStringLiteral("s"));  // the age as typed
    QCOMPARE(types[10].toString(), QStringLiteral("d"));
    // Index 12 is the first score and index 16 the first answer, after the sixteen leading
    // columns.
    QCOMPARE(types[12].toString(), QStringLiteral("n"));
    QCOMPARE(types[16].toString(), QStringLiteral("n"));

    // Cells are joined by " | " and rows by line breaks, so one text search checks that a name and
    // its explanation stand side by side in the same row.
    QStringList key;
    for (const QJsonValue& row : sheets[1].toObject().value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue& c : row.toArray()) cells << c.toString();
        key << cells.join(QStringLiteral(" | "));
    }
    QVERIFY(sheets[1].toObject().value(QStringLiteral("rightToLeft")).toBool());
    const QString all = key.join(u'\n');
    // The three item lists checked here hold 12, 7 and 11 items: each of the 30 items belongs to
    // exactly one scale.
    QVERIFY2(all.contains(QStringLiteral(
                 "رفتار پرخاشگرانه (raftar) | 15، 16، 17، 19، 20، 23، 24، 25، 26، 27، 28، 30")),
             qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("سن (age، age_text) | ستون سن عدد است")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("فکر پرخاشگرانه (fekr) | 6، 8، 9، 18 (معکوس)، 21، 22، 29")),
             qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("احساس پرخاشگرانه (ehsas) | 1، 2، 3، 4، 5، 7، 10، 11، 12، 13، 14")),
             qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("1403/05/09  (2024-07-30)")), qPrintable(all));
}

void tst_Export::onlyTheRestrictedListIsExportedInItsOrder_data() {
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("codes");
    struct Case {
        const char* name;
        QString field;
        QString value;
        QStringList codes;
    };
    // An empty field name means no restriction, whereas a field with an empty value matches no
    // subject. The codes are the expected rows, in order.
    const QVector<Case> cases = {
        {"whole list in stored order", {}, {}, {"30", "4", "17", "5"}},
        {"group C", QStringLiteral("Group"), QStringLiteral("C"), {"30", "17"}},
        {"field named in another case", QStringLiteral("group"), QStringLiteral("C"), {"30", "17"}},
        {"quote in the name is a literal", QStringLiteral("FName"), QStringLiteral("O'Neil"), {"5"}},
        {"injection matches nothing", QStringLiteral("FName"), QStringLiteral("x' OR '1'='1"), {}},
        {"empty group box shows no one", QStringLiteral("Group"), QString(), {}},
    };
    // Each of the six cases runs in each of the three formats, 18 rows in all, named like "csv,
    // group C".
    for (const Format f : {Format::Csv, Format::Xlsx, Format::Sav})
        for (const Case& c : cases)
            QTest::addRow("%s, %s", qPrintable(formatName(f)), c.name) << f << c.field << c.value << c.codes;
}

// The export holds the rows the grid shows: the same restriction, the stored order.
void tst_Export::onlyTheRestrictedListIsExportedInItsOrder() {
    QFETCH(Format, format);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QStringList, codes);
    const QStringList answers = answersOf(QStringLiteral("3"));
    // The codes go in as 30, 4, 17, 5, which is neither their order as numbers nor as texts, so a
    // sort by either would be noticed.
    addSubject(named(QStringLiteral("30"), QStringLiteral("a"), QStringLiteral("C"), answers));
    addSubject(named(QStringLiteral("4"), QStringLiteral("b"), QStringLiteral("A"), answers));
    addSubject(named(QStringLiteral("17"), QStringLiteral("c"), QStringLiteral("C"), answers));
    addSubject(named(QStringLiteral("5"), QStringLiteral("O'Neil"), QStringLiteral("B"), answers));
    const QString path = exportTo(format, {field, value});
    // A restriction that matches no one still has to write a file, one with a header and no
    // subjects.
    QVERIFY(!path.isEmpty());
    QList<QStringList> rows = readRows(format, path);
    rows.removeFirst();
    QStringList got;
    for (const QStringList& r : rows) got << r.value(0);
    QCOMPARE(got, codes);
}

void tst_Export::failedWriteLeavesNoFile_data() {
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("failure");
    for (const Format f : {Format::Csv, Format::Xlsx, Format::Sav}) {
        for (const char* failure : {"missing folder", "folder is a file", "disk full"})
            QTest::addRow("%s, %s", qPrintable(formatName(f)), failure) << f << QString::fromLatin1(failure);
    }
}

// A write that fails is reported as failed, and nothing is left in the folder; an older file
// of the same name keeps its bytes.
void tst_Export::failedWriteLeavesNoFile() {
    QFETCH(Format, format);
    QFETCH(QString, failure);
    // Names that do not compress, so the workbook's package outgrows the limit too.
    quint32 seed = 1;
    // The seed is fixed, so each run makes the same names. The unsigned product wraps at 32 bits,
    // and its upper half picks one of 40 characters from U+0627 on. 300 subjects with two names of
    // 200 characters make 120,000 characters, or 240,000 bytes in UTF-8, far above the 16 KB limit
    // set below.
    const auto scrambled = [&seed] {
        QString name;
        for (int c = 0; c < 200; ++c)
            name += QChar(0x0627 + int((seed = seed * 1103515245u + 12345u) >> 16) % 40);
        return name;
    };
    for (int i = 0; i < 300; ++i) {
        Subject s =
            named(QString::number(i), scrambled(), QStringLiteral("C"), answersOf(QStringLiteral("0123")));
        s.lname = scrambled();
        s.date = QStringLiteral("1403/01/01");
        addSubject(s);
    }
    // In the full disk case this file is the destination itself; in the other two the destination
    // is changed, and it must simply survive beside the failed attempt.
    QString destination = m_out->filePath(QStringLiteral("old.") + formatName(format));
    QFile old(destination);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older export");
    old.close();

    if (failure == QLatin1String("missing folder")) {
        destination = m_out->filePath(QStringLiteral("no such folder/out.") + formatName(format));
    } else if (failure == QLatin1String("folder is a file")) {
        // Uses the older export as if it were a folder, so the path cannot be opened.
        destination =
            m_out->filePath(QStringLiteral("old.") + formatName(format) + QStringLiteral("/out.csv"));
    }

    // A file size limit stands in for a full disk: every write past it fails as on a full disk.
    rlimit saved{};
    const bool full = failure == QLatin1String("disk full");
    if (full) {
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // By default this signal ends the process when a write passes the limit; ignored, the
        // write returns an error that the export can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Only the soft limit is lowered. The hard limit stays as it was, which is what allows the
        // process to raise the soft one again.
        limited.rlim_cur = 16 * 1024;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    }
    const ExportOutcome outcome =
        ExportSubjects(m_shell->folder.subjectDatabase(), {}, format, destination, {});
    // Restored before any check of the outcome: a failing check leaves the function, and the limit
    // would then stay on for the tests that follow.
    if (full) QVERIFY(setrlimit(RLIMIT_FSIZE, &saved) == 0);

    QCOMPARE(outcome.kind, ExportOutcome::Kind::Failed);
    QVERIFY(!outcome.description.isEmpty());
    // The older file must be the only one, so neither a partial export nor a temporary file may
    // remain, hidden ones included.
    QCOMPARE(listFiles(m_out->path()), QStringLiteral("old.") + formatName(format));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("older export"));
}

void tst_Export::cancelLeavesNoFile_data() { subjectsComeBackFromEachReader_data(); }

void tst_Export::cancelLeavesNoFile() {
    QFETCH(Format, format);
    for (int i = 0; i < 1200; ++i)
        addSubject(named(QString::number(i), QStringLiteral("نام"), QStringLiteral("C")));
    qint64 seen = 0;
    ExportOptions options;
    // The total must be right in every report. A comparison that fails here leaves only this
    // lambda, not the test.
    options.progressed = [&seen](qint64 done, qint64 total) {
        QCOMPARE(total, qint64(1200));
        seen = done;
    };
    // Asks to stop once 1000 of the 1200 subjects are reported, so the export is cut off after a
    // good part has been written.
    options.cancelled = [&seen] { return seen >= 1000; };
    const ExportOutcome outcome =
        ExportSubjects(m_shell->folder.subjectDatabase(), {}, format,
                       m_out->filePath(QStringLiteral("out.") + formatName(format)), options);
    QCOMPARE(outcome.kind, ExportOutcome::Kind::Cancelled);
    // Exactly 1000 means that progress was reported at that count and not again after the cancel.
    QCOMPARE(seen, qint64(1000));
    QCOMPARE(listFiles(m_out->path()), QString());
}

// The directory's button exports the list the grid shows; the save dialog offers the three types
// and a dated name, in the last folder used once there is one.
void tst_Export::directoryButtonExportsTheShownListAndRemembersTheFolder() {
    addScoredPair();
    addSubject(named(QStringLiteral("3"), QStringLiteral("سارا"), QStringLiteral("C")));
    NoticeCatcher notices;
    SubjectDirectory directory(m_shell->shell, {});
    // Hands the grid's own field and value on to the export with a fixed day, on which the
    // suggested file name depends.
    directory.setExportAction([this](QWidget* parent, const QString& field, const QString& value) {
        ExportSubjectList(parent, m_shell->shell, {field, value}, QDate(2024, 7, 30));
    });
    directory.show();
    auto* button = directory.findChild<QPushButton*>(QStringLiteral("CommandExport"));
    QVERIFY(button && button->isVisible());
    // Group C holds subjects 1 and 3; subject 2 is in group A and must be missing from the file.
    directory.findChild<QComboBox*>(QStringLiteral("Combo3"))->setEditText(QStringLiteral("C"));

    // A name typed without a type becomes a workbook.
    m_shell->prompts.expectSaveFileName(m_out->filePath(QStringLiteral("group C")));
    button->click();
    QVERIFY(m_shell->prompts.lastFilter.contains(QStringLiteral("*.xlsx")));
    QVERIFY(m_shell->prompts.lastFilter.contains(QStringLiteral("*.sav")));
    QVERIFY(m_shell->prompts.lastFilter.contains(QStringLiteral("*.csv")));
    // The suggested name carries the Persian date of the fixed day without leading zeros: 30 July
    // 2024 is 1403.5.9.
    QVERIFY(m_shell->prompts.lastFolder.endsWith(QStringLiteral("/Zorv-1403.5.9.xlsx")));
    // Waits for the notice instead of expecting it at once; the file is listed and read only after
    // success has been announced.
    QTRY_COMPARE(notices.last(), QStringLiteral("اطلاعات 2 آزمودني با موفقيت ذخيره شد"));
    QCOMPARE(listFiles(m_out->path()), QStringLiteral("group C.xlsx"));
    const QList<QStringList> rows = readRows(Format::Xlsx, m_out->filePath(QStringLiteral("group C.xlsx")));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1].value(0), QStringLiteral("1"));
    QCOMPARE(rows[2].value(0), QStringLiteral("3"));

    // An empty name is a dialog closed without a choice. Nothing is to be saved by this second
    // click; it serves to see which folder is offered now.
    m_shell->prompts.expectSaveFileName(QString());
    button->click();
    QCOMPARE(m_shell->prompts.lastFolder, m_out->filePath(QStringLiteral("Zorv-1403.5.9.xlsx")));
}

void tst_Export::failureIsToldInPersian() {
    addScoredPair();
    QWidget parent;
    // The folder "gone" is not created, so the write has to fail; the name must appear in the
    // message exactly as chosen.
    const QString destination = m_out->filePath(QStringLiteral("gone/out.sav"));
    m_shell->prompts.expectSaveFileName(destination);
    ExportSubjectList(&parent, m_shell->shell, {}, QDate(2024, 7, 30));
    // The pointer can be null when nothing was shown, so it is checked before its fields are read.
    const ScriptedPrompts::Shown* shown = m_shell->prompts.last();
    QVERIFY(shown && shown->kind == ScriptedPrompts::Kind::Message);
    QCOMPARE(shown->icon, Prompts::Icon::Warning);
    QVERIFY2(
        shown->text.startsWith(QStringLiteral("فايل «%1» ذخيره نشد و فايلي ساخته نشد.").arg(destination)),
        qPrintable(shown->text));
    QCOMPARE(listFiles(m_out->path()), QString());
    // A folder that did not take the file is not remembered.
    QCOMPARE(LastExportFolder(m_shell->folder.settingsDatabase()), QString());
}

// The table of remembered values joins the settings database once, alone.
void tst_Export::preferenceTableIsAddedWithoutTouchingTheSettings() {
    const QString settings = m_shell->folder.settingsDatabase();
    // Folds the whole table into one text for comparison. quote() turns NULL into the word NULL,
    // so one empty field does not make the joined row NULL and drop it, and NULL still differs
    // from an empty text. The logo is compared by length only.
    const QString dump = QStringLiteral(
        "SELECT group_concat(quote(Name) || quote(Adress) || quote(T11) || quote(Check1) "
        "|| quote(length(logo)), '|') FROM Theme");
    const QVariant before = queryValue(settings, dump);
    const QVariant schemaBefore =
        queryValue(settings, QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master"));
    QString error;
    QVERIFY2(PreparePreferenceTable(settings, &error), qPrintable(error));
    // The second call must succeed as well and leave a single table, since the step may run on a
    // database that already has it.
    QVERIFY(PreparePreferenceTable(settings, &error));
    QCOMPARE(queryValue(settings, dump), before);
    QCOMPARE(
        queryValue(settings, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Preference'"))
            .toInt(),
        1);
    // The old schema must be the beginning of the new one: tables may be added after it, but no
    // existing definition may change.
    QVERIFY(queryValue(settings, QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master"))
                .toString()
                .startsWith(schemaBefore.toString()));
    // The quotation marks in the first folder would break a statement put together as text. The
    // second call must replace the first value, so the later folder is the one read back.
    QVERIFY(RememberExportFolder(settings, QStringLiteral("/مسير/با 'نقل قول'")));
    QVERIFY(RememberExportFolder(settings, QStringLiteral("/دوم")));
    QCOMPARE(LastExportFolder(settings), QStringLiteral("/دوم"));
}

ZORV_TEST_MAIN(tst_Export)

void tst_Export::serverGivesTheSameFile_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("all subjects") << QString() << QString();
    QTest::newRow("one sex") << QStringLiteral("Jens") << QStringLiteral("زن");
}

// The clinic's server holds the same subjects as the file they came from: the export is the same.
void tst_Export::serverGivesTheSameFile() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    addScoredPair();
    const ListRestriction restriction{field, value};
    // Exported before the move to the server, and under another name than the server's export, so
    // both files exist side by side.
    const QString fromFile = exportTo(Format::Csv, restriction);
    QVERIFY(!fromFile.isEmpty());
    QFile fileExport(fromFile);
    QVERIFY(fileExport.open(QIODevice::ReadOnly));
    const QByteArray expected = fileExport.readAll();
    fileExport.close();

    TestServer& server = TestServer::shared();
    // A new database per row keeps subjects from the previous row out of the result.
    const store::ServerSettings settings = server.freshDatabase();
    QVERIFY2(settings.isComplete(), qPrintable(server.error()));
    const QString address = server.address(settings, m_shell->folder.path(QStringLiteral("server.pgpass")));
    const store::MigrationResult moved = store::MigrateToServer(m_shell->folder.subjectDatabase(), address);
    QVERIFY2(moved.ok, qPrintable(moved.message));
    const QString path = m_out->filePath(QStringLiteral("server.csv"));
    // The fixed day is the same as in exportTo, so the day cannot make the two files differ.
    const ExportOutcome outcome = ExportSubjects(address, restriction, Format::Csv, path, {{QDate(2024, 7, 30), {}}, {}, {}});
    QVERIFY2(outcome.kind == ExportOutcome::Kind::Written, qPrintable(outcome.description));
    QFile serverExport(path);
    QVERIFY(serverExport.open(QIODevice::ReadOnly));
    // Compared byte by byte, so row order, quoting and line ends must agree as well as the cells.
    QCOMPARE(serverExport.readAll(), expected);
}
#include "tst_Export.moc"
