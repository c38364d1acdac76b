/*
 * Stores a new subject under one write lock: it looks for the code in IDE, adds an Answer row if
 * none has the code, inserts the IDE row and commits. Each step runs only while ok still holds.
 * The first failure skips the rest, and the shared ending rolls back and picks the outcome.
 */
#include "subjects/RegisterSubject.h"

#include "store/Database.h"
#include "store/FileSafety.h"

Registration RegisterSubject(store::Database& db, const QString& code, const QStringList& fields,
                             const QVariantList& values, QString* error) {
    // Registrations of every seat take their turn here, so the look-up below sees every code.
    if (!db.isOpen() || !db.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        if (error) *error = db.lastError();
        return Registration::Failed;
    }
    bool ok = true;
    bool codeTaken = false;
    {
        store::Statement sameCode = db.prepare(QStringLiteral("SELECT 1 FROM IDE WHERE Code = ? LIMIT 1"));
        sameCode.bind(1, code);
        codeTaken = sameCode.next();
        // A false next() means no row or a failed read, so both are asked before the code counts
        // as free.
        ok = sameCode.isValid() && !sameCode.failed() && !codeTaken;
    }
    if (ok) {
        store::Statement existing = db.prepare(QStringLiteral("SELECT 1 FROM Answer WHERE Code = ? LIMIT 1"));
        existing.bind(1, code);
        const bool hasAnswerRow = existing.next();
        ok = existing.isValid() && !existing.failed();
        if (ok && !hasAnswerRow) {
            store::Statement answer = db.prepare(QStringLiteral("INSERT INTO Answer (Code) VALUES (?)"));
            answer.bind(1, store::TrimBlanks(code));
            ok = answer.run();
        }
    }
    if (ok) {
        QStringList names;
        QStringList marks;
        for (const QString& field : fields) {
            names << store::quoteIdentifier(field);
            marks << QStringLiteral("?");
        }
        store::Statement subject = db.prepare(QStringLiteral("INSERT INTO IDE (%1) VALUES (%2)")
                                                  .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        // Marks count from 1, so values[0] fills the first; values must match fields in number and
        // order.
        for (int i = 0; i < values.size(); ++i) subject.bind(i + 1, values[i]);
        ok = subject.run();
    }
    if (ok) ok = db.exec(QStringLiteral("COMMIT"));
    if (ok) return Registration::Stored;
    // The failure's words are taken before the rollback.
    if (error) *error = db.lastError();
    // The connection is the caller's and outlives this call, so no transaction may stay open on
    // it.
    db.exec(QStringLiteral("ROLLBACK"));
    return codeTaken ? Registration::CodeTaken : Registration::Failed;
}
