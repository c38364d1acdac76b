#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

class QPainter;
class QTextLayout;

namespace report {

// What the report engine draws on, in twips. The engine lays every text out itself (with Qt's
// text layout, so line breaks, shrinking and cutting are the same everywhere); a canvas only puts
// the laid-out lines on its medium. One implementation paints with QPainter (screen, preview,
// printer), another writes PDF files with a searchable text layer.
class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void fillRect(const QRect& area, const QColor& colour) = 0;
    // A straight line with flat ends, width in twips.
    virtual void drawRule(const QPoint& from, const QPoint& to, const QColor& colour, int width) = 0;
    virtual void drawImage(const QRectF& target, const QImage& picture) = 0;
    // Every line of the laid-out text, with the layout's top-left corner at origin.
    virtual void drawText(const QTextLayout& layout, const QPointF& origin, const QColor& colour) = 0;
    // Drawing stays inside area until unclip().
    virtual void clip(const QRect& area) = 0;
    virtual void unclip() = 0;
};

// A canvas over a painter that is already open and scaled to twips.
class PainterCanvas final : public Canvas {
public:
    explicit PainterCanvas(QPainter& painter) : m_painter(painter) {}

    void fillRect(const QRect& area, const QColor& colour) override;
    void drawRule(const QPoint& from, const QPoint& to, const QColor& colour, int width) override;
    void drawImage(const QRectF& target, const QImage& picture) override;
    void drawText(const QTextLayout& layout, const QPointF& origin, const QColor& colour) override;
    void clip(const QRect& area) override;
    void unclip() override;

private:
    QPainter& m_painter;
};

}  // namespace report
