/*
 * Reads a platform's categories from a JSON object whose keys are category names and whose values
 * list the sub-categories. The ordered JSON type keeps the keys as the file has them, where the
 * default one would sort them. Parsing and checking are all or nothing.
 */
#include "category_catalogue.h"

#include <QFile>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/log.h"
#include "core/paths.h"

namespace widgets {

namespace {

// Null or an array of texts; anything else makes the whole file unusable.
bool is_sub_category_list(const nlohmann::ordered_json& value) {
    if (value.is_null()) return true;
    if (!value.is_array()) return false;
    for (const auto& entry : value)
        if (!entry.is_string()) return false;
    return true;
}

// {"A": ["x", "y"], "B": null} gives A with two sub-categories and B with none. One wrong value,
// such as "B": 3, rejects the whole document, A included.
std::optional<CategoryCatalogue> from_json(const nlohmann::ordered_json& document) {
    if (!document.is_object()) return std::nullopt;
    CategoryCatalogue catalogue;
    for (const auto& [name, subs] : document.items()) {
        if (!is_sub_category_list(subs)) return std::nullopt;
        Category category{QString::fromStdString(name), {}};
        if (subs.is_array())
            for (const auto& sub : subs)
                category.sub_categories << QString::fromStdString(sub.get<std::string>());
        catalogue.push_back(std::move(category));
    }
    return catalogue;
}

}  // namespace

CategoryCatalogue read_category_catalogue(const QString& name) {
    const QString path = locations::static_path(QStringLiteral("data/%1-v.json").arg(name));
    QFile file(path);
    // A missing file returns quietly; an unreadable or malformed one also leaves a warning in the
    // log.
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) {
        logger::warning(QStringLiteral("category catalogue %1 cannot be read").arg(path));
        return {};
    }
    const QByteArray bytes = file.readAll();
    try {
        // The parser rejects ill-formed UTF-8 as well.
        std::optional<CategoryCatalogue> catalogue =
            from_json(nlohmann::ordered_json::parse(bytes.toStdString()));
        if (!catalogue) {
            logger::warning(QStringLiteral("category catalogue %1 is not an object of name lists").arg(path));
            return {};
        }
        return *catalogue;
    } catch (const nlohmann::json::exception& error) {
        logger::warning(QStringLiteral("category catalogue %1 is not UTF-8 JSON: %2")
                            .arg(path, QString::fromUtf8(error.what())));
        return {};
    }
}

}  // namespace widgets
