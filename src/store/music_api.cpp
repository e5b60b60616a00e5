/*
 * Fetches the music catalogue over HTTP, turns the JSON reply into records and hands them to
 * db_music_update. A refusal ends in a printed message and no value, a malformed reply in
 * core::Error. Parsing finishes before the table is touched, so a bad reply changes nothing there.
 */
#include "music_api.h"

#include <nlohmann/json.hpp>

#include "core/console.h"
#include "core/error.h"
#include "core/hosts.h"
#include "core/http.h"
#include "db.h"

namespace store {

namespace {

// dump() would put quotes round a string, so strings are taken as they are; a number such as 42
// prints as 42.
QString text_of(const nlohmann::json& value) {
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

MusicRecord music_from_json(const nlohmann::json& entry) {
    return {entry.at("music_id").get<qint64>(),
            QString::fromStdString(entry.at("music_name").get<std::string>()),
            QString::fromStdString(entry.at("music_third_url").get<std::string>()),
            QString::fromStdString(entry.at("music_logo").get<std::string>()),
            QString::fromStdString(entry.at("music_path").get<std::string>()),
            entry.at("music_duration").get<qint64>()};
}

std::vector<MusicRecord> catalogue_from_reply(const nlohmann::json& reply) {
    try {
        const nlohmann::json& entries = reply.at("data").at("musicData");
        if (!entries.is_array()) throw core::Error("musicData of the music catalogue reply is not a list");
        std::vector<MusicRecord> records;
        // A missing or mistyped field throws out of the loop, so one bad entry rejects the whole
        // catalogue.
        for (const nlohmann::json& entry : entries) records.push_back(music_from_json(entry));
        return records;
    } catch (const nlohmann::json::exception& error) {
        throw core::Error(std::string("music catalogue reply is malformed: ") + error.what());
    }
}

}  // namespace

std::optional<std::vector<MusicRecord>> api_music_datalist() {
    const nlohmann::json reply =
        http::request_post(hosts::url(QStringLiteral("music_service"), "/api/musicData"));
    // value() throws on anything but an object, hence the check before it. Such a reply goes on to
    // catalogue_from_reply, which reports it as malformed.
    if (reply.is_object() && reply.value("status", nlohmann::json()) == "failed") {
        print_bare(text_of(reply.value("errmsg", nlohmann::json(""))));
        return std::nullopt;
    }
    return catalogue_from_reply(reply);
}

void refresh_music() {
    if (auto catalogue = api_music_datalist()) store::db_music_update(*catalogue);
}

}  // namespace store
