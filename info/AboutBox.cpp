#include "info/AboutBox.h"

#include "shell/Accessibility.h"
#include "BuildConfig.h"
#include "shell/Bidi.h"
#include "shell/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>

namespace {

constexpr int kWindowWidth = 8430;
constexpr int kWindowHeight = 7185;
constexpr int kLabelLeft = 600;
constexpr int kLabelWidth = 7230;
constexpr int kLabelHeight = 555;
constexpr std::array<int, 4> kLabelTops{1920, 2640, 3240, 3840};

// The even colours of the 16-colour palette, the ones the cycling uses.
QColor paletteColour(int number) {
    switch (number) {
    case 2:
        return {0, 128, 0};
    case 4:
        return {128, 0, 0};
    case 6:
        return {128, 128, 0};
    case 8:
        return {128, 128, 128};
    case 10:
        return {0, 255, 0};
    case 12:
        return {255, 0, 0};
    case 14:
        return {255, 255, 0};
    default:
        return {0, 0, 0};
    }
}

}  // namespace

AboutBox::AboutBox(QWidget* parent, MakerAddresses addresses)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint), m_addresses(std::move(addresses)) {
    setObjectName(QStringLiteral("About"));
    setFixedSize(twipsSize(kWindowWidth, kWindowHeight));

    QFont creditFont(QStringLiteral("Arial"));
    creditFont.setPointSizeF(15.75);
    creditFont.setBold(true);
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setFont(creditFont);
        label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        label->setLayoutDirection(Qt::RightToLeft);
        label->setAttribute(Qt::WA_TranslucentBackground);
        m_labels[size_t(i)] = label;
    }
    // A dark ink until the colour cycling gives the first and third lines colours of their own.
    for (QLabel* label : m_labels) {
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, QColor(20, 40, 70));
        label->setPalette(colours);
    }

    m_text1 = new QLineEdit(this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setReadOnly(true);
    m_text1->setAlignment(Qt::AlignCenter);
    m_text1->setLayoutDirection(Qt::LeftToRight);
    m_text1->setFocusPolicy(Qt::NoFocus);
    m_text1->setAccessibleName(QStringLiteral("سازندگان"));
    // The program's name is painted on the background; the window says it too.
    setAccessibleName(QStringLiteral("درباره ما"));
    setAccessibleDescription(QString::fromUtf8(build::programName));
    m_text1->setGeometry(twipsRect(1800, 6375, 6390, 420));

    m_command1 = new QPushButton(QStringLiteral("خروج"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setGeometry(twipsRect(240, 6330, 1380, 495));
    m_command1->setAutoDefault(false);

    const auto addTimer = [this](const QString& name, int ms) {
        auto* timer = new QTimer(this);
        timer->setObjectName(name);
        timer->setInterval(ms);
        return timer;
    };
    m_timer1 = addTimer(QStringLiteral("Timer1"), 700);
    m_timer10 = addTimer(QStringLiteral("Timer10"), 55);
    // Letters closing up one blank per millisecond would be over before anyone saw them; one
    // step per screen frame lets the line assemble visibly, in about a second.
    m_timer3 = addTimer(QStringLiteral("Timer3"), 16);
    connect(m_timer1, &QTimer::timeout, this, &AboutBox::cycleColours);
    connect(m_timer10, &QTimer::timeout, this, &AboutBox::scrollCredits);
    connect(m_timer3, &QTimer::timeout, this, &AboutBox::typeCreditLine);
    // Command1 also answers the Esc key, which a dialog turns into reject().
    connect(m_command1, &QPushButton::clicked, this, &QDialog::reject);
    load();
    NameControlsFromLabels(this);
}

QString AboutBox::InitialCreditLine(const QString& finished) {
    // The finished line's blanks stand as full stops, its letters spread apart by runs of blanks.
    QString line;
    const QString words = QString(finished).replace(QLatin1Char(' '), QLatin1Char('.'));
    for (int i = 0; i < words.size(); ++i) {
        line += words.at(i);
        if (i + 1 < words.size()) line += QString(1 + i % 3, QLatin1Char(' '));
    }
    return line;
}

void AboutBox::load() {
    move(twipsPoint(2700, 1200));

    m_text1->setText(InitialCreditLine(creditLine()));
    m_search = QStringLiteral(" ");
    m_replacement = QString();
    m_timer3->start();

    // Addresses and numbers read left to right inside the right-to-left lines; a contact the
    // program was built without leaves its line empty.
    const auto contact = [](const QString& caption, const QString& value) {
        return value.isEmpty() ? QString() : caption + LeftToRightRun(value);
    };
    m_credits = QStringList{
        QStringLiteral("نام نرم افزار:"),
        QString::fromUtf8(build::programName) +
            QStringLiteral(" %1.%2").arg(build::versionMajor).arg(build::versionMinor),
        // The programmer's slot stays empty when the program was built without one.
        m_addresses.programmer,
        contact(QStringLiteral("تلفن پیام‌رسان: "), m_addresses.contactPhone),
        contact(QStringLiteral("پست الکترونیک: "), m_addresses.contactEmail),
        contact(QStringLiteral("وب‌سایت: "), m_addresses.contactWeb),
        contact(QStringLiteral("فروشگاه: "), m_addresses.shopUrl),
        contact(QStringLiteral("کانال: "), m_addresses.telegramName),
        QString(),
        QString(),
        QString(),
    };
    for (int i = 0; i < 4; ++i) {
        m_tops[size_t(i)] = kLabelTops[size_t(i)];
        m_labels[size_t(i)]->setText(m_credits.at(i));
        placeLabel(i);
    }
    m_nextSlot = 4;
    m_timer1->start();
    m_timer10->start();
}

void AboutBox::placeLabel(int index) {
    m_labels[size_t(index)]->setGeometry(twipsRect(kLabelLeft, m_tops[size_t(index)], kLabelWidth, kLabelHeight));
}

void AboutBox::cycleColours() {
    if (m_colour > 15) m_colour = 0;
    QPalette first = m_labels[0]->palette();
    first.setColor(QPalette::WindowText, paletteColour(m_colour));
    m_labels[0]->setPalette(first);
    m_colour += 2;

    QRandomGenerator* random = QRandomGenerator::global();
    QPalette third = m_labels[2]->palette();
    third.setColor(QPalette::WindowText, QColor(qRound(random->generateDouble() * 255),
                                                qRound(random->generateDouble() * 255),
                                                qRound(random->generateDouble() * 255)));
    m_labels[2]->setPalette(third);
}

void AboutBox::scrollCredits() {
    for (int i = 0; i < 4; ++i) {
        if (m_tops[size_t(i)] > 1000) continue;
        m_tops[size_t(i)] = kWindowHeight - 1500;
        ++m_nextSlot;
        m_labels[size_t(i)]->setText(m_credits.value(m_nextSlot - 1));
        break;
    }
    if (m_nextSlot == 9) m_nextSlot = 0;
    for (int i = 0; i < 4; ++i) {
        m_tops[size_t(i)] -= 15;
        placeLabel(i);
    }
}

void AboutBox::typeCreditLine() {
    if (m_search == m_replacement || m_search.isEmpty()) return;
    QString text = m_text1->text();
    const int at = text.indexOf(m_search);
    if (at >= 0) {
        text.replace(at, m_search.size(), m_replacement);
        m_text1->setText(text);
        return;
    }
    if (m_search == QLatin1String(".")) {
        // The line is finished; nothing would change any more.
        m_timer3->stop();
        return;
    }
    m_search = QStringLiteral(".");
    m_replacement = QStringLiteral(" ");
}

void AboutBox::paintEvent(QPaintEvent*) {
    // The background picture: a soft sky with the program's name at the top.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(232, 242, 246));
    sky.setColorAt(0.55, QColor(196, 220, 230));
    sky.setColorAt(1, QColor(150, 186, 204));
    painter.fillRect(rect(), sky);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 70));
    painter.drawEllipse(QPointF(width() * 0.82, height() * 0.30), width() * 0.32, width() * 0.32);
    painter.setBrush(QColor(20, 90, 120, 28));
    painter.drawEllipse(QPointF(width() * 0.12, height() * 0.86), width() * 0.30, width() * 0.30);

    const QRect header = twipsRect(0, 0, kWindowWidth, 975);
    painter.fillRect(header, QColor(18, 78, 120));
    QFont name = font();
    name.setBold(true);
    name.setPointSizeF(22);
    painter.setFont(name);
    painter.setPen(Qt::white);
    painter.drawText(header, Qt::AlignCenter, QString::fromUtf8(build::programName));

    painter.setPen(QPen(QColor(18, 78, 120), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}
