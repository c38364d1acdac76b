#include "scoring/ProfileChartWindow.h"

#include "shell/Accessibility.h"
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <map>

#include "shell/Bidi.h"
#include "shell/Twips.h"
#include "scoring/PrintChartReport.h"

namespace {

struct ScaleRow {
    const char* caption;
    int maximum;
    double factor;  // twips per point: the full bar, 6330 twips, over the maximum, as fixed decimals
    QColor colour;
    int top;
    const char* maximumName;
};

const ScaleRow kRows[3] = {
    {"رفتار پرخاشگرانه", 36, 175.83333, QColor(204, 19, 116), 2715, "lblrate_6"},
    {"فکر پرخاشگرانه ", 21, 301.4285, QColor(0, 128, 128), 3165, "lblrate_1"},
    {"احساس پرخاشگرانه ", 33, 191.818182, QColor(204, 19, 116), 3645, "lblrate_2"},
};

constexpr int kBarLeft = 4080;
constexpr int kBarHeight = 285;
constexpr int kOverMaximum = 6630;  // a score above its maximum runs 300 twips past the full bar
constexpr int kScoreTops[3] = {2700, 3150, 3600};
constexpr int kRules[] = {900, 1380, 2205, 2235, 2640, 3075, 3540, 3990, 4440};

const QColor kWindowColour(192, 255, 255);
const QColor kCaptionColour(0, 244, 177);
const QColor kBarAreaColour(192, 255, 192);
const QColor kBandColour(234, 53, 139);
const QColor kPrintBarColour(192, 192, 192);

const QString kReadingNote = QStringLiteral(
    "افرادي كه در اين مقياس نمرة بالاتر از ميانگين كسب مي كنند، پرخاشگري زياد و افرادي كه نمره هاي آنان كمتر "
    "از "
    "ميانگين است، پرخاشگري كم دارند");

// The number a score text starts with: blanks skipped, an optional sign, digits and a decimal
// part; anything else, or nothing, reads as 0.
double LeadingNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?(\\d+(\\.\\d*)?|\\.\\d+))"));
    const auto match = number.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}

}  // namespace

// The window paints itself into a picture finer than the screen's pixels, so the printed chart is
// as sharp as the paper allows; its texts and lines are drawn at that fineness, not enlarged.
QImage SnapForm(QWidget* window, double scale) {
    QImage picture(window->size() * scale, QImage::Format_RGB32);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::white);
    window->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return picture;
}

ProfileChartWindow::ProfileChartWindow(Shell& shell, QWidget* parent) : QWidget(parent, Qt::Window), m_shell(shell) {
    setObjectName(QStringLiteral("Frm3"));
    // The chart rings its own score rows, and nothing of a ring may reach the printed picture.
    setProperty("zorvOwnFocusRing", true);
    setWindowTitle(QStringLiteral("پروفايل آزمودني"));
    m_framed = false;
    setFramed(true);
    setFixedSize(twipsSize(10935, 6120));
    QFont chartFont = font();
    chartFont.setPixelSize(11);
    setFont(chartFont);
    buildControls();
    UseEnterKey(this);

    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setSingleShot(true);
    m_timer1.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, &ProfileChartWindow::captureAndPrint);

    // Load: the window's place, its settings cursor, and the code's name from the settings.
    move(twipsPoint(2340, 765));
    m_adodc1.open(m_shell.installation.settingsDatabase(), QStringLiteral("SELECT * FROM Theme "));
    m_codeLabel->setText(m_adodc1.text(QStringLiteral("T11")) + QStringLiteral(": "));
}

ProfileChartWindow::~ProfileChartWindow() = default;

QLabel* ProfileChartWindow::addLabel(const QString& name, int left, int top, int width, int height, const QString& text,
                       Qt::Alignment alignment) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->setGeometry(twipsRect(left, top, width, height));
    label->setAlignment(alignment | Qt::AlignAbsolute);
    return label;
}

