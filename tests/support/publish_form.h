#pragma once

#include <QString>
#include <QWidget>

namespace test_support {

// Fills the publish page's form as the operator would, with small media files made in `folder`, and
// presses "添加".
void add_publish_item(QWidget& page, const QString& folder, const QString& stem, const QString& title,
                      bool original = false);

}  // namespace test_support
