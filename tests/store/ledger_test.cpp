/*
 * Drives the publishing ledger through its public functions against a real store and reads the
 * rows back. Most tests start with make_run, which writes one record per title on each of two
 * accounts and keeps the record ids. They then move chosen records on with ledger_running and
 * ledger_finish, and check what recovery, filters, retries, pruning or the task list make of them.
 * Records that are not moved stay queued, and many expected counts rest on that. Tests that depend
 * on time shift updated_at directly in the table instead of waiting.
 */
#include "store/ledger.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "store/db.h"
#include "store/db_access.h"
#include "support/app_dir.h"

namespace {

// Builds each text field from the title, so a second call with the same title and id gives an
// equal item. The retry test relies on this to compare a stored item with a freshly built one.
VideoItem item_titled(const QString& title, qint64 id = 0) {
    VideoItem item;
    item.id = id;
    item.video_title = title;
    item.video_desc = title + QStringLiteral(" 简介");
    item.video_path = QStringLiteral("/v/") + title + QStringLiteral(".mp4");
    item.image_path = QStringLiteral("/v/") + title + QStringLiteral(".jpg");
    item.original = 2;
    item.keys = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
    return item;
}

// Moves a record's last change back by whole days, as if it had been written then.
void age(qint64 record, int days) {
    // The shift is relative, so calls add up: a record aged by 1 and then by 2 days lies 3 days
    // back. A later ledger_finish writes a new change time and undoes the ageing. The cast comes
    // before the multiplication so that the seconds are worked out in 64 bits.
    store::locked([&](sqlite3* h) {
        store::SqlStatement(h, "UPDATE publish_record SET updated_at = updated_at - ? WHERE id = ?")
            .bind(static_cast<qint64>(days) * 86400)
            .bind(record)
            .run();
    });
}

// Test fixture that remembers record ids under platform tag plus title, such as "toutiao败". A
// title used again in a second make_run of the same test would replace the earlier ids, so the
// tests give each run its own titles.
class LedgerTest : public ::testing::Test {
  protected:
    // One run of group 7 on two accounts, with the given titles each.
    qint64 make_run(const QStringList& titles, qint64 gid = 7,
                    const QString& group = QStringLiteral("七组")) {
        std::vector<VideoItem> items;
        // The size is read before the push, so ids run 1, 2, 3 in title order. They start at 1
        // again in every run, which means items of different runs can share an id.
        for (const QString& title : titles) items.push_back(item_titled(title, items.size() + 1));
        std::vector<LedgerTarget> targets{{QStringLiteral("toutiao"), 11, QStringLiteral("头条号"), items},
                                          {QStringLiteral("douyin"), 12, QStringLiteral("抖音号"), items}};
        // Both targets hold their own copy of the items, and creating the run fills in each copy's
        // ledger_record. The ids can therefore be collected only after this call.
        const qint64 run = store::ledger_run_create(gid, group, targets);
        for (const LedgerTarget& target : targets)
            for (const VideoItem& item : target.items)
                records[target.platform_tag + item.video_title] = item.ledger_record;
        return run;
    }
    // Both at() calls throw on a wrong key or a missing row, so a mistyped title fails the test
    // instead of reading record 0.
    LedgerRow row(const QString& key) { return store::ledger_rows({records.at(key)}).at(0); }

