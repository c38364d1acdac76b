/*
 * Shrinks windows too large for their screen's available area and moves them inside it.
 * KeepWindowsOnScreen() installs an application-wide filter; when a window is shown, it runs
 * FitOnScreen(), which scales fonts, layouts, size limits and hand-placed geometry by one factor
 * and then corrects the position. The factor stays on the window as a dynamic property, and marks
 * on its children let widgets shown later be scaled by the same factor without shrinking again at
 * each showing.
 */
#include "shell/ScreenFit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// Room a window manager's frame takes before the window has been framed once: the title bar
// above, a thin border around.
constexpr int kTitleBar = 32;
constexpr int kBorder = 4;

int scaled(int value, double factor) { return int(std::lround(value * factor)); }

// The font keeps its own unit, since pixelSize() is -1 for a font set in points. Floors keep it
// legible: 12 px at 0.75 becomes 9, but at 0.4 it becomes 6, not 5.
void scaleFont(QWidget* widget, double factor, bool always) {
    // Children that never set a font of their own take the window's, already scaled.
    if (!always && !widget->testAttribute(Qt::WA_SetFont)) return;
    QFont font = widget->font();
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(6, scaled(font.pixelSize(), factor)));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(5.0, font.pointSizeF() * factor));
    widget->setFont(font);
}

void scaleLayout(QLayout* layout, double factor) {
    if (!layout) return;
    const QMargins m = layout->contentsMargins();
    layout->setContentsMargins(scaled(m.left(), factor), scaled(m.top(), factor), scaled(m.right(), factor),
                               scaled(m.bottom(), factor));
    // A grid whose horizontal and vertical spacings differ reports -1 here and keeps both.
    if (layout->spacing() > 0) layout->setSpacing(scaled(layout->spacing(), factor));
    for (int i = 0; i < layout->count(); ++i) scaleLayout(layout->itemAt(i)->layout(), factor);
}

bool inLayout(const QWidget* child) {
    const QWidget* parent = child->parentWidget();
    return parent && parent->layout() && parent->layout()->indexOf(const_cast<QWidget*>(child)) >= 0;
}

void scaleChildren(QWidget* parent, double factor) {
    scaleLayout(parent->layout(), factor);
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || child->property("zorvPlacesItself").toBool()) continue;
        scaleFont(child, factor, false);
        const QSize least = child->minimumSize();
        const QSize most = child->maximumSize();
        // Equal limits mean a fixed size, so both must shrink together; lowering the minimum alone
        // would leave the child at its old size.
        if (least == most && least.isValid() && !least.isEmpty())
            child->setFixedSize(scaled(least.width(), factor), scaled(least.height(), factor));
        else if (!least.isEmpty())
            child->setMinimumSize(scaled(least.width(), factor), scaled(least.height(), factor));
        // Controls placed by hand keep their place in proportion; a layout places the rest.
        if (!inLayout(child)) {
            // For a fixed-size child this size is already scaled. Scaling it again does no harm,
            // because setGeometry() holds the size within the limits just set.
            const QRect place = child->geometry();
            child->setGeometry(scaled(place.x(), factor), scaled(place.y(), factor), scaled(place.width(), factor),
                               scaled(place.height(), factor));
        }
        scaleChildren(child, factor);
    }
}

// State kept on the widgets themselves, so it goes when they go: the factor on the window, and on
// a child the mark that its content was scaled and the place it was last given.
const char* const kScale = "zorvScreenScale";
const char* const kScaled = "zorvScaledFor";
const char* const kScaledPlace = "zorvScaledPlace";

// A frame the window makes, or places anew, after it was scaled: scaled as it is shown.
void scaleLateChild(QWidget* child) {
    if (child->property("zorvPlacesItself").toBool()) return;
    const double factor = child->window()->property(kScale).toDouble();
    if (factor <= 0 || factor >= 1 || inLayout(child)) return;
    if (!child->property(kScaled).toBool()) {
        child->setProperty(kScaled, true);
        scaleFont(child, factor, false);
        scaleChildren(child, factor);
    }
    const QRect place = child->geometry();
    // An unchanged place was scaled before; without this test each showing would shrink it again.
    // At 0.8 a child at x 100 goes to 80 and stays there when shown again, but if the window puts
    // it back at 100, it is scaled to 80 once more.
    if (child->property(kScaledPlace).toRect() == place) return;
    const QRect fitted(scaled(place.x(), factor), scaled(place.y(), factor), scaled(place.width(), factor),
                       scaled(place.height(), factor));
    child->setProperty(kScaledPlace, fitted);
    child->setGeometry(fitted);
}

