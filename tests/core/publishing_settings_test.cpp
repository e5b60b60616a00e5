/*
 * Writes static/publishing.json in the test's application folder and checks what
 * PublishingSettings::load() makes of it. A broken text must give the defaults and a problem
 * naming the fault; a good one, loaded last, must give its own values and no problem. The same
 * path is rewritten before each load, so load() has to read it afresh.
 */
#include "core/publishing_settings.h"

#include <gtest/gtest.h>

#include <QFile>

#include "support/app_dir.h"

namespace {

void write_file(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// One wrong member sets the whole file aside: a remote address beside it is not used either.
TEST(PublishingSettings, ABrokenPublishingFileFallsBackToEveryDefault) {
    const test_support::TestAppDir app(false);
    const QString path = app.file(QStringLiteral("static/publishing.json"));
    struct Case {
        QByteArray text;
        const char* named;
    };
    // Three of the four texts carry a well-formed address beside the fault, so an empty
    // remote_webdriver shows it was dropped with the rest. The last text breaks off after a comma
    // and is not JSON at all.
    const Case cases[] = {
        {R"({"remote_webdriver": "http://127.0.0.1:4444", "publish_workers": "many"})", "publish_workers"},
        {R"({"remote_webdriver": "http://127.0.0.1:4444", "publish_workers": 0})", "publish_workers"},
        {R"({"remote_webdriver": 4444})", "remote_webdriver"},
        {R"({"remote_webdriver": "http://127.0.0.1:4444",)", "not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        write_file(path, c.text);
        const core::PublishingSettings settings = core::PublishingSettings::load();
        EXPECT_TRUE(settings.remote_webdriver.isEmpty());
        EXPECT_EQ(settings.publish_workers, core::PublishingSettings::kDefaultWorkers);
        EXPECT_EQ(settings.remote_queue_wait_seconds, core::PublishingSettings::kDefaultQueueWaitSeconds);
        EXPECT_TRUE(settings.problem.contains(QString::fromLatin1(c.named)))
            << settings.problem.toStdString();
    }
    // The address is written with a trailing slash and expected back without it.
    write_file(path, R"({"remote_webdriver": "http://127.0.0.1:4444/", "publish_workers": 5})");
    const core::PublishingSettings used = core::PublishingSettings::load();
    EXPECT_EQ(used.remote_webdriver, QStringLiteral("http://127.0.0.1:4444"));
    EXPECT_EQ(used.publish_workers, 5);
    EXPECT_TRUE(used.problem.isEmpty());
}

}  // namespace
