#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>
#include <array>

// The administrations of the questionnaire kept for each subject: one row per finished sheet, so a
// retest starts on an empty Answer row while the earlier sheets and their scores stay readable.
namespace history {

using Answers = std::array<QString, 30>;
using Scores = std::array<QString, 3>;  // behaviour, thought, feeling, as stored in IDE

// How a sheet was taken: on screen in the test window, or keyed from a paper answer sheet.
inline const QString kOnScreen = QStringLiteral("screen");
inline const QString kKeyedSheet = QStringLiteral("sheet");
// A paper sheet keyed a second time and checked against its first keying.
inline const QString kKeyedTwice = QStringLiteral("sheet2");

struct Administration {
    int number = 0;  // 1 for the first test
    QString date;    // Persian date of the scoring, as registration writes dates
    QString time;
    QString way;          // kOnScreen, kKeyedSheet, kKeyedTwice or empty when not known
    bool closed = false;  // a retest has started after it
    Answers answers;
    Scores scores;
};

// The way as a person reads it.
QString WayText(const QString& way);

// The subject's administrations in order, first to last. ok is false when the table could not be read.
QVector<Administration> LoadHistory(const QString& subjectDatabase, const QString& code, bool* ok = nullptr);

// Records a successful scoring as the subject's latest administration: the open one is written
// again (the same sheet scored again), or, when there is none, a new one is added with the next
// number. One transaction; false when nothing was stored.
bool RecordScoring(const QString& subjectDatabase, const QString& code, const Answers& answers,
                   const Scores& scores, const QDateTime& when = QDateTime::currentDateTime());

// Remembers how the sheet now in the subject's Answer row is being taken.
bool NoteWay(const QString& subjectDatabase, const QString& code, const QString& way);

enum class RetestOutcome {
    Started,
    NotScored,  // no scored sheet to keep: the current sheet is empty or was not scored yet
    Failed,     // the database refused; nothing changed
};

// Starts a new administration: the current sheet is closed in the history (added to it first when
// it was scored before the history was kept) and the subject's Answer row is emptied. One transaction.
// With dryRun, only tells what a retest would do; nothing is written.
RetestOutcome StartRetest(const QString& subjectDatabase, const QString& code,
                          const QDateTime& when = QDateTime::currentDateTime(), bool dryRun = false);

// The change of each scale from the first administration to the given one; empty for a score
// that is not a number.
std::array<QString, 3> ChangeSinceFirst(const QVector<Administration>& administrations, int index);

}  // namespace history
