// A soak of one clinic server shared by several seats.
//
//   zorv_soak [--seats 4] [--minutes 10] [--seed N] [--out FOLDER]
//
// The controller starts a PostgreSQL server of its own (TLS only, the certificate checked against
// a CA it makes), sets up a clinic database with the shipped set-up file, migrates an empty
// program folder onto it and points one program folder per seat at it. Each seat is a process of
// this program (--seat) that drives the program's own windows offscreen: the registration frame
// of the main window (names typed, «ذخيره» clicked) and the test window (items answered with
// clicks and keys), in random order. A seat appends to its log what the windows told it: each
// code they said was saved, each answer they stored, each failure and message they showed.
// Meanwhile the controller, at random moments, restarts the server, ends the seats' sessions
// (pg_terminate_backend) and kills a seat in the middle of a test run (SIGKILL), starting it again.
// At the end it reads the server and the logs and reports: duplicate codes, acknowledged
// registrations and answers the server lost, orphan rows, and the counts.

#include "ClinicServer.h"
#include "NoticeCatcher.h"
#include "TestProgramFolder.h"
#include "TestServer.h"
#include "TypeText.h"
#include "app/MainWindow.h"
#include "shell/Prompts.h"
#include "shell/Shell.h"
#include "store/Database.h"
#include "store/ServerMigration.h"
#include "subjects/RegistrationFrame.h"
#include "testing/TestRunWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// What a seat was shown, by kind.

QString kindOf(const QString& text) {
    // The table is searched from the top and the first phrase found decides, so a text holding two
    // of these phrases gets the kind of the earlier entry. Two phrases may share one kind, and
    // check() then counts them together.
    static const QList<QPair<QString, QString>> kinds{
        {QStringLiteral("پاسخ اين سؤال ذخيره نشد"), QStringLiteral("answer not stored")},
        {QStringLiteral("آزمودنی ذخیره نشد"), QStringLiteral("registration not stored")},
        {QStringLiteral("کدهای ثبت‌شده از پایگاه داده خوانده نشد"), QStringLiteral("codes not read, no proposal")},
        {QStringLiteral("اطلاعات از پایگاه داده خوانده نشد"), QStringLiteral("read failed")},
        {QStringLiteral("تغييرات مشخصات آزمودني ذخيره نشد"), QStringLiteral("leave without saving asked")},
        {QStringLiteral("فردي با اين مشخصات وجود ندارد"), QStringLiteral("NOT FOUND (subject exists)")},
        {QStringLiteral("فردي با اين کد وجود ندارد"), QStringLiteral("NOT FOUND (subject exists)")},
        {QStringLiteral("فردديگري با اين کد ثبت شده"), QStringLiteral("code taken (check before save)")},
        {QStringLiteral("را همین حالا رایانه دیگری ثبت کرد"), QStringLiteral("code taken by another seat (at save)")},
        {QStringLiteral("را وارد کنيد"), QStringLiteral("input missing")},
        {QStringLiteral("را مشخص کنيد"), QStringLiteral("input missing")},
    };
    // Why, where the message says: the server could not be reached, or the work was cut off.
    QString why;
    // Goes from the most specific phrase to the least: the bare word for server comes last,
    // because a text that also says the connection was cut or could not be made should get that
    // closer reason.
    if (text.contains(QStringLiteral("در میان کار قطع شد")))
        why = QStringLiteral(", connection lost mid-work");
    else if (text.contains(QStringLiteral("برقرار نیست")) || text.contains(QStringLiteral("برقرار نشد")))
        why = QStringLiteral(", server unreachable");
    else if (text.contains(QStringLiteral("سرور")))
        why = QStringLiteral(", server named");
    // The reason becomes part of the kind, so one failure with two causes is counted under two
    // headings in the report.
    for (const auto& kind : kinds)
        if (text.contains(kind.first)) return kind.second + why;
    // An unknown text is its own kind, shortened to its first 60 characters. simplified() turns
    // tabs and line breaks into spaces, which keeps the kind within one field of the log line.
    return QStringLiteral("other: ") + text.left(60).simplified();
}

// Notices that are part of the work, not trouble.
bool isRoutineNotice(const QString& text) {
    // Compares the whole text, not a part of it, so a longer message that merely contains one of
    // these words is still logged.
    return text == QStringLiteral("ذخيره شد") || text == QStringLiteral("پايان") || text == QStringLiteral("شروع");
}

// ---------------------------------------------------------------------------------------------
// The seat.

class SeatLog {
public:
    // Append lets a seat that is started again go on in the same log. Unbuffered hands each line
    // to the system at once, so lines already written outlive a SIGKILL; a buffered line would be
    // lost and check() would miss it.
    bool open(const QString& path) {
        m_file.setFileName(path);
        return m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }
    // One record per line, fields parted by tabs, the first a letter: S start, W test run, T value
    // about to be chosen, A answer acknowledged, F not acknowledged, R registration, E text shown,
    // X test run left, Q orderly end. check() reads them back by these letters and positions.
    void line(const QStringList& fields) {
        QString text = fields.join(QLatin1Char('\t'));
        // check() splits the log at line breaks, so one inside a message would cut its record in
        // two.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        m_file.write(text.toUtf8() + '\n');
    }

private:
    QFile m_file;
};

// The dialogs of a seat: messages are recorded and logged, questions answered yes (leave without
// saving), the code box answered from a queue.
class SeatPrompts final : public Prompts {
public:
    // The log is held by reference and must outlive this object.
    explicit SeatPrompts(SeatLog& log) : m_log(log) {}
    // Counts messages and yes/no questions, but not input boxes. answer() compares it before and
    // after a click to learn whether the window complained.
    int shown = 0;
    // Filled by runTest() just before it presses the button that asks for a code.
    std::deque<QString> codes;