// Runs after the window's resize, so the remembered places are those the children hold at the end
// of the scaling.
void markScaled(QWidget* parent) {
    for (QWidget* child : parent->findChildren<QWidget*>()) {
        child->setProperty(kScaled, true);
        child->setProperty(kScaledPlace, child->geometry());
    }
}

void scaleWindow(QWidget* window, double factor) {
    window->setProperty(kScale, factor);
    scaleFont(window, factor, true);
    scaleChildren(window, factor);
    const QSize size = window->size();
    const QSize target(scaled(size.width(), factor), scaled(size.height(), factor));
    // resize() cannot go below the minimum size, so a fixed window gets new limits and the minimum
    // of others is lowered first.
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(target);
    else {
        window->setMinimumSize(window->minimumSize().boundedTo(target));
        window->resize(target);
    }
    markScaled(window);
}

class ScreenKeeper final : public QObject {
public:
    using QObject::QObject;

protected:
    // Spontaneous shows come from the window system, such as a restored window, and are left
    // alone. Returning false lets the event travel on to the widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && !event->spontaneous()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow())
                FitOnScreen(widget);
            else if (widget->window()->property(kScale).isValid())
                scaleLateChild(widget);
        }
        return false;
    }
};

}  // namespace

void FitOnScreen(QWidget* window) {
    if (!window || !window->isWindow()) return;
    // Full-screen, maximised, pop-up and tool windows are placed by their own rules.
    if (window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)) return;
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();

    const bool framed = !window->windowFlags().testFlag(Qt::FramelessWindowHint);
    QMargins frame;
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    if (outer != inner)
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    else if (framed)
        frame = QMargins(kBorder, kTitleBar, kBorder, kBorder);
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();

    const QSize size = window->size();
    if (size.width() + frameWidth > area.width() || size.height() + frameHeight > area.height()) {
        // The tighter direction decides. A 1280x900 window with an 8x36 frame in a 1366x728 area
        // gives min(1358/1280, 692/900), about 0.769, and becomes 984x692, which fills the height
        // exactly with its frame.
        const double factor = std::min(double(area.width() - frameWidth) / size.width(),
                                       double(area.height() - frameHeight) / size.height());
        // A window that would have to shrink to a fifth or less keeps its size and is only moved.
        if (factor > 0.2 && factor < 1) scaleWindow(window, factor);
    }

    // The place moved just inside the area where it runs over an edge. Once the window has been
    // framed its place is the frame's; before that, the window system places the window itself
    // there and the frame around it, so room is kept for the frame.
    const QSize whole = window->size() + QSize(frameWidth, frameHeight);
    const bool frameKnown = outer != inner;
    const QMargins before = frameKnown ? QMargins() : frame;
    QPoint place = window->pos();
    const int left = area.left() + before.left();
    const int top = area.top() + before.top();
    // QRect::right() is the last pixel inside, hence the + 1. With a 1366-wide area from 0, a
    // whole width of 992 and 4 kept for the border, x may run from 4 to 378. The max() keeps
    // clamp()'s bounds in order when the window is wider than the area, which then pins it to the
    // left edge.
    place.setX(std::clamp(place.x(), left, std::max(left, area.right() + 1 - whole.width() + before.left())));
    place.setY(std::clamp(place.y(), top, std::max(top, area.bottom() + 1 - whole.height() + before.top())));
    if (place != window->pos()) window->move(place);
}

void KeepWindowsOnScreen() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Becomes null when the application that owns the filter is destroyed, so a later application
    // gets its own; until then a second call does nothing, and events are filtered once.
    static QPointer<QObject> installed;
    if (!application || installed) return;
    installed = new ScreenKeeper(application);
    application->installEventFilter(installed);
}
