#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <array>

#include "scoring/PrintChartReport.h"
#include "shell/Shell.h"
#include "store/RecordSet.h"

class QFrame;
class QLabel;
class QPushButton;

// An image of the whole window as it is shown at this moment (the print sequence's capture),
// drawn at scale times the window's size: at 4 the chart prints at over 450 dots per inch.
QImage SnapForm(QWidget* window, double scale = 4);

// The profile chart: one subject's three scale scores as horizontal bars against each scale's
// maximum, with the subject's particulars above them and a fixed mean line across them. Laid out
// in twips at fixed places; printing captures the window in print colours into the chart report.
class ProfileChartWindow final : public QWidget {
    Q_OBJECT
public:
    explicit ProfileChartWindow(Shell& shell, QWidget* parent = nullptr);
    ~ProfileChartWindow() override;
    ProfileChartWindow(const ProfileChartWindow&) = delete;
    ProfileChartWindow& operator=(const ProfileChartWindow&) = delete;

    // The hand-over from the result view, all as display texts: the scores of behaviour,
    // thought and feeling, and the subject's particulars.
    void setScores(const QString& raftar, const QString& fekr, const QString& ehsas);
    void setDetails(const QString& code, const QString& fullName, const QString& age, const QString& marital,
                    const QString& sex, const QString& education, const QString& group, const QString& date);

    // The scores read against the clinic's norms, shown under the chart (and so in its capture);
    // an empty text leaves the window as it is without norms.
    void setNormText(const QString& text);
    QString normText() const;

    // Bar length in twips of row 0 (behaviour), 1 (thought) or 2 (feeling) for a score text.
    static double BarWidth(int row, const QString& scoreText);
    // The bars' lengths as last drawn, in twips, rounded as drawn.
    int drawnBarWidth(int row) const { return m_barWidths[size_t(row)]; }

    // Redraws the bars from the score texts (also on every activation of the window).
    void drawChart();
    // The print sequence: print colours, a second for the window to repaint, the capture, the
    // chart report, display colours back.
    void printChart();

    bool inPrintColours() const { return m_printColours; }
    // The last capture (the hidden picture holder).
    const QImage& picture1() const { return m_picture1; }

signals:
    // The window has closed; the result view comes to the front again.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    QLabel* addLabel(const QString& name, int left, int top, int width, int height, const QString& text,
                     Qt::Alignment alignment);
    void setPrintColours(bool print);
    void setFramed(bool framed);
    void captureAndPrint();

    Shell& m_shell;
    RecordSet m_adodc1;  // settings record: the code's name, and the chart report's data source

    std::array<QLabel*, 3> m_label3{};   // scores
    std::array<QLabel*, 10> m_lblSID{};  // particulars (0 … 6 and 9 are used)
    std::array<QRect, 10> m_slots{};     // each particular's place as laid out
    void fitValue(size_t index);
    const QLabel* captionLeftOf(size_t index) const;
    // The texts the chart shows, for the report's text layer.
    std::vector<ChartText> chartTexts() const;
    QLabel* m_codeLabel = nullptr;
    QLabel* m_label2 = nullptr;  // title band
    QLabel* m_norms = nullptr;
    QFrame* m_frmr = nullptr;    // button bar
    QPushButton* m_cmdDraw = nullptr;
    QPushButton* m_cmdPrint = nullptr;
    QPushButton* m_cmdExit = nullptr;
    QTimer m_timer1{this};
    QImage m_picture1;

    std::array<int, 3> m_barWidths{};
    // Stand-ins over the painted bars, so that a screen reader finds each bar and its score.
    std::array<QWidget*, 3> m_bars{};
    bool m_focusFollowed = false;
    bool m_printColours = false;
    bool m_framed = true;
};
