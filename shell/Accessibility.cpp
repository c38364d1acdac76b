#include "shell/Accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <limits>

namespace {

// The property that records which label a control's name was taken from, so that a later run
// follows the label's new text and never overwrites a name given by hand.
const char* const kNamedFrom = "zorvAccessibleNameFrom";
const char* const kPictureButton = "zorvPictureButton";
const char* const kCaptionNamed = "zorvCaptionNamed";
const char* const kValueTold = "zorvValueTold";

// A header view is an item view by class but is left out. UseEnterKey and UnnamedControls use this
// test too and add buttons to it themselves.
bool needsLabel(const QWidget* widget) {
    if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        (qobject_cast<const QAbstractItemView*>(widget) && !qobject_cast<const QHeaderView*>(widget)))
        return true;
    // A combo box's own line edit is named through the combo box.
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return !qobject_cast<const QComboBox*>(edit->parentWidget()) &&
               !qobject_cast<const QAbstractSpinBox*>(edit->parentWidget());
    return false;
}

// The words of a caption without the colon and blanks it carries for its reading direction
// (" :نام", "سن:") and without a mnemonic mark.
QString captionWords(const QLabel* label) {
    QString text = label->text();
    // Rich text goes through a document so that tags are not spoken. A label set to plain text
    // shows its tags literally, so there they stay.
    if (label->textFormat() != Qt::PlainText && Qt::mightBeRichText(text)) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    text.remove(QLatin1Char('&'));
    // Direction marks steer the drawing of the caption, not its words.
    static const QRegularExpression marks(
        QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    // This has to come before the trimming below: a direction mark is neither a blank nor a colon,
    // so a caption opening with one would stop the first loop at once and keep its colon.
    text.remove(marks);
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    while (!text.isEmpty() && (text.front().isSpace() || text.front() == QLatin1Char(':'))) text.remove(0, 1);
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == QLatin1Char(':'))) text.chop(1);
    // A caption of blanks and colons alone ends up empty here, and NameControlsFromLabels then
    // drops it as a candidate.
    return text;
}

// Window coordinates make widgets from different containers comparable. `window` must be the
// widget itself or one of its ancestors, as mapTo requires.
QRect placeIn(const QWidget* widget, const QWidget* window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

QLabel* formLabel(QWidget* control) {
    QWidget* parent = control->parentWidget();
    if (!parent) return nullptr;
    for (QFormLayout* form : parent->findChildren<QFormLayout*>()) {
        // indexOf sees a layout's direct items only, so this picks the one form that holds the
        // control itself, among all those nested under the parent.
        if (form->indexOf(control) < 0) continue;
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(control))) return label;
    }
    return nullptr;
}

// The label in the grid cell before the control's, on its row.
QLabel* gridLabel(QWidget* control) {
    QWidget* parent = control->parentWidget();
    if (!parent) return nullptr;
    for (QGridLayout* grid : parent->findChildren<QGridLayout*>()) {
        const int index = grid->indexOf(control);
        if (index < 0) continue;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        // The first column has no cell before it. In other columns a label spanning several cells
        // is still found, since itemAtPosition answers for every cell an item covers.
        if (column == 0) return nullptr;
        if (QLayoutItem* item = grid->itemAtPosition(row, column - 1))
            return qobject_cast<QLabel*>(item->widget());
    }
    return nullptr;
}

// Picks the nearest label on the control's line and, failing that, the nearest one just above.
// Returns null when neither exists.
QLabel* labelBeside(QWidget* control, QWidget* window, const QList<QLabel*>& labels) {
    const QRect box = placeIn(control, window);
    QLabel* best = nullptr;
    int bestGap = std::numeric_limits<int>::max();
    const bool rightFirst = control->layoutDirection() == Qt::RightToLeft;
    for (QLabel* label : labels) {
        const QRect place = placeIn(label, window);
        // The label must cross the box's middle line. A box from y 100 to 123 has its middle at
        // 111, so a label from 104 to 119 counts and one from 112 on does not.
        if (place.top() > box.center().y() || place.bottom() < box.center().y()) continue;
        int gap = -1;
        bool onRight = false;
        if (place.left() > box.right()) {
            gap = place.left() - box.right();
            onRight = true;
        } else if (place.right() < box.left()) {
            gap = box.left() - place.right();
        }
        // Still -1 when the label overlaps the box sideways, so it stands on neither side.
        if (gap < 0) continue;
        // The side that reads first wins a tie.
        const int score = gap * 2 + (onRight == rightFirst ? 0 : 1);
        // Doubling the gap lets the side decide equal gaps only. Under right-to-left, a gap of 10
        // scores 20 on the right and 21 on the left, but a left label at 9 scores 19 and wins.
        if (score < bestGap) {
            bestGap = score;
            best = label;
        }
    }
    if (best) return best;
    // Else a caption standing just above the box.
    for (QLabel* label : labels) {
        const QRect place = placeIn(label, window);
        const int gap = box.top() - place.bottom();
        // At most half the box's height may lie between them: for a box 24 high, a gap of 12
        // passes and 13 does not. bestGap is still at its maximum here, because no label beside
        // the box was found.
        if (gap < 0 || gap > box.height() / 2) continue;
        if (place.right() < box.left() || place.left() > box.right()) continue;
        if (gap < bestGap) {
            bestGap = gap;
            best = label;
        }
    }
    return best;
}

