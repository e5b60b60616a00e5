#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <vector>

#include "page_binding.h"
#include "store/records.h"

namespace platforms {

// publish_<tag>_video(gid, account, items)
using PublishJob =
    std::function<bool(qint64 gid, const AccountRecord& account, const std::vector<VideoItem>& items)>;
// <tag>_login_auth(gid, account)
using LoginJob = std::function<bool(qint64 gid, const AccountRecord& account)>;
// Opens the account's back-office in a visible browser that stays open for the operator.
using Opener = std::function<void(const AccountRecord& account)>;

enum class LoginKind {
    Manual,    // saved cookies, else the operator logs in by hand
    Password,  // saved cookies, else the stored user name and password are typed in
};

enum class SubCategory {
    None,
    Cascade,  // shown under the category but not kept in the record
    Stored,
};

// What a platform's account record holds beyond the user name (and the password of a password login).
struct AccountFields {
    QString category_catalogue{};  // categories from static/data/<name>-v.json; empty: no category
    bool category_required = false;
    SubCategory sub_category = SubCategory::None;
    QString own_work_box{};   // the settings form's own-work box; empty: the record keeps no own-work flag
    bool topics = false;      // the record keeps whether topics are added to a post
    QString section_title{};  // the settings section's title where it is not the display name
};

// Where a platform stands in each form that lists platforms: every form has an order of its own. A form
// puts a platform it has no place for after the placed ones.
struct FormPlaces {
    int settings_section = 0;   // 1: the top section of the account settings; 0: no place
    int authorisation_row = 0;  // 1: the top row of the authorisation dialog; 0: no place
    QRect choice_box{};         // its check box in the platform choice dialog; null: no place
};

// Everything the program knows about one platform; one row of the platform catalogue.
struct PlatformInfo {
    QString tag{};
    QString display_name{};
    QString form_word{};      // the platform's word in form object names: the tag, or "bili" for bilibili
    QString hosts_key{};      // its back-office address in static/hosts.json; empty: not published to
    QString cookie_prefix{};  // its cookie files are static/cookies/<prefix><account id>.cookie
    LoginKind login_kind = LoginKind::Manual;
    double login_days = 0;  // how long a captured login is trusted; 0: a login leaves the expiry alone
    bool expiry_checked_before_publishing = false;
    AccountFields account_fields{};
    QString opener_line{};       // console line of the account page's opener
    QString login_job_name{};    // its row in the authorisation dialog; empty: it has none
    QString same_platform_as{};  // a second tag of another row's platform, opened as that one
    FormPlaces places{};
    PageBinding page{};  // its publisher class; empty while the program has none

    // Made from the page binding when the catalogue is built; empty without a publisher.
    PublishJob publish_job{};
    LoginJob login_job{};
    Opener opener{};

    bool is_publish_target() const { return !hosts_key.isEmpty(); }
    // The name the platform choice dialog looks the publish job up by.
    QString publish_job_name() const { return QStringLiteral("publish_") + tag + QStringLiteral("_video"); }
};

}  // namespace platforms
