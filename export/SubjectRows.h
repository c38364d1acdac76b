#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>

#include "store/Database.h"

namespace dataout {

inline constexpr int kItemCount = 30;

// The restriction of the directory's subject list: rows whose field equals value. An empty field
// means the whole list.
struct ListRestriction {
    QString field;
    QString value;
    bool isSet() const { return !field.isEmpty(); }
};

// One subject as the export files hold him: his IDE row as stored, the same registration day in
// the Gregorian calendar, and the 30 answers of his Answer row (item 18 as stored, not recoded).
struct SubjectRow {
    QString code;
    QString firstName;
    QString lastName;
    QString sex;
    QString age;
    QString marital;
    QString education;
    QString group;
    QString persianDate;
    QDate gregorianDate;  // invalid when the stored date is not a day of the Persian calendar
    QString time;
    QString raftar;
    QString fekr;
    QString ehsas;
    int unanswered = 0;
    std::array<QString, kItemCount> answers;
};

// What a writer must know before the first row: how many rows come, the distinct values of the
// three coded fields (for value labels), and the widest stored text of each text column in bytes
// of UTF-8 (for fixed-width string variables).
struct RowsOutline {
    qint64 count = 0;
    QStringList sexes;
    QStringList maritalStatuses;
    QStringList educations;
    int codeWidth = 1;
    int firstNameWidth = 1;
    int lastNameWidth = 1;
    int groupWidth = 1;
    int dateWidth = 1;
    int timeWidth = 1;
    int ageWidth = 1;
};

// The subjects of the directory's list in its order, read in one read transaction so that the
// outline and the rows agree, and streamed one row at a time.
class SubjectRows final {
public:
    SubjectRows() = default;
    ~SubjectRows();
    SubjectRows(const SubjectRows&) = delete;
    SubjectRows& operator=(const SubjectRows&) = delete;

    // False, with error(), when the database cannot be read or the field is not one of IDE's.
    bool open(const QString& subjectDatabase, const ListRestriction& restriction);
    const RowsOutline& outline() const { return m_outline; }
    // Fills row with the next subject; false at the end or on a failure (failed()).
    bool next(SubjectRow& row);
    bool failed() const { return m_failed; }
    QString error() const { return m_error; }

private:
    bool fail(const QString& error);

    store::Database m_db;
    store::Statement m_rows;
    bool m_inTransaction = false;
    bool m_failed = false;
    QString m_error;
    RowsOutline m_outline;
};

// Reads a stored registration date "1403/05/09" (Persian or Arabic-Indic digits accepted) as the
// Gregorian day; invalid when it names no day of the Persian calendar.
QDate GregorianOfStoredDate(const QString& stored);

// The whole number a stored text holds ("17", "۱۷", " 3 "); false when it holds none.
bool ReadWholeNumber(const QString& text, int* number);

}  // namespace dataout