QLabel* buddyOf(QWidget* control, QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() == control) return label;
    return nullptr;
}

// A QLabel that works as a button: it takes the press action and says it is a button.
class PictureButtonAccessible final : public QAccessibleWidget {
public:
    explicit PictureButtonAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) press(widget());
    }
    // Calls `run` by name through the meta-object, so this class needs no knowledge of the
    // action's type. The stored pointer stays good because the action is a child of the picture.
    static void press(QObject* picture) {
        const QVariant run = picture->property(kPictureButton);
        if (run.canConvert<QObject*>())
            if (QObject* holder = run.value<QObject*>()) QMetaObject::invokeMethod(holder, "run");
    }
};

QAccessibleInterface* pictureButtonFactory(const QString&, QObject* object) {
    // Qt offers the factory objects of many kinds; null leaves the others to their usual
    // interface.
    if (object && object->isWidgetType() && object->property(kPictureButton).isValid())
        return new PictureButtonAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void tellValue(QComboBox* combo) {
    const QString value = combo->currentText();
    const QString hint = combo->toolTip();
    combo->setAccessibleDescription(value.isEmpty()  ? hint
                                    : hint.isEmpty() ? value
                                                     : value + QStringLiteral("، ") + hint);
}

// Replaces the interface Qt made for the widget with a plain one of the given role.
void giveRole(QWidget* widget, QAccessible::Role role) {
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made && made->role() == role) return;
    if (made) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    QAccessible::registerAccessibleInterface(new QAccessibleWidget(widget, role));
}

void fixRole(QWidget* widget) {
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (!made) return;
    if (widget->isWindow() && made->role() == QAccessible::Client)
        giveRole(widget, QAccessible::Window);
    else if (!widget->isWindow() && made->role() == QAccessible::Border)
        giveRole(widget, QAccessible::Grouping);
}

// A ring drawn around the control that has the keyboard's focus, 2 px in the skin's accent (the
// selection colour of the control's palette), just outside the control, so that it shows on every
// kind of control and in every skin.
class FocusRing final : public QWidget {
public:
    static constexpr int kGap = 3;

    explicit FocusRing(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("FocusRing"));
        setProperty("zorvPlacesItself", true);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void follow(QWidget* target) {
        if (m_target) m_target->removeEventFilter(this);
        m_target = target;
        if (!target || !target->parentWidget()) {
            hide();
            return;
        }
        target->installEventFilter(this);
        if (parentWidget() != target->parentWidget()) setParent(target->parentWidget());
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_target) {
            switch (event->type()) {
                case QEvent::Move:
                case QEvent::Resize:
                case QEvent::Show:
                case QEvent::Hide:
                case QEvent::PaletteChange:
                case QEvent::StyleChange:
                    place();
                    break;
                default:
                    break;
            }
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        if (!m_target) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_target->palette().color(QPalette::Active, QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }

private:
    void place() {
        if (!m_target || !m_target->isVisible()) {
            hide();
            return;
        }
        setGeometry(m_target->geometry().adjusted(-kGap, -kGap, kGap, kGap));
        // Only the ring is painted: the control inside it stays as it is, and takes its clicks.
        const QRect inner = rect().adjusted(2, 2, -2, -2);
        setMask(QRegion(rect()).subtracted(QRegion(inner)));
        show();
        raise();
        update();
    }

    QPointer<QWidget> m_target;
};

// Controls that draw their own focus, or windows that draw their controls' focus themselves.
bool drawsOwnFocus(const QWidget* widget) {
    return !widget || widget->isWindow() || widget->window()->property("zorvOwnFocusRing").toBool() ||
           qobject_cast<const QAbstractItemView*>(widget);
}

class AccessibleWidgets final : public QObject {
public:
    explicit AccessibleWidgets(QApplication* application) : QObject(application) {
        connect(application, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (!m_ring) m_ring = new FocusRing(nullptr);
            m_ring->follow(drawsOwnFocus(now) ? nullptr : now);
        });
    }
    ~AccessibleWidgets() override { delete m_ring.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) fixRole(static_cast<QWidget*>(watched));
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            auto* button = qobject_cast<QAbstractButton*>(watched);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Check boxes and options keep Enter for the window's default button.
            if (enter && button && !button->isCheckable() && button->isEnabled() &&
                !(key->modifiers() & ~Qt::KeypadModifier) && !key->isAutoRepeat()) {
                button->click();
                return true;
            }
        }
        return false;
    }

