#pragma once

#include "shell/Installation.h"
#include "tablet/TabletServer.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class RecordSet;

namespace tablet {

// The tablet test of this computer: one server for every open session, listening on the port of
// the settings while at least one is open, with the clinic's certificate or the program's own.
// main() keeps it, so that its sessions outlive the main window (which closes and is made anew
// when the scoring window or the directory opens).
class TabletService final : public QObject, private AnswerGroup {
    Q_OBJECT
public:
    explicit TabletService(Installation installation, QObject* parent = nullptr);
    ~TabletService() override;

    TabletService(const TabletService&) = delete;
    TabletService& operator=(const TabletService&) = delete;

    // Serves on this address and port in place of every address and the settings' port (a test's
    // loopback address, port 0 for any free one); the page's address then names it.
    void useEndpoint(const QHostAddress& address, quint16 port);

    // Opens a session for the subject of the code (its Answer row must exist). Null, with a
    // sentence for the examiner in error, when the server could not start or the subject's row or
    // items could not be read. An open session for the same subject is returned as it is.
    TabletSession* open(const QString& subjectCode, QString* error);
    void close(TabletSession* session);
    TabletSession* sessionOf(const QString& subjectCode) const;

    // The page's address on the clinic's network, https://address:port/ (empty while nothing
    // listens).
    QString pageAddress() const;
    // The root a tablet must trust, while the program's own certificate is in use.
    QString rootCertificateFile() const { return m_identity.caFile; }
    TabletServer& server() { return m_server; }
    const TabletServer& server() const { return m_server; }

    // This computer's address on the clinic's network: the first IPv4 address of an interface
    // that is up and not the loopback; the loopback address when there is none.
    static QHostAddress NetworkAddress();

private:
    // The answers of every session go through one record set, whose connection commits the
    // answers that arrive together in one transaction.
    bool begin() override;
    bool commit() override;
    void rollback() override;

    Installation m_installation;
    std::unique_ptr<RecordSet> m_answers;
    TabletServer m_server;
    ServerIdentity m_identity;
    bool m_fixedEndpoint = false;
    bool m_fontsRead = false;
    QHostAddress m_shownAddress;
    QHash<TabletSession*, QString> m_subjects;
};

}  // namespace tablet
