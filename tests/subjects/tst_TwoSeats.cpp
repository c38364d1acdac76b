/*
 * Starts two copies of this same executable as separate processes, lets both register subjects in
 * one server database at the same time, and then checks with SQL that nothing was lost or shared.
 * main decides the role: with --seat it becomes one seat and runs runSeat, otherwise it runs the
 * test. A seat reports finished codes on standard output, retries on standard error and failure
 * through its exit code. The round number is saved as the last name, so the final query can work
 * out every expected answer by itself.
 */
#include "NoticeCatcher.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"
#include "TestServer.h"
#include "TypeText.h"
#include "shell/Shell.h"
#include "shell/Startup.h"
#include "app/MainWindow.h"
#include "store/RecordSet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <cstdio>

namespace {

// Rounds per seat: two seats add 24 subjects, which makes 25 with the one already there.
constexpr int kRounds = 12;
// This text and the next one both mean that the code is in use, and they are the only refusals a
// seat may retry. This one is searched for inside the notice, the other must be the whole notice.
const QString kTaken = QStringLiteral("همین حالا رایانه دیگری ثبت کرد");
const QString kTakenBefore = QStringLiteral("فردديگري با اين کد ثبت شده");

// One seat of the clinic: the real main window on a program folder that points at the server.
// Each round registers a subject with the proposed code and answers all thirty items, every
// answer written at once as a click writes it. Prints "code" lines; exits non-zero on a failure.
int runSeat(const QString& folder, int rounds, const QString& seat) {
    Installation installation(folder);
    // Must come before the window is built, because the window loads from the database chosen
    // here.
    ApplyDatabaseChoice(installation);
    ScriptedPrompts prompts;
    Shell shell{installation, prompts, [] {}, [] {}, [](const QString&, const QStringList&) { return true; },
                [](const QString&) { return true; }};
    MainWindow window(shell);
    if (!window.isLoaded()) return 2;
    window.show();
    NoticeCatcher notices;
    auto* frame = window.findChild<QWidget*>(QStringLiteral("Frame10"));
    const auto box = [&](const char* name) { return window.findChild<QLineEdit*>(QLatin1String(name)); };
    const auto combo = [&](const char* name) { return window.findChild<QComboBox*>(QLatin1String(name)); };
    for (int round = 0; round < rounds; ++round) {
        window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        frame = window.findChild<QWidget*>(QStringLiteral("Frame10"));
        if (!frame || !frame->isVisible()) return 3;
        TypeText(box("Text6"), seat);
        // The round goes in as the last name; the closing query casts it back to a number to check
        // the answers.
        TypeText(box("Text4"), QString::number(round));
        TypeText(box("Text5"), QStringLiteral("30"));
        combo("Combo2")->setCurrentText(QStringLiteral("مرد"));
        combo("Combo1")->setCurrentText(QStringLiteral("متأهل"));
        combo("Combo3")->setCurrentText(QStringLiteral("C"));
        TypeText(box("Text7"), QStringLiteral("ليسانس"));
        QString code;
        bool saved = false;
        // The code is read afresh on each attempt, as a refused save may have brought a new
        // proposal. Old notices are cleared first so that the last one belongs to this click, and
        // the wait of about two seconds keeps events running.
        for (int attempt = 0; attempt < 50 && !saved; ++attempt) {
            code = box("Text11")->text();
            notices.clear();
            window.findChild<QPushButton*>(QStringLiteral("Command8"))->click();
            for (int wait = 0; wait < 200 && notices.texts().isEmpty(); ++wait) QTest::qWait(10);
            if (notices.texts().isEmpty()) return 4;
            saved = notices.last() == QStringLiteral("ذخيره شد");
            if (!saved && !notices.last().contains(kTaken) && notices.last() != kTakenBefore) {
                std::fprintf(stderr, "%s\n", qPrintable(notices.last()));
                return 5;
            }
            // The parent counts this phrase to report the retries, so the wording must match
            // there.
            if (!saved) std::fprintf(stderr, "taken meanwhile: %s\n", qPrintable(code));
        }
        if (!saved || !prompts.errors().isEmpty() || !prompts.shown().isEmpty()) return 6;
        RecordSet answers;
        // Narrowed to the subject just saved, and exactly one row must remain, or the answers
        // below could land on another subject.
        if (!answers.open(installation.subjectDatabase(), QStringLiteral("SELECT * FROM Answer ")) ||
            !answers.filter(QStringLiteral("Code"), code) || answers.recordCount() != 1)
            return 7;
        // Writes after every item, so the two seats' updates mix on the server. Values run from 1
        // to 5: item 7 in round 4 gives 11 % 5 + 1 = 2.
        for (int item = 1; item <= 30; ++item) {
            answers.setValue(QString::number(item), QString::number((item + round) % 5 + 1));
            if (!answers.update()) return 8;
        }
        // Printed only when all thirty answers are stored, so each code the parent reads stands
        // for a finished subject.
        std::printf("%s\n", qPrintable(code));
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

// Two copies of the program registering and answering at once against one server.
class tst_TwoSeats final : public QObject {
    Q_OBJECT

private slots:
    void twoSeatsAtOnceLoseNoAnswerAndShareNoCode() {
        TestProgramFolder first(true), second(true);
        QVERIFY2(first.isValid(), qPrintable(first.error()));
        QVERIFY(second.isValid());
        // Both folders name the same server database: the second takes the first one's choice.
        for (const char* name : {"server.ini", "server.pgpass"}) {
            // QFile::copy does not overwrite, so the second folder's own file has to go first.
            QFile::remove(second.path(QLatin1String(name)));
            QVERIFY(QFile::copy(first.path(QLatin1String(name)), second.path(QLatin1String(name))));
            // The PostgreSQL client ignores a password file that group or others can read.
            QFile::setPermissions(second.path(QLatin1String(name)), QFile::ReadOwner | QFile::WriteOwner);
        }
        // The clinic has a subject already, so every save of a seat starts from a proposed code.
        QVERIFY(execSql(first.subjectDatabase(), QStringLiteral("INSERT INTO IDE (Code, LName) VALUES ('1', '0')")));
        QVERIFY(execSql(first.subjectDatabase(), QStringLiteral("INSERT INTO Answer (Code) VALUES ('1')")));
        // Both seats are started before either is waited for; otherwise they would run one after
        // the other and never compete.
        QProcess seats[2];
        const QString folders[2] = {first.folder(), second.folder()};
        for (int i = 0; i < 2; ++i) {
            // Kept apart because every line of standard output is taken as a code.
            seats[i].setProcessChannelMode(QProcess::SeparateChannels);
            seats[i].start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--seat"), folders[i], QString::number(kRounds), QStringLiteral("seat%1").arg(i)});
        }
        QStringList codes;
        int retries = 0;
        for (QProcess& seat : seats) {
            QVERIFY(seat.waitForFinished(240000));
            QCOMPARE(seat.exitStatus(), QProcess::NormalExit);
            const QString errors = QString::fromUtf8(seat.readAllStandardError());
            QVERIFY2(seat.exitCode() == 0, qPrintable(QStringLiteral("seat ended with %1: %2").arg(seat.exitCode()).arg(errors)));
            codes << QString::fromUtf8(seat.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            retries += errors.count(QStringLiteral("taken meanwhile"));
        }
        qInfo("codes taken by the other seat meanwhile, and proposed again: %d", retries);
        const QString db = first.subjectDatabase();
        QCOMPARE(codes.size(), 2 * kRounds);
        // A set drops repeats, so a code given to both seats would make it smaller than 24.
        QCOMPARE(QSet<QString>(codes.begin(), codes.end()).size(), 2 * kRounds);
        QCOMPARE(queryValue(db, QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 2 * kRounds + 1);
        QCOMPARE(queryValue(db, QStringLiteral("SELECT count(DISTINCT Code) FROM IDE")).toInt(), 2 * kRounds + 1);
        QCOMPARE(queryValue(db, QStringLiteral("SELECT count(*) FROM Answer")).toInt(), 2 * kRounds + 1);
        // Every answer of every subject is there, with the value its seat clicked.
        QStringList checks;
        // Builds one condition per item with the seat's own formula; item 7 becomes a."7" = (((7 +
        // i.LName::int) % 5) + 1)::text.
        for (int item = 1; item <= 30; ++item)
            checks << QStringLiteral("a.\"%1\" = (((%1 + i.LName::int) %% 5) + 1)::text").arg(item).replace(QStringLiteral("%%"), QStringLiteral("%"));
        // A subject counts only if all thirty answers match, so one lost write lowers the total.
        // The first subject's last name is 0, so the cast to a number works on its row too,
        // whichever condition the server tests first.
        QCOMPARE(queryValue(db, QStringLiteral("SELECT count(*) FROM Answer a JOIN IDE i ON i.Code = a.Code "
                                               "WHERE i.Code <> '1' AND %1")
                                    .arg(checks.join(QStringLiteral(" AND "))))
                     .toInt(),
                 2 * kRounds);
    }
};

int main(int argc, char** argv) {
    // Tested before the test set-up, so a seat makes its own QApplication and its arguments never
    // reach QTest.
    if (argc == 5 && qstrcmp(argv[1], "--seat") == 0) {
        QApplication app(argc, argv);
        return runSeat(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]).toInt(), QString::fromLatin1(argv[4]));
    }
    ZORV_TEST_SETUP
    tst_TwoSeats test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TwoSeats.moc"