void ProfileChartWindow::buildControls() {
    constexpr Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    constexpr Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    constexpr Qt::Alignment centre = Qt::AlignCenter;

    m_label2 = addLabel(QStringLiteral("Label2"), 510, 900, 9855, 495, QStringLiteral("پرسشنامه خشم Zorv-30"),
                        centre);
    m_label2->setAutoFillBackground(true);
    QPalette band = m_label2->palette();
    band.setColor(QPalette::Window, kBandColour);
    band.setColor(QPalette::WindowText, Qt::white);
    m_label2->setPalette(band);
    QFont title = font();
    title.setPixelSize(17);
    title.setBold(true);
    m_label2->setFont(title);

    // The credit stays readable on the band and, once the band is hidden for printing, on white.
    QLabel* credit = addLabel(QStringLiteral("Label9"), 555, 1005, 2835, 255,
                              QStringLiteral("طراحي و برنامه نويسي: گروه نرم افزاري Zorv"), left);
    QFont small = font();
    small.setPixelSize(8);
    credit->setFont(small);
    QPalette dark = credit->palette();
    dark.setColor(QPalette::WindowText, QColor(70, 0, 35));
    credit->setPalette(dark);

    // Header row 1: code, full name, age, marital status, sex; row 2: education, date, group.
    m_codeLabel = addLabel(QStringLiteral("lblSIDCaption_0"), 8820, 1545, 1500, 240, {}, left);
    m_lblSID[0] = addLabel(QStringLiteral("lblSID_0"), 7920, 1545, 825, 240, {}, right);
    addLabel(QStringLiteral("lblSIDCaption_1"), 6570, 1545, 1350, 240, QStringLiteral("نام و نام خانوادگي:"),
             left);
    m_lblSID[1] = addLabel(QStringLiteral("lblSID_1"), 4500, 1545, 2010, 240, {}, right);
    addLabel(QStringLiteral("lblSIDCaption_2"), 4140, 1545, 360, 240, QStringLiteral("سن:"), left);
    m_lblSID[2] = addLabel(QStringLiteral("lblSID_2"), 3720, 1545, 390, 240, {}, right);
    addLabel(QStringLiteral("lblSIDCaption_3"), 3330, 1545, 390, 240, QStringLiteral("تاهل:"), left);
    m_lblSID[3] = addLabel(QStringLiteral("lblSID_3"), 2790, 1545, 480, 240, {}, right);
    addLabel(QStringLiteral("lblSIDCaption_4"), 2340, 1545, 450, 240, QStringLiteral("جنس:"), left);
    m_lblSID[4] = addLabel(QStringLiteral("lblSID_4"), 1845, 1545, 480, 240, {}, right);
    addLabel(QStringLiteral("lblSIDCaption_5"), 9585, 1785, 780, 240, QStringLiteral("تحصيلات:"), left);
    m_lblSID[5] = addLabel(QStringLiteral("lblSID_5"), 8055, 1815, 1470, 240, {}, right);
    addLabel(QStringLiteral("lblSIDCaption_9"), 6975, 1785, 1080, 240, QStringLiteral("تاريخ:"), left);
    // 30 twips narrower than its caption's left edge asks, which it would otherwise run under.
    m_lblSID[9] = addLabel(QStringLiteral("lblSID_9"), 6075, 1815, 900, 240, {}, right);
    addLabel(QStringLiteral("lblSIDCaption_6"), 4500, 1785, 1575, 240, QStringLiteral("گروه:"), left);
    m_lblSID[6] = addLabel(QStringLiteral("lblSID_6"), 4005, 1815, 480, 240, {}, right);

    // Each value keeps a little room from its caption, and from the caption beyond it.
    for (size_t i = 0; i < m_lblSID.size(); ++i)
        if (m_lblSID[i]) {
            m_lblSID[i]->setContentsMargins(2, 0, 2, 0);
            m_slots[i] = m_lblSID[i]->geometry();
        }

    QFont bold = font();
    bold.setBold(true);
    const auto head = [this, &bold](const char* name, int l, int t, int w, int h, const char* text) {
        addLabel(QLatin1String(name), l, t, w, h, QString::fromUtf8(text), Qt::AlignCenter)->setFont(bold);
    };
    head("lblHead_0", 540, 2295, 3120, 300, "مقياسها");
    head("lblHead_1", 3240, 2310, 615, 255, "نمره");
    head("lblHead_2", 4860, 2250, 1920, 300, "كمتر از ميانگين");
    head("lblHead_3", 7065, 2250, 615, 300, "ميانگين");
    head("lblHead_4", 8145, 2250, 1920, 300, "بيشتر از ميانگين");

    for (int i = 0; i < 3; ++i) {
        addLabel(QStringLiteral("lblscale_%1").arg(i), 600, kScoreTops[i], 2580, 285,
                 QString::fromUtf8(kRows[i].caption), centre)
            ->setFont(bold);
        m_label3[size_t(i)] =
            addLabel(QStringLiteral("Label3_%1").arg(i), 3285, kScoreTops[i], 645, 285, {}, centre);
        addLabel(QLatin1String(kRows[i].maximumName), 10440, kRows[i].top, 420, kBarHeight,
                 QString::number(kRows[i].maximum), left);
    }

    QLabel* note = addLabel(QStringLiteral("lblscale_32"), 495, 4455, 9840, 705, kReadingNote, centre);
    note->setWordWrap(true);

    m_frmr = new QFrame(this);
    m_frmr->setObjectName(QStringLiteral("frmr"));
    m_frmr->setGeometry(twipsRect(495, 5220, 9900, 720));
    m_frmr->setAutoFillBackground(true);
    QPalette bar = m_frmr->palette();
    bar.setColor(QPalette::Window, kBandColour);
    m_frmr->setPalette(bar);
    m_cmdPrint = new QPushButton(QStringLiteral("چاپ نمودار"), m_frmr);
    m_cmdPrint->setObjectName(QStringLiteral("CmdPrint"));
    m_cmdPrint->setGeometry(twipsRect(7800, 135, 1800, 450));
    m_cmdExit = new QPushButton(QStringLiteral("خروج"), m_frmr);
    m_cmdExit->setObjectName(QStringLiteral("CmdExit"));
    m_cmdExit->setGeometry(twipsRect(300, 135, 1800, 450));
    // The draw routine sits behind a button that is never shown.
    m_cmdDraw = new QPushButton(QStringLiteral("رسم نمودار"), this);
    m_cmdDraw->setObjectName(QStringLiteral("CmdDraw"));
    m_cmdDraw->hide();

    connect(m_cmdDraw, &QPushButton::clicked, this, &ProfileChartWindow::drawChart);
    connect(m_cmdPrint, &QPushButton::clicked, this, &ProfileChartWindow::printChart);
    connect(m_cmdExit, &QPushButton::clicked, this, &QWidget::close);
}

