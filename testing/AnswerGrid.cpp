/*
 * Builds an answer frame in one pass: for each item it makes the number and the box, hands them to
 * the caller's function and places them. Qt parentage owns the result, the frame its widgets and
 * the given parent the frame.
 */
#include "testing/AnswerGrid.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "shell/Twips.h"

QGroupBox* BuildAnswerGrid(QWidget* parent, QObject* keyFilter,
                           const std::function<void(int item, QLabel* number, QLineEdit* entry)>& each) {
    constexpr int kItems = 30;
    auto* frame = new QGroupBox(parent);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);
    grid->setHorizontalSpacing(twips(120));
    grid->setVerticalSpacing(twips(45));
    for (int i = 1; i <= kItems; ++i) {
        // Each column of ten takes up to three grid columns: number, box, gap. Item 23 gets column
        // 2 and row 2, so its number goes to grid column 6 and its box to 7; the last column has
        // no gap.
        const int column = (i - 1) / 10;
        const int row = (i - 1) % 10;
        auto* number = new QLabel(QString::number(i), frame);
        number->setAlignment(Qt::AlignCenter);
        auto* entry = new QLineEdit(frame);
        entry->setObjectName(QStringLiteral("Txt1_%1").arg(i));
        entry->setMaxLength(1);
        entry->setFixedWidth(twips(600));
        entry->setAlignment(Qt::AlignCenter);
        // What lands in a box comes from its keys alone: no pasting or dropping past the filter.
        entry->setContextMenuPolicy(Qt::NoContextMenu);
        entry->setAcceptDrops(false);
        entry->installEventFilter(keyFilter);
        each(i, number, entry);
        grid->addWidget(number, row, column * 3);
        grid->addWidget(entry, row, column * 3 + 1);
        if (column < 2) grid->setColumnMinimumWidth(column * 3 + 2, twips(600));
    }
    return frame;
}