    void message(QWidget*, const QString& text, const QString&, Icon) override { note(text); }
    bool askYesNo(QWidget*, const QString& text, const QString&, Icon) override {
        note(text);
        return true;
    }
    std::optional<QString> inputText(QWidget*, const QString&, const QString&, const QString&) override {
        // With the queue empty no value is returned, so a second question in the same run does not
        // get the first code again.
        if (codes.empty()) return {};
        QString code = codes.front();
        codes.pop_front();
        return code;
    }
    std::optional<QString> inputSecret(QWidget*, const QString&, const QString&) override { return {}; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }

private:
    // Both kinds of dialog pass through here, so each one raises the count and leaves an E line
    // with its kind and full text.
    void note(const QString& text) {
        ++shown;
        m_log.line({QStringLiteral("E"), kindOf(text), text});
    }
    SeatLog& m_log;
};

// One seat process. The constructor opens the log, recovers the codes of earlier starts and builds
// the Shell on the server address; run() then registers subjects and runs tests until the stop
// file appears. Members are destroyed in reverse order, so the main window goes before the Shell
// it was built on, and the prompts before the log they write to.
class Seat {
public:
    Seat(const QString& folder, const QString& address, const QString& logPath, int index, quint64 seed)
        : m_index(index), m_random(seed), m_prompts(m_log) {
        m_log.open(logPath);
        // A seat started again after a kill carries on with the codes it had registered before. On
        // a first start the log was just created empty, so there are none.
        readOwnCodes(logPath);
        Installation installation(folder);
        // Comes before the Shell is built from the installation, so that the Shell is given one
        // already pointed at the server.
        installation.useServer(address);
        // The remaining callbacks do nothing or answer false: a seat has no use for what they
        // would start.
        m_shell = std::make_unique<Shell>(Shell{installation, m_prompts, [] {}, [] {},
                                                [](const QString&, const QStringList&) { return false; },
                                                [](const QString&) { return false; }});
        // Lies beside the log. The controller puts the logs and its stop file in the same output
        // folder, so both sides arrive at the same path without passing it along.
        m_stopFile = QFileInfo(logPath).dir().filePath(QStringLiteral("stop"));
    }