    test_support::TestAppDir app;
    std::map<QString, qint64> records;
};

TEST_F(LedgerTest, RecoverySettlesEveryRecordAProgramLeftAndOnlyThose) {
    // Seven titles on two accounts make 14 records. Only the toutiao ones are moved on below.
    make_run({QStringLiteral("排队"), QStringLiteral("未提交"), QStringLiteral("已提交"),
              QStringLiteral("成功"), QStringLiteral("草稿"), QStringLiteral("失败"),
              QStringLiteral("未确认")});
    const QString t = QStringLiteral("toutiao");
    store::ledger_running(records[t + "未提交"], QStringLiteral("上传视频"));
    // The last argument marks that the final click was made. From then on a break can no longer be
    // settled as a plain failure, because the video may already be out.
    store::ledger_running(records[t + "已提交"], QStringLiteral("提交发布"), true);
    // A later step does not take the record back before its final click.
    store::ledger_running(records[t + "已提交"], QStringLiteral("等待页面"));
    store::ledger_finish(records[t + "成功"], LedgerState::published);
    store::ledger_finish(records[t + "草稿"], LedgerState::draft, QStringLiteral("存为草稿"));
    store::ledger_finish(records[t + "失败"], LedgerState::failed, QStringLiteral("上传失败"),
                         QStringLiteral("/e.png"));
    store::ledger_finish(records[t + "未确认"], LedgerState::unconfirmed, QStringLiteral("页面未显示"));

    // Recovery settles what is still queued or running. 未确认 was finished as unconfirmed
    // beforehand, so it does not add to the count of 1, which is 已提交 alone.
    const LedgerRecovery found = store::ledger_recover();
    // The douyin account's seven were all still queued.
    EXPECT_EQ(found.unconfirmed, 1);
    // The 2 are toutiao's 排队, still queued, and 未提交, running but not yet submitted.
    EXPECT_EQ(found.failed, 2 + 7);
    const struct {
        const char* title;
        LedgerState state;
        const char* reason;
    } cases[] = {
        {"排队", LedgerState::failed, "程序中断"},
        {"未提交", LedgerState::failed, "程序中断"},
        {"已提交", LedgerState::unconfirmed, "程序中断于提交之后，可能已发布，请先在平台后台确认"},
        {"成功", LedgerState::published, ""},
        {"草稿", LedgerState::draft, "存为草稿"},
        {"失败", LedgerState::failed, "上传失败"},
        {"未确认", LedgerState::unconfirmed, "页面未显示"},
    };
    // The last four cases show that records finished before the recovery keep both their state and
    // their reason.
    for (const auto& c : cases) {
        const LedgerRow record = row(t + QString::fromUtf8(c.title));
        EXPECT_EQ(ledger_state_key(record.state), ledger_state_key(c.state)) << c.title;
        EXPECT_EQ(record.reason, QString::fromUtf8(c.reason)) << c.title;
    }
    EXPECT_EQ(row(t + "失败").evidence, QStringLiteral("/e.png"));
    // The first pass left nothing queued or running, so a second one has nothing to report.
    EXPECT_TRUE(store::ledger_recover().empty());
}

TEST_F(LedgerTest, AWarningNotedStaysBeforeTheFinalReason) {
    make_run({QStringLiteral("分类")});
    const qint64 record = records[QStringLiteral("toutiao分类")];
    store::ledger_note(record, QStringLiteral("未找到分类“体育”"));
    // Finishing without a reason must not wipe the noted warning. A later reason is joined on
    // after "；", as the second finish shows.
    store::ledger_finish(record, LedgerState::published);
    EXPECT_EQ(row(QStringLiteral("toutiao分类")).reason, QStringLiteral("未找到分类“体育”"));
    store::ledger_finish(record, LedgerState::failed, QStringLiteral("上传失败"));
    EXPECT_EQ(row(QStringLiteral("toutiao分类")).reason, QStringLiteral("未找到分类“体育”；上传失败"));
}

TEST_F(LedgerTest, FiltersFindTheirRecordsNewestFirst) {
    make_run({QStringLiteral("旅行 50%"), QStringLiteral("美食_一")}, 7, QStringLiteral("七组"));
    make_run({QStringLiteral("旅行日记")}, 8, QStringLiteral("八组"));
    // Puts all six records a day back so that the finish below, which stamps the present time,
    // makes one record clearly the newest. The ages end up as 0 days for that one, 3 for douyin's
    // 美食_一 (1 + 2) and 1 for the other four.
    for (const auto& [key, record] : records) age(record, 1);
    store::ledger_finish(records[QStringLiteral("toutiao旅行 50%")], LedgerState::published);
    age(records[QStringLiteral("douyin美食_一")], 2);
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    // Keeps the order in which the rows come back, so the comparisons check the sorting as well as
    // the selection.
    const auto titles = [](const LedgerFilter& filter) {
        QStringList found;
        for (const LedgerRow& record : store::ledger_rows(store::ledger_find(filter)))
            found << record.platform_tag + QLatin1Char(':') + record.video_title;
        return found;
    };
    // The date window runs from 4 to 2 days ago and so holds just the record aged 3 days, with a
    // day to spare on both sides. If "_" acted as an SQL LIKE wildcard, it would match all six
    // titles. Where two records were aged alike, as in the group case, the account that comes
    // later in the run is expected first.
    const struct {
        const char* name;
        LedgerFilter filter;
        QStringList expected;
    } cases[] = {
        {"group", {.gid = 8}, {"douyin:旅行日记", "toutiao:旅行日记"}},
        {"platform and state",
         {.platform_tag = "toutiao", .state = LedgerState::published},
         {"toutiao:旅行 50%"}},
        {"title with a percent sign", {.title_contains = "50%"}, {"toutiao:旅行 50%", "douyin:旅行 50%"}},
        {"underscore is no wildcard", {.title_contains = "_"}, {"toutiao:美食_一", "douyin:美食_一"}},
        {"dates", {.from = now - 4 * 86400, .to = now - 2 * 86400}, {"douyin:美食_一"}},
    };
    for (const auto& c : cases) EXPECT_EQ(titles(c.filter), c.expected) << c.name;
    // Newest first: the latest change leads, the aged record comes last.
    const QStringList all = titles({});
    // An empty filter restricts nothing: two titles and then one, on two accounts each, give 6.
    EXPECT_EQ(all.size(), 6);
    EXPECT_EQ(all.front(), QStringLiteral("toutiao:旅行 50%"));
    EXPECT_EQ(all.back(), QStringLiteral("douyin:美食_一"));
}

TEST_F(LedgerTest, RetryTakesTheFailedAndTheChosenUnconfirmedAsTheyWerePublished) {
    const qint64 run =
        make_run({QStringLiteral("成"), QStringLiteral("败"), QStringLiteral("疑"), QStringLiteral("稿")});
    // Both accounts get the same four outcomes, so any difference between the two targets later
    // comes from the ids passed in.
    for (const QString& tag : {QStringLiteral("toutiao"), QStringLiteral("douyin")}) {
        store::ledger_finish(records[tag + "成"], LedgerState::published);
        store::ledger_finish(records[tag + "败"], LedgerState::failed, QStringLiteral("出错"));
        store::ledger_finish(records[tag + "疑"], LedgerState::unconfirmed);
        store::ledger_finish(records[tag + "稿"], LedgerState::draft);
    }
    // With no ids chosen, only the failed record of each account qualifies and the unconfirmed 疑
    // stays out.
    const std::vector<LedgerTarget> plain = store::ledger_retry_targets(run, {});
    ASSERT_EQ(plain.size(), 2u);
    for (const LedgerTarget& target : plain) {
        ASSERT_EQ(target.items.size(), 1u);
        EXPECT_EQ(target.items[0].video_title, QStringLiteral("败"));
    }
    const VideoItem& kept = plain[0].items[0];
    // The id is 2 because 败 is the second title given to make_run.
    const VideoItem original = item_titled(QStringLiteral("败"), 2);
    EXPECT_EQ(plain[0].account_id, 11);
    EXPECT_EQ(kept.id, original.id);
    EXPECT_EQ(kept.video_desc, original.video_desc);
    EXPECT_EQ(kept.video_path, original.video_path);
    EXPECT_EQ(kept.image_path, original.image_path);
    EXPECT_EQ(kept.original, 2);
    EXPECT_EQ(kept.keys, original.keys);

    // Only douyin's 疑 is chosen, so toutiao keeps its single failed item while douyin gets two,
    // the failed one first.
    const std::vector<LedgerTarget> ticked =
        store::ledger_retry_targets(run, {records[QStringLiteral("douyin疑")]});
    ASSERT_EQ(ticked.size(), 2u);
    EXPECT_EQ(ticked[0].items.size(), 1u);
    ASSERT_EQ(ticked[1].items.size(), 2u);
    EXPECT_EQ(ticked[1].items[1].video_title, QStringLiteral("疑"));
    // A published or draft record is never taken, even when asked for.
    const std::vector<LedgerTarget> asked = store::ledger_retry_targets(
        run, {records[QStringLiteral("toutiao成")], records[QStringLiteral("toutiao稿")]});
    // The ids asked for add nothing, so each target still holds just its failed 败.
    for (const LedgerTarget& target : asked) EXPECT_EQ(target.items.size(), 1u);
}

TEST_F(LedgerTest, ARetryAnswersForTheItemSoNoLaterRetryOrRunOffersItAgain) {
    const qint64 first = make_run({QStringLiteral("成"), QStringLiteral("败"), QStringLiteral("断")});
    const QString t = QStringLiteral("toutiao");
    const QString d = QStringLiteral("douyin");
    for (const QString& tag : {t, d}) {
        store::ledger_finish(records[tag + "成"], LedgerState::published);
        store::ledger_finish(records[tag + "败"], LedgerState::failed, QStringLiteral("出错"));
        store::ledger_finish(records[tag + "断"], LedgerState::failed, QStringLiteral("程序中断"));
    }
    const qint64 first_failed = records[t + "败"];
    // Two retries of one run worked out before either was written, as two quick presses would.
    std::vector<LedgerTarget> pressed = store::ledger_retry_targets(first, {});
    std::vector<LedgerTarget> pressed_again = store::ledger_retry_targets(first, {});
    const qint64 retry = store::ledger_run_create(7, QStringLiteral("七组"), pressed);
    ASSERT_NE(retry, 0);
    // The first retry has already taken all four records, so nothing is left to write and 0 is
    // returned in place of a run id.
    EXPECT_EQ(store::ledger_run_create(7, QStringLiteral("七组"), pressed_again), 0);
    // Four is 败 and 断 on both accounts.
    EXPECT_EQ(store::ledger_run_rows(retry, LedgerState::queued).size(), 4u);

    // The first run's failed records point at the retry; nothing of that run is offered again.
    const LedgerRow retried = store::ledger_rows({first_failed}).at(0);
    EXPECT_EQ(ledger_state_key(retried.state), QStringLiteral("retried"));
    EXPECT_EQ(ledger_state_name(retried.state), QStringLiteral("已重发"));
    // The old reason stays in front and the retry is added behind it. The text between the two
    // checked ends is left open.
    EXPECT_TRUE(retried.reason.startsWith(QStringLiteral("出错；已于"))) << retried.reason.toStdString();
    EXPECT_TRUE(retried.reason.endsWith(QStringLiteral("重发"))) << retried.reason.toStdString();
    EXPECT_TRUE(store::ledger_retry_targets(first, {}).empty());
    EXPECT_TRUE(store::ledger_run_rows(first, LedgerState::failed).empty());

    // The retry: 败 goes out on both accounts, 断 fails again on Toutiao only.
    for (const LedgerTarget& target : pressed)
        for (const VideoItem& item : target.items)
            store::ledger_finish(item.ledger_record,
                                 target.platform_tag == t && item.video_title == QStringLiteral("断")
                                     ? LedgerState::failed
                                     : LedgerState::published);
    // A retry is a run of its own and can be retried in turn. Both douyin items were published,
    // and an account with nothing left gets no target, so one target remains.
    const std::vector<LedgerTarget> left = store::ledger_retry_targets(retry, {});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].platform_tag, t);
    ASSERT_EQ(left[0].items.size(), 1u);
    EXPECT_EQ(left[0].items[0].video_title, QStringLiteral("断"));
    // The item failed again, but it is now offered through the retry and not through the first run
    // as well.
    EXPECT_TRUE(store::ledger_retry_targets(first, {}).empty());

    // A new run of the same item on the same account takes it up as a retry would.
    std::vector<LedgerTarget> by_hand{
        {t, 11, QStringLiteral("头条号"), {item_titled(QStringLiteral("断"), 3)}}};
    // Id 3 is the one 断 had as the third title of the first run. With the same account 11, this
    // run counts as taking up the retry's failed record.
    store::ledger_run_create(7, QStringLiteral("七组"), by_hand);
    EXPECT_TRUE(store::ledger_retry_targets(retry, {}).empty());
    // The same title as another task item is another item.
    std::vector<LedgerTarget> other_item{
        {t, 11, QStringLiteral("头条号"), {item_titled(QStringLiteral("断"), 30)}}};
    // Items are told apart by id, not title. Under id 30 this record belongs to no earlier one,
    // and its own failure is offered for retry.
    const qint64 other = store::ledger_run_create(7, QStringLiteral("七组"), other_item);
    store::ledger_finish(other_item[0].items[0].ledger_record, LedgerState::failed);
    EXPECT_EQ(store::ledger_retry_targets(other, {}).size(), 1u);
}

