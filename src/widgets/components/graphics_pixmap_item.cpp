#include "graphics_pixmap_item.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace widgets {

GraphicsPixmapItem::GraphicsPixmapItem(const QPixmap& pixmap, QGraphicsItem* parent)
    : QGraphicsPixmapItem(pixmap, parent) {}

void GraphicsPixmapItem::set_cut_mode(bool on) {
    is_start_cut = on;
    setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
}

std::optional<QRect> GraphicsPixmapItem::region() const {
    if (!is_finish_cut) return std::nullopt;
    // A drag may run past the picture's edge; the region stops where the picture does.
    const QRect picture = pixmap().rect();
    auto clamp_x = [&](double x) { return std::clamp(int(std::lround(x)), 0, picture.width() - 1); };
    auto clamp_y = [&](double y) { return std::clamp(int(std::lround(y)), 0, picture.height() - 1); };
    const int x1 = clamp_x(start_point.x());
    const int y1 = clamp_y(start_point.y());
    const int x2 = clamp_x(end_point.x());
    const int y2 = clamp_y(end_point.y());
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)));
}

void GraphicsPixmapItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    QGraphicsPixmapItem::mousePressEvent(event);
    start_point = mapFromScene(event->scenePos());
    current_point.reset();
    is_finish_cut = false;
    is_midbutton = event->button() == Qt::MiddleButton;
    update();
}

void GraphicsPixmapItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    // Mapped afresh: the event's own item position can predate the last moveBy of this drag.
    current_point = mapFromScene(event->scenePos());
    if (!is_start_cut || is_midbutton) {
        // The grabbed point follows the pointer.
        moveBy(current_point->x() - start_point.x(), current_point->y() - start_point.y());
        is_finish_cut = false;
    } else {
        // The region is taken here rather than when painted, so it never depends on a repaint happening.
        end_point = *current_point;
        is_finish_cut = true;
    }
    update();
}

void GraphicsPixmapItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    QGraphicsPixmapItem::paint(painter, option, widget);
    if (!is_start_cut || is_midbutton || !current_point) return;
    QPen pen(QColor(0, 150, 0, 70), 3, Qt::DotLine);
    painter->setPen(pen);
    painter->setBrush(QColor(0, 0, 255, 70));
    painter->drawRect(QRectF(start_point, *current_point));
}

}  // namespace widgets
