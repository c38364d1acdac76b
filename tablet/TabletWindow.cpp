/*
 * Shows the code and address of a running tablet session, follows its progress and ends it with
 * the window. The constructor builds the labels once from the session's code and the service's
 * address; after that the session's two signals drive showProgress(), which rewrites the one
 * progress text. The end button, reject() and the destructor all lead to endSession(), which
 * closes the session through the service. Service and session are held by QPointer, so one that
 * has been destroyed reads as null.
 */
#include "tablet/TabletWindow.h"

#include "shell/Accessibility.h"
#include "shell/Bidi.h"
#include "shell/Prompts.h"
#include "shell/Twips.h"
#include "tablet/QrCode.h"
#include "tablet/TabletService.h"
#include "tablet/TabletSession.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace tablet {

TabletWindow::TabletWindow(TabletService& service, TabletSession* session, QWidget* parent)
    : QDialog(parent), m_service(&service), m_session(session), m_address(service.pageAddress()) {
    setObjectName(QStringLiteral("TabletWindow"));
    setWindowTitle(QStringLiteral("اجرا روي تبلت"));
    // Closing deletes the window, and its destructor ends the session; a caller must not keep a
    // plain pointer past that.
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    connect(session, &TabletSession::answered, this, &TabletWindow::showProgress);
    connect(session, &TabletSession::stateChanged, this, &TabletWindow::showProgress);
    // No signal has come yet, so the first text is put in by hand; the window is still hidden, so
    // nothing is announced.
    showProgress();
}

TabletWindow::~TabletWindow() { endSession(); }

void TabletWindow::buildControls() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(twips(240), twips(240), twips(240), twips(240));
    column->setSpacing(twips(120));
    const auto text = [this](const char* name, const QString& contents) {
        auto* label = new QLabel(contents, this);
        label->setObjectName(QLatin1String(name));
        // Plain text keeps the contents from being taken for markup by QLabel's automatic
        // detection.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    m_title = text("LblTabletTitle", QStringLiteral("اجراي تست روي تبلت"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    m_title->setFont(titleFont);
    m_help = text("LblTabletHelp", QStringLiteral("آزمودني اين نشاني را در مرورگر تبلت باز کند (يا کد QR را با "
                                                   "دوربين بخواند) و کد زير را وارد کند."));
    // An address reads left to right inside the Persian window.
    m_addressLabel = text("LblTabletAddress", m_address);
    m_addressLabel->setLayoutDirection(Qt::LeftToRight);
    m_addressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The screen reader reads the window's texts by their names as it opens: the address with its
    // caption, as the examiner may have to spell it out.
    m_addressLabel->setAccessibleName(QStringLiteral("نشاني صفحه تبلت: %1").arg(m_address));

    m_qr = new QLabel(this);
    m_qr->setObjectName(QStringLiteral("PicTabletQr"));
    m_qr->setAlignment(Qt::AlignCenter);
    const QImage qr = QrCodeImage(m_address.toUtf8(), 5);
    // Without an image the label stays empty, and the address above it can still be typed by hand.
    if (!qr.isNull()) m_qr->setPixmap(QPixmap::fromImage(qr));
    m_qr->setAccessibleName(QStringLiteral("کد QR نشاني صفحه تبلت"));

    m_codeCaption = text("LblTabletCodeCaption", QStringLiteral("کد يک بار مصرف"));
    // With no session the code is empty and the label holds a single blank; "123456" is shown as
    // "123 456" but goes ungrouped into the accessible name.
    const QString code = m_session ? QString::fromLatin1(m_session->code()) : QString();
    // Two groups of three digits, easier to read out to the subject.
    m_code = text("LblTabletCode", code.left(3) + QLatin1Char(' ') + code.mid(3));
    m_code->setLayoutDirection(Qt::LeftToRight);
    QFont codeFont = m_code->font();
    codeFont.setBold(true);
    codeFont.setPointSizeF(codeFont.pointSizeF() * 2.6);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    m_code->setFont(codeFont);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_code->setAccessibleName(QStringLiteral("کد يک بار مصرف: %1").arg(code));

    m_progress = text("LblTabletProgress", QString());
    m_progress->setFrameShape(QFrame::StyledPanel);
    m_progress->setMargin(twips(90));

    m_end = new QPushButton(QStringLiteral("پايان جلسه"), this);
    m_end->setObjectName(QStringLiteral("CmdEndTablet"));
    m_end->setToolTip(QStringLiteral("صفحه تبلت ديگر پاسخي نمي پذيرد و کد باطل مي شود"));
    m_end->setMinimumWidth(twips(1800));
    connect(m_end, &QPushButton::clicked, this, [this] {
        endSession();
        accept();
    });

    for (QWidget* widget : std::initializer_list<QWidget*>{m_title, m_help, m_addressLabel, m_qr, m_codeCaption,
                                                           m_code, m_progress})
        column->addWidget(widget);
    column->addWidget(m_end, 0, Qt::AlignHCenter);
    m_code->setBuddy(m_end);
    setMinimumWidth(twips(5400));
    SetReadingTabOrder(this);
    m_end->setFocus();
}