TEST_F(LedgerTest, RecoveryNamesEveryRunItLeftPartWay) {
    const qint64 first = make_run({QStringLiteral("一"), QStringLiteral("二")}, 7, QStringLiteral("七组"));
    const QString t = QStringLiteral("toutiao");
    store::ledger_finish(records[t + "一"], LedgerState::published);
    // This run ends with one record published, one submitted but open, and both douyin records
    // queued. Recovery should count 1 unconfirmed and 2 failed.
    store::ledger_running(records[t + "二"], QStringLiteral("提交发布"), true);
    make_run({QStringLiteral("完")}, 8, QStringLiteral("八组"));
    store::ledger_finish(records[t + "完"], LedgerState::published);
    // Both records of the 八组 run are finished, one of them as failed, so recovery must leave that
    // run out of its list.
    store::ledger_finish(records[QStringLiteral("douyin完")], LedgerState::failed, QStringLiteral("出错"));
    const qint64 second = make_run({QStringLiteral("三")}, 9, QStringLiteral("九组"));

    const LedgerRecovery found = store::ledger_recover();
    // The size is asserted first because the checks below index into the list, which is expected
    // in the order the runs were made.
    ASSERT_EQ(found.runs.size(), 2u);
    EXPECT_EQ(found.runs[0].run_id, first);
    EXPECT_EQ(found.runs[0].group_name, QStringLiteral("七组"));
    EXPECT_EQ(found.runs[0].failed, 2);  // douyin's two never started
    EXPECT_EQ(found.runs[0].unconfirmed, 1);
    EXPECT_GT(found.runs[0].started_at, 0);
    EXPECT_EQ(found.runs[1].run_id, second);
    EXPECT_EQ(found.runs[1].group_name, QStringLiteral("九组"));
    EXPECT_EQ(found.runs[1].failed, 2);
    EXPECT_EQ(found.runs[1].unconfirmed, 0);
    // The totals are the sums over the runs: 2 + 2 failed and 1 + 0 unconfirmed.
    EXPECT_EQ(found.failed, 4);
    EXPECT_EQ(found.unconfirmed, 1);
}

