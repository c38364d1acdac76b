/*
 * Runs poppler's command-line tools on a PDF and turns their output into text, lines, picture
 * records, a page count or an image. Page text passes through one clean-up step before it is
 * returned or split into lines. The word and pixel helpers start no process and work on what the
 * caller hands them.
 */
#include "PdfPages.h"

#include <QColor>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace pdf {

namespace {
QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A tool that cannot start, runs past 60 seconds or exits with an error gives an empty result,
    // the same as one that printed nothing.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return process.readAllStandardOutput();
}
}  // namespace

QString Normalised(const QString& text) {
    QString plain = text;
    // Marks go before blanks are joined: a blank, a mark and a blank then become one blank. Line
    // breaks stay, as Lines splits on them.
    plain.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
    plain.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    return plain;
}

QStringList Words(const QString& text) {
    // Combining marks (\p{M}) count as part of a word, so a vowel sign does not split it.
    // "1403/05/09" gives three words.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{M}\\p{N}]+"));
    QStringList words;
    for (auto it = word.globalMatch(text); it.hasNext();) words << it.next().captured();
    return words;
}

bool HasWords(const QString& text, const QString& phrase) {
    const QStringList all = Words(text);
    const QStringList wanted = Words(phrase);
    if (wanted.isEmpty()) return true;
    // Whole words are compared, so "12" is not found in "123". With 5 words and 2 wanted, i runs
    // from 0 to 3.
    for (int i = 0; i + wanted.size() <= all.size(); ++i)
        if (all.mid(i, wanted.size()) == wanted) return true;
    return false;
}

int PresentationForms(const QString& text) {
    int count = 0;
    for (const QChar c : text) count += (c.unicode() >= 0xFB50 && c.unicode() <= 0xFDFF) ||
                                        (c.unicode() >= 0xFE70 && c.unicode() <= 0xFEFF);
    return count;
}

int PageCount(const QString& path) {
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}));
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    // 0 also stands for a failed pdfinfo.
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString Text(const QString& path, int page, const QRect& area) {
    QStringList arguments{QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                          QString::number(page)};
    // The default area is null, which leaves out the crop and reads the whole page.
    if (!area.isNull())
        // At 1440 dots per inch one dot is one twip.
        arguments << QStringLiteral("-r") << QStringLiteral("1440") << QStringLiteral("-x")
                  << QString::number(area.x()) << QStringLiteral("-y") << QString::number(area.y())
                  << QStringLiteral("-W") << QString::number(area.width()) << QStringLiteral("-H")
                  << QString::number(area.height());
    // "-" sends the text to standard output, where run collects it.
    arguments << path << QStringLiteral("-");
    return Normalised(QString::fromUtf8(run(QStringLiteral("pdftotext"), arguments)));
}

QStringList Lines(const QString& path, int page, const QRect& area) {
    QStringList lines;
    for (const QString& line : Text(path, page, area).split(QLatin1Char('\n'))) {
        // pdftotext ends a page with a form feed, which would otherwise count as a last line.
        const QString trimmed = line.trimmed().remove(QLatin1Char('\f'));
        if (!trimmed.isEmpty()) lines << trimmed;
    }
    return lines;
}

QList<Picture> Pictures(const QString& path) {
    QList<Picture> pictures;
    const QStringList lines =
        QString::fromUtf8(run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path})).split('\n');
    // Skips the heading and the rule below it; after a failed run nothing is left to loop over.
    for (const QString& line : lines.mid(2)) {
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // "object ID" fills two fields, so x-ppi is at index 12. Other types, such as soft masks,
        // are passed over.
        if (f.size() < 14 || f[2] != QLatin1String("image")) continue;
        pictures.append({f[3].toInt(), f[4].toInt(), f[8], f[12].toInt()});
    }
    return pictures;
}

QImage Page(const QString& path, int page, int dpi) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-r"), QString::number(dpi),
         QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), path,
         prefix});
    // -singlefile keeps the page number out of the file name. The image is loaded before dir
    // deletes its folder; if no file was written it is null.
    return QImage(prefix + QStringLiteral(".png"));
}

int CountColour(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
    int count = 0;
    // Clipping keeps pixelColor within the image, and an empty overlap counts 0. The tolerance is
    // inclusive per channel: 192 with 40 accepts 152 to 232.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance &&
                std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

}  // namespace pdf
