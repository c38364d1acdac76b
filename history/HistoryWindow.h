#pragma once

#include <QWidget>

#include "records/Administrations.h"

class QLabel;
class QPushButton;
class QTableWidget;
struct Shell;

namespace history {

class HistoryChart;

// A subject's administrations: a table (number, date, how taken, the three scores and their change
// since the first) and the chart of the three scales over them; prints and writes a PDF through
// the report engine.
class HistoryWindow final : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(Shell& shell, const QString& code, QWidget* parent = nullptr);
    HistoryWindow(const HistoryWindow&) = delete;
    HistoryWindow& operator=(const HistoryWindow&) = delete;

    const QVector<Administration>& administrations() const { return m_administrations; }
    void printReport();
    // Asks for a file name and writes the report there; true when the file was written.
    bool exportPdf();

private:
    void load();

    Shell& m_shell;
    QString m_code;
    QVector<Administration> m_administrations;
    QLabel* m_subject = nullptr;
    QTableWidget* m_table = nullptr;
    HistoryChart* m_chart = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_pdf = nullptr;
    QPushButton* m_close = nullptr;
};

// The history action of the directory and the scoring window: opens the subject's history beside
// the caller without waiting for it. Changes nothing, so returns false.
bool ShowHistory(QWidget* parent, Shell& shell, const QString& code);

}  // namespace history
