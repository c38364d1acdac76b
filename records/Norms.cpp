/*
 * Turns raw scale scores into T scores and percentiles by means of norm rows, each holding for one
 * scale, sex and age range. Rows come from ParseNormCsv or LoadNorms, and CheckNorms must find no
 * error before a parsed set is returned or SaveNorms writes one. ReadAgainstNorms has FindNorm
 * pick the row for each score and passes its mean and SD to TScore and Percentile; NormSummary
 * puts the results into words. Position 0, 1 or 2 means the same scale throughout, so kFields and
 * the names in NormSummary must keep one order.
 */
#include "records/Norms.h"

#include <QRegularExpression>
#include <cmath>

#include "store/Database.h"

namespace history {

namespace {

const std::array<const char*, 3> kFields{"Raftar", "Fekr", "Ehsas"};

// The Persian words are UTF-8 bytes and have to be read with fromUtf8; QLatin1String suits only
// the field name. Fekr alone has two spellings here, as its kaf exists as a Persian and an Arabic
// character.
struct ScaleNames {
    const char* field;
    const char* persian;
    const char* persianArabic;  // the same word written with Arabic kaf or yeh
};
const ScaleNames kScaleNames[3] = {
    {"Raftar", "رفتار", "رفتار"},
    {"Fekr", "فکر", "فكر"},
    {"Ehsas", "احساس", "احساس"},
};

// Brings the accepted spellings to one field name: " fekr " and both Persian forms give "Fekr". An
// empty result means the scale is unknown, and callers test for that.
QString scaleField(const QString& text) {
    const QString t = text.trimmed();
    for (const ScaleNames& names : kScaleNames) {
        if (t.compare(QLatin1String(names.field), Qt::CaseInsensitive) == 0 ||
            t == QString::fromUtf8(names.persian) || t == QString::fromUtf8(names.persianArabic))
            return QLatin1String(names.field);
    }
    return {};
}

// Compares exactly, so blanks around the word make it unknown; ParseNormCsv trims the field
// beforehand.
bool knownSex(const QString& sex) { return sex == QStringLiteral("مرد") || sex == QStringLiteral("زن"); }

// Splits CSV text into records of fields: commas separate, double quotes enclose a field that
// holds commas, quotes ("" for one) or line breaks.
QVector<QStringList> csvRecords(const QString& text) {
    QVector<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    // Tells a blank line from a line of empty fields. A lone comma or an empty pair of quotes sets
    // it and yields a record; a blank line leaves it false and is dropped.
    bool anything = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote stands for one, and the second is skipped; a
                // single quote ends the quoted part.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            anything = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
            anything = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // A carriage return followed by a line feed counts as one line break.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
            fields << field;
            if (anything || !field.isEmpty()) records << fields;
            fields.clear();
            field.clear();
            anything = false;
        } else {
            field += c;
        }
    }
    // Takes in a last line that has no line break after it, and a quoted field that is never
    // closed. After a final line break nothing is pending and no record is added.
    if (anything || !field.isEmpty()) {
        fields << field;
        records << fields;
    }
    return records;
}

// Persian and Arabic-Indic digits read as 0-9; the Persian decimal separator as a point.
QString latinNumber(QString text) {
    for (QChar& c : text) {
        // The digits of each script are consecutive, so the distance from its zero gives the
        // value: U+06F5 minus U+06F0 is 5, which becomes '5'. The Arabic comma U+060C is also read
        // as a decimal point.
        const ushort u = c.unicode();
        if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u - 0x06F0 + '0');
        else if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u - 0x0660 + '0');
        else if (u == 0x066B || u == 0x060C)
            c = QLatin1Char('.');
    }
    return text.trimmed();
}

}  // namespace

// The mean maps to 50 and one SD to 10 points: raw 28 with mean 20 and SD 10 gives 50 + 8 = 58. sd
// must not be zero; FindNorm passes on only rows with a positive one.
int TScore(double raw, double mean, double sd) { return int(std::lround(50.0 + 10.0 * (raw - mean) / sd)); }

int Percentile(double raw, double mean, double sd) {
    const double z = (raw - mean) / sd;
    // This is the share of a normal distribution lying below z. For raw 28, mean 20 and SD 10, z
    // is 0.8 and the share about 0.788, so the percentile is 79.
    const double below = 0.5 * std::erfc(-z / std::sqrt(2.0));
    const long whole = std::lround(100.0 * below);
    // Extreme scores would round to 0 or 100; at z = 3 the share is 0.9987, which rounds to 100
    // and is held at 99.
    return int(std::clamp<long>(whole, 1, 99));
}

