/*
 * Seeds the ledger with two runs of one account that stopped at different points, starts the
 * program once with "yes" as the answer to its box, then reads the ledger back. The store is
 * closed before the program runs and opened again afterwards. The ids of the two seeded runs are
 * what separates the old rows from those the retry wrote.
 */
#include "app/interrupted_runs.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <set>

#include "store/db.h"
#include "store/ledger.h"
#include "support/accounts.h"
#include "support/app_dir.h"
#include "support/program_run.h"
#include "support/replaced_jobs.h"
#include "widgets/factories.h"

namespace {

VideoItem task_item(qint64 id, const QString& title) {
    VideoItem item;
    item.id = id;
    item.video_title = title;
    return item;
}

// Two runs a killed program left part-way on one account: the box names both, and its "重发失败项" sends
// again only what never reached the final click, each run's items in a new run of their own.
TEST(InterruptedRuns, TheStartBoxNamesEveryRunAndItsRetrySendsOnlyWhatNeverWentOut) {
    test_support::TestAppDir app;
    const AccountRecord account = test_support::make_account(QStringLiteral("toutiao"));
    std::vector<LedgerTarget> morning{
        {QStringLiteral("toutiao"),
         account.id,
         account.username,
         {task_item(1, QStringLiteral("一")), task_item(2, QStringLiteral("二")),
          task_item(3, QStringLiteral("三"))}}};
    // Creating the run also fills in ledger_record on the items of the list passed in, so the list
    // has to be a named variable and the next lines can address single rows.
    const qint64 first = store::ledger_run_create(account.gid, QStringLiteral("早班组"), morning);
    store::ledger_finish(morning[0].items[0].ledger_record, LedgerState::published);
    // The true puts item 2 past the final click, so the box reports it as unconfirmed and the
    // retry leaves it out. Item 1 is finished and item 3 stays as created, which leaves 三 as the
    // morning's one item to send again.
    store::ledger_running(morning[0].items[1].ledger_record, QStringLiteral("提交发布"), true);
    std::vector<LedgerTarget> evening{
        {QStringLiteral("toutiao"), account.id, account.username, {task_item(4, QStringLiteral("四"))}}};
    const qint64 second = store::ledger_run_create(account.gid, QStringLiteral("晚班组"), evening);
    store::DB::close();

    // No browser: the retry's own run is what this test reads.
    test_support::ReplacedJobs toutiao(QStringLiteral("toutiao"));
    toutiao.publish([](qint64, const AccountRecord&, const std::vector<VideoItem>&) { return true; });
    const test_support::ProgramRun run = test_support::run_program_once(QMessageBox::Yes);
    EXPECT_EQ(run.status, 0);
    const QStringList& boxes = run.boxes;

    ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    const QStringList lines = boxes[0].split(QLatin1Char('\n'));
    // Keeps the indexes 1 and 2 below in range; the runs are expected after the first line, in the
    // order they were created.
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[1].contains(
        QStringLiteral("（分组：早班组）：1项未发布（程序中断），1项已点击提交，结果未确认")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("（分组：晚班组）：1项未发布（程序中断）")))
        << lines[2].toStdString();

    store::DB::open(app.file(QStringLiteral("db.db")), app.file(QStringLiteral("static/ins.sql")));
    std::set<qint64> retry_runs;
    QStringList sent_again;
    for (const LedgerRow& row : store::ledger_rows(store::ledger_find({}))) {
        if (row.run_id == first || row.run_id == second) continue;
        // A set, so two items retried under one run would give size 1 instead of 2.
        retry_runs.insert(row.run_id);
        sent_again << row.video_title;
    }
    sent_again.sort();
    EXPECT_EQ(sent_again, QStringList({QStringLiteral("三"), QStringLiteral("四")}));
    EXPECT_EQ(retry_runs.size(), 2u) << "each interrupted run is retried as itself";
}

}  // namespace
