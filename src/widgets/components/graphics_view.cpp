/*
 * Shows one picture in a scene of its own, zooms on the wheel and reports after each mouse release
 * whether a region stands drawn; the drags themselves are handled by the item.
 */
#include "graphics_view.h"

#include <QGraphicsScene>
#include <QPixmap>
#include <QWheelEvent>

#include "graphics_pixmap_item.h"

namespace widgets {

namespace {
constexpr double kZoomStep = 1.25;
}  // namespace

GraphicsView::GraphicsView(const QString& picture_path, QWidget* parent)
    : QGraphicsView(parent), item_(new GraphicsPixmapItem(QPixmap(picture_path))) {
    auto* scene = new QGraphicsScene(this);
    // Movable, so the item takes presses and receives the moves that follow them.
    item_->setFlag(QGraphicsItem::ItemIsMovable);
    const QSizeF size = item_->pixmap().size();
    // Half the size back from the origin centres the picture there: a 1920x1080 frame goes to
    // (-960, -540).
    item_->setPos(-size.width() / 2, -size.height() / 2);
    scene->addItem(item_);
    setScene(scene);
    scale(0.5, 0.5);
}

void GraphicsView::wheelEvent(QWheelEvent* event) {
    const double factor = event->angleDelta().y() > 0 ? kZoomStep : 1 / kZoomStep;
    scale(factor, factor);
}

void GraphicsView::mouseReleaseEvent(QMouseEvent* event) {
    QGraphicsView::mouseReleaseEvent(event);
    emit save_signal(item_->is_finish_cut);
}

}  // namespace widgets
