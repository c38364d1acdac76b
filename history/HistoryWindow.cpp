/*
 * Shows one subject's administrations in a window, as a table above a chart, and offers the same
 * history as a report to preview or save as a PDF. The constructor builds the widgets and then
 * calls load(), which fills the subject line, table and chart from one reading of the database.
 * Printing and exporting do not use that reading: MakeHistoryReport reads the files again, so a
 * report can hold administrations added since the window opened. ShowHistory opens the window
 * without blocking and leaves it to delete itself.
 */
#include "history/HistoryWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "shell/Shell.h"
#include "shell/Skin.h"
#include "shell/TimedNotice.h"
#include "history/HistoryChart.h"
#include "history/HistoryReport.h"
#include "report/ReportPreview.h"

namespace history {

namespace {

// Paints a signed change so it reads "-12", not "12-", in the right-to-left table. The text is
// drawn here, not by the style: the item text of the styles reordered it whatever direction the
// option or a bidi mark in the text asked for.
class LeftToRightCells final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Has the style draw the cell without its text, then draws the text over it as two pieces. A
    // text without a leading sign becomes an empty sign followed by the whole text, and an empty
    // cell draws nothing.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        const QString text = cell.text;
        // With the text removed, the style still paints the background and the selection, but no
        // second copy of the number.
        cell.text.clear();
        const QWidget* widget = cell.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        // The view goes on to use this painter for other cells, so the font and pen set below must
        // be undone.
        painter->save();
        painter->setFont(cell.font);
        painter->setPen(cell.palette.color(cell.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                               : QPalette::Text));
        // The sign and the digits are placed one after the other, each drawn on its own, so no
        // reordering can move the sign behind the number.
        const QFontMetrics metrics(cell.font);
        // "-12" splits into "-" and "12", while "0" gives an empty sign and "0".
        const QString sign =
            text.left(text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1 : 0);
        const QString digits = text.mid(sign.size());
        const int signWidth = metrics.horizontalAdvance(sign);
        // Centres the sign and digits as one unit. With a sign 6 pixels wide, digits 14 wide and
        // the cell's centre at 100, the sign starts at 90 and the digits at 96.
        const int left = cell.rect.center().x() - (signWidth + metrics.horizontalAdvance(digits)) / 2;
        const QRect line(left, cell.rect.top(), cell.rect.width(), cell.rect.height());
        // AlignAbsolute is needed because Qt swaps left and right alignment under a right-to-left
        // layout, which would push both pieces to the wrong side.
        painter->drawText(line, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, sign);
        painter->drawText(line.translated(signWidth, 0), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter,
                          digits);
        painter->restore();
    }
};

}  // namespace