private:
    QPointer<FocusRing> m_ring;
};

}  // namespace

// Holds a picture button's action and answers its keys.
class PictureButtonAction final : public QObject {
    Q_OBJECT
public:
    // The picture is the parent, so the callback lives exactly as long as the label whose keys it
    // answers, unless deleted sooner.
    PictureButtonAction(QLabel* picture, std::function<void()> press)
        : QObject(picture), m_press(std::move(press)) {}
    Q_INVOKABLE void run() {
        if (m_press) m_press();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                run();
                // Consumes the key so that it does not travel on to the parent and set off
                // something there as well.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_press;
};

void NameControlsFromLabels(QWidget* window) {
    if (!window) return;
    // Boxes in layouts have their places only once the layout has run.
    if (window->layout()) window->layout()->activate();
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->layout()) child->layout()->activate();
    QList<QLabel*> captions;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (!label->isHidden() && label->pixmap().isNull() && !captionWords(label).isEmpty() &&
            (!label->buddy() || label->buddy()->property(kNamedFrom).isValid()))
            captions << label;

    QList<QWidget*> controls;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        // A list's drop-down is a window of its own.
        if (!needsLabel(control) || control->window() != window->window()) continue;
        const QVariant from = control->property(kNamedFrom);
        if (!from.isValid() && !control->accessibleName().isEmpty()) continue;
        controls << control;
    }
    // Labels paired by buddy, form or grid are no one else's caption.
    const auto pairedLabel = [window](QWidget* control) {
        QLabel* label = buddyOf(control, window);
        if (!label) label = formLabel(control);
        if (!label) label = gridLabel(control);
        return label;
    };
    for (QWidget* control : controls)
        if (QLabel* label = pairedLabel(control)) captions.removeOne(label);

    for (QWidget* control : controls) {
        QLabel* label = pairedLabel(control);
        if (!label) label = labelBeside(control, window, captions);
        if (!label) continue;
        captions.removeOne(label);
        control->setAccessibleName(captionWords(label));
        // An editable list's own box is announced by the list's name.
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            if (QLineEdit* edit = combo->lineEdit()) edit->setAccessibleName(captionWords(label));
            // On this platform a drop-down's own name is its value, and a screen reader says the
            // caption's label in its place: the value is told in the description, which is said
            // with the caption.
            if (!combo->property(kValueTold).toBool()) {
                combo->setProperty(kValueTold, true);
                QObject::connect(combo, &QComboBox::currentTextChanged, combo, [combo](const QString& text) {
                    tellValue(combo);
                    // Nor does it hear a description change: a value chosen with the arrow keys
                    // is told as it is chosen.
                    if (combo->hasFocus() && !text.isEmpty())
                        Announce(combo->window(), combo->accessibleName() + QStringLiteral(": ") + text);
                });
            }
            tellValue(combo);
        }
        control->setProperty(kNamedFrom, QVariant::fromValue<QObject*>(label));
        // A screen reader reads a box's caption from the label it is labelled by: the label says
        // the caption's words too, without the colon that only shows.
        if (label->accessibleName().isEmpty() || label->property(kCaptionNamed).toBool()) {
            label->setAccessibleName(captionWords(label));
            label->setProperty(kCaptionNamed, true);
        }
        // The label also tells assistive technology which box it describes.
        if (!label->buddy()) label->setBuddy(control);
    }
}