    int run() {
        m_log.line({QStringLiteral("S"), QString::number(QCoreApplication::applicationPid())});
        m_main = std::make_unique<MainWindow>(*m_shell);
        // A test window handed to the runner is driven by answer(), inside the click that opened
        // it. Other dialogs return at once, so none can block the seat waiting for a person.
        m_main->setModalRunner([this](QDialog& dialog) {
            if (auto* test = qobject_cast<TestRunWindow*>(&dialog)) answer(*test);
        });
        m_main->show();
        settle();
        // Looked at between actions, so a registration under way is finished first; answer() looks
        // at it between its steps as well.
        while (!QFile::exists(m_stopFile)) {
            // A test needs a registered code, so a seat without one always registers. After that
            // 40 of the 100 possible draws choose a test.
            const bool test = !m_codes.isEmpty() && m_random.bounded(100) < 40;
            if (test)
                runTest();
            else
                registerSubject();
            // Logs what was shown during the action before the next one starts, so notices stay
            // near their cause in the log.
            drainNotices();
            pause(20, 200);
        }
        // Written on an orderly end; a killed process leaves an S without a matching Q.
        m_log.line({QStringLiteral("Q")});
        return 0;
    }

private:
    template <typename T = QWidget>
    static T* child(QWidget* window, const char* name) {
        // Returns null when no descendant has this name and type. Most callers use the result
        // directly, so a renamed widget in the program's windows breaks the seat here.
        return window->findChild<T*>(QLatin1String(name), Qt::FindChildrenRecursively);
    }
    // Returns as soon as no events are pending, and after about 20 ms at the latest; it is not a
    // fixed wait.
    void settle() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }
    void pause(int fromMs, int toMs) {
        // bounded() excludes its limit, so the added 1 makes toMs reachable: pause(20, 200) draws
        // 0 to 180 and waits 20 to 200 ms. qWait keeps the event loop running meanwhile.
        QTest::qWait(fromMs + int(m_random.bounded(toMs - fromMs + 1)));
    }
    void drainNotices() {
        for (const QString& text : m_notices.texts())
            if (!isRoutineNotice(text)) m_log.line({QStringLiteral("E"), kindOf(text), text});
        // Emptied after logging, so the next call does not log the same notices again.
        m_notices.clear();
    }
    void readOwnCodes(const QString& logPath) {
        QFile file(logPath);
        if (!file.open(QIODevice::ReadOnly)) return;
        // Takes the R lines alone, dropping the letter and the tab: "R", tab, "1042" gives code
        // 1042.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("R\t")) m_codes << QString::fromUtf8(line.mid(2));
    }
    // The list must not be empty, since there would be no index to draw.
    QString pick(const QStringList& words) { return words.at(int(m_random.bounded(words.size()))); }

    // The register button, the particulars typed, «ذخيره» clicked (again, after a failure, as an
    // examiner would), or the registration given up.
    void registerSubject() {
        auto* command1 = child<QPushButton>(m_main.get(), "Command1");
        // A disabled button is taken as the sign that the frame of an earlier registration is
        // still open.
        if (!command1->isEnabled()) {
            // A registration left open: given up first.
            if (auto* cancel = child<QPushButton>(m_main.get(), "Command10")) cancel->click();
            settle();
            // Still disabled: this turn is given up, and run() tries again after its pause.
            if (!command1->isEnabled()) return;
        }
        QTest::mouseClick(command1, Qt::LeftButton);
        settle();
        auto* frame = m_main->findChild<RegistrationFrame*>(QStringLiteral("Frame10"));
        // The frame is looked for after the click. If it is missing or hidden the registration did
        // not open, and run() logs any notices about it.
        if (!frame || !frame->isVisible()) return;
        // Connects once per frame object. Connecting on each registration would pile up slots on a
        // frame that is used again.
        if (frame != m_watchedFrame) {
            QObject::connect(frame, &RegistrationFrame::subjectRegistered, frame, [this] { m_saved = true; });
            m_watchedFrame = frame;
        }
        // Cleared before the save button is pressed, so a signal from an earlier registration
        // cannot pass for this one.
        m_saved = false;
        // A reference, so the loop below sees the flag change when the signal arrives during a
        // click.
        const bool& saved = m_saved;
        auto* code = child<QLineEdit>(frame, "Text11");
        // Selecting the old text first makes the typed text replace it instead of being added to
        // it.
        const auto type = [](QLineEdit* box, const QString& text) {
            box->setFocus();
            box->selectAll();
            TypeText(box, text);
        };
        // The words mix the Arabic and Persian forms of ye and kaf, so both spellings are typed
        // into the windows.
        type(child<QLineEdit>(frame, "Text6"), pick({QStringLiteral("پرويز"), QStringLiteral("سارا"), QStringLiteral("مریم"),
                                                     QStringLiteral("علي"), QStringLiteral("كاوه")}));
        type(child<QLineEdit>(frame, "Text4"), pick({QStringLiteral("احمدي"), QStringLiteral("كريمي"), QStringLiteral("رضایی"),
                                                     QStringLiteral("محمدی")}));
        // Gives 18 to 77.
        type(child<QLineEdit>(frame, "Text5"), QString::number(18 + m_random.bounded(60)));
        child<QComboBox>(frame, "Combo2")->setCurrentIndex(int(m_random.bounded(2)));
        child<QComboBox>(frame, "Combo1")->setCurrentIndex(int(m_random.bounded(2)));
        // Draws index 0 to 6; the two boxes above get 0 or 1.
        child<QComboBox>(frame, "Combo3")->setCurrentIndex(int(m_random.bounded(7)));
        type(child<QLineEdit>(frame, "Text7"), pick({QStringLiteral("ليسانس"), QStringLiteral("ديپلم"), QStringLiteral("دکتری")}));
        auto* save = child<QPushButton>(frame, "Command8");
        // Up to four tries, ending early once the save is signalled or the frame closes. The
        // ranges for typed codes do not overlap between seats: index 0 draws from 1000000 to
        // 1999999, index 1 from 2000000 to 2999999.
        for (int attempt = 0; attempt < 4 && !saved && frame->isVisible(); ++attempt) {
            // No code proposed (the codes could not be read, or none is taken yet): the examiner
            // types one of the seat's own range.
            if (code->text().isEmpty())
                type(code, QString::number((m_index + 1) * 1000000 + m_random.bounded(1000000)));
            // Read before the click, because after a save the box need not hold this code any
            // more.
            const QString typed = code->text();
            QTest::mouseClick(save, Qt::LeftButton);
            settle();
            // The signal, not the click, counts as the acknowledgement. A process that dies after
            // the save but before the R line leaves a row that check() counts as registered but
            // unacknowledged, not as lost.
            if (saved) {
                m_codes << typed;
                m_log.line({QStringLiteral("R"), typed});
            } else {
                // Leaves a server that is down or restarting some time before the next try.
                pause(100, 600);
            }
        }
        drainNotices();
        // After the last failed try the form is cancelled, so the next action does not find it
        // open.
        if (!saved && frame->isVisible()) child<QPushButton>(frame, "Command10")->click();
        settle();
    }

    // A test run for one of the codes this seat registered (only this seat answers them, so the
    // order of its log is the order of its answers).
    void runTest() {
        // Newer codes more often: a subject is tested soon after registration.
        const int n = int(m_codes.size());
        // Needs at least one code, which run() has made sure of. With 20 codes, back is 0 to 7, so
        // the index n - 1 - back lies between 12 and 19.
        const int back = int(m_random.bounded(std::min(n, 8)));
        // Four times in five one of the newest codes is taken, otherwise one from the whole list.
        m_current = m_random.bounded(100) < 80 ? m_codes.at(n - 1 - back) : m_codes.at(int(m_random.bounded(n)));
        // Drops a code left from a run whose window did not ask for it; it would otherwise be
        // given in place of the new one.
        m_prompts.codes.clear();
        m_prompts.codes.push_back(m_current);
        // The modal runner calls answer() from within this click, so m_current and the queue must
        // be set before it.
        QTest::mouseClick(child<QPushButton>(m_main.get(), "Command2"), Qt::LeftButton);
        settle();
    }

    // Runs one test: start, then 5 to 40 steps of moving to an item and choosing an option, then
    // leaving. Around each choice it writes a T line and afterwards an A or F line, the pairs
    // check() compares with the server.
    void answer(TestRunWindow& test) {
        m_log.line({QStringLiteral("W"), m_current});
        test.show();
        settle();
        QTest::mouseClick(child<QPushButton>(&test, "Command1"), Qt::LeftButton);
        settle();
        auto* item = child<QLineEdit>(&test, "Text6");
        auto* frame = child<QGroupBox>(&test, "Frame2");
        const int steps = 5 + int(m_random.bounded(36));
        // The stop file is checked at each step, so a long run does not hold up the end of the
        // soak.
        for (int step = 0; step < steps && !QFile::exists(m_stopFile); ++step) {
            // Move to an item: Next, Back, Enter, or its number typed.
            switch (m_random.bounded(6)) {
            // Of six draws, 0, 1 and 2 have a way of their own and the other three press Next, so
            // about half the moves go forward by button.
            case 0:
                QTest::mouseClick(child<QPushButton>(&test, "CmdBack"), Qt::LeftButton);
                break;
            case 1:
                item->setFocus();
                QTest::keyClick(item, Qt::Key_Return);
                break;
            case 2:
                item->setFocus();
                item->selectAll();
                // Items are numbered 1 to 30, the same range check() reads from the Answer table.
                TypeText(item, QString::number(1 + m_random.bounded(30)));
                break;
            default:
                QTest::mouseClick(child<QPushButton>(&test, "CmdNext"), Qt::LeftButton);
                break;
            }
            settle();
            drainNotices();
            // The item is read from the window and not reckoned from the move, since a move may
            // fail or lead elsewhere. The title goes into the log as the item, and check() needs
            // it to be a plain number.
            const QString shownItem = frame->title();
            // With no item shown there is nothing to answer; the step is used up.
            if (shownItem.isEmpty()) continue;
            const int value = int(m_random.bounded(4));
            // The stored value counts from 0 and the button names from 1: value 2 is chosen with
            // Option3.
            auto* option = child<QRadioButton>(&test, qPrintable(QStringLiteral("Option%1").arg(value + 1)));
            // Written before the click. If the seat is killed now, the log still shows that the
            // value was tried, and check() can explain it if the server holds it.
            m_log.line({QStringLiteral("T"), m_current, shownItem, QString::number(value)});
            // Taken just before the choice, so messages about the move do not count against the
            // answer.
            const int before = m_prompts.shown;
            if (m_random.bounded(2) == 0) {
                QTest::mouseClick(option, Qt::LeftButton, Qt::NoModifier, QPoint(8, option->height() / 2));
            } else {
                // The digit keys 1 … 4 choose an option wherever a box does not take them.
                test.setFocus();
                // For value 2 this is the key 3 with the text "3". It is sent to the window
                // itself, so no input box gets it first.
                QKeyEvent press(QEvent::KeyPress, Qt::Key(Qt::Key_1 + value), Qt::NoModifier, QString::number(value + 1));
                QApplication::sendEvent(&test, &press);
            }
            settle();
            const bool told = m_prompts.shown != before;
            // Three signs are needed: nothing was shown, the option is checked, and the same item
            // is still displayed. In any other case the outcome is logged as F, because the seat
            // cannot claim that the answer was stored.
            const bool acknowledged = !told && option->isChecked() && frame->title() == shownItem;
            m_log.line({acknowledged ? QStringLiteral("A") : QStringLiteral("F"), m_current, shownItem,
                        QString::number(value)});
            pause(5, 60);
        }
        // Leave by the exit button, Escape or the close box.
        switch (m_random.bounded(3)) {
        case 0:
            QTest::mouseClick(child<QPushButton>(&test, "Command5"), Qt::LeftButton);
            break;
        case 1:
            QTest::keyClick(&test, Qt::Key_Escape);
            break;
        default:
            test.close();
            break;
        }
        settle();
        // A window that stayed open despite the chosen way out is hidden, so it does not lie over
        // the main window in the next action.
        if (test.isVisible()) test.hide();
        m_log.line({QStringLiteral("X"), m_current});
    }

    int m_index;
    // Seeded from the command line, so the same seed gives the same row of draws; how they fall in
    // time still depends on the server.
    QRandomGenerator m_random;
    // Declared before m_prompts, which keeps a reference to it.
    SeatLog m_log;
    SeatPrompts m_prompts;
    NoticeCatcher m_notices;
    std::unique_ptr<Shell> m_shell;
    std::unique_ptr<MainWindow> m_main;
    QStringList m_codes;
    // The code under test, passed from runTest() to answer() through this field because the main
    // window's click lies between them.
    QString m_current;
    QString m_stopFile;
    // Kept to recognise the frame whose signal is already connected; the seat does not own it.
    RegistrationFrame* m_watchedFrame = nullptr;
    bool m_saved = false;
};

