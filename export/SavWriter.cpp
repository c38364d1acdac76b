/*
 * Writes the subjects as an SPSS file through the ReadStat library, and picks the writer for a
 * requested format. The header comes before the rows, so begin uses the outline to settle string
 * widths, category codes and the row count in advance. It declares label sets and variables, then
 * starts the file; write fills one row at a time and finish completes it. Library results pass
 * through check, whose flag stays down after the first error, so a run of inserts can go on
 * unchecked until the row ends.
 */
#include <readstat.h>

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <vector>

#include "export/SubjectWriter.h"
#include "export/Writers.h"

namespace dataout {

namespace {

// Limits of the SPSS file: a string variable holds at most 32767 bytes, a value label 120.
constexpr int kStringBytes = 32767;
constexpr int kValueLabelBytes = 120;
// Unanswered items carry this code, declared missing, so SPSS and R count them as missing and
// the label says why.
constexpr double kNoAnswer = 9;

// Days between 14 October 1582, where SPSS counts dates from, and the given day, in seconds.
double spssDate(const QDate& day) { return double(QDate(1582, 10, 14).daysTo(day)) * 86400.0; }

QString readstatError(readstat_error_t error) { return QString::fromUtf8(readstat_error_message(error)); }

// ReadStat calls this for its output; context is the QFile given to readstat_begin_writing_sav.
// The number of bytes written goes back unchanged, including QFile's -1 on failure, so the library
// can notice a failed write.
ssize_t writeBytes(const void* data, size_t length, void* context) {
    auto* file = static_cast<QFile*>(context);
    return ssize_t(file->write(static_cast<const char*>(data), qint64(length)));
}

// Codes of a coded field: the registration's own choices first, in their order, then the other
// stored texts in Persian order.
struct Coding {
    // The text at index i has the code i + 1; codedLabels relies on this to number the labels as
    // the hash does.
    QStringList values;
    QHash<QString, int> codes;

    // With two fixed texts, a stored text equal to the second adds nothing and shares code 2,
    // while the first unfamiliar one gets code 3. Codes start at 1, which leaves 0 free to mean
    // "not found" in coded().
    Coding(const QStringList& fixed, const QStringList& stored) {
        values = fixed;
        for (const QString& value : stored)
            if (!values.contains(value)) values << value;
        for (int i = 0; i < values.size(); ++i) codes.insert(values[i], i + 1);
    }
};

class SavWriter final : public SubjectWriter {
public:
    // Runs after a failed or cancelled export too, where finish was not reached; the pointer is
    // null if begin stopped at opening the file.
    ~SavWriter() override {
        if (m_writer) readstat_writer_free(m_writer);
    }

