/*
 * Drives the publish dialog against a real store and worker pool, with the platforms' publish jobs
 * replaced by ones that record their calls. A typical test stores accounts, installs the
 * replacements, opens the dialog, changes some ticks and confirms. The jobs then run on pool
 * threads and write to a shared JobLog, which the test thread polls until the expected number have
 * started or finished. Replacements have to be in place before the confirm and are held until the
 * jobs have been waited for. Closing the log's gate holds jobs inside the pool, which makes the
 * number running at once measurable.
 */
#include "widgets/publish_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "core/error.h"
#include "core/worker_pool.h"
#include "platforms/platform_catalogue.h"
#include "platforms/publishing_service.h"
#include "store/db.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/qt_helpers.h"
#include "support/replaced_jobs.h"

namespace widgets {

namespace {

using test_support::wait_until;

// What the registered publish jobs saw, shared with the pool threads that outlive a single check.
struct JobLog {
    // The arguments are stored as values, because the test reads them after the job that received
    // them has returned.
    struct Call {
        QString name;
        qint64 gid;
        QString username;
        QStringList titles;
    };
    // Guards the fields below. Jobs change them from pool threads while the test thread reads them
    // through started() and finished().
    std::mutex lock;
    std::condition_variable released;
    // Open by default, so jobs run straight through. A test that wants to hold them sets it to
    // false before confirming.
    bool gate_open = true;
    std::vector<Call> calls;
    int running = 0;
    int max_running = 0;
    int ended = 0;

    int started() {
        // Calls are never removed, so this counts jobs that have ended as well as those held at
        // the gate.
        std::lock_guard guard(lock);
        return static_cast<int>(calls.size());
    }
    int finished() {
        std::lock_guard guard(lock);
        return ended;
    }
    void open_gate() {
        {
            // The flag changes under the lock so that a job cannot test it, miss the notification
            // and then sleep for good. The lock is dropped before notifying, so woken jobs do not
            // first block on it.
            std::lock_guard guard(lock);
            gate_open = true;
        }
        // Several jobs can be waiting at once, so one notification for a single thread would leave
        // the others held.
        released.notify_all();
    }
};

// The platform's publish job replaced by one that records its call, for the life of the result.
std::unique_ptr<test_support::ReplacedJobs> recording_job(const std::shared_ptr<JobLog>& log,
                                                          const QString& tag, bool throws = false) {
    const QString name = QStringLiteral("publish_") + tag + QStringLiteral("_video");
    auto replaced = std::make_unique<test_support::ReplacedJobs>(tag);
    replaced->publish(
        [log, name, throws](qint64 gid, const AccountRecord& account, const std::vector<VideoItem>& items) {
            // A unique_lock because the wait below must release it. That release lets other jobs
            // enter and be counted while this one is held. The log is captured as a shared_ptr, so
            // it lives as long as the job does.
            std::unique_lock guard(log->lock);
            QStringList titles;
            for (const VideoItem& item : items) titles << item.video_title;
            // Recorded ahead of the gate, so started() already includes jobs that are being held.
            log->calls.push_back({name, gid, account.username, titles});
            // The running count is raised before the comparison: with two jobs held, a third makes
            // it 3 and the maximum becomes 3.
            log->max_running = std::max(log->max_running, ++log->running);
            // Returns at once when the gate is open; otherwise the condition is tested again after
            // each wake-up, which covers spurious ones.
            log->released.wait(guard, [&] { return log->gate_open; });
            --log->running;
            ++log->ended;
            // Thrown after the counters are updated, so a failing job still counts as finished and
            // a wait for five does not hang on it. Unwinding releases the lock.
            if (throws) throw core::Error("upload form missing");
            return true;
        });
    return replaced;
}

// service_ is constructed from pool_, so it is declared after it and destroyed before it. app_
// comes first and therefore outlives both.
class PublishDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store::account_group_create(QStringLiteral("一组"));
        gid_ = store::account_group_select().back().id;
        tasklist_ = {item(QStringLiteral("第一条")), item(QStringLiteral("第二条"))};
    }

