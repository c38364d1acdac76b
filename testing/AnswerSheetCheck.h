#pragma once

#include <QDialog>
#include <QString>
#include <QVector>
#include <functional>

#include "testing/DoubleEntry.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
struct Shell;

// The second keying of a paper answer sheet: the subject's particulars and an empty grid keyed like
// the answer sheet's, never showing what the first keying holds. Once keyed, the two keyings are
// compared; every item they differ in is listed with both values, and the examiner sets the value
// on the paper. The sheet is checked when every difference is resolved and stored.
class AnswerSheetCheck final : public QDialog {
    Q_OBJECT
public:
    AnswerSheetCheck(Shell& shell, const QString& code, QWidget* parent = nullptr);
    AnswerSheetCheck(const AnswerSheetCheck&) = delete;
    AnswerSheetCheck& operator=(const AnswerSheetCheck&) = delete;

    static constexpr int kItems = 30;
    static constexpr int kCommitEvery = 20;

    // The subject and its sheet were found and the second keying begun.
    bool isLoaded() const { return m_loaded; }
    // The check is stored: the Answer row holds the resolved values.
    bool isChecked() const { return m_checked; }
    // The items listed as differing, in order.
    QVector<int> differingItems() const;

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void loadSubject();
    bool readParticulars();
    void entryChanged(int item);
    bool storeKeying();
    void compare();
    void choose(int row, const QString& value);
    void showUnresolved();
    void commit();
    QString keyer() const;

    Shell& m_shell;
    QString m_code;
    bool m_loaded = false;
    bool m_checked = false;
    bool m_compared = false;
    int m_counter = 0;
    doubleentry::Values m_first;
    doubleentry::Values m_second;
    QVector<doubleentry::Resolution> m_resolutions;
    QVector<bool> m_resolved;

    QLineEdit* m_particulars[6] = {};
    QGroupBox* m_frame1 = nullptr;
    QLineEdit* m_txt1[kItems + 1] = {};
    QGroupBox* m_differences = nullptr;
    QTableWidget* m_grid = nullptr;
    QLabel* m_left = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_compare = nullptr;
    QPushButton* m_resolve = nullptr;
    QPushButton* m_exit = nullptr;
};

namespace doubleentry {

// Asked before a subject is scored. True when scoring may go on: the setting is off, the answers
// were not keyed from paper, or the sheet is checked. Otherwise the examiner is told why and, where
// they may, offered the second keying, run through runModal; true once it checked the sheet.
using RunModal = std::function<void(QDialog&)>;
bool MayScore(QWidget* parent, Shell& shell, const QString& code, const RunModal& runModal);

}  // namespace doubleentry
