/*
 * Sets the names, titles and order of the export's columns, and hands one subject's values to a
 * cell sink in that same order. Names and cells are matched by position alone, so a column added,
 * moved or removed in the list needs the same change in WriteCells. The numbered item columns come
 * last in both places. Utf8Cut serves writers whose format limits a text in bytes.
 */
#include "export/SubjectWriter.h"

namespace dataout {

QString ItemColumnName(int item) { return QStringLiteral("q%1").arg(item, 2, 10, QLatin1Char('0')); }

const QVector<ExportColumn>& ExportColumns() {
    static const QVector<ExportColumn> columns = [] {
        QVector<ExportColumn> c = {
            {"code", QStringLiteral("کد")},
            {"fname", QStringLiteral("نام")},
            {"lname", QStringLiteral("نام خانوادگي")},
            {"sex", QStringLiteral("جنس")},
            {"age", QStringLiteral("سن")},
            {"age_text", QStringLiteral("سن (همان گونه که ثبت شده)")},
            {"marital", QStringLiteral("وضعيت تاهل")},
            {"education", QStringLiteral("ميزان تحصيلات")},
            {"group", QStringLiteral("گروه")},
            {"date_fa", QStringLiteral("تاريخ")},
            {"date", QStringLiteral("تاريخ ميلادي")},
            {"time", QStringLiteral("ساعت")},
            {"raftar", QStringLiteral("رفتار پرخاشگرانه")},
            {"fekr", QStringLiteral("فکر پرخاشگرانه")},
            {"ehsas", QStringLiteral("احساس پرخاشگرانه")},
            {"unanswered", QStringLiteral("تعداد سوالات بي پاسخ")},
        };
        // Static, because the columns are handed pointers into this buffer, which has to outlive
        // the lambda.
        static const QByteArray names = [] {
            QByteArray all;
            for (int item = 1; item <= kItemCount; ++item) all += ItemColumnName(item).toLatin1() + '\0';
            return all;
        }();
        // Names lie four bytes apart, three characters and a closing zero: item 3 starts at (3 -
        // 1) * 4 = 8, at "q03". A three-digit item would break this spacing.
        for (int item = 1; item <= kItemCount; ++item)
            c.append({names.constData() + (item - 1) * 4, QStringLiteral("سوال %1").arg(item)});
        return c;
    }();
    return columns;
}

// Two Persian letters take four bytes; with maxBytes 3 the cut falls on the second letter's
// continuation byte, steps back to 2 and keeps one whole letter.
QByteArray Utf8Cut(const QString& text, int maxBytes) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes) return bytes;
    int end = maxBytes;
    // Step back over continuation bytes to the start of the character that would be split.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    bytes.truncate(end);
    return bytes;
}

void WriteCells(const SubjectRow& row, CellSink& sink) {
    sink.text(row.code);
    sink.text(row.firstName);
    sink.text(row.lastName);
    sink.text(row.sex);
    // The age as a number for statistics (empty where the typed text holds none), and as typed.
    sink.wholeNumber(row.age);
    sink.text(row.age);
    sink.text(row.marital);
    sink.text(row.education);
    sink.text(row.group);
    sink.text(row.persianDate);
    sink.date(row.gregorianDate);
    sink.text(row.time);
    sink.number(row.raftar);
    sink.number(row.fekr);
    sink.number(row.ehsas);
    sink.count(row.unanswered);
    // An unanswered item still sends its empty text, which keeps later answers under their own
    // columns.
    for (const QString& answer : row.answers) sink.number(answer);
}

}  // namespace dataout