    static VideoItem item(const QString& title) {
        VideoItem video;
        video.video_title = title;
        video.video_path = QStringLiteral("/videos/") + title + QStringLiteral(".mp4");
        video.keys = QStringList{QStringLiteral("旅游"), QStringLiteral("美食"), QStringLiteral("风景")};
        video.original = 2;
        return video;
    }

    void add_accounts(const QStringList& tags, int is_open = 1) {
        std::vector<AccountItem> items;
        for (const QString& tag : tags) {
            AccountItem account;
            account.platform_tag = tag;
            account.username = QStringLiteral("user_") + tag;
            account.is_open = is_open;
            account.gid = gid_;
            items.push_back(account);
        }
        // The accounts go to the store in one call and in the order of the tags, on which the
        // publishing order test relies.
        store::setting_account_update(items);
    }

    // Returns null when the form has no box for the tag. The tag "all" finds the box that toggles
    // the platforms.
    static QCheckBox* box(const PublishDialog& dialog, const QString& tag) {
        return dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_") + tag);
    }

    static void confirm(PublishDialog& dialog) {
        dialog.findChild<QPushButton*>(QStringLiteral("action_button"))->click();
    }

    // The choice dialog as the publish page opens it, with the group's switched-on accounts.
    std::unique_ptr<PublishDialog> make_dialog() {
        return std::make_unique<PublishDialog>(service_, gid_, store::setting_account_select(gid_, 1),
                                               tasklist_);
    }

    test_support::TestAppDir app_;
    core::WorkerPool pool_;
    platforms::PublishingService service_{pool_};
    qint64 gid_ = 0;
    std::vector<VideoItem> tasklist_;
};

TEST_F(PublishDialogTest, OffersOnlyTheGroupsSwitchedOnPlatforms) {
    add_accounts({QStringLiteral("toutiao"), QStringLiteral("weibo")});
    // Stored but switched off. make_dialog() selects open accounts only, so this platform's box
    // has to be disabled and unticked like one without an account.
    add_accounts({QStringLiteral("iqiyi")}, 0);
    const std::unique_ptr<PublishDialog> made = make_dialog();
    PublishDialog& dialog = *made;

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("发布"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("action_button"))->property("class").toString(),
              QStringLiteral("primary"));
    EXPECT_TRUE(box(dialog, QStringLiteral("all"))->isChecked());
    // Keeps the loop from passing emptily if the platform list came back short.
    ASSERT_GE(PublishDialog::platform_list().size(), 12);
    for (const QString& tag : PublishDialog::platform_list()) {
        const bool offered = tag == QStringLiteral("toutiao") || tag == QStringLiteral("weibo");
        ASSERT_NE(box(dialog, tag), nullptr) << tag.toStdString();
        EXPECT_EQ(box(dialog, tag)->isEnabled(), offered) << tag.toStdString();
        EXPECT_EQ(box(dialog, tag)->isChecked(), offered) << tag.toStdString();
    }
}

TEST_F(PublishDialogTest, AllTogglesOnlyTheEnabledBoxes) {
    add_accounts({QStringLiteral("toutiao"), QStringLiteral("douyin")});
    const std::unique_ptr<PublishDialog> made = make_dialog();
    PublishDialog& dialog = *made;
    QCheckBox* all = box(dialog, QStringLiteral("all"));

    box(dialog, QStringLiteral("douyin"))->setChecked(false);
    EXPECT_TRUE(all->isChecked()) << "unticking one platform leaves 全部 ticked";

    // False comes first because the box is already ticked: setting it to true would change nothing
    // and emit no toggle. The second pass also ticks douyin again, which was unticked by hand
    // above.
    for (const bool state : {false, true}) {
        all->setChecked(state);
        for (const QString& tag : PublishDialog::platform_list()) {
            const bool offered = tag == QStringLiteral("toutiao") || tag == QStringLiteral("douyin");
            EXPECT_EQ(box(dialog, tag)->isChecked(), offered && state) << tag.toStdString();
            EXPECT_EQ(box(dialog, tag)->isEnabled(), offered) << tag.toStdString();
        }
    }
}

