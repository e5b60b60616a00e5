#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace widgets {

// One category of a platform's upload form and its sub-categories, in the form's order.
struct Category {
    QString name;
    QStringList sub_categories;
};

using CategoryCatalogue = std::vector<Category>;

// Reads static/data/<name>-v.json. A file that is missing, not UTF-8 or not an object of name arrays gives an
// empty catalogue, so its boxes stay empty.
CategoryCatalogue read_category_catalogue(const QString& name);

}  // namespace widgets