// ---------------------------------------------------------------------------------------------
// The controller.

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}
void say(const QString& text) {
    // Qt::endl flushes, so progress can be followed while the soak runs. Times are UTC.
    out() << QDateTime::currentDateTimeUtc().toString(QStringLiteral("HH:mm:ss ")) << text << Qt::endl;
}

// What the controller keeps of a seat across its restarts: folder and log stay, the process is
// replaced. The unique_ptr makes it movable but not copyable.
struct SeatProcess {
    int index = 0;
    QString folder;
    QString log;
    std::unique_ptr<QProcess> process;
    // Goes into the seed of the next start, so a restarted seat does not repeat its earlier draws.
    int starts = 0;
};

// Sets up the server and the seats, disturbs them for the given time, stops them and compares the
// server with their logs.
class Controller {
public:
    Controller(int seats, int seconds, quint64 seed, QString outFolder)
        : m_seats(seats), m_seconds(seconds), m_random(seed), m_seed(seed), m_out(std::move(outFolder)) {}

    // Returns the exit code of the program: 0 for a sound result, 1 for a fault found, 2 when the
    // soak could not be run or checked.
    int run() {
        QDir().mkpath(m_out);
        // A stop file left from an earlier run would make each seat quit at once.
        QFile::remove(stopFile());
        TestServer::makeDurable();
        TestServer& server = TestServer::shared();
        if (!server.isRunning()) return fail(QStringLiteral("no server: ") + server.error());
        const ClinicDatabase clinic = SetUpClinicDatabase();
        if (!clinic.isValid()) return fail(QStringLiteral("no clinic database: ") + clinic.error);
        // The owner's address, used for ending sessions and for the final check; the seats connect
        // with the clinic's app account instead.
        m_admin = server.address(clinic.owner, QDir(m_out).filePath(QStringLiteral("admin.pgpass")));
        // One program folder per seat; the first one's (empty) files are migrated onto the server.
        for (int i = 0; i < m_seats; ++i) {
            m_folders.push_back(std::make_unique<TestProgramFolder>());
            if (!m_folders.back()->isValid()) return fail(QStringLiteral("no program folder"));
            const Installation local(m_folders.back()->folder());
            if (!clinic.app.save(local.serverSettingsFile())) return fail(QStringLiteral("server.ini not written"));
            const QString address = server.address(clinic.app, local.serverPasswordFile());
            // The seats share one database, so a single migration serves them all.
            if (i == 0) {
                const store::MigrationResult moved =
                    store::MigrateSeatToServer(local.localSubjectDatabase(), local.settingsDatabase(), address);
                if (!moved.ok) return fail(QStringLiteral("migration failed: ") + moved.message);
            }
            SeatProcess seat;
            seat.index = i;
            seat.folder = m_folders.back()->folder();
            seat.log = QDir(m_out).filePath(QStringLiteral("seat%1.log").arg(i + 1));
            // Seats append to their log and take their codes from it, so an old one would bring in
            // codes this database does not have.
            QFile::remove(seat.log);
            // Kept in seat order: startSeat() looks the address up by seat.index.
            m_addresses << address;
            m_seatProcesses.push_back(std::move(seat));
        }
        say(QStringLiteral("server on port %1, clinic %2, %3 seats, %4 s, seed %5")
                .arg(server.port())
                .arg(clinic.app.database)
                .arg(m_seats)
                .arg(m_seconds)
                .arg(m_seed));
        // Started after the whole set-up, so a failure above returns with no seat running.
        for (SeatProcess& seat : m_seatProcesses) startSeat(seat);

        // The disturbances: at least two restarts, one in each half; cuts and kills at random.
        QList<qint64> restarts{qint64(m_seconds * (0.15 + 0.3 * m_random.generateDouble()) * 1000),
                               qint64(m_seconds * (0.55 + 0.3 * m_random.generateDouble()) * 1000)};
        // With 600 s the first restart falls between 90 and 270 s, the second between 330 and 510
        // s, and this extra one anywhere from 30 to 570 s.
        if (m_seconds >= 600) restarts << qint64(m_seconds * (0.05 + 0.9 * m_random.generateDouble()) * 1000);
        // The loop looks at the first entry alone, and the extra restart may come before the
        // others.
        std::sort(restarts.begin(), restarts.end());
        // The first cut comes after 10 to 40 s, the first kill after 20 to 60 s at the earliest.
        qint64 nextCut = 10000 + m_random.bounded(30000);
        qint64 nextKill = 20000 + m_random.bounded(40000);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < qint64(m_seconds) * 1000) {
            QThread::msleep(200);
            QCoreApplication::processEvents();
            // Done before the disturbances, so a seat that ended by itself is noticed before one
            // is killed on purpose.
            respawnDeadSeats();
            const qint64 now = clock.elapsed();
            // At most one disturbance per round, the restart first. A cut or kill that is due at
            // the same time waits for a later round.
            if (!restarts.isEmpty() && now >= restarts.first()) {
                restarts.removeFirst();
                restartServer(server);
            } else if (now >= nextCut) {
                nextCut = now + 15000 + m_random.bounded(40000);
                cutSessions();
            } else if (now >= nextKill) {
                // The time moves on only when a seat was killed. While none is in the middle of a
                // test, the attempt is repeated each round, about every 200 ms.
                if (killSeatMidAnswer()) nextKill = now + 30000 + m_random.bounded(60000);
            }
        }
        // Each seat ends after its current action; one that does not is killed.
        QFile(stopFile()).open(QIODevice::WriteOnly);
        for (SeatProcess& seat : m_seatProcesses) {
            if (!seat.process->waitForFinished(60000)) {
                say(QStringLiteral("seat %1 did not end; killed").arg(seat.index + 1));
                seat.process->kill();
                seat.process->waitForFinished(10000);
            }
        }
        // The check needs the server, which may still be down if the last restart failed.
        if (!server.isRunning()) server.start();
        return check();
    }