TEST_F(LedgerTest, PruningDropsRecordsPastTheKeepingTimeAndTheirEmptyRuns) {
    const qint64 old_run = make_run({QStringLiteral("旧")});
    make_run({QStringLiteral("新")});
    // The ages lie a day either side of the limit of 365: 366 is dropped and 364 is kept. Both
    // records of the old run have to go, since a run is removed once it has no records left.
    age(records[QStringLiteral("toutiao旧")], 366);
    age(records[QStringLiteral("douyin旧")], 366);
    age(records[QStringLiteral("toutiao新")], 364);
    EXPECT_EQ(store::ledger_prune(365), 2);
    EXPECT_EQ(store::ledger_find({}).size(), 2u);
    // Looking up the group of a removed run throws, which shows that the run's own row went too.
    EXPECT_THROW(store::ledger_run_group(old_run), std::exception);
}

TEST_F(LedgerTest, TaskListStatesComeFromEachPlatformsNewestRecord) {
    make_run({QStringLiteral("甲")});
    store::ledger_finish(records[QStringLiteral("toutiao甲")], LedgerState::failed, QStringLiteral("出错"));
    // Uses id 1 again, the id make_run gave this title, so toutiao now has a failed record and a
    // newer one for the same item. Douyin still has its queued one.
    std::vector<LedgerTarget> again{
        {QStringLiteral("toutiao"), 11, QStringLiteral("头条号"), {item_titled("甲", 1)}}};
    store::ledger_run_create(7, QStringLiteral("七组"), again);
    store::ledger_finish(again[0].items[0].ledger_record, LedgerState::published);

    // Item 99 has no records and adds no entry. Two entries for item 1 mean one per platform, not
    // one per record.
    const std::vector<LedgerItemState> states = store::ledger_item_states({1, 99});
    ASSERT_EQ(states.size(), 2u);
    std::map<QString, LedgerState> by_platform;
    for (const LedgerItemState& state : states) by_platform[state.platform_tag] = state.state;
    EXPECT_EQ(by_platform[QStringLiteral("toutiao")], LedgerState::published);
    EXPECT_EQ(by_platform[QStringLiteral("douyin")], LedgerState::queued);
}

}  // namespace
