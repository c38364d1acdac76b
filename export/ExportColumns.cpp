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
        static const QByteArray names = [] {
            QByteArray all;
            for (int item = 1; item <= kItemCount; ++item) all += ItemColumnName(item).toLatin1() + '\0';
            return all;
        }();
        for (int item = 1; item <= kItemCount; ++item)
            c.append({names.constData() + (item - 1) * 4, QStringLiteral("سوال %1").arg(item)});
        return c;
    }();
    return columns;
}

QByteArray Utf8Cut(const QString& text, int maxBytes) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes) return bytes;
    int end = maxBytes;
    // Step back over continuation bytes to the start of the character that would be split.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    bytes.truncate(end);
    return bytes;
}

}  // namespace dataout