void ProfileChartWindow::setScores(const QString& raftar, const QString& fekr, const QString& ehsas) {
    m_label3[0]->setText(raftar);
    m_label3[1]->setText(fekr);
    m_label3[2]->setText(ehsas);
    drawChart();
}

void ProfileChartWindow::setDetails(const QString& code, const QString& fullName, const QString& age,
                      const QString& marital, const QString& sex, const QString& education,
                      const QString& group, const QString& date) {
    m_lblSID[0]->setText(code);
    m_lblSID[1]->setText(fullName);
    m_lblSID[2]->setText(age);
    m_lblSID[3]->setText(marital);
    m_lblSID[4]->setText(sex);
    m_lblSID[5]->setText(education);
    m_lblSID[6]->setText(group);
    m_lblSID[9]->setText(date);
    for (size_t i = 0; i < m_lblSID.size(); ++i)
        if (m_lblSID[i]) fitValue(i);
}

// A value too long for its slot first takes a smaller type, down to one that still reads on the
// printed page, then a second line: row 1 grows into the free band above it, row 2 into the one
// below it. Only what two lines cannot hold is cut off, with an ellipsis.
void ProfileChartWindow::fitValue(size_t index) {
    constexpr int kSmallest = 9;  // pixels
    constexpr int kLines = 2;
    QLabel* label = m_lblSID[index];
    const QRect slot = m_slots[index];
    const QString text = label->text();
    label->setFont(font());
    label->setGeometry(slot);
    label->setWordWrap(false);
    // The caption beyond the value's left end is read as a word of its own only with a clear gap
    // between its last letter and the value's first: the value may not run into that gap.
    constexpr int kGap = 6;  // pixels
    QMargins margins(2, 0, 2, 0);
    if (const QLabel* beyond = captionLeftOf(index)) {
        const int inkEnd = beyond->x() + QFontMetrics(beyond->font()).horizontalAdvance(beyond->text());
        margins.setLeft(std::max(margins.left(), inkEnd + kGap - slot.left()));
    }
    label->setContentsMargins(margins);
    const int room = slot.width() - margins.left() - margins.right();
    if (QFontMetrics(font()).horizontalAdvance(text) <= room) return;
    QFont smaller = font();
    for (int size = font().pixelSize() - 1; size >= kSmallest; --size) {
        smaller.setPixelSize(size);
        if (QFontMetrics(smaller).horizontalAdvance(text) <= room) {
            label->setFont(smaller);
            return;
        }
    }
    label->setFont(smaller);
    const QFontMetrics metrics(smaller);
    // A single word is not broken in two: it is cut.
    if (!text.trimmed().contains(QLatin1Char(' '))) {
        label->setText(metrics.elidedText(text, Qt::ElideRight, room));
        return;
    }
    QTextLayout layout(text, smaller);
    QTextOption option(Qt::AlignRight | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(room);
    layout.endLayout();
    const int split = first.textLength();
    const QString rest = metrics.elidedText(text.mid(split).trimmed(), Qt::ElideRight, room);
    label->setText(text.left(split).trimmed() + QLatin1Char('\n') + rest);
    const int height = std::max(slot.height(), kLines * metrics.lineSpacing());
    const bool firstRow = slot.top() < twipsPoint(0, 1700).y();
    label->setGeometry(slot.left(), firstRow ? slot.bottom() + 1 - height : slot.top(), slot.width(), height);
}

// The caption that stands just left of a value on the same header row, if any.
const QLabel* ProfileChartWindow::captionLeftOf(size_t index) const {
    static const std::map<size_t, QString> beyond = {
        {0, QStringLiteral("lblSIDCaption_1")}, {1, QStringLiteral("lblSIDCaption_2")},
        {2, QStringLiteral("lblSIDCaption_3")}, {3, QStringLiteral("lblSIDCaption_4")},
        {5, QStringLiteral("lblSIDCaption_9")}, {9, QStringLiteral("lblSIDCaption_6")},
    };
    const auto found = beyond.find(index);
    return found == beyond.end() ? nullptr : findChild<QLabel*>(found->second);
}

void ProfileChartWindow::setNormText(const QString& text) {
    if (!m_norms) {
        m_norms = addLabel(QStringLiteral("lblNorms"), 495, 5190, 9840, 600, {}, Qt::AlignCenter);
        m_norms->setWordWrap(true);
        m_norms->setFocusPolicy(Qt::TabFocus);
    }
    m_norms->setText(text);
    m_norms->setVisible(!text.isEmpty());
    // The norms take a band of their own between the reading note and the buttons.
    const int extra = text.isEmpty() ? 0 : 630;
    setFixedSize(twipsSize(10935, 6120 + extra));
    m_frmr->setGeometry(twipsRect(495, 5220 + extra, 9900, 720));
}

std::vector<ChartText> ProfileChartWindow::chartTexts() const {
    std::vector<ChartText> texts;
    // Each caption with its value, in one text over the place of both.
    const auto add = [this, &texts](const QString& captionName, const QLabel* value) {
        const auto* caption = findChild<QLabel*>(captionName);
        if (!caption || !value || value->text().isEmpty()) return;
        QString said = caption->text().trimmed();
        if (!said.endsWith(QLatin1Char(':'))) said += QLatin1Char(':');
        const QString shown = value->text().simplified();
        // A date or a number reads left to right inside the Persian line.
        texts.push_back({said + QLatin1Char(' ') + (shown.isRightToLeft() ? shown : LeftToRightRun(shown)),
                         caption->geometry().united(value->geometry())});
    };
    add(QStringLiteral("lblSIDCaption_0"), m_lblSID[0]);
    add(QStringLiteral("lblSIDCaption_1"), m_lblSID[1]);
    add(QStringLiteral("lblSIDCaption_9"), m_lblSID[9]);
    for (size_t i = 0; i < m_label3.size(); ++i) add(QStringLiteral("lblscale_%1").arg(i), m_label3[i]);
    return texts;
}

QString ProfileChartWindow::normText() const { return m_norms ? m_norms->text() : QString(); }

double ProfileChartWindow::BarWidth(int row, const QString& scoreText) {
    const ScaleRow& scale = kRows[row];
    const double score = LeadingNumber(scoreText);
    if (score < 0) return 0;
    if (score <= scale.maximum) return score * scale.factor;
    return kOverMaximum;
}

void ProfileChartWindow::drawChart() {
    for (int i = 0; i < 3; ++i) {
        const auto row = size_t(i);
        m_barWidths[row] = int(std::lround(BarWidth(i, m_label3[row]->text())));
        if (!m_bars[row]) {
            // A bar is a stop of the Tab key, so the keyboard and a screen reader reach each score.
            auto* bar = new QLabel(this);
            bar->setObjectName(QStringLiteral("shpr_%1").arg(i));
            bar->setAttribute(Qt::WA_TransparentForMouseEvents);
            bar->setFocusPolicy(Qt::TabFocus);
            bar->show();
            m_bars[row] = bar;
            if (!m_focusFollowed) {
                m_focusFollowed = true;
                // Repainted when the focus comes into or leaves this window, not at every change
                // of focus in the program.
                connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
                    if ((old && old->window() == this) || (now && now->window() == this)) update();
                });
            }
        }
        m_bars[row]->setGeometry(twipsRect(kBarLeft, kRows[i].top, std::max(m_barWidths[row], 15), kBarHeight));
        m_bars[row]->setAccessibleName(QStringLiteral("%1: %2 از %3")
                                           .arg(QString::fromUtf8(kRows[i].caption).trimmed(),
                                                m_label3[row]->text(), QString::number(kRows[i].maximum)));
    }
    // Print first, as the window opens on it; then the scores as they read, and their norms.
    QWidget::setTabOrder(m_cmdPrint, m_cmdExit);
    QWidget::setTabOrder(m_cmdExit, m_bars[0]);
    QWidget::setTabOrder(m_bars[0], m_bars[1]);
    QWidget::setTabOrder(m_bars[1], m_bars[2]);
    if (m_norms) QWidget::setTabOrder(m_bars[2], m_norms);
    update();
}

void ProfileChartWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool print = m_printColours;
    painter.fillRect(rect(), print ? QColor(Qt::white) : kWindowColour);
    painter.fillRect(twipsRect(540, 2250, 2700, 2250), print ? QColor(Qt::white) : kCaptionColour);  // Shape3
    painter.fillRect(twipsRect(4050, 2250, 6345, 2205),
                     print ? QColor(Qt::white) : kBarAreaColour);  // Label6
    painter.setPen(QPen(Qt::black, 1));
    for (int y : kRules) painter.drawLine(twipsPoint(525, y), twipsPoint(10365, y));
    painter.drawLine(twipsPoint(4065, 2250), twipsPoint(4065, 4455));  // Line1(3), the bars' origin
    painter.drawLine(twipsPoint(3210, 2250), twipsPoint(3210, 4455));  // Line1(19)
    painter.setPen(QPen(Qt::black, 2));                                // Shape10
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(twipsRect(525, 885, 9870, 3570));
    // A full bar ends just past the outer border, one above its maximum further still; the bars
    // lie over the border and under the mean line.
    for (int i = 0; i < 3; ++i)  // shpr
        painter.fillRect(twipsRect(kBarLeft, kRows[i].top, m_barWidths[size_t(i)], kBarHeight),
                         print ? kPrintBarColour : kRows[i].colour);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));  // Line1(0), the mean
    painter.drawLine(twipsPoint(7365, 2520), twipsPoint(7365, 4455));
    // The score row or norm line the keyboard stands on is ringed; never on paper.
    QWidget* focused = focusWidget();
    const bool scoreFocused = focused && (focused == m_norms || std::find(m_bars.begin(), m_bars.end(), focused) != m_bars.end());
    if (!print && scoreFocused && focused->hasFocus()) {
        QRect ring = focused->geometry();
        if (focused != m_norms) ring.setWidth(std::max(ring.width(), twips(6330)));
        painter.setPen(QPen(QColor(0, 0, 160), 2));
        painter.drawRect(ring.adjusted(-3, -3, 2, 2));
    }
}

void ProfileChartWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) m_cmdDraw->click();
    QWidget::changeEvent(event);
}

void ProfileChartWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        m_cmdExit->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProfileChartWindow::closeEvent(QCloseEvent* event) {
    m_timer1.stop();
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    event->accept();
    emit closed();
}

void ProfileChartWindow::setFramed(bool framed) {
    if (m_framed == framed) return;
    m_framed = framed;
    const QPoint place = pos();
    const bool shown = isVisible();
    Qt::WindowFlags flags = Qt::Window | Qt::MSWindowsFixedSizeDialogHint;
    flags |= framed ? (Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
                    : Qt::FramelessWindowHint;
    setWindowFlags(flags);
    if (shown) {
        move(place);
        show();
    }
}

void ProfileChartWindow::setPrintColours(bool print) {
    m_printColours = print;
    m_frmr->setVisible(!print);
    // The band goes for print, its title stays: black on the white page, over the chart's border.
    m_label2->setAutoFillBackground(!print);
    QPalette band = m_label2->palette();
    band.setColor(QPalette::WindowText, print ? QColor(Qt::black) : QColor(Qt::white));
    m_label2->setPalette(band);
    setFramed(!print);
    update();
}

void ProfileChartWindow::printChart() {
    m_shell.record(audit::Print(), QStringLiteral("نمودار پروفايل"));
    setPrintColours(true);
    // The window repaints in print colours before it is captured.
    m_timer1.start();
}

void ProfileChartWindow::captureAndPrint() {
    m_timer1.stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_picture1 = SnapForm(this);
    setFramed(true);
    PrintChartReport(this, m_shell, m_picture1, chartTexts(), m_lblSID[0]->text());
    m_adodc1.refresh();
    setPrintColours(false);
    QApplication::restoreOverrideCursor();
}
