/*
 * Writes the subjects into an Excel workbook of two right-to-left sheets: the rows, and a key to
 * the scoring and the columns. begin() opens the workbook and writes the headings and the whole
 * key sheet; write() moves one row down and lets WriteCells() call back into the cell methods,
 * which advance the column; finish() closes the package. A failure is held in m_ok and makes every
 * later step report false, so the cell methods need not answer to WriteCells(). An object serves
 * one workbook, as its row and failure flag are not reset.
 */
#include <xlsxwriter.h>

#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "export/SubjectWriter.h"
#include "export/Writers.h"
#include "scoring/ScoringKey.h"
#include "subjects/PersianCalendar.h"

namespace dataout {

namespace {

// The most characters a cell holds; libxlsxwriter counts the bytes of UTF-8.
constexpr int kCellBytes = 32767;

QString libraryError(lxw_error error) { return QString::fromUtf8(lxw_strerror(error)); }

// Excel reads "_xHHHH_" in a cell's text as the character HHHH (libxlsxwriter writes control
// characters so); a text that holds such a sequence itself has its underscore escaped, so that it
// reads back as typed.
QString escapeLookalikes(const QString& text) {
    // The plain search spares ordinary text the regular expression. With a match, "_x0041_"
    // becomes "_x005F_x0041_": Excel turns "_x005F_" back into the underscore and leaves the rest
    // as text.
    if (!text.contains(QLatin1String("_x"))) return text;
    static const QRegularExpression lookalike(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    QString escaped = text;
    escaped.replace(lookalike, QStringLiteral("_x005F_\\1"));
    return escaped;
}

// CellSink is a private base: callers outside see a SubjectWriter, and the cell methods run from
// write(), which sets row and column first. Each cell method must advance m_col exactly once, even
// for an empty cell, or the rest of the row slides under the wrong headings.
class XlsxWriter final : public SubjectWriter, CellSink {
public:
    ~XlsxWriter() override {
        // A workbook not finished is dropped without writing anything more.
        if (m_workbook) lxw_workbook_free(m_workbook);
    }

    bool begin(const QString& path, const RowsOutline&, const ExportContext& context) override {
        m_path = QFile::encodeName(path);
        lxw_workbook_options options{};
        // Rows go to the file as they come instead of staying in memory.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        m_workbook = workbook_new_opt(m_path.constData(), &options);
        if (!m_workbook) return fail(QStringLiteral("the workbook could not be made"));
        m_bold = workbook_add_format(m_workbook);
        format_set_bold(m_bold);
        m_date = workbook_add_format(m_workbook);
        format_set_num_format(m_date, "yyyy-mm-dd");

        m_sheet = workbook_add_worksheet(m_workbook, QStringLiteral("آزمودني ها").toUtf8().constData());
        // Kept as a member too, because rowsStored() watches the temporary files of both sheets.
        lxw_worksheet* key = m_key =
            workbook_add_worksheet(m_workbook, QStringLiteral("کليد نمره گذاري").toUtf8().constData());
        if (!m_sheet || !key) return fail(QStringLiteral("the worksheets could not be made"));
        worksheet_right_to_left(m_sheet);
        worksheet_freeze_panes(m_sheet, 1, 0);
        // With constant_memory a row is given up once a later one is begun, so the headings go in
        // before any subject.
        lxw_col_t col = 0;
        for (const ExportColumn& column : ExportColumns())
            if (!check(worksheet_write_string(m_sheet, 0, col++, column.title.toUtf8().constData(), m_bold)))
                return false;
        worksheet_set_column(m_sheet, 0, 10, 14, nullptr);
        return writeKeySheet(key, context);
    }

    bool write(const SubjectRow& row) override {
        // Row 0 holds the headings; counting up first puts the first subject in row 1.
        ++m_row;
        m_col = 0;
        WriteCells(row, *this);
        // Looking every 4096 rows ends an export onto a full disk early, without a flush for each
        // subject.
        if (m_row % 4096 == 0) rowsStored();
        return m_ok;
    }

    bool finish() override {
        if (!m_ok || !rowsStored()) return false;
        lxw_workbook* workbook = m_workbook;
        // Cleared before the close, which frees the workbook; otherwise the destructor would free
        // it again.
        m_workbook = nullptr;
        // Closing writes the whole package and frees the workbook, whatever it returns.
        const lxw_error closed = workbook_close(workbook);
        if (closed != LXW_NO_ERROR) return fail(libraryError(closed));
        return true;
    }

private:
    // The rows wait in a temporary file of the library's until the workbook is closed, and the
    // library does not look at how those writes went: a full disk would give a workbook that
    // silently lacks rows. The file's error flag tells.
    bool rowsStored() {
        for (lxw_worksheet* sheet : {m_sheet, m_key}) {
            FILE* rows = sheet ? sheet->optimize_tmpfile : nullptr;
            // fflush pushes the buffered bytes out so that a failure shows now; ferror also
            // catches an earlier write that failed, as the flag stays set. In that case errno may
            // be 0, hence EIO as the fallback.
            if (rows && (std::fflush(rows) != 0 || std::ferror(rows))) {
                m_ok = false;
                return fail(QString::fromLocal8Bit(std::strerror(errno ? errno : EIO)));
            }
        }
        return m_ok;
    }

    bool check(lxw_error error) {
        // Keeps the first error: later ones do not replace its message, and a later success still
        // returns false.
        if (error == LXW_NO_ERROR || !m_ok) return m_ok;
        m_ok = false;
        return fail(libraryError(error));
    }

    void text(const QString& value) override {
        // Escaping comes before the cut because it lengthens the text, by six bytes for each
        // escaped sequence.
        if (!value.isEmpty())
            check(worksheet_write_string(m_sheet, m_row, m_col,
                                         Utf8Cut(escapeLookalikes(value), kCellBytes).constData(), nullptr));
        ++m_col;
    }

    void count(int value) override { check(worksheet_write_number(m_sheet, m_row, m_col++, value, nullptr)); }

    void wholeNumber(const QString& value) override {
        int n = 0;
        if (ReadWholeNumber(value, &n)) check(worksheet_write_number(m_sheet, m_row, m_col, n, nullptr));
        ++m_col;
    }

    void date(const QDate& value) override {
        if (value.isValid()) {
            // Hours, minutes and seconds stay zero, which gives a whole-day serial number; m_date
            // makes Excel show it as a date.
            lxw_datetime day{};
            day.year = value.year();
            day.month = value.month();
            day.day = value.day();
            check(worksheet_write_datetime(m_sheet, m_row, m_col, &day, m_date));
        }
        ++m_col;
    }

    // Numbers as numbers; a stored text that holds none is kept as a text.
    void number(const QString& value) override {
        int n = 0;
        if (ReadWholeNumber(value, &n)) {
            check(worksheet_write_number(m_sheet, m_row, m_col++, n, nullptr));
        } else {
            text(value);
        }
    }

    bool writeKeySheet(lxw_worksheet* key, const ExportContext& context) {
        worksheet_right_to_left(key);
        worksheet_set_column(key, 0, 0, 28, nullptr);
        worksheet_set_column(key, 1, 1, 60, nullptr);
        lxw_row_t r = 0;
        // Writes one row and moves down, in the rising order constant_memory needs. An empty b
        // leaves the second cell out.
        const auto line = [&](const QString& a, const QString& b, lxw_format* format = nullptr) {
            check(worksheet_write_string(key, r, 0, a.toUtf8().constData(), format));
            if (!b.isEmpty()) check(worksheet_write_string(key, r, 1, b.toUtf8().constData(), format));
            ++r;
        };
        line(QStringLiteral("مقياس"), QStringLiteral("سوالات"), m_bold);
        for (const scoring::ScaleKey& scale : scoring::kScales) {
            QStringList items;
            for (int i = 0; i < scale.itemCount; ++i) {
                const int item = scale.items[size_t(i)];
                items << (item == scoring::kReversedItem ? QStringLiteral("%1 (معکوس)").arg(item)
                                                         : QString::number(item));
            }
            // The title is the data sheet's own heading, found by the lower-case field name, so
            // the two sheets agree. Without a match the line shows just the name in parentheses.
            QString title;
            for (const ExportColumn& column : ExportColumns())
                if (QString::fromLatin1(column.name) == QString::fromLatin1(scale.field).toLower())
                    title = column.title;
            line(title + QStringLiteral(" (") + QString::fromLatin1(scale.field).toLower() + QLatin1Char(')'),
                 items.join(QStringLiteral("، ")));
        }
        line(QStringLiteral("سوال %1").arg(scoring::kReversedItem),
             QStringLiteral(
                 "معکوس نمره گذاري مي شود (0=3، 1=2، 2=1، 3=0)؛ در ستون سوال %1 پاسخ همان گونه که ثبت شده "
                 "آمده است.")
                 .arg(scoring::kReversedItem));
        line(QStringLiteral("گزينه ها"), QStringLiteral("0 هرگز، 1 به ندرت، 2 گاهي اوقات، 3 هميشه"));
        line(QStringLiteral("سن (age، age_text)"),
             QStringLiteral("ستون سن عدد است و جايي که سن ثبت شده عدد نيست خالي مي ماند؛ ستون کنار آن سن را همان گونه "
                            "که ثبت شده نشان مي دهد."));
        ++r;
        line(QStringLiteral("تاريخ خروجي"), ToPersianDate(context.exportDate) + QStringLiteral("  (") +
                                                context.exportDate.toString(Qt::ISODate) + QLatin1Char(')'));
        line(QStringLiteral("آزمودني ها"), context.restrictionText);
        return m_ok;
    }

    QByteArray m_path;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_worksheet* m_key = nullptr;
    lxw_format* m_bold = nullptr;
    lxw_format* m_date = nullptr;
    lxw_row_t m_row = 0;
    lxw_col_t m_col = 0;
    bool m_ok = true;
};

}  // namespace

std::unique_ptr<SubjectWriter> MakeXlsxWriter() { return std::make_unique<XlsxWriter>(); }

}  // namespace dataout