namespace {

// The reading order does not descend into these: their children are inner parts such as a line
// edit or viewport. Controls placed inside a scroll area are therefore not listed one by one
// either.
bool isCompound(const QWidget* widget) {
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QAbstractScrollArea*>(widget);
}

// The widget's children in reading order, each container's controls in its place.
void collectReadingOrder(QWidget* container, QWidget* form, QList<QWidget*>& order) {
    QList<QWidget*> children;
    for (QObject* object : container->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow()) children << child;
    }
    // Sorting by top edge lets the loop below cut rows in a single pass; the stable sort keeps
    // widgets at equal height in child order.
    std::stable_sort(children.begin(), children.end(), [form](QWidget* a, QWidget* b) {
        return placeIn(a, form).top() < placeIn(b, form).top();
    });
    const bool rightFirst = container->layoutDirection() == Qt::RightToLeft;
    QList<QWidget*> sorted;
    for (int begin = 0; begin < children.size();) {
        // A row: everything whose middle lies within the first one's height.
        const QRect first = placeIn(children[begin], form);
        // Each widget is measured against the row's first one, not its neighbour, so a staircase
        // of boxes does not merge into one row. With a first box from 100 to 123, one from 104 to
        // 125 has its middle at 114 and joins; one starting at 130 opens a new row.
        int end = begin + 1;
        while (end < children.size() && placeIn(children[end], form).center().y() <= first.bottom() &&
               placeIn(children[end], form).top() < first.bottom())
            ++end;
        QList<QWidget*> row = children.mid(begin, end - begin);
        std::stable_sort(row.begin(), row.end(), [form, rightFirst](QWidget* a, QWidget* b) {
            return rightFirst ? placeIn(a, form).right() > placeIn(b, form).right()
                              : placeIn(a, form).left() < placeIn(b, form).left();
        });
        sorted << row;
        begin = end;
    }
    for (QWidget* child : sorted) {
        // A container that takes Tab itself comes before its contents, and all of those come
        // before the next sibling. Hidden and disabled widgets are listed too; FocusFirstBox
        // filters them itself.
        if (child->focusPolicy() & Qt::TabFocus) order << child;
        if (!isCompound(child)) collectReadingOrder(child, form, order);
    }
}

QList<QWidget*> readingOrder(QWidget* form) {
    // Positions are read right after this, so pending layouts must be applied first, nested ones
    // included.
    if (form->layout()) form->layout()->activate();
    for (QWidget* child : form->findChildren<QWidget*>())
        if (child->layout()) child->layout()->activate();
    QList<QWidget*> order;
    collectReadingOrder(form, form, order);
    return order;
}

// Answers Enter for one form.
class EnterKey final : public QObject {
public:
    EnterKey(QWidget* form, QPushButton* defaultButton) : QObject(form), m_default(defaultButton) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // The keypad's Enter carries KeypadModifier and is accepted; with Shift, Ctrl or Alt the
        // key goes on to the control.
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
            // Other buttons, such as check boxes and tool buttons, fall through to the default
            // button.
            if (qobject_cast<QPushButton*>(button)) {
                button->click();
                return true;
            }
        }
        // The QPointer turns null if the button is deleted. Without a usable default button the
        // control receives the key as usual.
        if (m_default && m_default->isVisible() && m_default->isEnabled()) {
            m_default->click();
            return true;
        }
        return false;
    }

private:
    QPointer<QPushButton> m_default;
};

}  // namespace

void SetReadingTabOrder(QWidget* form) { SetReadingTabOrder(form, nullptr); }

