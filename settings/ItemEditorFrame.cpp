/*
 * Edits the texts of numbered items one at a time: the number box selects a record and the text
 * box bound to it shows and changes that record's text. Typing, the step buttons, open() and
 * cancel() all end in numberChanged(), which corrects the number and filters the record set by it.
 * The box and the filter therefore agree whichever way the number was set.
 */
#include "settings/ItemEditorFrame.h"

#include "shell/Accessibility.h"
#include "shell/Bidi.h"
#include "shell/Binding.h"
#include "shell/Shell.h"
#include "shell/TimedNotice.h"
#include "shell/Twips.h"
#include "shell/NumberKeyFilter.h"
#include "settings/NumberBox.h"
#include "store/RecordSet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
constexpr int kItemCount = 30;
}

ItemEditorFrame::ItemEditorFrame(RecordSet& items, Shell& shell, QWidget* parent)
    : QFrame(parent), m_items(items), m_shell(shell) {
    setObjectName(QStringLiteral("Frame1"));
    setFrameShape(QFrame::StyledPanel);
    setGeometry(twipsRect(1215, 540, 7050, 3060));

    // The caption reads left to right, so its colon stands beside the box on its left.
    m_label = new QLabel(LeftToRightCaption(QStringLiteral(": شماره سوال  ")), this);
    m_label->setObjectName(QStringLiteral("LblItemNumber"));
    m_label->setLayoutDirection(Qt::LeftToRight);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_label->setGeometry(twipsRect(4920, 150, 1950, 390));

    m_text13 = new QLineEdit(this);
    m_text13->setObjectName(QStringLiteral("Text13"));
    m_text13->setAlignment(Qt::AlignCenter);
    m_text13->setGeometry(twipsRect(3960, 150, 900, 390));
    m_text13->installEventFilter(new NumberKeyFilter(m_text13));

    m_text18 = new QPlainTextEdit(this);
    m_text18->setObjectName(QStringLiteral("Text18"));
    m_text18->setAccessibleName(QStringLiteral("متن سؤال"));
    m_text18->setGeometry(twipsRect(180, 660, 6690, 1620));
    SetRightToLeftLines(m_text18);
    Bind(m_text18, &m_items, QStringLiteral("QUs"));

    const auto button = [this](const char* name, const QString& caption, int left) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromUtf8(name));
        b->setGeometry(twipsRect(left, 2460, 1560, 420));
        return b;
    };
    m_next = button("CmdNextItem", QStringLiteral("بعدي >>>"), 5310);
    m_previous = button("CmdPreviousItem", QStringLiteral("<<<قبلي"), 3600);
    m_save = button("CmdSaveItem", QStringLiteral("ذخيره "), 1890);
    m_cancel = button("CmdCancelItem", QStringLiteral("انصراف"), 180);

    // The box is still empty and nothing has been filtered; the first item is selected when open()
    // runs.
    connect(m_text13, &QLineEdit::textChanged, this, &ItemEditorFrame::numberChanged);
    connect(m_next, &QPushButton::clicked, this, [this] { step(+1); });
    connect(m_previous, &QPushButton::clicked, this, [this] { step(-1); });
    connect(m_save, &QPushButton::clicked, this, &ItemEditorFrame::save);
    connect(m_cancel, &QPushButton::clicked, this, &ItemEditorFrame::cancel);
    hide();
    NameControlsFromLabels(this);
    SetReadingTabOrder(this);
    UseEnterKey(this);
}

void ItemEditorFrame::open() {
    setGeometry(twipsRect(1215, 540, 7050, 3060));
    show();
    raise();
    setNumber(QStringLiteral("1"));
    FocusFirstBox(this);
}

// QLineEdit sends no textChanged when the text stays the same, so that case calls numberChanged()
// directly. Without it, reopening on item 1 would not filter again.
void ItemEditorFrame::setNumber(const QString& text) {
    if (m_text13->text() == text) numberChanged();
    else m_text13->setText(text);
}

void ItemEditorFrame::numberChanged() {
    const QString text = m_text13->text();
    const QString number = ClampNumberText(text, kItemCount);
    if (number != text) {
        // Writing the corrected number would otherwise call this method again from inside itself.
        // With the signal blocked, the filter below runs once, on the corrected value.
        const QSignalBlocker blocker(m_text13);
        m_text13->setText(number);
        // An erased box comes back as "1" selected, so the next digit typed replaces it.
        if (text.isEmpty()) m_text13->selectAll();
    }
    m_items.filter(QStringLiteral("id"), number);
}

// Does not check the ends itself: from 5 a step forward gives 6, while from 30 it gives 31, which
// numberChanged() then clamps.
void ItemEditorFrame::step(int by) { setNumber(QString::number(ClampNumberText(m_text13->text(), kItemCount).toInt() + by)); }

void ItemEditorFrame::save() {
    // A failed write returns before the audit entry and the notice, so both appear only for texts
    // that were stored. The frame stays open in either case.
    if (!m_items.update()) {
        m_shell.prompts.message(window(), QStringLiteral("متن سؤال ذخیره نشد.\n%1").arg(m_items.lastError()),
                                QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return;
    }
    m_shell.record(audit::Settings(), QStringLiteral("متن سؤال ") + m_text13->text());
    ShowTimedNotice(window(), QStringLiteral("تغييرات ذخيره شد"));
}

void ItemEditorFrame::cancel() {
    // The refresh comes while the edited item is still selected. The number goes back to 1 only
    // after the frame is hidden, so the user does not see the jump.
    m_items.refresh();
    hide();
    setNumber(QStringLiteral("1"));
}
