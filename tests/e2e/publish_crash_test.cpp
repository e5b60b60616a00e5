#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "app/startup.h"
#include "browser/cookie_file.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/pause.h"
#include "core/worker_pool.h"
#include "platforms/publishing_service.h"
#include "sites/toutiao_site.h"
#include "store/db.h"
#include "store/ledger.h"
#include "support/accounts.h"
#include "support/app_dir.h"
#include "support/child_mode.h"
#include "support/program_run.h"
#include "widgets/factories.h"

namespace {

// Slow enough that the test sees the second item between its final click and its end.
constexpr double kPauseScale = 0.05;

const QStringList kTitles{QStringLiteral("第一条"), QStringLiteral("第二条"), QStringLiteral("第三条"),
                          QStringLiteral("第四条")};

void open_store(const QString& dir) {
    store::DB::open(dir + QStringLiteral("/db.db"), dir + QStringLiteral("/static/ins.sql"));
}

// The program's publish run over the task list of the folder given, for the group given: killed by the test.
const test_support::ChildMode publish_run("publish-run", [](const QStringList& arguments) {
    const QString dir = arguments.value(0);
    locations::set_app_path_for_tests(dir);
    qputenv("HOME", (dir + QStringLiteral("/home")).toUtf8());
    open_store(dir);
    logger::setup(dir + QStringLiteral("/static/log"), STDERR_FILENO);
    core::set_pause_scale_for_tests(kPauseScale);
    core::WorkerPool pool;
    platforms::PublishingService service(pool);
    std::vector<VideoItem> items = store::video_list();
    std::reverse(items.begin(), items.end());
    const qint64 gid = arguments.value(1).toLongLong();
    service.publish(gid, store::setting_account_select(gid, 1), items);
    pool.wait_for_done();
    return 0;
});

LedgerRow record_titled(const std::vector<LedgerRow>& rows, const QString& title) {
    for (const LedgerRow& row : rows)
        if (row.video_title == title) return row;
    return {};
}

std::vector<LedgerRow> all_records() {
    return store::ledger_rows(store::ledger_find({}));
}

class PublishCrashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        site.start();
        app.write_hosts(site.base());
        account = test_support::make_account(QStringLiteral("toutiao"));
        browser::save_cookie_file(browser::cookie_file_path(QStringLiteral("toutiao_"), account.id),
                                  nlohmann::ordered_json::array({site.session_cookie()}));
        for (const QString& title : kTitles) {
            VideoItem item;
            item.video_title = title;
            item.video_desc = title;
            item.video_path = media(title + QStringLiteral(".mp4"));
            item.image_path = media(title + QStringLiteral(".jpg"));
            item.keys = {QStringLiteral("旅游"), QStringLiteral("美食"), QStringLiteral("风景")};
            store::video_insert(item);
        }
    }
    void TearDown() override { core::set_pause_scale_for_tests(1); }

    QString media(const QString& name) {
        QFile file(app.file(name));
        file.open(QIODevice::WriteOnly);
        file.write("bytes of " + name.toUtf8());
        return file.fileName();
    }

    // Titles the stand-in received, one entry per submission.
    QStringList submitted_titles() const {
        QStringList titles;
        for (const nlohmann::json& submission : site.submissions())
            titles << QString::fromStdString(submission.value("title", std::string()));
        return titles;
    }

    // Waits until the second item has been clicked out and its record says it is at the final click.
    bool second_item_at_its_submit() const {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 120000) {
            const LedgerRow second = record_titled(all_records(), kTitles[1]);
            if (second.state == LedgerState::running && second.step == QStringLiteral("提交发布") &&
                submitted_titles().contains(kTitles[1]))
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    test_support::TestAppDir app;
    sites::ToutiaoSite site;
    AccountRecord account;
};

// One item out, one at its final click, two waiting: a killed program leaves exactly that on record, the next
// start says so, and the retry sends only the two that never went; pressed again on either run it sends
// nothing, so the stand-in gets each item once in all.
TEST_F(PublishCrashTest, KilledMidRunLeavesPublishedUnconfirmedAndFailedAndTheRetrySendsOnlyTheFailed) {
    std::unique_ptr<QProcess> child = test_support::ChildMode::start(
        QStringLiteral("publish-run"), {app.path(), QString::number(account.gid)});
    ASSERT_TRUE(child->waitForStarted());
    const bool at_submit = second_item_at_its_submit();
    ::kill(static_cast<pid_t>(child->processId()), SIGKILL);
    child->waitForFinished();
    ASSERT_TRUE(at_submit) << "the run never reached the second item's submit";
    EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);

    store::DB::close();
    const QStringList boxes = test_support::run_program_once().boxes;
    ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("2项未发布（程序中断），1项已点击提交，结果未确认")))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("结果未确认的项目可能已发布，请先在平台后台确认")))
        << boxes[0].toStdString();

    open_store(app.path());
    const std::vector<LedgerRow> after_crash = all_records();
    ASSERT_EQ(after_crash.size(), 4u);
    const struct {
        QString title;
        LedgerState state;
        QString reason;
    } expected[] = {
        {kTitles[0], LedgerState::published, QString()},
        {kTitles[1], LedgerState::unconfirmed,
         QStringLiteral("程序中断于提交之后，可能已发布，请先在平台后台确认")},
        {kTitles[2], LedgerState::failed, QStringLiteral("程序中断")},
        {kTitles[3], LedgerState::failed, QStringLiteral("程序中断")},
    };
    for (const auto& c : expected) {
        const LedgerRow row = record_titled(after_crash, c.title);
        EXPECT_EQ(ledger_state_key(row.state), ledger_state_key(c.state)) << c.title.toStdString();
        EXPECT_EQ(row.reason, c.reason) << c.title.toStdString();
    }
    // A second start finds nothing left to settle.
    store::DB::close();
    EXPECT_TRUE(test_support::run_program_once().boxes.isEmpty());
    open_store(app.path());

    core::set_pause_scale_for_tests(kPauseScale);
    core::WorkerPool pool;
    platforms::PublishingService service(pool);
    const qint64 interrupted = after_crash.front().run_id;
    const qint64 retried = service.retry(interrupted, {});
    ASSERT_NE(retried, 0);
    // A second press before the retry's jobs ran, the same run again once they ended, and the retry's own
    // run: none has anything left to publish.
    EXPECT_EQ(service.retry(interrupted, {}), 0);
    pool.wait_for_done();
    EXPECT_EQ(service.retry(interrupted, {}), 0);
    EXPECT_EQ(service.retry(retried, {}), 0);
    pool.wait_for_done();
    ASSERT_TRUE(site.wait_for_submissions(4));
    QStringList titles = submitted_titles();
    titles.sort();
    QStringList each_once = kTitles;
    each_once.sort();
    EXPECT_EQ(titles, each_once);
    EXPECT_EQ(store::ledger_run_rows(retried, LedgerState::published).size(), 2u);
    for (const QString& title : {kTitles[2], kTitles[3]}) {
        const LedgerRow before = store::ledger_rows({record_titled(after_crash, title).id}).at(0);
        EXPECT_EQ(ledger_state_key(before.state), QStringLiteral("retried")) << title.toStdString();
    }
}

}  // namespace