    bool begin(const QString& path, const RowsOutline& outline, const ExportContext& context) override {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(m_file.errorString());
        // Fixed choices keep the codes 1 and 2 in every export, even when no subject in the list
        // has them. Codes after these depend on the texts stored in the list and may differ
        // between exports.
        m_sexes =
            std::make_unique<Coding>(QStringList{QStringLiteral("مرد"), QStringLiteral("زن")}, outline.sexes);
        m_marital = std::make_unique<Coding>(QStringList{QStringLiteral("مجرد"), QStringLiteral("متأهل")},
                                             outline.maritalStatuses);
        // With no fixed choices, education codes follow the outline's order entirely.
        m_education = std::make_unique<Coding>(QStringList{}, outline.educations);

        m_writer = readstat_writer_init();
        readstat_set_data_writer(m_writer, &writeBytes);
        readstat_writer_set_file_label(m_writer, "Zorv");
        // Midnight of the export date, so the stamp carries the day but not the hour of the
        // export.
        readstat_writer_set_file_timestamp(m_writer,
                                           QDateTime(context.exportDate, QTime(0, 0)).toSecsSinceEpoch());

        readstat_label_set_t* sexLabels = codedLabels("sex", *m_sexes);
        readstat_label_set_t* maritalLabels = codedLabels("marital", *m_marital);
        readstat_label_set_t* educationLabels = codedLabels("education", *m_education);
        readstat_label_set_t* answerLabels = readstat_add_label_set(m_writer, READSTAT_TYPE_DOUBLE, "answer");
        const char* options[] = {"هرگز", "به ندرت", "گاهي اوقات", "هميشه"};
        // The label's place in the array is the stored answer itself: 0 for the first, 3 for the
        // last.
        for (int i = 0; i < 4; ++i) readstat_label_double_value(answerLabels, i, options[i]);
        readstat_label_double_value(answerLabels, kNoAnswer, "بي پاسخ");

        const QVector<ExportColumn>& columns = ExportColumns();
        int c = 0;
        // The counter c takes the next entry of ExportColumns with each call of string or numeric.
        // The assignments below must therefore stay in the order of that list, or variables get
        // the names and titles of others.
        const auto string = [&](int width) { return add(columns[c++], READSTAT_TYPE_STRING, width); };
        const auto numeric = [&](const char* format, readstat_measure_t measure,
                                 readstat_label_set_t* labels = nullptr) {
            readstat_variable_t* v = add(columns[c++], READSTAT_TYPE_DOUBLE, 0);
            readstat_variable_set_format(v, format);
            readstat_variable_set_measure(v, measure);
            if (labels) readstat_variable_set_label_set(v, labels);
            return v;
        };
        // The outline gives the widest text in bytes; a width of 40000 becomes 32767, the same
        // limit at which text() cuts the values.
        const auto width = [](int bytes) { return std::min(bytes, kStringBytes); };
        m_code = string(width(outline.codeWidth));
        m_firstName = string(width(outline.firstNameWidth));
        m_lastName = string(width(outline.lastNameWidth));
        m_sex = numeric("F2.0", READSTAT_MEASURE_NOMINAL, sexLabels);
        m_age = numeric("F3.0", READSTAT_MEASURE_SCALE);
        m_ageText = string(width(outline.ageWidth));
        m_maritalVar = numeric("F2.0", READSTAT_MEASURE_NOMINAL, maritalLabels);
        m_educationVar = numeric("F4.0", READSTAT_MEASURE_NOMINAL, educationLabels);
        m_group = string(width(outline.groupWidth));
        m_persianDate = string(width(outline.dateWidth));
        m_date = numeric("SDATE10", READSTAT_MEASURE_SCALE);
        m_time = string(width(outline.timeWidth));
        m_raftar = numeric("F2.0", READSTAT_MEASURE_SCALE);
        m_fekr = numeric("F2.0", READSTAT_MEASURE_SCALE);
        m_ehsas = numeric("F2.0", READSTAT_MEASURE_SCALE);
        m_unanswered = numeric("F2.0", READSTAT_MEASURE_SCALE);
        for (int item = 0; item < kItemCount; ++item) {
            m_items[size_t(item)] = numeric("F1.0", READSTAT_MEASURE_ORDINAL, answerLabels);
            // Declared per variable: the label set only names the code 9, and without this
            // statistics would count it as an answer.
            readstat_variable_add_missing_double_value(m_items[size_t(item)], kNoAnswer);
        }
        // Variables and label sets must be complete by now, as the header describes them. The row
        // count is promised here too, and rows and outline come from one database snapshot, so the
        // two agree.
        return check(readstat_begin_writing_sav(m_writer, &m_file, long(outline.count)));
    }

    // Results of the single inserts are not looked at here: after an error in any of them, the
    // check at the row's end returns false even if that last call succeeds.
    bool write(const SubjectRow& row) override {
        if (!check(readstat_begin_row(m_writer))) return false;
        text(m_code, row.code);
        text(m_firstName, row.firstName);
        text(m_lastName, row.lastName);
        coded(m_sex, *m_sexes, row.sex);
        number(m_age, row.age);
        text(m_ageText, row.age);
        coded(m_maritalVar, *m_marital, row.marital);
        coded(m_educationVar, *m_education, row.education);
        text(m_group, row.group);
        text(m_persianDate, row.persianDate);
        // A stored date that could not be converted is left missing here, while its text still
        // goes out in the Persian date column.
        if (row.gregorianDate.isValid())
            check(readstat_insert_double_value(m_writer, m_date, spssDate(row.gregorianDate)));
        else
            check(readstat_insert_missing_value(m_writer, m_date));
        text(m_time, row.time);
        number(m_raftar, row.raftar);
        number(m_fekr, row.fekr);
        number(m_ehsas, row.ehsas);
        check(readstat_insert_double_value(m_writer, m_unanswered, row.unanswered));
        for (int item = 0; item < kItemCount; ++item) {
            const QString& answer = row.answers[size_t(item)];
            // No answer and an unreadable answer differ in the file: an empty text becomes the
            // labelled code 9, a text that is no whole number becomes a plain missing value.
            if (answer.isEmpty())
                check(readstat_insert_double_value(m_writer, m_items[size_t(item)], kNoAnswer));
            else
                number(m_items[size_t(item)], answer);
        }
        return check(readstat_end_row(m_writer));
    }

