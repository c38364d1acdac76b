#pragma once

#include <QString>

namespace store {
class Database;
}

// The code proposed to a new subject: the first whole number above the leading number of the
// last-added subject's code that no subject has as its code, as decimal text. Codes are text and
// compared whole, so "007" does not take 7. Empty when the subject database holds no subject (or
// cannot be read): the examiner then types a code.
//
// The result is that of stepping one number at a time and looking each up, but a run of taken
// numbers costs one look-up in the runs the database keeps beside the codes (store/CodeRuns.h),
// not one look-up each. A database without them gets them at its first proposal; one that cannot
// be written is read in one pass over its codes.
QString ProposeCode(const QString& subjectDatabase);

// The same proposal on a connection the seat holds already (a record set's): on a clinic's server
// no connection is opened for it. failed (when given) is set when the codes could not be read, so
// an empty proposal does not pass for an empty database.
QString ProposeCode(store::Database& db, bool* failed = nullptr);
