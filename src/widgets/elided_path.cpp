/*
 * Keeps the full path beside a line edit and rewrites the shown text whenever the field's size,
 * font or style changes. The helper is a child of its field, so it lives as long as the field does
 * and show can find it again.
 */
#include "elided_path.h"

#include <QEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace widgets {

namespace {

// QLineEdit keeps this margin on each side of its text inside the contents rectangle.
constexpr int kLineEditTextMargin = 2;

}  // namespace

ElidedPath::ElidedPath(QLineEdit* field, QString path)
    : QObject(field), field_(field), path_(std::move(path)) {
    field_->installEventFilter(this);
}

void ElidedPath::show(QLineEdit* field, const QString& path) {
    ElidedPath* shown = field->findChild<ElidedPath*>(QString(), Qt::FindDirectChildrenOnly);
    // One helper per field: a second show reuses it, so event filters don't pile up.
    if (!shown) shown = new ElidedPath(field, path);
    shown->path_ = path;
    field->setToolTip(path);
    shown->elide();
}

bool ElidedPath::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == field_ &&
        (type == QEvent::Resize || type == QEvent::FontChange || type == QEvent::StyleChange))
        elide();
    // The event is only observed; returning true would keep it from the field.
    return false;
}

void ElidedPath::elide() {
    QStyleOptionFrame option;
    option.initFrom(field_);
    option.lineWidth = field_->hasFrame() ? field_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    const QRect contents = field_->style()->subElementRect(QStyle::SE_LineEditContents, &option, field_);
    const QMargins margins = field_->textMargins();
    // What is left for text: contents 200 wide without text margins leave 196.
    const int width = contents.width() - margins.left() - margins.right() - 2 * kLineEditTextMargin;
    field_->setText(field_->fontMetrics().elidedText(path_, Qt::ElideLeft, std::max(0, width)));
    // setText leaves the cursor at the end; moving it back keeps the start of the text in view.
    field_->setCursorPosition(0);
}

}  // namespace widgets
