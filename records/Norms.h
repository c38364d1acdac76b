#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <optional>

// Norms the clinic enters for reading a raw score: per scale, sex and age range a mean and a
// standard deviation, with where they come from. Nothing is shipped; with no row that fits a
// subject, the windows show the raw scores alone.
namespace history {

struct NormRow {
    QString scale;  // the IDE field of the scale: Raftar, Fekr or Ehsas
    QString sex;    // "مرد" or "زن", as registration stores it
    int ageFrom = 0;
    int ageTo = 0;  // both ends included
    double mean = 0;
    double sd = 0;
    QString source;
};

// One scale's score read against its norm.
struct NormScore {
    int tScore = 0;
    int percentile = 0;
    QString source;
};

// 50 + 10 * (raw - mean) / sd, rounded half away from zero.
int TScore(double raw, double mean, double sd);
// The share of the norm group below the raw score, by the normal approximation, as a whole
// percentage kept within 1..99 (a table of a normal curve has no 0th or 100th percentile).
int Percentile(double raw, double mean, double sd);

// The row for the scale that covers the subject's sex and age (age as stored: decimal digits).
std::optional<NormRow> FindNorm(const QVector<NormRow>& rows, const QString& scale, const QString& sex,
                                const QString& age);

// For each scale in the order behaviour, thought, feeling: its T-score and percentile when a norm
// row fits and the raw score is a number.
std::array<std::optional<NormScore>, 3> ReadAgainstNorms(const QVector<NormRow>& rows,
                                                         const std::array<QString, 3>& raw,
                                                         const QString& sex, const QString& age);

// Checks a whole table of rows; each problem is one Persian sentence naming the row (counted
// from 1). Empty when the rows can be stored.
QStringList CheckNorms(const QVector<NormRow>& rows);

// Reads norm rows from CSV text: a heading line (none when the first line names a scale), then
// scale, sex, age from, age to, mean, SD, source. Scales may be named by their field (Raftar) or
// in Persian (رفتار, فکر, احساس).
// Errors (Persian, one per bad line) come back in errors; a text with any error gives no rows.
QVector<NormRow> ParseNormCsv(const QString& text, QStringList* errors);

// The scores read against norms in one Persian line for the scoring window and the chart:
// each scale's T-score and percentile, and the norms' sources. Empty when no scale has a norm.
QString NormSummary(const std::array<std::optional<NormScore>, 3>& read);

// The same for a subject in the files: the norms of the settings database, the sex and age of
// the subject's IDE row.
QString NormSummary(const QString& settingsDatabase, const std::array<QString, 3>& raw, const QString& sex,
                    const QString& age);

QVector<NormRow> LoadNorms(const QString& settingsDatabase, bool* ok = nullptr);
// Replaces every norm row in one transaction.
bool SaveNorms(const QString& settingsDatabase, const QVector<NormRow>& rows);

// The Persian name of a scale field.
QString ScaleName(const QString& field);

}  // namespace history