TEST_F(PublishDialogTest, ConfirmQueuesEachTickedPlatformWithGroupAccountAndWholeList) {
    auto log = std::make_shared<JobLog>();
    std::vector<std::unique_ptr<test_support::ReplacedJobs>> jobs;
    // baidu gets a recorder although the form has no box for it, so an unwanted publish would show
    // up in the log.
    for (const QString tag : {"toutiao", "weibo", "baidu"}) jobs.push_back(recording_job(log, tag));
    // A platform whose publisher is missing.
    test_support::ReplacedJobs no_publisher(QStringLiteral("qutoutiao"));
    // An empty function takes the place of the publish job.
    no_publisher.publish({});
    // Of these four accounts one call should remain: weibo is unticked below, qutoutiao has no
    // publisher and baidu has no box.
    add_accounts({QStringLiteral("toutiao"), QStringLiteral("weibo"), QStringLiteral("qutoutiao"),
                  QStringLiteral("baidu")});
    test_support::CapturedOutput output;
    const std::unique_ptr<PublishDialog> made = make_dialog();
    PublishDialog& dialog = *made;
    dialog.show();
    box(dialog, QStringLiteral("weibo"))->setChecked(false);

    confirm(dialog);

    // The dialog closes on confirm without waiting for the jobs, so this is checked before any of
    // them is awaited.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Waiting for the end and not just the start means the entry is complete before it is read
    // below without the lock.
    ASSERT_TRUE(wait_until([&] { return log->finished() == 1; }));
    const JobLog::Call& call = log->calls.at(0);
    EXPECT_EQ(call.name, QStringLiteral("publish_toutiao_video"));
    EXPECT_EQ(call.gid, gid_);
    EXPECT_EQ(call.username, QStringLiteral("user_toutiao"));
    EXPECT_EQ(call.titles, (QStringList{QStringLiteral("第一条"), QStringLiteral("第二条")}));

    const QStringList lines = output.messages();
    EXPECT_TRUE(lines.contains(QStringLiteral("没有publish_qutoutiao_video方法")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("开始发布任务。。。")));
    // A platform without a box is passed over silently, whereas a ticked one without a publisher
    // is named in the output.
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("baidu")));
    EXPECT_EQ(log->started(), 1) << "weibo unticked and baidu has no box: neither is published";
}

