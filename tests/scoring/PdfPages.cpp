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
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return process.readAllStandardOutput();
}
}  // namespace

QString Normalised(const QString& text) {
    QString folded = text.normalized(QString::NormalizationForm_KC);
    folded.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}\\x{200E}\\x{200F}]")));
    return folded;
}

int PageCount(const QString& path) {
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}));
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString Text(const QString& path, int page, const QRect& area) {
    QStringList arguments{QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                          QString::number(page)};
    if (!area.isNull())
        // At 1440 dots per inch one dot is one twip.
        arguments << QStringLiteral("-r") << QStringLiteral("1440") << QStringLiteral("-x")
                  << QString::number(area.x()) << QStringLiteral("-y") << QString::number(area.y())
                  << QStringLiteral("-W") << QString::number(area.width()) << QStringLiteral("-H")
                  << QString::number(area.height());
    arguments << path << QStringLiteral("-");
    return Normalised(QString::fromUtf8(run(QStringLiteral("pdftotext"), arguments)));
}

QStringList Lines(const QString& path, int page, const QRect& area) {
    QStringList lines;
    for (const QString& line : Text(path, page, area).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed().remove(QLatin1Char('\f'));
        if (!trimmed.isEmpty()) lines << trimmed;
    }
    return lines;
}

QImage Page(const QString& path, int page, int dpi) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-r"), QString::number(dpi),
         QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), path,
         prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

int CountColour(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
    int count = 0;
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
