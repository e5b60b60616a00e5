#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;
class QProgressBar;

namespace widgets {

// Draws a cell as a progress bar of a fixed width: the value from a role of the model, the cell's text
// written on it. The bar is drawn the way the view's style sheet draws a QProgressBar.
class ProgressBarDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    ProgressBarDelegate(QAbstractItemView* view, int value_role, int width);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    // Never shown: it gives the drawing the rules the style sheet has for progress bars in this view.
    QProgressBar* prototype_;
    int value_role_;
    int width_;
};

}  // namespace widgets