HistoryWindow::HistoryWindow(Shell& shell, const QString& code, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_code(code) {
    setObjectName(QStringLiteral("FrmHistory"));
    setWindowTitle(QStringLiteral("سوابق آزمون"));
    // Qt::Window makes this a separate window even when a parent is given.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(820, 620);

    auto* layout = new QVBoxLayout(this);
    m_subject = new QLabel(this);
    m_subject->setObjectName(QStringLiteral("LabelSubject"));
    layout->addWidget(m_subject);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("TableHistory"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    // The order of these titles must match the order of the cells built in load().
    const QStringList titles{QStringLiteral("آزمون"),     QStringLiteral("تاریخ"),
                             QStringLiteral("ساعت"),      QStringLiteral("شیوه اجرا"),
                             QStringLiteral("رفتار"),     QStringLiteral("فکر"),
                             QStringLiteral("احساس"),     QStringLiteral("تغییر رفتار"),
                             QStringLiteral("تغییر فکر"), QStringLiteral("تغییر احساس")};
    m_table->setColumnCount(int(titles.size()));
    m_table->setHorizontalHeaderLabels(titles);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The table does not take ownership of a column delegate, so the delegate is made its child to
    // be freed with it. One instance serves the three change columns, 7 to 9, and must follow them
    // if columns are added or moved.
    auto* signedCells = new LeftToRightCells(m_table);
    for (int column = 7; column < 10; ++column) m_table->setItemDelegateForColumn(column, signedCells);
    layout->addWidget(m_table, 2);

    m_chart = new HistoryChart(this);
    layout->addWidget(m_chart, 3);

    auto* buttons = new QHBoxLayout;
    m_print = new QPushButton(QStringLiteral("چاپ سوابق"), this);
    m_print->setObjectName(QStringLiteral("CommandPrint"));
    m_pdf = new QPushButton(QStringLiteral("ذخیره PDF"), this);
    m_pdf->setObjectName(QStringLiteral("CommandPdf"));
    m_close = new QPushButton(QStringLiteral("خروج"), this);
    m_close->setObjectName(QStringLiteral("CommandClose"));
    buttons->addWidget(m_print);
    buttons->addWidget(m_pdf);
    buttons->addStretch();
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_print, &QPushButton::clicked, this, &HistoryWindow::printReport);
    connect(m_pdf, &QPushButton::clicked, this, &HistoryWindow::exportPdf);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    // A plain QWidget does not close on Escape as a QDialog does, so the key is tied to the close
    // button.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_close, &QPushButton::click);

    ApplyCurrentSkin(this, m_shell.installation);
    load();
}

// Fills the window from the database. A failed reading and a subject without administrations both
// leave little to show, so the ok flag decides which message goes under the subject line.
void HistoryWindow::load() {
    bool ok = false;
    m_administrations = LoadHistory(m_shell.installation.subjectDatabase(), m_code, &ok);
    QString line = SubjectLine(m_shell.installation, m_code);
    if (!ok)
        line += QStringLiteral("\nسوابق آزمون خوانده نشد.");
    else if (m_administrations.isEmpty())
        line += QStringLiteral("\nهنوز آزمونی از این آزمودنی کلیدگذاری نشده است.");
    m_subject->setText(line);
    m_table->setRowCount(int(m_administrations.size()));
    for (int row = 0; row < m_administrations.size(); ++row) {
        const Administration& a = m_administrations[row];
        // Compares this row with the first one, so the rows must stay in the order LoadHistory
        // gave them. Row 0 gets blank change cells below.
        const std::array<QString, 3> change = ChangeSinceFirst(m_administrations, row);
        const QStringList cells{QString::number(a.number),
                                a.date,
                                a.time,
                                WayText(a.way),
                                a.scores[0],
                                a.scores[1],
                                a.scores[2],
                                row == 0 ? QString() : change[0],
                                row == 0 ? QString() : change[1],
                                row == 0 ? QString() : change[2]};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment(Qt::AlignCenter);
            m_table->setItem(row, column, item);
        }
    }
    m_chart->setAdministrations(m_administrations);
    // Without administrations there is nothing to report, so both report buttons are disabled.
    m_print->setEnabled(!m_administrations.isEmpty());
    m_pdf->setEnabled(!m_administrations.isEmpty());
}

// Builds a new report for each preview and hands its ownership over.
void HistoryWindow::printReport() {
    OpenReportPreview(MakeHistoryReport(m_shell.installation, m_code), m_shell.prompts, this);
}

// Returns false both when the user cancels, which shows no message, and when writing fails, which
// shows a warning.
bool HistoryWindow::exportPdf() {
    // The code names the file only by its letters and digits: a slash or dots in it do not lead
    // the suggestion into another folder.
    QString name;
    // A code "12/3-a" suggests "History-123a.pdf". Letters and digits of other scripts, such as
    // Persian, are kept too.
    for (const QChar c : m_code)
        if (c.isLetterOrNumber()) name += c;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString path = m_shell.prompts.saveFileName(
        this, QStringLiteral("ذخیره سوابق آزمون"),
        QDir(folder).filePath(QStringLiteral("History-%1.pdf").arg(name)), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return false;
    // A name typed without an extension gets one: "report" becomes "report.pdf", while
    // "report.txt" is left as chosen.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    const std::unique_ptr<HistoryReport> report = MakeHistoryReport(m_shell.installation, m_code);
    if (!WriteReportPdf(*report, path)) {
        m_shell.prompts.message(this, QStringLiteral("فایل PDF نوشته نشد."), QStringLiteral("Zorv"),
                                Prompts::Icon::Warning);
        return false;
    }
    ShowTimedNotice(this, QStringLiteral("ذخيره شد"));
    return true;
}

// The window keeps a reference to the shell and outlasts this call, so the shell must live until
// the window is closed.
bool ShowHistory(QWidget* parent, Shell& shell, const QString& code) {
    auto* window = new HistoryWindow(shell, code);
    // The window is created without a parent, so nothing else would free it after closing.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A window of its own that closes with its caller.
    if (parent) QObject::connect(parent, &QObject::destroyed, window, &QWidget::close);
    window->show();
    window->raise();
    return false;
}

}  // namespace history
