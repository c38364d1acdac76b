#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Window geometry is written in twips (1/1440 inch); 15 twips make one pixel at 96 dpi and Qt
// scales the pixels for high-density screens.
constexpr int twips(int value) { return value >= 0 ? (value + 7) / 15 : -((-value + 7) / 15); }
constexpr double twipsF(double value) { return value / 15.0; }
inline QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twips(left), twips(top), twips(width), twips(height));
}
inline QSize twipsSize(int width, int height) { return QSize(twips(width), twips(height)); }
inline QPoint twipsPoint(int left, int top) { return QPoint(twips(left), twips(top)); }