    bool finish() override {
        // Ending the file can still write data, so it comes before the flush; after an earlier
        // error it is not tried, and the first message stands.
        if (!m_ok || !check(readstat_end_writing(m_writer))) return false;
        if (!m_file.flush()) return fail(m_file.errorString());
        m_file.close();
        return true;
    }

private:
    // The width counts bytes and matters for strings; numeric variables pass 0.
    readstat_variable_t* add(const ExportColumn& column, readstat_type_t type, int width) {
        readstat_variable_t* v = readstat_add_variable(m_writer, column.name, type, size_t(width));
        readstat_variable_set_label(v, column.title.toUtf8().constData());
        return v;
    }

    // Long texts are cut for the label only. Two that share their first 120 bytes show the same
    // label but keep separate codes.
    readstat_label_set_t* codedLabels(const char* name, const Coding& coding) {
        readstat_label_set_t* set = readstat_add_label_set(m_writer, READSTAT_TYPE_DOUBLE, name);
        for (int i = 0; i < coding.values.size(); ++i)
            readstat_label_double_value(set, i + 1, Utf8Cut(coding.values[i], kValueLabelBytes).constData());
        return set;
    }

    // Returns whether everything so far went well, not just this call: READSTAT_OK after an
    // earlier error still gives false. Only the first error sets the message, since later ones
    // tend to be its consequences.
    bool check(readstat_error_t error) {
        if (error == READSTAT_OK || !m_ok) return m_ok;
        m_ok = false;
        // A failed write of the file says more than the library's word for it.
        return fail(m_file.error() != QFileDevice::NoError ? m_file.errorString() : readstatError(error));
    }

    void text(readstat_variable_t* variable, const QString& value) {
        check(readstat_insert_string_value(m_writer, variable, Utf8Cut(value, kStringBytes).constData()));
    }

    // A stored text that holds no number cannot go into a numeric variable: it is missing there.
    void number(readstat_variable_t* variable, const QString& value) {
        int n = 0;
        if (ReadWholeNumber(value, &n))
            check(readstat_insert_double_value(m_writer, variable, n));
        else
            check(readstat_insert_missing_value(m_writer, variable));
    }

    // Looks the text up exactly as stored. An empty text has no code, because the outline leaves
    // empty texts out, and so becomes missing.
    void coded(readstat_variable_t* variable, const Coding& coding, const QString& value) {
        const int code = coding.codes.value(value, 0);
        if (code > 0)
            check(readstat_insert_double_value(m_writer, variable, code));
        else
            check(readstat_insert_missing_value(m_writer, variable));
    }

    QFile m_file;
    readstat_writer_t* m_writer = nullptr;
    bool m_ok = true;
    std::unique_ptr<Coding> m_sexes, m_marital, m_education;
    // These belong to m_writer and are released with it; they are filled in begin and used for
    // each row.
    readstat_variable_t *m_code = nullptr, *m_firstName = nullptr, *m_lastName = nullptr, *m_sex = nullptr,
                        *m_age = nullptr, *m_ageText = nullptr, *m_maritalVar = nullptr, *m_educationVar = nullptr,
                        *m_group = nullptr, *m_persianDate = nullptr, *m_date = nullptr, *m_time = nullptr,
                        *m_raftar = nullptr, *m_fekr = nullptr, *m_ehsas = nullptr, *m_unanswered = nullptr;
    std::array<readstat_variable_t*, kItemCount> m_items{};
};

}  // namespace

std::unique_ptr<SubjectWriter> MakeSavWriter() { return std::make_unique<SavWriter>(); }

// Any value other than Csv and Xlsx gets the SPSS writer.
std::unique_ptr<SubjectWriter> MakeWriter(Format format) {
    switch (format) {
        case Format::Csv:
            return MakeCsvWriter();
        case Format::Xlsx:
            return MakeXlsxWriter();
        default:
            return MakeSavWriter();
    }
}

}  // namespace dataout
