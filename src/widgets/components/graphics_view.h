#pragma once

#include <QGraphicsView>
#include <QString>

namespace widgets {

class GraphicsPixmapItem;

// Zoomable, pannable view of one still frame, centred on the scene origin and shown at half size at first.
class GraphicsView : public QGraphicsView {
    Q_OBJECT
  public:
    GraphicsView(const QString& picture_path, QWidget* parent = nullptr);

    GraphicsPixmapItem* item() const { return item_; }

  signals:
    // After every mouse release: whether a region has been drawn since the last press or pan.
    void save_signal(bool region_drawn);

  protected:
    void wheelEvent(QWheelEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    GraphicsPixmapItem* item_;
};

}  // namespace widgets
