/*
 * Paints a progress bar straight into a table cell instead of placing a widget there. A hidden
 * QProgressBar, owned by the view, lends its style and palette to each drawing.
 */
#include "progress_bar_delegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QProgressBar>
#include <QStyleOptionProgressBar>

namespace widgets {

ProgressBarDelegate::ProgressBarDelegate(QAbstractItemView* view, int value_role, int width)
    : QStyledItemDelegate(view), prototype_(new QProgressBar(view)), value_role_(value_role), width_(width) {
    // A child widget not explicitly hidden would appear together with the view.
    prototype_->hide();
}

void ProgressBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionProgressBar bar;
    bar.initFrom(prototype_);
    // A bar of width 120 shrinks to 80 in a column 80 wide, so it never runs into the next cell.
    bar.rect =
        QRect(option.rect.topLeft(), QSize(std::min(width_, option.rect.width()), option.rect.height()));
    bar.minimum = 0;
    bar.maximum = 100;
    // A role without a number gives 0, an empty bar.
    bar.progress = index.data(value_role_).toInt();
    bar.text = index.data(Qt::DisplayRole).toString();
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    bar.state |= QStyle::State_Horizontal;
    prototype_->style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, prototype_);
}

QSize ProgressBarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return {width_, QStyledItemDelegate::sizeHint(option, index).height()};
}

}  // namespace widgets
