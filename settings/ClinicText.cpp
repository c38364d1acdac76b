/*
 * Reads the six contact columns into a list and joins the lines that are not empty.
 */
#include "settings/ClinicText.h"

#include "store/RecordSet.h"

QString BuildClinicText(const QStringList& contactLines) {
    QString block;
    for (const QString& line : contactLines) {
        // "A", "" and "B" give "A\r\nB\r\n", with no gap between.
        if (line.isEmpty()) continue;
        block += line;
        block += QStringLiteral("\r\n");
    }
    return block;
}

QString BuildClinicText(const RecordSet& settings) {
    QStringList lines;
    for (int i = 1; i <= 6; ++i) lines << settings.text(QStringLiteral("T%1").arg(i));
    return BuildClinicText(lines);
}
