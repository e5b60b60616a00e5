#pragma once

#include <QGraphicsPixmapItem>
#include <QPointF>
#include <QRect>
#include <optional>

namespace widgets {

// The still frame of the region picker. Item coordinates are the frame's own pixels, so a region read here
// is in video pixels whatever the view's zoom and pan. A drag pans the picture; in cut mode a drag with any
// button but the middle one draws the region instead.
class GraphicsPixmapItem : public QGraphicsPixmapItem {
  public:
    explicit GraphicsPixmapItem(const QPixmap& pixmap, QGraphicsItem* parent = nullptr);

    bool is_start_cut = false;
    QPointF start_point;
    std::optional<QPointF> current_point;
    QPointF end_point;
    bool is_finish_cut = false;
    bool is_midbutton = false;

    void set_cut_mode(bool on);
    // The drawn region with both corners inside, whichever way it was dragged; nothing when none is drawn.
    std::optional<QRect> region() const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
};

}  // namespace widgets
