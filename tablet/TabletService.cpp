#include "tablet/TabletService.h"

#include "store/RecordSet.h"
#include "tablet/TabletSettings.h"

#include <QFile>
#include <QNetworkInterface>
#include <QRegularExpression>

namespace tablet {

namespace {

// The subject's Answer row through the record set the service keeps for every tablet, written as
// the test window writes a chosen option: the item's column set to the option's code and the row
// updated, in the file or on the clinic's server alike. One set for all of them, so that answers
// that arrive together are committed together (TabletService::begin()).
class RecordSetAnswers final : public AnswerStore {
public:
    RecordSetAnswers(RecordSet& answers, QString code) : m_answers(answers), m_code(std::move(code)) {}
    bool isOpen() { return m_answers.isOpen() && select(); }

    QVector<int> read() override {
        if (!select()) return {};
        static const QRegularExpression answerCode(QStringLiteral("^[0-3]$"));
        QVector<int> answers(kItems, -1);
        for (int item = 1; item <= kItems; ++item) {
            const QString stored = m_answers.text(QString::number(item));
            if (answerCode.match(stored).hasMatch()) answers[item - 1] = stored.toInt();
        }
        return answers;
    }

    bool store(int item, int answer) override {
        // The set is shared: this subject's row is found again before it is written.
        if (!select()) return false;
        m_answers.setValue(QString::number(item), QString::number(answer));
        if (m_answers.update()) return true;
        m_answers.cancelUpdate();
        return false;
    }

private:
    // The row as stored now: another seat may have written it since.
    bool select() {
        m_answers.refresh();
        m_answers.filter(QStringLiteral("code"), m_code);
        return m_answers.hasCurrent() && !m_answers.readFailed();
    }

    RecordSet& m_answers;
    QString m_code;
};

QStringList readItems(const QString& subjectDatabase) {
    RecordSet items;
    if (!items.open(subjectDatabase, QStringLiteral("SELECT * FROM QU "))) return {};
    QStringList texts;
    for (int item = 1; item <= kItems; ++item) {
        items.filter(QStringLiteral("ID"), QString::number(item));
        if (items.readFailed()) return {};
        texts << items.text(QStringLiteral("QUs"));
    }
    return texts;
}

QByteArray readFont(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4 << 20) : QByteArray();
}

}  // namespace

TabletService::TabletService(Installation installation, QObject* parent)
    : QObject(parent), m_installation(std::move(installation)) {
    m_server.setAnswerGroup(this);
}

TabletService::~TabletService() = default;

bool TabletService::begin() { return m_answers && m_answers->database().exec(QStringLiteral("BEGIN")); }

bool TabletService::commit() { return m_answers && m_answers->database().exec(QStringLiteral("COMMIT")); }

void TabletService::rollback() {
    if (m_answers) m_answers->database().exec(QStringLiteral("ROLLBACK"));
}

void TabletService::useEndpoint(const QHostAddress& address, quint16 port) {
    m_fixedEndpoint = true;
    m_shownAddress = address;
    m_server.setEndpoint(address, port);
}

QHostAddress TabletService::NetworkAddress() {
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack) || (flags & QNetworkInterface::IsPointToPoint))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLinkLocal()) return address;
        }
    }
    return QHostAddress(QHostAddress::LocalHost);
}

TabletSession* TabletService::sessionOf(const QString& subjectCode) const {
    for (auto it = m_subjects.cbegin(); it != m_subjects.cend(); ++it)
        if (it.value() == subjectCode) return it.key();
    return nullptr;
}

TabletSession* TabletService::open(const QString& subjectCode, QString* error) {
    if (TabletSession* open = sessionOf(subjectCode)) return open;
    const QString subjects = m_installation.subjectDatabase();
    if (!m_answers || !m_answers->isOpen() || m_answers->databasePath() != subjects) {
        m_answers = std::make_unique<RecordSet>();
        m_answers->open(subjects, QStringLiteral("SELECT * FROM Answer "));
    }
    auto answers = std::make_unique<RecordSetAnswers>(*m_answers, subjectCode);
    const QStringList items = readItems(subjects);
    if (!answers->isOpen() || items.size() != kItems) {
        *error = QStringLiteral("پاسخنامه اين آزمودني خوانده نشد.");
        return nullptr;
    }
    if (!m_fontsRead) {
        // Read at the first session, not at the program's start.
        for (const QString& name : {QStringLiteral("Vazirmatn-Regular.ttf"), QStringLiteral("Vazirmatn-Bold.ttf")}) {
            const QByteArray font = readFont(m_installation.fontsFolder() + QLatin1Char('/') + name);
            if (!font.isEmpty()) m_server.setFont(name, font);
        }
        m_fontsRead = true;
    }
    if (!m_server.isListening()) {
        // The certificate is looked at each time the server starts (with no session open, or with
        // every open one finished or ended): the computer's address on the clinic's network may
        // have changed since.
        if (!m_fixedEndpoint) {
            m_shownAddress = NetworkAddress();
            m_server.setEndpoint(QHostAddress::Any, quint16(TabletSettings::load(m_installation.settingsDatabase()).port));
        }
        m_identity = LoadServerIdentity(m_installation.dataFolder(), {m_shownAddress});
        if (!m_identity.isValid()) {
            *error = QStringLiteral("گواهي صفحه تبلت آماده نشد: %1").arg(m_identity.error);
            return nullptr;
        }
        m_server.setIdentity(m_identity);
    }
    QString failure;
    TabletSession* session = m_server.openSession(std::move(answers), items, &failure);
    if (!session) {
        *error = QStringLiteral("صفحه تبلت باز نشد: %1").arg(failure);
        return nullptr;
    }
    m_subjects.insert(session, subjectCode);
    return session;
}

void TabletService::close(TabletSession* session) {
    if (!m_subjects.remove(session)) return;
    m_server.closeSession(session);
    // Without a session nothing holds the subject file open; the set is opened again with the next.
    if (m_subjects.isEmpty()) m_answers.reset();
}

QString TabletService::pageAddress() const {
    if (!m_server.isListening()) return {};
    return QStringLiteral("https://%1:%2/").arg(m_shownAddress.toString()).arg(m_server.port());
}

}  // namespace tablet
