/*
 * Asks whether to leave the program and carries out the answer. The two buttons are four drawn
 * pictures, a plain and a highlighted one at each place; the event filter swaps them under the
 * mouse, and a move over the background puts the plain ones back. Cancel brings the main window up
 * and closes this one; confirm first asks the shell's check, then ends the program or, with the
 * box ticked, hands over to the backup window. Two timers alternate the caption between them, and
 * a third copies it to the check box.
 */
#include "app/ExitConfirmation.h"

#include "shell/Accessibility.h"

#include "shell/Twips.h"
#include "backup/BackupWindow.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kBackupCaption = QStringLiteral("تهيه نسخه پشتيبان");

enum class Symbol { NoEntry, Tick };

// A picture button: a rounded plate with the symbol on the reading side (right) and the word
// beside it. The highlighted form glows warm so the swap under the mouse is plain to see.
QPixmap drawPicture(const QString& word, Symbol symbol, bool highlighted, qreal pixelRatio) {
    // The pixmap is enlarged by the pixel ratio and then told that ratio, so the drawing below
    // works in unscaled units and still comes out sharp; at ratio 2 it has twice the pixels each
    // way. The ratio must be set before the painter is made, which takes its scale from it.
    const QSize size = twipsSize(1440, 525);
    QPixmap picture(size * pixelRatio);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn one unit inside the edge, because a border 2 wide reaches 1 beyond the plate's outline
    // and would otherwise be cut off.
    const QRectF plate = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1, 1, -1, -1);
    QLinearGradient fill(plate.topLeft(), plate.bottomLeft());
    if (highlighted) {
        fill.setColorAt(0, QColor(255, 248, 200));
        fill.setColorAt(1, QColor(255, 196, 90));
    } else {
        fill.setColorAt(0, QColor(250, 250, 250));
        fill.setColorAt(1, QColor(205, 215, 215));
    }
    painter.setPen(QPen(highlighted ? QColor(190, 110, 20) : QColor(110, 130, 130), highlighted ? 2.0 : 1.2));
    painter.setBrush(fill);
    painter.drawRoundedRect(plate, 7, 7);

    // The sign leaves 5 free above and below: a plate 33 high gives a circle 23 across. The shapes
    // within it are fractions of this diameter, so they follow the plate.
    const qreal diameter = plate.height() - 10;
    const QRectF sign(plate.right() - 6 - diameter, plate.top() + 5, diameter, diameter);
    painter.setPen(Qt::NoPen);
    if (symbol == Symbol::NoEntry) {
        painter.setBrush(QColor(205, 30, 30));
        painter.drawEllipse(sign);
        painter.setBrush(Qt::white);
        const qreal barHeight = diameter * 0.22;
        painter.drawRect(QRectF(sign.left() + diameter * 0.2, sign.center().y() - barHeight / 2, diameter * 0.6,
                                barHeight));
    } else {
        painter.setBrush(QColor(30, 150, 50));
        painter.drawEllipse(sign);
        QPainterPath tick;
        tick.moveTo(sign.left() + diameter * 0.24, sign.top() + diameter * 0.52);
        tick.lineTo(sign.left() + diameter * 0.43, sign.top() + diameter * 0.72);
        tick.lineTo(sign.left() + diameter * 0.78, sign.top() + diameter * 0.30);
        painter.setPen(QPen(Qt::white, diameter * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }

    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setPointSizeF(10.5);
    painter.setFont(font);
    painter.setPen(highlighted ? QColor(90, 40, 0) : QColor(40, 50, 50));
    // The word is centred in what the sign leaves free, starting 4 after the plate's left edge and
    // ending 4 before the sign.
    const QRectF wordPlace(plate.left() + 4, plate.top(), sign.left() - plate.left() - 8, plate.height());
    painter.drawText(wordPlace, Qt::AlignCenter, word);
    return picture;
}

}  // namespace

QPixmap ExitConfirmation::CancelPicture(bool highlighted, qreal pixelRatio) {
    return drawPicture(QStringLiteral("انصراف"), Symbol::NoEntry, highlighted, pixelRatio);
}

QPixmap ExitConfirmation::ConfirmPicture(bool highlighted, qreal pixelRatio) {
    return drawPicture(QStringLiteral("تأييد"), Symbol::Tick, highlighted, pixelRatio);
}

