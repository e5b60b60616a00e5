#include <gtest/gtest.h>

#include <QApplication>

#include "child_mode.h"
#include "core/sibling_program.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests re-run this binary instead of forking a process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QApplication app(argc, argv);
    // The programs the code under test starts beside itself are those of the build.
    locations::set_sibling_dir_for_tests(QStringLiteral(ZADEVIV_BINARY_DIR));
    if (const std::optional<int> status = test_support::ChildMode::run_if_asked(argc, argv)) return *status;
    return RUN_ALL_TESTS();
}