void SetReadingTabOrder(QWidget* form, QWidget* first) {
    if (!form) return;
    QList<QWidget*> order = readingOrder(form);
    const int start = order.indexOf(first);
    if (start > 0) {
        const QList<QWidget*> before = order.mid(0, start);
        order = order.mid(start);
        int buttons = 0;
        while (buttons < order.size() && !qobject_cast<QAbstractButton*>(order[buttons])) ++buttons;
        for (int i = 0; i < before.size(); ++i) order.insert(buttons + i, before[i]);
    }
    for (QWidget* control : order) {
        if (auto* text = qobject_cast<QPlainTextEdit*>(control)) text->setTabChangesFocus(true);
        if (auto* text = qobject_cast<QTextEdit*>(control)) text->setTabChangesFocus(true);
    }
    for (int i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void FocusFirstBox(QWidget* form) {
    if (!form) return;
    QWidget* firstControl = nullptr;
    for (QWidget* control : readingOrder(form)) {
        // isVisible is false for everything in a form not yet shown, so this has an effect only
        // once the form is on screen.
        if (!control->isVisible() || !control->isEnabled()) continue;
        if (!firstControl) firstControl = control;
        auto* edit = qobject_cast<QLineEdit*>(control);
        // A read-only edit is passed over here but can still be the fallback as the first control.
        if ((edit && !edit->isReadOnly()) || qobject_cast<QComboBox*>(control) ||
            qobject_cast<QAbstractSpinBox*>(control)) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    if (firstControl) firstControl->setFocus(Qt::TabFocusReason);
}

void UseEnterKey(QWidget* form, QPushButton* defaultButton) {
    if (!form) return;
    auto* enter = new EnterKey(form, defaultButton);
    // One filter serves the whole form. Controls added after this call are not covered.
    for (QWidget* control : form->findChildren<QWidget*>()) {
        const bool takesKeys = needsLabel(control) || qobject_cast<QAbstractButton*>(control);
        // A text area keeps Enter for its new lines.
        if (takesKeys && !qobject_cast<QPlainTextEdit*>(control) && !qobject_cast<QTextEdit*>(control))
            control->installEventFilter(enter);
    }
}

void MakePictureButton(QLabel* picture, const QString& name, std::function<void()> press) {
    // The static initialiser runs once, so the factory is installed a single time however many
    // pictures are made.
    static const bool installed = [] {
        QAccessible::installFactory(pictureButtonFactory);
        return true;
    }();
    (void)installed;
    auto* action = new PictureButtonAction(picture, std::move(press));
    // Set before the name: setting a name can make Qt ask for the label's interface and keep it,
    // and the factory knows a picture button by this property.
    picture->setProperty(kPictureButton, QVariant::fromValue<QObject*>(action));
    picture->setAccessibleName(name);
    // A QLabel takes no focus by default, so the keys would not reach it. The Tab part also brings
    // it into the reading order.
    picture->setFocusPolicy(Qt::StrongFocus);
    picture->installEventFilter(action);
}

QStringList UnnamedControls(QWidget* window) {
    QStringList unnamed;
    if (!window) return unnamed;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // isVisibleTo works before the window is shown. `window` must be a top-level window, or no
        // child passes the second test and the list stays empty.
        if (!widget->isVisibleTo(window) || widget->window() != window) continue;
        const bool control = needsLabel(widget) || qobject_cast<QAbstractButton*>(widget) ||
                             widget->property(kPictureButton).isValid();
        if (!control) continue;
        // Off-screen helper buttons (an Escape key's target) are not met by anyone.
        if (!QRect(QPoint(0, 0), window->size()).intersects(placeIn(widget, window))) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        // Asks the interface rather than accessibleName(), because a button with a caption already
        // answers with that caption.
        if (accessible && !accessible->text(QAccessible::Name).trimmed().isEmpty()) continue;
        unnamed << QStringLiteral("%1 (%2)").arg(widget->objectName(),
                                                 QLatin1String(widget->metaObject()->className()));
    }
    return unnamed;
}

void UseAccessibleWidgets() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    static QPointer<QObject> installed;
    if (!application || installed) return;
    installed = new AccessibleWidgets(application);
    application->installEventFilter(installed);
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->testAttribute(Qt::WA_WState_Polished)) fixRole(widget);
}

void Announce(QWidget* window, const QString& text) {
    if (!window || text.isEmpty()) return;
    const QString name = QStringLiteral("ScreenReaderNotice");
    auto* notice = window->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    if (!notice) {
        notice = new QWidget(window);
        notice->setObjectName(name);
        notice->setAttribute(Qt::WA_TransparentForMouseEvents);
        notice->setFocusPolicy(Qt::NoFocus);
        notice->setGeometry(0, 0, 1, 1);
        notice->setProperty("zorvPlacesItself", true);
        giveRole(notice, QAccessible::Notification);
    }
    // Hidden and shown again: the screen reader speaks a notice as it appears.
    notice->hide();
    notice->setAccessibleName(text);
    notice->show();
}

// Zero digits give 0 as well, so a result of 0 cannot be told from text that is no digit; "12"
// gives 0 for its length.
int DigitValue(const QString& text) {
    if (text.size() != 1) return 0;
    const QChar c = text.front();
    // The ranges start at one, and subtracting the code of zero leaves the value: U+06F5 - U+06F0
    // = 5.
    if (c >= QChar(0x06F1) && c <= QChar(0x06F9)) return c.unicode() - 0x06F0;
    if (c >= QChar(0x0661) && c <= QChar(0x0669)) return c.unicode() - 0x0660;
    if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) return c.unicode() - '0';
    return 0;
}

#include "Accessibility.moc"
