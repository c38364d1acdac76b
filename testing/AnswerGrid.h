#pragma once

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QObject;
class QWidget;

// Frame1 of an answer sheet window: the 30 entry boxes Txt1_1 … Txt1_30 in three columns of ten,
// each beside its number, item 1 first in reading order. A box takes one character, has no context
// menu and takes no drops, and keyFilter sees its keys. each runs for every item once its number
// and box are made and before they are placed, for what differs from window to window.
QGroupBox* BuildAnswerGrid(QWidget* parent, QObject* keyFilter,
                           const std::function<void(int item, QLabel* number, QLineEdit* entry)>& each);