// Gives nothing when the age is not a whole number or no row fits. Both age limits are inclusive
// and the first fitting row wins. The scale is compared as it stands, so rows must carry the field
// name that scaleField returns.
std::optional<NormRow> FindNorm(const QVector<NormRow>& rows, const QString& scale, const QString& sex,
                                const QString& age) {
    bool isNumber = false;
    const int years = latinNumber(age).toInt(&isNumber);
    if (!isNumber) return std::nullopt;
    for (const NormRow& row : rows) {
        if (row.scale == scale && row.sex == sex.trimmed() && row.ageFrom <= years && years <= row.ageTo &&
            row.sd > 0)
            return row;
    }
    return std::nullopt;
}

std::array<std::optional<NormScore>, 3> ReadAgainstNorms(const QVector<NormRow>& rows,
                                                         const std::array<QString, 3>& raw,
                                                         const QString& sex, const QString& age) {
    std::array<std::optional<NormScore>, 3> read;
    // The scales are read independently: a missing score or norm leaves only its own place empty.
    for (size_t i = 0; i < 3; ++i) {
        bool isNumber = false;
        const double score = raw[i].trimmed().toDouble(&isNumber);
        if (!isNumber || raw[i].trimmed().isEmpty()) continue;
        const std::optional<NormRow> norm = FindNorm(rows, QLatin1String(kFields[i]), sex, age);
        if (!norm) continue;
        read[i] = NormScore{TScore(score, norm->mean, norm->sd), Percentile(score, norm->mean, norm->sd),
                            norm->source};
    }
    return read;
}

// Gathers all the errors instead of stopping at the first, numbering rows from 1. An empty list of
// rows has no errors.
QStringList CheckNorms(const QVector<NormRow>& rows) {
    QStringList errors;
    for (int i = 0; i < rows.size(); ++i) {
        const NormRow& row = rows[i];
        const int line = i + 1;
        if (scaleField(row.scale).isEmpty())
            errors << QStringLiteral("ردیف %1: مقیاس «%2» شناخته نیست؛ رفتار، فکر یا احساس بنویسید.")
                          .arg(line)
                          .arg(row.scale);
        if (!knownSex(row.sex))
            errors << QStringLiteral("ردیف %1: جنس «%2» شناخته نیست؛ «مرد» یا «زن» بنویسید.")
                          .arg(line)
                          .arg(row.sex);
        if (row.ageFrom < 0 || row.ageTo < row.ageFrom)
            errors << QStringLiteral("ردیف %1: بازه سنی %2 تا %3 درست نیست.")
                          .arg(line)
                          .arg(row.ageFrom)
                          .arg(row.ageTo);
        // Written as a negation so that NaN is caught too, which a test for sd <= 0 would let
        // through.
        if (!(row.sd > 0))
            errors << QStringLiteral("ردیف %1: انحراف معیار باید بیشتر از صفر باشد.").arg(line);
        // Looking only at earlier rows reports each clashing pair once, under the later row. Since
        // the limits are inclusive, 18 to 25 and 25 to 30 overlap at 25, while 18 to 24 and 25 to
        // 30 do not.
        for (int j = 0; j < i; ++j) {
            const NormRow& other = rows[j];
            if (scaleField(other.scale) == scaleField(row.scale) && other.sex == row.sex &&
                row.ageFrom <= other.ageTo && other.ageFrom <= row.ageTo && !scaleField(row.scale).isEmpty())
                errors << QStringLiteral(
                              "ردیف %1: بازه سنی با ردیف %2 برای همین مقیاس و جنس هم‌پوشانی "
                              "دارد.")
                              .arg(line)
                              .arg(j + 1);
        }
    }
    return errors;
}

// All or nothing: a single problem in the text gives back an empty list, with the reasons in
// errors.
QVector<NormRow> ParseNormCsv(const QString& text, QStringList* errors) {
    QStringList problems;
    QVector<NormRow> rows;
    QVector<QStringList> records = csvRecords(text);
    // A spreadsheet's byte-order mark is no part of the first heading.
    if (!records.isEmpty() && !records.first().isEmpty() && records.first().first().startsWith(QChar(0xFEFF)))
        records.first().first().remove(0, 1);
    if (records.isEmpty()) problems << QStringLiteral("فایل هیچ ردیفی ندارد.");
    // The first line is a heading unless it already names a scale.
    const int first = !records.isEmpty() && !scaleField(records.first().value(0)).isEmpty() ? 0 : 1;
    for (int r = first; r < records.size(); ++r) {
        const QStringList& fields = records[r];
        const int line = r - first + 1;  // counted as the rows of norms
        if (fields.size() < 6 || fields.size() > 7) {
            problems << QStringLiteral(
                            "ردیف %1: باید ۷ ستون داشته باشد (مقیاس، جنس، از سن، تا سن، میانگین، "
                            "انحراف معیار، منبع).")
                            .arg(line);
            rows << NormRow{};
            continue;
        }
        NormRow row;
        // A known scale is stored under its field name; an unknown one keeps its text, which
        // CheckNorms quotes in its message.
        row.scale = scaleField(fields[0]).isEmpty() ? fields[0].trimmed() : scaleField(fields[0]);
        row.sex = fields[1].trimmed();
        bool ok[4] = {};
        row.ageFrom = latinNumber(fields[2]).toInt(&ok[0]);
        row.ageTo = latinNumber(fields[3]).toInt(&ok[1]);
        row.mean = latinNumber(fields[4]).toDouble(&ok[2]);
        row.sd = latinNumber(fields[5]).toDouble(&ok[3]);
        // The source may be left out: with six columns value(6) is empty.
        row.source = fields.value(6).trimmed();
        if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || !std::isfinite(row.mean) || !std::isfinite(row.sd)) {
            problems << QStringLiteral("ردیف %1: سن، میانگین و انحراف معیار باید عدد باشند.").arg(line);
            row.sd = ok[3] ? row.sd : 1;  // reported once, not again as a bad SD
        }
        rows << row;
    }
    problems << CheckNorms(rows);
    problems.removeDuplicates();
    if (errors) *errors = problems;
    if (!problems.isEmpty()) return {};
    return rows;
}

