/*
 * Keeps one tablet sitting: which page may answer, which answers are stored and when it stops.
 * admit() hands out a token and holdsToken() later recognises it. An answer goes through write()
 * to the store, and only then through noteStored() into m_answers, the idle clock and the check
 * for the end. Open may turn into Locked, and either may be ended; Finished, Ended and TimedOut
 * are final.
 */
#include "tablet/TabletSession.h"

#include <QCryptographicHash>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace tablet {

bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b) {
    // Digests of equal length, so not even the lengths are compared in the open.
    const QByteArray x = QCryptographicHash::hash(a, QCryptographicHash::Sha256);
    const QByteArray y = QCryptographicHash::hash(b, QCryptographicHash::Sha256);
    return CRYPTO_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

QByteArray RandomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw std::runtime_error("no random bytes");
    return bytes;
}

QByteArray NewSessionCode() {
    // A 32-bit draw below the largest multiple of a million, so every code is equally likely.
    constexpr quint32 kRange = 1000000;
    // 4294967295 / 1000000 is 4294, so draws from 4294000000 up are thrown away and drawn again;
    // 1234000042 is kept and gives "000042".
    constexpr quint32 kLimit = (0xffffffffu / kRange) * kRange;
    for (;;) {
        const QByteArray bytes = RandomBytes(4);
        quint32 value = 0;
        for (char byte : bytes) value = (value << 8) | quint8(byte);
        if (value < kLimit) return QByteArray::number(value % kRange).rightJustified(6, '0');
    }
}

TabletSession::TabletSession(QByteArray code, QStringList items, std::unique_ptr<AnswerStore> store,
                             QObject* parent)
    : QObject(parent), m_code(std::move(code)), m_items(std::move(items)), m_store(std::move(store)),
      m_answers(kItems, -1) {
    m_idle.start();
    reload();
}

TabletSession::~TabletSession() = default;

int TabletSession::answeredCount() const {
    int count = 0;
    for (int value : m_answers) count += value >= 0 ? 1 : 0;
    return count;
}

int TabletSession::firstUnanswered() const {
    for (int i = 0; i < kItems; ++i)
        if (m_answers[i] < 0) return i + 1;
    return 0;
}

QByteArray TabletSession::admit() {
    const QByteArray token = RandomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // Only the SHA-256 of the token stays in the session, so the returned value cannot be had from
    // here again.
    m_tokenHash = QCryptographicHash::hash(token, QCryptographicHash::Sha256);
    return token;
}

bool TabletSession::holdsToken(const QByteArray& token) const {
    if (m_tokenHash.isEmpty()) return false;
    const QByteArray hash = QCryptographicHash::hash(token, QCryptographicHash::Sha256);
    return CRYPTO_memcmp(hash.constData(), m_tokenHash.constData(), size_t(hash.size())) == 0;
}

bool TabletSession::reload() {
    const QVector<int> stored = m_store->read();
    // An empty or short result leaves m_answers as it was; in the constructor that is thirty times
    // -1.
    if (stored.size() != kItems) return false;
    m_answers = stored;
    return true;
}

bool TabletSession::answer(int item, int value) {
    if (!write(item, value)) return false;
    noteStored(item, value);
    return true;
}

bool TabletSession::write(int item, int value) {
    if (!acceptsAnswers() || item < 1 || item > kItems || value < 0 || value > 3) return false;
    return m_store->store(item, value);
}

// Checks nothing itself: item must be one that write() accepted, as item - 1 indexes m_answers
// directly. answered() goes out before a possible stateChanged(), with the new answer already
// counted.
void TabletSession::noteStored(int item, int value) {
    m_answers[item - 1] = value;
    m_lastItem = item;
    m_lastAnswerAt = QDateTime::currentDateTime();
    m_idle.start();
    emit answered();
    finishIfComplete();
}

void TabletSession::finishIfComplete() {
    if (firstUnanswered() == 0) end(State::Finished);
}

void TabletSession::noteWrongCode(int limit) {
    if (m_state != State::Open) return;
    // With a limit of 5 the fifth wrong code locks the session; later ones return above and are
    // not counted.
    if (++m_wrongCodes >= limit) {
        m_state = State::Locked;
        emit stateChanged();
    }
}

void TabletSession::end(State why) {
    if (m_state == why || m_state == State::Finished || m_state == State::Ended || m_state == State::TimedOut) return;
    m_state = why;
    // A finished page may still be shown its thanks after a reload; any other end shuts it out.
    if (why != State::Finished) m_tokenHash.clear();
    emit stateChanged();
}

}  // namespace tablet