private:
    QString stopFile() const { return QDir(m_out).filePath(QStringLiteral("stop")); }
    // Gives 2, so that a soak that could not run is told apart from one that found a fault.
    int fail(const QString& why) {
        say(QStringLiteral("SOAK NOT RUN: ") + why);
        return 2;
    }

    // Used for the first start and for each later one. It replaces the QProcess object, so the
    // callers see to it that the old process has ended.
    void startSeat(SeatProcess& seat) {
        seat.process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        seat.process->setProcessEnvironment(environment);
        // Both streams are appended to one file beside the log, so the output of a crashed seat is
        // still there after the restart.
        seat.process->setStandardOutputFile(seat.log + QStringLiteral(".out"), QIODevice::Append);
        seat.process->setStandardErrorFile(seat.log + QStringLiteral(".out"), QIODevice::Append);
        // The seed differs by seat and by start: with seed 10, seat index 1 gets 1310 + 17 + 0 =
        // 1327 at first and 1328 after one restart.
        seat.process->start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--seat"), seat.folder, QStringLiteral("--address"),
                             m_addresses.at(seat.index), QStringLiteral("--log"), seat.log, QStringLiteral("--index"),
                             QString::number(seat.index), QStringLiteral("--seed"),
                             QString::number(m_seed * 131 + quint64(seat.index) * 17 + quint64(seat.starts))});
        seat.process->waitForStarted();
        // Raised after the seed was formed, so the first start uses 0.
        ++seat.starts;
    }

    void respawnDeadSeats() {
        for (SeatProcess& seat : m_seatProcesses) {
            if (seat.process->state() != QProcess::NotRunning) continue;
            // Reported before startSeat() replaces the process object, which holds the exit code.
            say(QStringLiteral("seat %1 ended by itself (exit %2, %3); started again")
                    .arg(seat.index + 1)
                    .arg(seat.process->exitCode())
                    .arg(seat.process->exitStatus() == QProcess::CrashExit ? QStringLiteral("crash")
                                                                           : QStringLiteral("normal")));
            // Seats killed on purpose are not counted here, as killSeatMidAnswer() starts them
            // again before it returns.
            ++m_selfEnded;
            startSeat(seat);
        }
    }

    // Holds up the controller's loop for the whole downtime, so no cut, kill or respawn happens
    // during it. The seats go on working and meet the missing server.
    void restartServer(TestServer& server) {
        // Between 1000 and 7999 ms.
        const int down = 1000 + int(m_random.bounded(7000));
        say(QStringLiteral("restarting the server (down %1 ms)").arg(down));
        if (!server.stop()) say(QStringLiteral("  the server did not stop"));
        QThread::msleep(down);
        // Tries up to five times, a second apart, since without a server the seats could do
        // nothing more.
        for (int attempt = 0; attempt < 5 && !server.start(); ++attempt) {
            say(QStringLiteral("  the server did not start: ") + server.error());
            QThread::msleep(1000);
        }
        ++m_restarts;
    }

    void cutSessions() {
        store::Database admin;
        if (!admin.open(m_admin)) {
            say(QStringLiteral("cut: no admin connection: ") + admin.lastError());
            return;
        }
        // The statement ends the sessions and counts those for which the call returned true. It
        // leaves out its own session, which it would otherwise cut before answering, other
        // databases, and the server's background processes.
        store::Statement cut = admin.prepare(QStringLiteral(
            "SELECT count(*) FILTER (WHERE pg_terminate_backend(pid)) FROM pg_stat_activity "
            "WHERE datname = current_database() AND pid <> pg_backend_pid() AND backend_type = 'client backend'"));
        // -1 stands for a statement that gave no row.
        const qint64 ended = cut.next() ? cut.int64(0) : -1;
        say(QStringLiteral("cut: %1 sessions ended").arg(ended));
        ++m_cuts;
        // Keeps that -1 out of the sum.
        m_sessionsCut += std::max<qint64>(ended, 0);
    }

    static QByteArray lastLine(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const qint64 size = file.size();
        // Reads the last 512 bytes at most, so the cost does not grow with the log. A longer last
        // line comes back without its beginning, and then its letter is not recognised.
        file.seek(std::max<qint64>(0, size - 512));
        QList<QByteArray> lines = file.readAll().split('\n');
        while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        // The log ends in a line break, which leaves an empty piece after the split; the loop
        // above has removed it.
        return lines.isEmpty() ? QByteArray() : lines.last();
    }

    // A seat whose last word is about an answer is in the middle of a test run.
    bool killSeatMidAnswer() {
        // Starts at a random seat and goes round once: with 4 seats and first 2 the order is 2, 3,
        // 0, 1. Each seat is looked at, but the first is not always favoured.
        const int first = int(m_random.bounded(m_seats));
        for (int k = 0; k < m_seats; ++k) {
            SeatProcess& seat = m_seatProcesses[(first + k) % m_seats];
            if (seat.process->state() != QProcess::Running) continue;
            const QByteArray last = lastLine(seat.log);
            if (!(last.startsWith("T\t") || last.startsWith("A\t") || last.startsWith("F\t"))) continue;
            ::kill(pid_t(seat.process->processId()), SIGKILL);  // this seat's own process
            // The old process must be gone before its successor opens the same log.
            seat.process->waitForFinished(10000);
            say(QStringLiteral("killed seat %1 after «%2»").arg(seat.index + 1).arg(QString::fromUtf8(last)));
            ++m_kills;
            // A T as the last line means a value was being chosen and its outcome was not yet
            // written, the case in which the server may or may not hold it.
            if (last.startsWith("T\t")) ++m_killsBetweenClickAndAnswer;
            startSeat(seat);
            return true;
        }
        // Tells run() to leave the kill due and try again.
        return false;
    }

    // The server against the logs.
    int check() {
        store::Database db;
        if (!db.open(m_admin)) return fail(QStringLiteral("no connection for the check: ") + db.lastError());
        // Gives -1 when the query yields no row. The verdict asks for exactly 0, so a failed count
        // ends as a fault and not as a clean result.
        const auto number = [&db](const QString& sql) {
            store::Statement s = db.prepare(sql);
            return s.next() ? s.int64(0) : -1;
        };
        const qint64 ideRows = number(QStringLiteral("SELECT count(*) FROM IDE"));
        const qint64 answerRows = number(QStringLiteral("SELECT count(*) FROM Answer"));
        const qint64 duplicateIde =
            number(QStringLiteral("SELECT count(*) FROM (SELECT Code FROM IDE GROUP BY Code HAVING count(*) > 1) d"));
        const qint64 duplicateAnswer =
            number(QStringLiteral("SELECT count(*) FROM (SELECT Code FROM Answer GROUP BY Code HAVING count(*) > 1) d"));
        // Each subject should have a row in both tables; these two queries look for a missing
        // partner from either side.
        const qint64 answerWithoutIde = number(QStringLiteral(
            "SELECT count(*) FROM Answer a WHERE NOT EXISTS (SELECT 1 FROM IDE i WHERE i.Code = a.Code)"));
        const qint64 ideWithoutAnswer = number(QStringLiteral(
            "SELECT count(*) FROM IDE i WHERE NOT EXISTS (SELECT 1 FROM Answer a WHERE a.Code = i.Code)"));

        // The stored answers, by code.
        QHash<QString, QStringList> stored;
        QSet<QString> ideCodes;
        {
            QStringList columns;
            // The item columns are named by plain numbers, which SQL accepts as names only in
            // quotes.
            for (int item = 1; item <= 30; ++item) columns << QStringLiteral("\"%1\"").arg(item);
            store::Statement s = db.prepare(QStringLiteral("SELECT Code, %1 FROM Answer").arg(columns.join(',')));
            while (s.next()) {
                QStringList values;
                // Column 0 is the code, so item 5 is read from column 5 and lands at list index 4.
                // NULL becomes an empty string, meaning unanswered.
                for (int item = 1; item <= 30; ++item) values << s.value(item).toString();
                stored.insert(s.value(0).toString(), values);
            }
            store::Statement i = db.prepare(QStringLiteral("SELECT Code FROM IDE"));
            while (i.next()) ideCodes.insert(i.value(0).toString());
        }

        qint64 registrations = 0, registrationsLost = 0, codesAcknowledgedTwice = 0;
        qint64 attempts = 0, answers = 0, failures = 0, unanswered = 0;
        qint64 answersLost = 0, lastAnswersChecked = 0, storedDespiteFailure = 0, foreignValues = 0;
        qint64 seatStarts = 0, testRuns = 0;
        QMap<QString, qint64> errors;
        // Spans the logs of all seats, since the same code might be acknowledged to two different
        // ones.
        QHash<QString, int> acknowledgedCodes;
        QStringList lostDetails;
        for (const SeatProcess& seat : m_seatProcesses) {
            QFile file(seat.log);
            if (!file.open(QIODevice::ReadOnly)) continue;
            // Per (code, item): the last acknowledged value and the values tried after it.
            struct Trail {
                // Empty as long as no answer was acknowledged.
                QString acknowledged;
                // Values whose outcome is open: tried since the last acknowledgement, so the
                // server may rightly hold one of them.
                QSet<QString> triedAfter;
                // Every value tried in this log; a stored value outside it came from no click of
                // the seat.
                QSet<QString> tried;
            };
            QHash<QString, Trail> trails;
            for (const QByteArray& raw : file.readAll().split('\n')) {
                const QStringList f = QString::fromUtf8(raw).split(QLatin1Char('\t'));
                // value() gives an empty string for a missing field, so the blank piece after the
                // last line break matches no kind.
                const QString kind = f.value(0);
                if (kind == QLatin1String("S")) {
                    ++seatStarts;
                } else if (kind == QLatin1String("W")) {
                    ++testRuns;
                } else if (kind == QLatin1String("R")) {
                    ++registrations;
                    // Counts a code when it turns up for the second time, not again for a third.
                    if (++acknowledgedCodes[f.value(1)] == 2) ++codesAcknowledgedTwice;
                    // A registration is whole when both the IDE row and the Answer row exist; one
                    // missing is enough to call it lost.
                    if (!ideCodes.contains(f.value(1)) || !stored.contains(f.value(1))) {
                        ++registrationsLost;
                        lostDetails << QStringLiteral("seat %1: registration %2 acknowledged, not on the server")
                                           .arg(seat.index + 1)
                                           .arg(f.value(1));
                    }
                } else if (kind == QLatin1String("E")) {
                    ++errors[f.value(1)];
                } else if (f.size() == 4 && (kind == QLatin1String("T") || kind == QLatin1String("A") ||
                                             kind == QLatin1String("F"))) {
                    // Code and item together, such as "1042/7", taken apart again below at the
                    // slash.
                    const QString key = f[1] + QLatin1Char('/') + f[2];
                    Trail& trail = trails[key];
                    if (kind == QLatin1String("T")) {
                        ++attempts;
                        // Example: T 2, A 2, T 3, F 3 leaves 2 acknowledged and 3 in triedAfter.
                        // If the server holds 2 all is well, 3 is ambiguous, and an empty value or
                        // 1 means the answer was lost.
                        trail.triedAfter.insert(f[3]);
                        trail.tried.insert(f[3]);
                    } else if (kind == QLatin1String("A")) {
                        ++answers;
                        trail.acknowledged = f[3];
                        // An acknowledgement settles what was tried before it; an older value
                        // found on the server after this is a loss.
                        trail.triedAfter.clear();
                    } else {
                        // An F leaves the trail as it is: the value stays in triedAfter, since a
                        // failure shown to the seat does not prove that nothing was stored.
                        ++failures;
                    }
                }
            }
            for (auto it = trails.cbegin(); it != trails.cend(); ++it) {
                const QString code = it.key().section(QLatin1Char('/'), 0, 0);
                const int item = it.key().section(QLatin1Char('/'), 1, 1).toInt();
                // A missing code or item gives an empty string here, which is then judged like an
                // unanswered item.
                const QString value = stored.value(code).value(item - 1);
                const Trail& trail = it.value();
                if (!value.isEmpty() && !trail.tried.contains(value)) ++foreignValues;
                // With nothing acknowledged nothing can be lost; a value found all the same is
                // counted as stored despite failure.
                if (trail.acknowledged.isEmpty()) {
                    if (value.isEmpty()) ++unanswered;
                    else ++storedDespiteFailure;
                    continue;
                }
                ++lastAnswersChecked;
                if (value == trail.acknowledged) continue;
                // The server holds a later try whose outcome was open, so the acknowledged value
                // was overwritten and not lost.
                if (trail.triedAfter.contains(value)) {
                    ++storedDespiteFailure;
                    continue;
                }
                ++answersLost;
                lostDetails << QStringLiteral("seat %1: code %2 item %3 acknowledged %4, server holds «%5»")
                                   .arg(seat.index + 1)
                                   .arg(code)
                                   .arg(item)
                                   .arg(trail.acknowledged, value);
            }
        }
        // Rows less the distinct acknowledged codes: 52 rows, 50 acknowledgements and one code
        // given twice make 52 - 49 = 3. This relies on the database having started without
        // subjects.
        const qint64 registeredUnacknowledged = ideRows - (registrations - codesAcknowledgedTwice);

        // Composed once as a string, so the console and summary.txt show the same text.
        QString report;
        QTextStream r(&report);
        r << "soak: " << m_seats << " seats, " << m_seconds << " s, seed " << m_seed << "\n";
        r << "registrations acknowledged: " << registrations << "\n";
        r << "answers acknowledged: " << answers << " (clicks " << attempts << ", told not stored " << failures
          << ", test runs " << testRuns << ")\n";
        r << "server restarts: " << m_restarts << ", cuts: " << m_cuts << " (" << m_sessionsCut
          << " sessions ended), seats killed mid-answer: " << m_kills << " (" << m_killsBetweenClickAndAnswer
          << " between a click and its outcome), seats that ended by themselves: " << m_selfEnded
          << ", seat starts: " << seatStarts << "\n";
        r << "server: IDE rows " << ideRows << ", Answer rows " << answerRows << "\n";
        r << "duplicate codes: IDE " << duplicateIde << ", Answer " << duplicateAnswer
          << ", codes acknowledged to two registrations " << codesAcknowledgedTwice << "\n";
        r << "acknowledged registrations lost: " << registrationsLost << "\n";
        r << "acknowledged answers lost: " << answersLost << " (of " << lastAnswersChecked
          << " last acknowledged answers per code and item)\n";
        r << "orphans: Answer without IDE " << answerWithoutIde << ", IDE without Answer " << ideWithoutAnswer << "\n";
        r << "values on the server no seat clicked: " << foreignValues << "\n";
        r << "ambiguous outcomes (told not stored or cut off, yet stored): answers " << storedDespiteFailure
          << ", registrations " << registeredUnacknowledged << "\n";
        r << "shown to seats, by kind:\n";
        for (auto it = errors.cbegin(); it != errors.cend(); ++it) r << "  " << it.value() << "  " << it.key() << "\n";
        // Lists the first 50 losses at most; the counts above cover them all.
        for (const QString& line : lostDetails.mid(0, 50)) r << "LOST: " << line << "\n";
        // Ambiguous outcomes and messages shown do not spoil the result, as disturbances are
        // expected to cause them. Fewer than two restarts do, because the soak would then have
        // shown too little.
        const bool sound = duplicateIde == 0 && duplicateAnswer == 0 && codesAcknowledgedTwice == 0 &&
                           registrationsLost == 0 && answersLost == 0 && answerWithoutIde == 0 &&
                           ideWithoutAnswer == 0 && foreignValues == 0 && m_restarts >= 2;
        r << (sound ? "RESULT: sound\n" : "RESULT: FAULT\n");
        r.flush();
        out() << report << Qt::flush;
        QFile summary(QDir(m_out).filePath(QStringLiteral("summary.txt")));
        if (summary.open(QIODevice::WriteOnly)) summary.write(report.toUtf8());
        return sound ? 0 : 1;
    }

    int m_seats;
    int m_seconds;
    QRandomGenerator m_random;
    quint64 m_seed;
    QString m_out;
    QString m_admin;
    // Declared before m_seatProcesses and so destroyed after it: the processes are gone before the
    // folders they work in.
    std::vector<std::unique_ptr<TestProgramFolder>> m_folders;
    std::vector<SeatProcess> m_seatProcesses;
    QStringList m_addresses;
    int m_restarts = 0, m_cuts = 0, m_kills = 0, m_killsBetweenClickAndAnswer = 0, m_selfEnded = 0;
    qint64 m_sessionsCut = 0;
};