// Scales without a reading are left out, and with none at all the text is empty. A source shared
// by several scales is named once.
QString NormSummary(const std::array<std::optional<NormScore>, 3>& read) {
    static const char* const names[3] = {"رفتار", "فکر", "احساس"};
    QStringList parts;
    QStringList sources;
    for (size_t i = 0; i < 3; ++i) {
        if (!read[i]) continue;
        // Each value follows its Persian name in reading order: "رفتار: 58 (79)".
        parts << QStringLiteral("%1: %2 (%3)")
                     .arg(QString::fromUtf8(names[i]))
                     .arg(read[i]->tScore)
                     .arg(read[i]->percentile);
        if (!read[i]->source.isEmpty() && !sources.contains(read[i]->source)) sources << read[i]->source;
    }
    if (parts.isEmpty()) return {};
    return QStringLiteral("نمره T (صدک) — ") + parts.join(QStringLiteral("؛ ")) +
           QStringLiteral("\nهنجار: ") +
           (sources.isEmpty() ? QStringLiteral("بدون منبع") : sources.join(QStringLiteral("، ")));
}

QString NormSummary(const QString& settingsDatabase, const std::array<QString, 3>& raw, const QString& sex,
                    const QString& age) {
    // If the norms cannot be opened, LoadNorms returns no rows and the summary comes out empty.
    return NormSummary(ReadAgainstNorms(LoadNorms(settingsDatabase), raw, sex, age));
}

// An empty table gives no rows with ok true; a missing table or a failed read sets ok to false.
QVector<NormRow> LoadNorms(const QString& settingsDatabase, bool* ok) {
    QVector<NormRow> rows;
    store::Database db;
    bool read = db.open(settingsDatabase) && db.hasTable(QStringLiteral("Norm"));
    if (read) {
        store::Statement query = db.prepare(
            QStringLiteral("SELECT Scale, Sex, AgeFrom, AgeTo, Mean, SD, Source FROM Norm ORDER BY rowid"));
        while (query.next()) {
            rows << NormRow{query.value(0).toString(), query.value(1).toString(), query.value(2).toInt(),
                            query.value(3).toInt(),    query.value(4).toDouble(), query.value(5).toDouble(),
                            query.value(6).toString()};
        }
        read = query.isValid() && !query.failed();
    }
    if (ok) *ok = read;
    return rows;
}

// Replaces the whole table in one transaction, so a failed insert leaves the former norms in
// place. An empty list passes the check and clears the table.
bool SaveNorms(const QString& settingsDatabase, const QVector<NormRow>& rows) {
    if (!CheckNorms(rows).isEmpty()) return false;
    store::Database db;
    if (!db.open(settingsDatabase) || !db.hasTable(QStringLiteral("Norm")) ||
        !db.exec(QStringLiteral("BEGIN")))
        return false;
    bool ok = db.prepare(QStringLiteral("DELETE FROM Norm")).run();
    for (const NormRow& row : rows) {
        if (!ok) break;
        store::Statement insert = db.prepare(QStringLiteral(
            "INSERT INTO Norm (Scale, Sex, AgeFrom, AgeTo, Mean, SD, Source) VALUES (?, ?, ?, ?, ?, ?, ?)"));
        const QVariantList values{
            scaleField(row.scale), row.sex, row.ageFrom, row.ageTo, row.mean, row.sd, row.source};
        for (int i = 0; i < values.size(); ++i) insert.bind(i + 1, values[i]);
        ok = insert.run();
    }
    if (ok && db.exec(QStringLiteral("COMMIT"))) return true;
    db.exec(QStringLiteral("ROLLBACK"));
    return false;
}

// The reverse of scaleField for display; a name it does not know comes back unchanged.
QString ScaleName(const QString& field) {
    for (const ScaleNames& names : kScaleNames)
        if (field == QLatin1String(names.field)) return QString::fromUtf8(names.persian);
    return field;
}

}  // namespace history
