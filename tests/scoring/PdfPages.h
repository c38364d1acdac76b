#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

// Reading a written PDF back with poppler's tools, as a person would see it.
namespace pdf {

// pdftotext gives Persian back as presentation forms inside embedding marks: fold them to the
// letters they stand for and drop the marks, so the text compares with what was written.
QString Normalised(const QString& text);

int PageCount(const QString& path);

// The text of one page (counted from 1), or only of the part of it inside area (twips from the
// page's top-left corner), normalised.
QString Text(const QString& path, int page, const QRect& area = {});
// The same, as its non-empty lines, each trimmed.
QStringList Lines(const QString& path, int page, const QRect& area = {});

// The page as an image at dpi dots per inch.
QImage Page(const QString& path, int page, int dpi = 72);

// Pixels of the image inside area (in image pixels) close to colour.
int CountColour(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 40);

}  // namespace pdf
