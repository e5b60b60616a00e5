/*
 * Compares the platform catalogue with a fixed table of facts and then checks rules that hold for
 * its rows whatever they contain. The table test looks up each expected tag and follows the order
 * of the rows found. The other two tests walk the catalogue itself, so a newly added row is
 * checked without any change here: its address and cookie prefix in one, and its page, jobs and
 * opener in the other.
 */
#include "platforms/platform_catalogue.h"

#include <gtest/gtest.h>

#include <QFile>
#include <nlohmann/json.hpp>
#include <set>

#include "support/app_dir.h"
#include "support/qt_print.h"

namespace {

using platforms::LoginKind;
using platforms::PlatformInfo;

// For rows with an empty cookie prefix the three login fields are fillers and are not compared.
struct Expected {
    const char* tag;
    const char* display_name;
    const char* cookie_prefix;  // empty: not published to
    LoginKind login_kind;
    double login_days;
    bool checked_before_publishing;
    const char* login_job;  // empty: no row in the authorisation dialog
};

// The whole catalogue in display order: the twelve publish targets in the order the account settings are
// checked and saved, with Baijiahao and the second Bilibili tag among them for their display names.
const Expected kExpected[] = {
    {"baidu", "百家号", "", LoginKind::Manual, 0, false, ""},
    {"toutiao", "今日头条", "toutiao_", LoginKind::Manual, 30, true, "toutiao_login_auth"},
    {"iqiyi", "爱奇艺号", "iqiyi_", LoginKind::Manual, 30, true, "iqiyi_login_auth"},
    {"eastday", "东方号", "eastday_", LoginKind::Password, 0, false, ""},
    {"yidian", "一点号", "yidian_", LoginKind::Password, 0, false, ""},
    {"qq_om", "企鹅号", "qqom_", LoginKind::Manual, 0.5, true, "qqom_login_auth"},
    {"bili", "哔哩哔哩", "", LoginKind::Manual, 0, false, ""},
    {"bilibili", "哔哩哔哩", "bilibili_", LoginKind::Manual, 7, true, "bilibili_login_auth"},
    {"sohu", "搜狐号", "sohu_", LoginKind::Manual, 30, true, "sohu_login_auth"},
    {"qutoutiao", "趣头条", "qutoutiao_", LoginKind::Password, 0, false, ""},
    {"weibo", "新浪微博", "weibo_", LoginKind::Password, 1, false, "weibo_login_auth"},
    {"douyin", "抖音", "douyin_", LoginKind::Manual, 30, true, "douyin_login_auth"},
    {"kuaishou", "快手", "kuaishou_", LoginKind::Manual, 30, true, "kuaishou_login_auth"},
    {"xhs", "小红书", "xhs_", LoginKind::Manual, 30, false, "xhs_login_auth"},
};

// A platform added later may come anywhere; these keep their facts and their order among themselves.
TEST(PlatformCatalogue, RowsCarryTheirPlatformsFactsInDisplayOrder) {
    const std::vector<PlatformInfo>& rows = platforms::platform_catalogue();
    const PlatformInfo* previous = nullptr;
    for (const Expected& expected : kExpected) {
        SCOPED_TRACE(expected.tag);
        const PlatformInfo* found = platforms::find_platform(QLatin1String(expected.tag));
        ASSERT_NE(found, nullptr);
        // Comparing the pointers is meaningful only while find_platform() returns elements of the
        // one catalogue vector, where a later row has a higher address. Rows in between do no
        // harm, since only the relative order counts.
        EXPECT_TRUE(previous == nullptr || previous < found) << "out of display order";
        previous = found;
        const PlatformInfo& row = *found;
        EXPECT_EQ(row.tag, QLatin1String(expected.tag));
        EXPECT_EQ(row.display_name, QString::fromUtf8(expected.display_name));
        EXPECT_EQ(row.cookie_prefix, QLatin1String(expected.cookie_prefix));
        // Whether a platform is published to must agree with the prefix: of the expected rows,
        // "baidu" and "bili" have none and so are not targets.
        EXPECT_EQ(row.is_publish_target(), *expected.cookie_prefix != '\0');
        EXPECT_EQ(row.login_job_name, QLatin1String(expected.login_job));
        if (!row.is_publish_target()) continue;
        EXPECT_EQ(row.login_kind, expected.login_kind);
        EXPECT_EQ(row.login_days, expected.login_days);
        EXPECT_EQ(row.expiry_checked_before_publishing, expected.checked_before_publishing);
        EXPECT_FALSE(row.opener_line.isEmpty());
    }
    // A tag that is not in the catalogue gives null, not some default row.
    EXPECT_EQ(platforms::find_platform(QStringLiteral("dayu")), nullptr);
    // A lower bound, so that added platforms do not fail the test.
    EXPECT_GE(rows.size(), std::size(kExpected));
}

// Reads the hosts file from the source tree, so a publish target added without an address there
// fails here.
TEST(PlatformCatalogue, EveryPublishTargetHasItsAddressAndItsOwnCookieFiles) {
    QFile file(test_support::source_dir() + QStringLiteral("/static/hosts.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const nlohmann::json hosts = nlohmann::json::parse(file.readAll().toStdString());
    std::set<QString> prefixes;
    for (const PlatformInfo& row : platforms::platform_catalogue()) {
        if (!row.is_publish_target()) continue;
        EXPECT_TRUE(hosts.contains(row.hosts_key.toStdString())) << row.tag.toStdString();
        // insert() reports false in second when the prefix is already in the set. Cookie file
        // paths are built from the prefix and the account id, so two targets must not share a
        // prefix.
        EXPECT_TRUE(prefixes.insert(row.cookie_prefix).second) << row.tag.toStdString();
    }
    // The fourteen expected rows less the two without a prefix. It also keeps the loop from
    // passing on a catalogue with no targets.
    EXPECT_GE(prefixes.size(), 12u);
}

// Whether a row has a page class decides the rest: with one it has a publish job, and a login job
// too if it names one; without one both are empty and looking them up by name gives null.
TEST(PlatformCatalogue, JobsFollowThePageClassAndAreFoundByTheirNames) {
    for (const PlatformInfo& row : platforms::platform_catalogue()) {
        SCOPED_TRACE(row.tag.toStdString());
        const bool built = static_cast<bool>(row.page);
        EXPECT_EQ(static_cast<bool>(row.publish_job), built);
        EXPECT_EQ(static_cast<bool>(row.login_job), built && !row.login_job_name.isEmpty());
        // Compares addresses, so the lookup has to return the job held in this very row and not a
        // copy or another row's job.
        EXPECT_EQ(platforms::find_publish_job(row.publish_job_name()), built ? &row.publish_job : nullptr);
        // Rows without a login job name are left out, since several share the empty name and it
        // identifies none of them.
        if (!row.login_job_name.isEmpty()) {
            EXPECT_EQ(platforms::find_login_job(row.login_job_name), built ? &row.login_job : nullptr);
        }
        // A row that points to another platform is compared with that row instead of with its own
        // page, so its opener may be set although it has no page class.
        if (row.same_platform_as.isEmpty()) {
            EXPECT_EQ(static_cast<bool>(row.opener), built);
        } else {
            // The second tag opens the same back-office as the first.
            const PlatformInfo* same = platforms::find_platform(row.same_platform_as);
            ASSERT_NE(same, nullptr);
            EXPECT_EQ(row.display_name, same->display_name);
            EXPECT_EQ(row.opener_line, same->opener_line);
            EXPECT_EQ(static_cast<bool>(row.opener), static_cast<bool>(same->opener));
        }
    }
    // Toutiao is published to, logged in and opened.
    const PlatformInfo* toutiao = platforms::find_platform(QStringLiteral("toutiao"));
    // The loop above would also pass if no row had a page. Toutiao pins down one row that must
    // have its page and both jobs, under fixed names.
    ASSERT_NE(toutiao, nullptr);
    EXPECT_TRUE(toutiao->page);
    EXPECT_EQ(platforms::find_publish_job(QStringLiteral("publish_toutiao_video")), &toutiao->publish_job);
    EXPECT_EQ(platforms::find_login_job(QStringLiteral("toutiao_login_auth")), &toutiao->login_job);
    EXPECT_EQ(platforms::find_publish_job(QStringLiteral("publish_dayu_video")), nullptr);
}

}  // namespace