void TabletWindow::showProgress() {
    // endSession() clears m_session, so a signal coming later changes nothing here.
    if (!m_session) return;
    const TabletSession& session = *m_session;
    QString progress;
    // Zero means that no answer has come through this session, even when it began with stored
    // ones. The item is the last one answered, not a count: going back to item 4 after item 12
    // shows 4.
    if (session.lastItem() > 0)
        progress = QStringLiteral("سؤال %1 از %2، آخرين پاسخ ساعت %3")
                       .arg(session.lastItem())
                       .arg(kItems)
                       .arg(LeftToRightRun(session.lastAnswerAt().toString(QStringLiteral("HH:mm"))));
    else
        progress = QStringLiteral("هنوز پاسخي از تبلت نرسيده است");
    switch (session.state()) {
        case TabletSession::State::Open:
            break;
        case TabletSession::State::Finished:
            progress = QStringLiteral("پاسخ هر %1 سؤال ثبت شد؛ ").arg(kItems) + progress;
            break;
        // The five here and the 30 minutes below are fixed wording, not read from the session;
        // whoever changes the limit given to noteWrongCode() or the idle time must change these
        // texts too.
        case TabletSession::State::Locked:
            progress += QStringLiteral("\nکد پنج بار نادرست وارد شد و ديگر پذيرفته نمي شود");
            break;
        case TabletSession::State::TimedOut:
            progress += QStringLiteral("\nجلسه پس از ۳۰ دقيقه بي پاسخ بسته شد");
            break;
        case TabletSession::State::Ended:
            progress += QStringLiteral("\nجلسه پايان يافت");
            break;
    }
    m_progress->setText(progress);
    m_progress->setAccessibleName(progress);
    // Whatever has the focus, the examiner's screen reader hears each answer as it arrives.
    if (isVisible()) Announce(this, progress);
}

bool MayEndProgram(const TabletService& service, Prompts& prompts, QWidget* parent) {
    if (!service.server().takesAnswers()) return true;
    return prompts.askYesNo(parent,
                            QStringLiteral("آزمودني هنوز روي تبلت پاسخ مي دهد. با خروج از برنامه جلسه تبلت پايان مي يابد "
                                           "و پاسخ هاي بعدي ثبت نمي شود (پاسخ هاي داده شده ذخيره شده است).\n"
                                           "آيا از برنامه خارج مي شويد؟"),
                            QStringLiteral("Zorv"), Prompts::Icon::Warning);
}

void TabletWindow::endSession() {
    // close() needs the pointer, so it is cleared afterwards. Clearing makes a second call do
    // nothing: the end button runs this, and the destructor runs it again when the window is
    // deleted.
    if (m_service && m_session) m_service->close(m_session);
    m_session = nullptr;
}

// QDialog sends Escape and the title bar's close button through reject(), so ending the session
// here covers both before the window goes away.
void TabletWindow::reject() {
    endSession();
    QDialog::reject();
}

}  // namespace tablet