ExitConfirmation::ExitConfirmation(Shell& shell, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::Tool), m_shell(shell) {
    setObjectName(QStringLiteral("exitpro"));
    // A tool window is kept off the task bar, and Qt then lets the program quit when the last
    // ordinary window closes; the confirmation must keep it running after the main window goes.
    setAttribute(Qt::WA_QuitOnClose, true);
    setWindowTitle(kBackupCaption);
    setFixedSize(twipsSize(4455, 3360));
    // Without tracking, Qt reports moves only while a button is held, and a highlighted picture
    // would not go back to plain when the mouse leaves it.
    setMouseTracking(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0, 192, 192));
    setPalette(colours);
    setAutoFillBackground(true);

    m_label1 = new QLabel(QStringLiteral("آيا براي خروج از برنامه اطمينان داريد"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = m_label1->font();
    bold.setBold(true);
    bold.setPointSizeF(13.5);
    m_label1->setFont(bold);
    m_label1->setAlignment(Qt::AlignCenter);
    m_label1->setWordWrap(true);
    m_label1->setGeometry(twipsRect(120, 240, 4215, 1080));

    m_check1 = new QCheckBox(kBackupCaption, this);
    m_check1->setObjectName(QStringLiteral("Check1"));
    QPalette boxColours = m_check1->palette();
    // A button's background and text come from the button roles, the label's from the window's.
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
        boxColours.setColor(role, QColor(192, 255, 255));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
        boxColours.setColor(role, QColor(128, 64, 64));
    m_check1->setPalette(boxColours);
    m_check1->setAutoFillBackground(true);
    m_check1->setGeometry(twipsRect(1020, 1500, 2415, 420));

    const qreal ratio = qApp->devicePixelRatio();
    // Each pair shares one place, 360 for cancel and 2460 for confirm, so hiding one and showing
    // the other looks like a single button lighting up.
    m_c1 = addPicture(QStringLiteral("c1"), CancelPicture(false, ratio), 360);
    m_c2 = addPicture(QStringLiteral("c2"), CancelPicture(true, ratio), 360);
    m_k1 = addPicture(QStringLiteral("k1"), ConfirmPicture(false, ratio), 2460);
    m_k2 = addPicture(QStringLiteral("k2"), ConfirmPicture(true, ratio), 2460);
    // The pictures are the window's two buttons: a screen reader presses them, and so do Space
    // and Enter once Tab has brought the focus to one.
    for (QLabel* cancelPicture : {m_c1, m_c2})
        MakePictureButton(cancelPicture, QStringLiteral("انصراف"), [this] { cancel(); });
    for (QLabel* confirmPicture : {m_k1, m_k2})
        MakePictureButton(confirmPicture, QStringLiteral("تأييد"), [this] { confirm(); });

    // Outside the visible area: the window's Escape key.
    m_command1 = new QPushButton(this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setGeometry(twipsRect(-3000, -3000, 1215, 495));
    // Kept out of the focus chain, since Tab would otherwise stop at a button nobody can see.
    m_command1->setFocusPolicy(Qt::NoFocus);
    m_command1->setAccessibleName(QStringLiteral("تأييد"));

    const auto addTimer = [this](const QString& name) {
        auto* timer = new QTimer(this);
        timer->setObjectName(name);
        timer->setInterval(500);
        return timer;
    };
    m_timer2 = addTimer(QStringLiteral("Timer2"));
    m_timer3 = addTimer(QStringLiteral("Timer3"));
    m_tmCaptionAnimate = addTimer(QStringLiteral("tmCaptionAnimate"));
    // Each timer stops itself and starts the other, so the two titles take turns every half
    // second.
    connect(m_timer2, &QTimer::timeout, this, [this] {
        setWindowTitle(QStringLiteral(" تهيه نسخه پشتيبان"));
        m_timer2->stop();
        m_timer3->start();
    });
    connect(m_timer3, &QTimer::timeout, this, [this] {
        setWindowTitle(QStringLiteral("پشتيبان گيري"));
        m_timer3->stop();
        m_timer2->start();
    });
    // The window has no title bar; the caption shows as the check box's label.
    connect(m_tmCaptionAnimate, &QTimer::timeout, this, [this] { m_check1->setText(windowTitle()); });
    connect(m_command1, &QPushButton::clicked, this, &ExitConfirmation::confirm);
    SetReadingTabOrder(this);
    load();
}

QLabel* ExitConfirmation::addPicture(const QString& name, const QPixmap& picture, int leftTwips) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setPixmap(picture);
    label->setGeometry(twipsRect(leftTwips, 2220, 1440, 525));
    label->setCursor(Qt::PointingHandCursor);
    // A move over a picture is the picture's own; the window's background never sees it.
    label->setAttribute(Qt::WA_NoMousePropagation);
    label->setMouseTracking(true);
    label->installEventFilter(this);
    return label;
}

void ExitConfirmation::load() {
    move(twipsPoint(5000, 4500));
    showNormalPictures();
    // Both start together, but the first to fire restarts the other from zero, and from then on
    // only one of the two is running at a time.
    m_timer2->start();
    m_timer3->start();
    m_tmCaptionAnimate->start();
}

void ExitConfirmation::showNormalPictures() {
    m_c1->show();
    m_k1->show();
    m_c2->hide();
    m_k2->hide();
}

// Swaps a plain picture for its highlighted twin when the mouse moves over it. The twin then lies
// under the mouse, so clicks are looked for on the highlighted pictures only.
bool ExitConfirmation::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        if (watched == m_c1) {
            m_c1->hide();
            m_c2->show();
        } else if (watched == m_k1) {
            m_k1->hide();
            m_k2->show();
        }
    } else if (event->type() == QEvent::MouseButtonRelease && (watched == m_c2 || watched == m_k2)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* picture = static_cast<QWidget*>(watched);
        // The release must come inside the picture: pressing and then dragging off before letting
        // go does nothing. Position and rectangle are both in the picture's own coordinates.
        if (mouse->button() == Qt::LeftButton && picture->rect().contains(mouse->position().toPoint())) {
            if (watched == m_c2)
                cancel();
            else
                confirm();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ExitConfirmation::mouseMoveEvent(QMouseEvent* event) {
    showNormalPictures();
    QWidget::mouseMoveEvent(event);
}

// Escape means yes here: it clicks the button outside the visible area and so takes the same road
// as the confirm picture, backup box included.
void ExitConfirmation::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        m_command1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ExitConfirmation::cancel() {
    // The main window comes first: this window counts for quitting, so closing it with no other
    // open would let Qt end the program.
    m_shell.showMainWindow();
    close();
}

void ExitConfirmation::confirm() {
    // The check is optional; when it is set and says no, this window stays open for another
    // choice.
    if (m_shell.mayEndProgram && !m_shell.mayEndProgram(this)) return;
    if (!m_check1->isChecked()) {
        m_shell.endProgram();
        return;
    }
    // The backup window deletes itself when closed. It is shown before this one is hidden, so the
    // program is not left without a window in between.
    auto* backup = new BackupWindow(m_shell);
    backup->setAttribute(Qt::WA_DeleteOnClose);
    backup->show();
    hide();
}
