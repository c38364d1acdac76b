/*
 * Turns each canvas call straight into painter calls, with nothing gathered for later, so what is
 * drawn last lies on top.
 */
#include "report/ReportCanvas.h"

#include <QPainter>
#include <QTextLayout>

namespace report {

void PainterCanvas::fillRect(const QRect& area, const QColor& colour) { m_painter.fillRect(area, colour); }

void PainterCanvas::drawRule(const QPoint& from, const QPoint& to, const QColor& colour, int width) {
    m_painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    m_painter.drawLine(from, to);
}

void PainterCanvas::drawImage(const QRectF& target, const QImage& picture) {
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter.drawImage(target, picture);
}

void PainterCanvas::drawText(const QTextLayout& layout, const QPointF& origin, const QColor& colour) {
    m_painter.setPen(colour);
    layout.draw(&m_painter, origin);
}

void PainterCanvas::clip(const QRect& area) {
    // This save() pairs with the restore() in unclip(), so clips nest and unclip() also brings
    // back the pen and hints from before the clip.
    m_painter.save();
    m_painter.setClipRect(area, Qt::IntersectClip);
}

void PainterCanvas::unclip() { m_painter.restore(); }

}  // namespace report
