#include "shell/DialogFit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <QTreeView>

namespace {

// Room a title bar takes beside its text: the window icon, the close, minimise and maximise
// buttons and the padding between them, as common window managers draw them.
constexpr int kTitleBarDecorations = 170;

bool hasArabicLetters(const QString& text) {
    for (const QChar c : text)
        if (c.script() == QChar::Script_Arabic && c.isLetter()) return true;
    return false;
}

QString strippedIfPersian(const QString& text) {
    if (!text.contains(QLatin1Char('&')) || !hasArabicLetters(text)) return text;
    return WithoutMnemonic(text);
}

void stripMnemonics(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        const QString text = strippedIfPersian(action->text());
        if (text != action->text()) action->setText(text);
    }
}

void stripMnemonics(QWidget* dialog) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        const QString text = strippedIfPersian(button->text());
        if (text != button->text()) button->setText(text);
    }
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        // Only captions of a box carry an accelerator; other labels show their '&' as written.
        if (!label->buddy() || Qt::mightBeRichText(label->text())) continue;
        const QString text = strippedIfPersian(label->text());
        if (text != label->text()) label->setText(text);
    }
    for (QGroupBox* group : dialog->findChildren<QGroupBox*>()) {
        const QString title = strippedIfPersian(group->title());
        if (title != group->title()) group->setTitle(title);
    }
}

// A skinned button lays its standard icon and caption out left to right: under a right-to-left
// layout the caption runs into the button's edge. The buttons show their caption alone, centred,
// with room on both sides.
void makeRoomForCaptions(QWidget* dialog) {
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            if (!button->icon().isNull() && !button->text().isEmpty()) button->setIcon(QIcon());
            const QFontMetrics metrics(button->font());
            const int need = metrics.horizontalAdvance(button->text()) + 4 * metrics.averageCharWidth() + 12;
            if (button->minimumWidth() < need) button->setMinimumWidth(need);
        }
    }
}

void makeRoomForTitle(QWidget* dialog) {
    // A window without a title bar needs no room for one; a window of fixed size has its own.
    if (dialog->windowFlags().testFlag(Qt::FramelessWindowHint)) return;
    if (!qobject_cast<QMessageBox*>(dialog) && dialog->minimumSize() == dialog->maximumSize()) return;
    const int room = TitleRoom(dialog);
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        // A message box sizes itself from its layout at each showing, so the room goes to its
        // button row, which spans the whole box.
        if (auto* buttons = box->findChild<QDialogButtonBox*>()) {
            const QMargins margins = box->layout() ? box->layout()->contentsMargins() : QMargins();
            buttons->setMinimumWidth(qMax(0, room - margins.left() - margins.right()));
        }
        return;
    }
    // A layout that fixes the dialog's size overrides a minimum set on the dialog itself.
    if (auto* column = qobject_cast<QBoxLayout*>(dialog->layout());
        column &&
        (column->direction() == QBoxLayout::TopToBottom || column->direction() == QBoxLayout::BottomToTop)) {
        const QMargins margins = column->contentsMargins();
        column->addStrut(qMax(0, room - margins.left() - margins.right()));
        return;
    }
    if (dialog->minimumWidth() < room) dialog->setMinimumWidth(room);
}

void readPathsLeftToRight(QFileDialog* dialog) {
    for (const char* name : {"listView", "treeView", "lookInCombo", "fileNameEdit"})
        if (auto* view = dialog->findChild<QWidget*>(QLatin1String(name)))
            view->setLayoutDirection(Qt::LeftToRight);
    // The folder box paints its text in the program's right-to-left direction whatever its own;
    // shown in a read-only edit it reads in the box's direction.
    if (auto* folder = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
        folder && !folder->isEditable()) {
        folder->setEditable(true);
        folder->setInsertPolicy(QComboBox::NoInsert);
        folder->lineEdit()->setReadOnly(true);
    }
    // Sizes and dates in full, the name taking the rest of the row.
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        for (int section = 0; section < header->count(); ++section)
            header->setSectionResizeMode(section,
                                         section == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    // Room for the list and the folder's whole path, within the screen.
    const QSize wanted(760, 460);
    QSize room = wanted;
    if (const QScreen* screen = dialog->screen())
        room = room.boundedTo(screen->availableGeometry().size() * 9 / 10);
    if (dialog->width() < room.width() || dialog->height() < room.height())
        dialog->resize(dialog->size().expandedTo(room));
}

class DialogFitter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && qobject_cast<QDialog*>(widget)) FitDialog(widget);
            // A box's context menu («&واگرد», «&چسباندن») is made anew for every showing.
            if (auto* menu = qobject_cast<QMenu*>(widget)) stripMnemonics(menu);
        }
        return false;
    }
};

}  // namespace

QString WithoutMnemonic(const QString& caption) {
    QString text;
    text.reserve(caption.size());
    for (int i = 0; i < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&')) {
            text += caption.at(i);
            continue;
        }
        if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
            text += QLatin1Char('&');
            ++i;
        }
    }
    return text;
}

int TitleRoom(const QWidget* dialog) {
    QFont title = QApplication::font("QMdiSubWindowTitleBar");
    title.setBold(true);
    return QFontMetrics(title).horizontalAdvance(dialog->windowTitle()) + kTitleBarDecorations;
}

void FitDialog(QWidget* dialog) {
    if (!dialog) return;
    stripMnemonics(dialog);
    makeRoomForCaptions(dialog);
    makeRoomForTitle(dialog);
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) readPathsLeftToRight(files);
}

void InstallDialogFitting(QApplication& application) {
    application.installEventFilter(new DialogFitter(&application));
}

QString RightToLeftMessage(const QString& text) {
    if (!text.isRightToLeft()) return text;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        bool rightToLeft = false;
        bool leftToRight = false;
        for (const QChar c : line) {
            const QChar::Direction d = c.direction();
            rightToLeft = rightToLeft || d == QChar::DirR || d == QChar::DirAL;
            leftToRight = leftToRight || d == QChar::DirL;
        }
        if (rightToLeft || line.trimmed().isEmpty()) continue;
        // A right-to-left mark opens the line; a Latin run is isolated so it keeps its order.
        QString kept = line;
        if (kept.endsWith(QLatin1Char('\r'))) kept.chop(1);
        line = QChar(0x200F) + (leftToRight ? QChar(0x2066) + kept + QChar(0x2069) : kept) +
               (line.endsWith(QLatin1Char('\r')) ? QStringLiteral("\r") : QString());
    }
    return lines.join(QLatin1Char('\n'));
}
