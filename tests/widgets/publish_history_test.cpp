/*
 * Checks the publishing history page and its retry dialog against ledger records that the tests
 * write themselves. The fixture stores one run for one account and puts each record in a chosen
 * state. The first test filters the page, exports the view as CSV and has Python parse it, so the
 * quoting is judged by an independent reader and python3 must be installed. The second replaces
 * the platform's publish job, confirms the retry dialog and, once the pool has finished, compares
 * the titles that reached the job with those chosen.
 */
#include "widgets/publish_history.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <mutex>

#include "core/worker_pool.h"
#include "platforms/publishing_service.h"
#include "store/db.h"
#include "store/ledger.h"
#include "support/accounts.h"
#include "support/app_dir.h"
#include "support/replaced_jobs.h"
#include "widgets/ledger_table_model.h"
#include "widgets/retry_failed_dialog.h"

namespace widgets {

namespace {

VideoItem titled(const QString& title) {
    VideoItem item;
    item.video_title = title;
    return item;
}

// The CSV file as Python's csv module reads it: one line per row, cells joined by a unit separator.
QStringList read_with_python(const QString& path) {
    QProcess python;
    // The utf-8-sig codec drops the byte order mark, so the first heading compares equal. A line
    // break inside a cell becomes a backslash and an n, which keeps each row on one output line.
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv, sys\n"
                        "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                        "    for row in csv.reader(f):\n"
                        "        sys.stdout.write('\\x1f'.join(row).replace('\\n', '\\\\n') + '\\n')\n"),
         path});
    // If Python cannot start, the output stays empty and the caller's line count fails.
    python.waitForFinished();
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class PublishHistoryTest : public ::testing::Test {
  protected:
    // One run of the account's group with these titles, each record left in the state given.
    qint64 run_with(const std::vector<std::pair<QString, LedgerState>>& titles) {
        std::vector<VideoItem> items;
        for (const auto& [title, state] : titles) items.push_back(titled(title));
        // The items are copied into the target, so the record ids must later be read from targets,
        // not from the local list.
        std::vector<LedgerTarget> targets{{QStringLiteral("toutiao"), account.id, account.username, items}};
        const qint64 run = store::ledger_run_create(account.gid, QStringLiteral("一组"), targets);
        // Records wanted as queued get no finishing call and stay as the run created them.
        for (std::size_t i = 0; i < titles.size(); ++i)
            if (titles[i].second != LedgerState::queued)
                store::ledger_finish(targets[0].items[i].ledger_record, titles[i].second,
                                     QStringLiteral("原因，含逗号"));
        return run;
    }

    // Members are built in this order and destroyed in reverse: the app directory is there before
    // the account is made, and the pool outlives the service built on it.
    test_support::TestAppDir app;
    AccountRecord account = test_support::make_account(QStringLiteral("toutiao"), QStringLiteral("号\"一\""));
    core::WorkerPool pool;
    platforms::PublishingService service{pool};
};

TEST_F(PublishHistoryTest, TheCsvOfAFilteredViewReadsBackAsTheRowsShown) {
    // The first three titles need CSV quoting for a quote, a comma and a line break; the last
    // three begin with =, @ and -, which a spreadsheet could take for a formula.
    const QString titles[] = {QStringLiteral("他说\"你好\""),   QStringLiteral("甲, 乙"),
                              QStringLiteral("第一行\n第二行"), QStringLiteral("=HYPERLINK(\"x\")"),
                              QStringLiteral("@cmd"),           QStringLiteral("-2+3")};
    std::vector<std::pair<QString, LedgerState>> failed;
    for (const QString& title : titles) failed.push_back({title, LedgerState::failed});
    // The one record the filter must drop: the page shows seven rows before filtering and six
    // after.
    failed.push_back({QStringLiteral("已发布不导出"), LedgerState::published});
    run_with(failed);

    PublishHistory page(service);
    page.onShow();
    EXPECT_EQ(page.model().rowCount(), 7);
    auto* state = page.findChild<QComboBox*>(QStringLiteral("comboBox_state"));
    ASSERT_NE(state, nullptr);
    state->setCurrentIndex(state->findText(QStringLiteral("失败")));
    page.query();
    ASSERT_EQ(page.model().rowCount(), 6);

    const QString path = app.file(QStringLiteral("记录.csv"));
    ASSERT_TRUE(page.export_csv_to(path));
    EXPECT_TRUE(test_support::read_bytes(path).startsWith("\xEF\xBB\xBF\"时间\""));
    const QStringList lines = read_with_python(path);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0].split(QChar(0x1f)), LedgerTableModel::headings());
    for (int row = 0; row < 6; ++row) {
        QStringList shown;
        for (int column = 0; column < page.model().columnCount(); ++column)
            shown << page.model().index(row, column).data().toString();
        // A cell a spreadsheet would run as a formula comes back led by an apostrophe, and only such a cell.
        QString title = shown[4];
        // The title -2+3 is expected back as '-2+3. The title variable keeps the unprefixed text
        // for the failure message.
        if (QStringLiteral("=+-@").contains(title.front())) shown[4] = QLatin1Char('\'') + title;
        EXPECT_EQ(lines[row + 1].split(QChar(0x1f)), QStringList(shown).replaceInStrings("\n", "\\n"))
            << title.toStdString();
    }
}

TEST_F(PublishHistoryTest, RetrySendsTheFailedAndOnlyTheTickedUnconfirmedOnTheSameAccount) {
    const qint64 run = run_with({{QStringLiteral("成功"), LedgerState::published},
                                 {QStringLiteral("失败"), LedgerState::failed},
                                 {QStringLiteral("草稿"), LedgerState::draft},
                                 {QStringLiteral("未确认甲"), LedgerState::unconfirmed},
                                 {QStringLiteral("未确认乙"), LedgerState::unconfirmed}});
    // The replaced job runs through the pool, so what it records is guarded by a lock.
    std::mutex lock;
    QStringList sent;
    qint64 sent_to = 0;
    test_support::ReplacedJobs jobs(QStringLiteral("toutiao"));
    jobs.publish([&](qint64, const AccountRecord& to, const std::vector<VideoItem>& items) {
        std::lock_guard guard(lock);
        sent_to = to.id;
        for (const VideoItem& item : items) sent << item.video_title;
        return true;
    });

    RetryFailedDialog dialog(service, run);
    ASSERT_TRUE(dialog.has_choices());
    auto* warning = dialog.findChild<QLabel*>(QStringLiteral("label_unconfirmed"));
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->text().contains(QStringLiteral("可能已发布，请先在平台后台确认")));
    auto* failed = dialog.findChild<QListWidget*>(QStringLiteral("listWidget_failed"));
    auto* unconfirmed = dialog.findChild<QListWidget*>(QStringLiteral("listWidget_unconfirmed"));
    ASSERT_EQ(failed->count(), 1);
    EXPECT_TRUE(failed->item(0)->text().contains(QStringLiteral("失败")));
    // Five records went in and three are offered: the published one and the draft appear in
    // neither list.
    ASSERT_EQ(unconfirmed->count(), 2);
    EXPECT_EQ(unconfirmed->item(0)->checkState(), Qt::Unchecked);
    // Ticking the second alone shows that the first unconfirmed title stays behind.
    unconfirmed->item(1)->setCheckState(Qt::Checked);

    dialog.confirm();
    // The results are read without the lock below, so the pool has to finish first.
    pool.wait_for_done();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(sent, (QStringList{QStringLiteral("失败"), QStringLiteral("未确认乙")}));
    EXPECT_EQ(sent_to, account.id);
}

}  // namespace

}  // namespace widgets
