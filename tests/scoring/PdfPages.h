#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

// Reading a written PDF back with poppler's tools, as a person would see it.
namespace pdf {

// The text as pdftotext gives it, without the direction marks it puts around right-to-left runs
// and those the file keeps beside blanks (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069),
// and with each run of blanks made one blank. Nothing else is changed: the letters are the
// letters in the file.
QString Normalised(const QString& text);

// The words of a text (its runs of letters and digits), in order; punctuation and blanks aside.
QStringList Words(const QString& text);
// Whether the words of phrase stand, in order and next to each other, among the words of text.
bool HasWords(const QString& text, const QString& phrase);
// Characters of the text that are Arabic presentation forms (joined shapes instead of letters).
int PresentationForms(const QString& text);

int PageCount(const QString& path);

// The text of one page (counted from 1), or only of the part of it inside area (twips from the
// page's top-left corner), normalised.
QString Text(const QString& path, int page, const QRect& area = {});
// The same, as its non-empty lines, each trimmed.
QStringList Lines(const QString& path, int page, const QRect& area = {});

// The pictures placed in the file, as pdfimages lists them.
struct Picture {
    int width = 0;
    int height = 0;
    QString encoding;  // "image" (lossless), "jpeg", …
    int xPpi = 0;      // pixels per inch as placed on the page
};
QList<Picture> Pictures(const QString& path);

// The page as an image at dpi dots per inch.
QImage Page(const QString& path, int page, int dpi = 72);

// Pixels of the image inside area (in image pixels) close to colour.
int CountColour(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 40);

}  // namespace pdf