// Gives the argument after the name, or the fallback when the name is absent or comes last. The
// value is taken as it stands, even if it looks like another option.
QString option(const QStringList& arguments, const QString& name, const QString& fallback = {}) {
    const int at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // Decided before any application object exists, because the two roles need different ones: a
    // seat shows widgets and needs QApplication, the controller does with QCoreApplication.
    if (arguments.contains(QStringLiteral("--seat"))) {
        QApplication app(argc, argv);
        QApplication::setLayoutDirection(Qt::RightToLeft);
        QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
        const QString folder = option(arguments, QStringLiteral("--seat"));
        // Fonts can be added only once the application object exists. If the file is missing, the
        // family check below leaves the default font in place.
        QFontDatabase::addApplicationFont(folder + QStringLiteral("/fonts/Vazirmatn-Regular.ttf"));
        if (QFontDatabase::hasFamily(QStringLiteral("Vazirmatn")))
            QApplication::setFont(QFont(QStringLiteral("Vazirmatn"), 9));
        Seat seat(folder, option(arguments, QStringLiteral("--address")), option(arguments, QStringLiteral("--log")),
                  option(arguments, QStringLiteral("--index")).toInt(),
                  option(arguments, QStringLiteral("--seed")).toULongLong());
        return seat.run();
    }
    QCoreApplication app(argc, argv);
    // Without --seed a number from 0 to 99999 is drawn. It is printed at the start and in the
    // summary, so the same draws can be asked for again.
    const quint64 seed = option(arguments, QStringLiteral("--seed"),
                                QString::number(QRandomGenerator::system()->generate() % 100000))
                             .toULongLong();
    // Fractions are allowed: 0.5 becomes 30 seconds.
    const double minutes = option(arguments, QStringLiteral("--minutes"), QStringLiteral("10")).toDouble();
    Controller controller(option(arguments, QStringLiteral("--seats"), QStringLiteral("4")).toInt(),
                          int(minutes * 60), seed,
                          option(arguments, QStringLiteral("--out"), QDir::current().filePath(QStringLiteral("soak-out"))));
    return controller.run();
}
