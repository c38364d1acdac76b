#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class Prompts;
class QLabel;
class QPushButton;

namespace tablet {

class TabletService;
class TabletSession;

// The examiner's window of one subject's tablet session: the one-time code, the page's address
// on the clinic's network and its QR code, the subject's progress as it comes, and the end of the
// session. Closing the window ends the session too.
class TabletWindow final : public QDialog {
    Q_OBJECT
public:
    TabletWindow(TabletService& service, TabletSession* session, QWidget* parent = nullptr);
    ~TabletWindow() override;
    TabletWindow(const TabletWindow&) = delete;
    TabletWindow& operator=(const TabletWindow&) = delete;

    TabletSession* session() const { return m_session; }
    void endSession();

public slots:
    void reject() override;

private:
    void buildControls();
    void showProgress();

    QPointer<TabletService> m_service;
    QPointer<TabletSession> m_session;
    QString m_address;

    QLabel* m_title = nullptr;
    QLabel* m_help = nullptr;
    QLabel* m_addressLabel = nullptr;
    QLabel* m_qr = nullptr;
    QLabel* m_codeCaption = nullptr;
    QLabel* m_code = nullptr;
    QLabel* m_progress = nullptr;
    QPushButton* m_end = nullptr;
};

// Asked before the program ends at the examiner's word: while a subject may still be answering on
// a tablet, whether to end the program (and the session) all the same. True when nothing is open
// or the examiner says yes.
bool MayEndProgram(const TabletService& service, Prompts& prompts, QWidget* parent);

}  // namespace tablet
