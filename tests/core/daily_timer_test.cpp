// The daily timer on a test clock: when it is due, that it fires then and moves on a day, and that it is off
// without a time.
#include "core/daily_timer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "support/qt_helpers.h"

namespace {

TEST(DailyTimer, DueTodayOrTomorrowAndFiresOnTheClock) {
    core::DailyTimer timer;
    int fired = 0;
    QObject::connect(&timer, &core::DailyTimer::fired, [&fired] { ++fired; });
    const QDateTime start(QDate(2024, 5, 1), QTime(8, 59, 59, 800));
    QElapsedTimer running;
    running.start();
    timer.set_clock_for_tests([&] { return start.addMSecs(running.elapsed()); });
    EXPECT_FALSE(timer.next_due().isValid());

    timer.set_time(QTime(8, 0));
    EXPECT_EQ(timer.next_due(), QDateTime(QDate(2024, 5, 2), QTime(8, 0)));
    timer.set_time(std::nullopt);
    EXPECT_FALSE(timer.next_due().isValid());

    timer.set_time(QTime(9, 0));
    EXPECT_EQ(timer.next_due(), QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
    ASSERT_TRUE(test_support::wait_until([&fired] { return fired > 0; }, 30000));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timer.next_due(), QDateTime(QDate(2024, 5, 2), QTime(9, 0)));
}

}  // namespace