TEST_F(PublishDialogTest, PlatformsArePublishedInTheOrderTheirAccountsWereStored) {
    // One worker makes the queue order the order the jobs start in.
    QFile settings(app_.file(QStringLiteral("static/publishing.json")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(R"({"publish_workers": 1})");
    // Closing flushes the text, so the whole setting is on disk before the confirm. The service
    // was built by the fixture earlier, so the value has to be read after construction.
    settings.close();
    // Deliberately unlike the form, where the box for xhs is the last one; an implementation that
    // walked the boxes would fail.
    const QStringList stored = {QStringLiteral("xhs"), QStringLiteral("toutiao"), QStringLiteral("douyin"),
                                QStringLiteral("bilibili"), QStringLiteral("eastday")};
    add_accounts(stored);
    auto log = std::make_shared<JobLog>();
    std::vector<std::unique_ptr<test_support::ReplacedJobs>> jobs;
    for (const QString& tag : stored) jobs.push_back(recording_job(log, tag));
    // The dialog is a temporary destroyed at the end of this statement, so the jobs cannot depend
    // on it.
    confirm(*make_dialog());

    ASSERT_TRUE(wait_until([&] { return log->finished() == 5; }));
    QStringList started;
    for (const JobLog::Call& call : log->calls) started << call.name;
    QStringList expected;
    for (const QString& tag : stored) expected << QStringLiteral("publish_") + tag + QStringLiteral("_video");
    EXPECT_EQ(started, expected);
}

TEST_F(PublishDialogTest, AllUntickedQueuesNothingButStillAnnouncesAndCloses) {
    auto log = std::make_shared<JobLog>();
    const auto toutiao = recording_job(log, QStringLiteral("toutiao"));
    const auto baidu = recording_job(log, QStringLiteral("baidu"));
    add_accounts({QStringLiteral("toutiao"), QStringLiteral("baidu")});
    test_support::CapturedOutput output;
    const std::unique_ptr<PublishDialog> made = make_dialog();
    PublishDialog& dialog = *made;
    dialog.show();
    // Clears the enabled platform boxes as well, which leaves nothing to queue.
    box(dialog, QStringLiteral("all"))->setChecked(false);

    confirm(dialog);

    EXPECT_FALSE(dialog.isVisible());
    // An exact match: the announcement appears once and nothing is reported about baidu.
    EXPECT_EQ(output.messages(), QStringList{QStringLiteral("开始发布任务。。。")});
    // Zero calls proves something only once the pool is idle; before that a queued job could still
    // start.
    ASSERT_TRUE(pool_.wait_for_done(10000));
    EXPECT_EQ(log->started(), 0);
}

TEST_F(PublishDialogTest, FivePlatformsRunAsManyAtATimeAsSetAndOutliveTheDialog) {
    const QStringList tags = {QStringLiteral("toutiao"), QStringLiteral("weibo"), QStringLiteral("douyin"),
                              QStringLiteral("kuaishou"), QStringLiteral("xhs")};
    add_accounts(tags);
    struct Case {
        const char* settings;  // static/publishing.json, or nothing for the delivered one
        int workers;
    };
    // The order matters: the first case needs the delivered settings, which the later ones
    // overwrite. A worker count of 0 falls back to 3.
    const Case cases[] = {{nullptr, 3}, {R"({"publish_workers": 4})", 4}, {R"({"publish_workers": 0})", 3}};
    for (const Case& c : cases) {
        if (c.settings) {
            QFile settings(app_.file(QStringLiteral("static/publishing.json")));
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
            settings.write(c.settings);
        }
        auto log = std::make_shared<JobLog>();
        // Closed before the confirm, so each job stops inside its thread. With 4 workers and five
        // platforms, four jobs are held and the fifth stays queued.
        log->gate_open = false;
        std::vector<std::unique_ptr<test_support::ReplacedJobs>> jobs;
        for (const QString& tag : tags)
            jobs.push_back(recording_job(log, tag, tag == QStringLiteral("toutiao")));
        confirm(*make_dialog());

        ASSERT_TRUE(wait_until([&] { return log->started() == c.workers; })) << c.workers;
        // Every thread of the batch is held inside a job, so no further job can have started.
        EXPECT_EQ(pool_.busy_threads(), c.workers);
        EXPECT_EQ(log->started(), c.workers) << "a job started while the pool was full";

        // Releases the held jobs; those still queued find the gate open and pass through without
        // waiting.
        log->open_gate();
        ASSERT_TRUE(wait_until([&] { return log->finished() == 5; }));
        // Checked again at the end, because the queued jobs that followed must not have pushed the
        // number above the limit.
        EXPECT_EQ(log->max_running, c.workers);
        // A set drops duplicates, so five finished jobs with one platform run twice would leave
        // four names.
        std::set<QString> names;
        for (const JobLog::Call& call : log->calls) names.insert(call.name);
        EXPECT_EQ(names.size(), 5u) << "every platform ran once, although the toutiao job failed";
    }
}

}  // namespace

}  // namespace widgets
