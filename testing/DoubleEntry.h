#pragma once

#include <QString>
#include <QVector>
#include <array>

class Installation;
struct Shell;
namespace store {
class Database;
}

// Verified double entry of paper answer sheets: with the clinic's setting on, a sheet keyed in the
// answer sheet is keyed a second time, blind, and the two keyings are compared item by item before
// the sheet may be scored. Both keyings, who made them, and how each difference was resolved are
// kept in the subject database (AnswerKeying, AnswerCheck, AnswerResolution).
namespace doubleentry {

using Values = std::array<QString, 30>;

// The setting, kept in the Preference table of Theme.adz; off unless it was turned on.
QString SettingCaption();
QString SettingToolTip();
bool IsOn(const Installation& installation);
bool SetOn(const Installation& installation, bool on);

// Names of the recorded actions in the audit trail.
QString SecondKeyingAction();
QString ResolutionAction();

// The answer sheet has a subject's sheet on screen for keying: the person signed in is noted as
// its first keyer. Nothing is written while the setting is off.
bool NoteFirstKeying(const Shell& shell, const QString& code);

// Why the signed-in person may not make the second keying of the subject's sheet; empty when they may.
QString SecondKeyingRefusal(const Shell& shell, const QString& code);

// The code the keyings are kept under: the Answer row's, without surrounding blanks.
QString SheetCode(const QString& code);

// How the sheet now in the Answer row under the sheet code was taken (history::kOnScreen, kKeyedSheet
// or kKeyedTwice; empty when not noted). ok is false when it could not be read.
QString SheetWay(store::Database& db, const QString& sheetCode, bool* ok);

// The subject database's side of a second keying.
bool StartSecondKeying(const QString& subjectDatabase, const QString& code, const QString& by,
                       QString* error = nullptr);
bool StoreSecondKeying(const QString& subjectDatabase, const QString& code, const Values& values,
                       QString* error = nullptr);

struct Resolution {
    int item = 0;  // 1 … 30
    QString first;
    QString second;
    QString chosen;  // the value on the paper
};

// Writes the check in one transaction: the resolved values into the subject's Answer row (which
// must still hold first), both keyings, the check and each resolution, and the sheet's way as keyed
// twice. False, with the database's or our own description, when nothing was written.
bool CommitCheck(const QString& subjectDatabase, const QString& code, const Values& first, const Values& second,
                 const QVector<Resolution>& resolutions, const QString& by, QString* error = nullptr);

// The figures of the administrator's report, per examiner.
struct KeyerFigures {
    QString name;       // empty: keyed while accounts were off
    int keyings = 0;    // keyings of theirs that went into a finished check
    int differing = 0;  // items the two keyings differed in, over those checks
    int wrong = 0;      // items of theirs that were not the value on the paper
    int items() const { return keyings * 30; }
    double rate() const { return keyings ? 100.0 * wrong / items() : 0.0; }
};
struct KeyingFigures {
    bool ok = false;
    int checks = 0;
    int differing = 0;
    QVector<KeyerFigures> keyers;  // by name
};
KeyingFigures ReadKeyingFigures(const QString& subjectDatabase);

}  // namespace doubleentry
