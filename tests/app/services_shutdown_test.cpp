#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <memory>

#include "app/services.h"
#include "core/running_job.h"
#include "store/db.h"
#include "store/ledger.h"
#include "support/accounts.h"
#include "support/app_dir.h"
#include "support/qt_helpers.h"
#include "support/replaced_jobs.h"

namespace {

VideoItem titled(qint64 id, const QString& title) {
    VideoItem item;
    item.id = id;
    item.video_title = title;
    return item;
}

// Quitting with a paced run part-way: the program does not sit out the pace, and the items it never started
// say so in the ledger.
TEST(ServicesShutdown, AQuitDropsThePacedItemsNotDueAndRecordsThatTheyDidNotRun) {
    test_support::StartedAppDir app;
    const AccountRecord account = test_support::make_account(QStringLiteral("toutiao"));
    test_support::ReplacedJobs toutiao(QStringLiteral("toutiao"));
    std::atomic<int> published{0};
    toutiao.publish([&](qint64, const AccountRecord&, const std::vector<VideoItem>& items) {
        published += static_cast<int>(items.size());
        return true;
    });
    auto services = std::make_unique<Services>();
    AccountMap accounts;
    accounts.emplace(QStringLiteral("toutiao"), account);
    services->publishing.publish(
        account.gid, accounts,
        {titled(1, QStringLiteral("一")), titled(2, QStringLiteral("二")), titled(3, QStringLiteral("三"))},
        std::chrono::minutes(10));
    const auto state_of = [](const QString& title) {
        for (const LedgerRow& row : store::ledger_rows(store::ledger_find({})))
            if (row.video_title == title) return row;
        return LedgerRow{};
    };
    // The first item is out and the second sits out its pace.
    ASSERT_TRUE(test_support::wait_until([] {
        for (const core::JobView& job : core::running_jobs())
            if (job.step == QStringLiteral("等待发布间隔")) return true;
        return false;
    }));

    QElapsedTimer quitting;
    quitting.start();
    services.reset();
    // Far below the ten minutes the next item was due in.
    EXPECT_LT(quitting.elapsed(), 60000);

    EXPECT_EQ(published, 1);
    for (const QString& title : {QStringLiteral("二"), QStringLiteral("三")}) {
        const LedgerRow row = state_of(title);
        EXPECT_EQ(ledger_state_key(row.state), QStringLiteral("failed")) << title.toStdString();
        EXPECT_EQ(row.reason, QStringLiteral("程序退出，未发布")) << title.toStdString();
    }
}

}  // namespace
