/*
 * Builds a program folder for benchmarks: the built folder is copied first, then the database
 * inside the copy is filled with generated subjects and answers. Row values depend only on the row
 * number, so equal arguments give equal rows.
 */
#include "SubjectDatabase.h"

#include "store/Database.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

QString BuiltProgramFolder() { return QStringLiteral(ZORV_BENCH_PROGRAM_DIR); }

QString MakeBenchProgramFolder(const QString& parent, int count, bool lastCodeOne) {
    const QString folder = parent + QStringLiteral("/program");
    const QString built = BuiltProgramFolder();
    QDirIterator it(built, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // QFile::copy makes no directories, so the root is made here and each subfolder when the
    // iterator reaches it, before its files.
    QDir().mkpath(folder);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = folder + QLatin1Char('/') + QDir(built).relativeFilePath(source);
        // Files whose names start with Zorv are left out at every depth.
        if (it.fileInfo().isDir()) QDir().mkpath(target);
        else if (!it.fileName().startsWith(QLatin1String("Zorv"))) QFile::copy(source, target);
    }
    store::Database db;
    if (!db.open(folder + QStringLiteral("/DBZorv.mdb"))) return {};
    // SQLite ignores a change of this setting inside a transaction, so it comes before BEGIN. It
    // holds for this connection only.
    db.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    db.exec(QStringLiteral("BEGIN"));
    store::Statement subject = db.prepare(QStringLiteral(
        "INSERT INTO IDE (Code, FName, LName, Sen, Jens, Taahol, Tahsil, \"Date\", \"Time\", \"Group\", Raftar, Fekr, "
        "Ehsas) VALUES (?, ?, ?, '30', 'زن', 'مجرد', 'ليسانس', '1403/05/09', '10:20:30', ?, '18', '10', '16')"));
    QString answerSql = QStringLiteral("INSERT INTO Answer (Code");
    // The answer columns are named 1 to 30; unquoted they would be read as numbers.
    for (int i = 1; i <= 30; ++i) answerSql += QStringLiteral(", \"%1\"").arg(i);
    answerSql += QStringLiteral(") VALUES (?");
    for (int i = 1; i <= 30; ++i) answerSql += QStringLiteral(", ?");
    answerSql += QLatin1Char(')');
    store::Statement answer = db.prepare(answerSql);
    const QString groups = QStringLiteral("ABCDEFG");
    for (int n = 1; n <= count; ++n) {
        // With lastCodeOne and a count of 5 the codes are 2, 3, 4, 5, 1.
        const QString code = (lastCodeOne && n == count) ? QStringLiteral("1") : QString::number(lastCodeOne ? n + 1 : n);
        subject.reset();
        subject.bind(1, code);
        subject.bind(2, QStringLiteral("نام%1").arg(n % 997));
        subject.bind(3, QStringLiteral("خانواده%1").arg(n % 1009));
        subject.bind(4, QString(groups[n % 7]));
        subject.run();
        answer.reset();
        answer.bind(1, code);
        // Placeholder 1 holds the code, so answer i goes to i + 1; row 1, answer 3 gets (1 + 3) %
        // 4 = 0.
        for (int i = 1; i <= 30; ++i) answer.bind(i + 1, QString::number((n + i) % 4));
        answer.run();
    }
    db.exec(QStringLiteral("COMMIT"));
    return folder;
}
