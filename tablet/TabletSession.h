#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <memory>

namespace tablet {

constexpr int kItems = 30;

// One subject's answers as the tablet page reaches them: the same row, the same write as the
// test window's. No other subject and nothing else of this one is reachable through it.
class AnswerStore {
public:
    virtual ~AnswerStore() = default;
    // The thirty answers, 0 to 3, or -1 where there is none; empty when they could not be read.
    virtual QVector<int> read() = 0;
    // Writes one answer (item 1 to 30) at once; false when it could not be stored.
    virtual bool store(int item, int answer) = 0;
};

// One subject's tablet session: its one-time code, the token of the page that entered it, and
// where the subject is. The server owns it; the examiner's window watches it.
class TabletSession final : public QObject {
    Q_OBJECT
public:
    enum class State {
        Open,      // the code may be entered; a page holding the token answers
        Finished,  // every item has its answer: nothing more is accepted
        Locked,    // too many wrong codes were tried: the code no longer opens it
        Ended,     // the examiner ended it
        TimedOut,  // no answer for too long
    };

    TabletSession(QByteArray code, QStringList items, std::unique_ptr<AnswerStore> store, QObject* parent = nullptr);
    ~TabletSession() override;
    TabletSession(const TabletSession&) = delete;
    TabletSession& operator=(const TabletSession&) = delete;

    const QByteArray& code() const { return m_code; }
    const QStringList& items() const { return m_items; }
    State state() const { return m_state; }
    // The code still lets a page in: open and not locked.
    bool acceptsCode() const { return m_state == State::Open; }
    // A page holding the token may still answer; a locked session keeps the page already in.
    bool acceptsAnswers() const { return m_state == State::Open || m_state == State::Locked; }
    int answeredCount() const;
    // The item last answered from the page (0 before the first) and when.
    int lastItem() const { return m_lastItem; }
    QDateTime lastAnswerAt() const { return m_lastAnswerAt; }
    // The first item without an answer, 1 to 30; 0 when every item has one.
    int firstUnanswered() const;
    const QVector<int>& answers() const { return m_answers; }

    // A new token for the page that entered the right code; any earlier token stops working.
    QByteArray admit();
    bool holdsToken(const QByteArray& token) const;
    // Reads the stored answers again; false when they could not be read.
    bool reload();
    // Stores an answer; false when it could not be stored.
    bool answer(int item, int value);
    // The two halves of answer(), for answers committed together: the write (false when the
    // session takes no answers or the store refused it), then, once it is committed, the
    // session's own note of it (progress, idle time, the end after the last item).
    bool write(int item, int value);
    void noteStored(int item, int value);
    void noteWrongCode(int limit);
    void end(State why);
    // Milliseconds since the session opened or the last answer.
    qint64 idleMs() const { return m_idle.elapsed(); }

signals:
    void answered();
    void stateChanged();

private:
    void finishIfComplete();

    QByteArray m_code;
    QStringList m_items;
    std::unique_ptr<AnswerStore> m_store;
    QByteArray m_tokenHash;
    QVector<int> m_answers;
    State m_state = State::Open;
    int m_wrongCodes = 0;
    int m_lastItem = 0;
    QDateTime m_lastAnswerAt;
    QElapsedTimer m_idle;
};

// Equal without telling through its time where two byte strings differ.
bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b);
// Random bytes from the system's generator, for codes and tokens.
QByteArray RandomBytes(int count);
// Six random decimal digits.
QByteArray NewSessionCode();

}  // namespace tablet
