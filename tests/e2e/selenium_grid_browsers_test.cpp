/*
 * Checks publishing through browsers that run on a Selenium Grid instead of beside the app. The
 * tests of a suite share one Grid, while each test gets its own app folder, whose settings file
 * carries the remote address for the browser factory. The first tests cover remote ends that give
 * no browser, and files that must reach a remote one unchanged. The derived fixture adds a served
 * Toutiao site, an account and saved cookies, and runs the publish job directly, once to success
 * and once with the browser killed midway.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <thread>

#include "browser/cookie_file.h"
#include "browser/webdriver_factory.h"
#include "core/log.h"
#include "core/pause.h"
#include "platforms/platform_catalogue.h"
#include "sites/stand_in_site.h"
#include "sites/toutiao_site.h"
#include "support/accounts.h"
#include "support/app_dir.h"
#include "support/browser_processes.h"
#include "support/captured_output.h"
#include "support/loopback_server.h"
#include "support/qt_print.h"
#include "support/selenium_grid.h"

namespace {

const QString kStars(48, QLatin1Char('*'));

// One Grid for the whole file: starting one takes seconds.
test_support::SeleniumGrid* grid = nullptr;

// Publishing browsers on a Selenium Grid of the test's own. The executable folder has no chromedriver, so
// a browser that starts at all started on the Grid.
class GridTest : public ::testing::Test {
  protected:
    // googletest runs this once per suite, and the derived suite inherits it, so that suite gets a
    // Grid of its own after this one's is deleted.
    static void SetUpTestSuite() { grid = new test_support::SeleniumGrid(); }
    static void TearDownTestSuite() {
        delete grid;
        grid = nullptr;
    }

    void SetUp() override {
        QFile::remove(app.file(QStringLiteral("static/extensions/chromedriver")));
        logger::setup(app.file(QStringLiteral("static/log")), STDERR_FILENO);
    }

    // Replaces the whole settings file, so a later call in the same test overrides the earlier
    // address. The queue wait is in seconds and defaults to 300.
    void use_remote(const QString& address, int queue_wait_seconds = 300) {
        QFile settings(app.file(QStringLiteral("static/publishing.json")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(QStringLiteral(R"({"remote_webdriver": "%1", "remote_queue_wait_seconds": %2})")
                           .arg(address)
                           .arg(queue_wait_seconds)
                           .toUtf8());
    }
    void require_grid() {
        ASSERT_TRUE(grid->failure().isEmpty()) << grid->failure().toStdString();
        use_remote(grid->base());
    }
    QString media(const QString& name, const QByteArray& bytes) {
        const QString path = app.file(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    test_support::TestAppDir app;
};

TEST_F(GridTest, ARemoteEndThatGivesNoBrowserGetsOneClearLineBeforeTheFailureLines) {
    test_support::LoopbackServer refusing;
    refusing.server().Post("/session", [](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        response.set_content(
            R"({"value": {"error": "session not created", "message": "no node offers chrome"}})",
            "application/json");
    });
    refusing.start();
    // Answers after 2.5 seconds, longer than the 1 second its case allows, so the wait runs out
    // before the 500 arrives.
    test_support::LoopbackServer busy;
    busy.server().Post("/session", [](const httplib::Request&, httplib::Response& response) {
        QThread::msleep(2500);
        response.status = 500;
        response.set_content("{}", "application/json");
    });
    busy.start();
    test_support::LoopbackServer closed;
    closed.start();
    // Starting and then stopping a server yields an address on which nothing listens any more.
    const QString closed_address = closed.base();
    closed.server().stop();

    struct Case {
        QString address;
        int queue_wait;
        QString line;
    };
    const Case cases[] = {
        {closed_address, 300, QStringLiteral("无法连接远程浏览器服务：") + closed_address},
        {refusing.base(), 300, QStringLiteral("远程浏览器服务拒绝创建浏览器：no node offers chrome")},
        {busy.base(), 1, QStringLiteral("远程浏览器服务1秒内没有空闲浏览器，本次发布未开始：") + busy.base()},
    };
    // The settings are rewritten for each case and take effect when a browser is next asked for,
    // so one test can walk through the three failures. Each gives its own line first, followed by
    // the same three lines.
    for (const Case& c : cases) {
        use_remote(c.address, c.queue_wait);
        test_support::CapturedOutput output;
        EXPECT_EQ(browser::get_webdriver_instance(true, browser::BrowserUse::Publishing), nullptr);
        EXPECT_EQ(output.messages(), QStringList({c.line, kStars, QStringLiteral("连接浏览器失败"), kStars}))
            << c.address.toStdString();
    }
}

TEST_F(GridTest, FilesTypedIntoARemoteBrowserArriveByteIdentical) {
    require_grid();
    sites::StandInSite site;
    site.page("/upload", [](const httplib::Request&) {
        return R"HTML(<!doctype html><html><head><meta charset="utf-8"><script src="/stand-in.js"></script></head>
<body><input type="file" id="file" onchange="standIn.upload(this, 'video')"></body></html>)HTML";
    });
    site.start();
    // 3145729 bytes, one past a multiple of four: the fill writes 786432 whole words. The fixed
    // seed gives the same words on each run.
    QByteArray large(3 * 1024 * 1024 + 1, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(large.data()), large.size() / 4);
    struct Case {
        QString name;
        QByteArray bytes;
    };
    // An empty file, a name with a space and content with a zero byte, and a large file with a
    // non-ASCII name. The length 22 is given because a plain C string would end at the zero, after
    // 10 bytes.
    const Case cases[] = {
        {QStringLiteral("空.mp4"), QByteArray()},
        {QStringLiteral("clip one.mp4"), QByteArray("short clip\0with a zero", 22)},
        {QStringLiteral("大 视频.mp4"), large},
    };

    std::unique_ptr<browser::WebDriver> driver =
        browser::get_webdriver_instance(true, browser::BrowserUse::Publishing);
    ASSERT_NE(driver, nullptr) << grid->log().toStdString();
    EXPECT_EQ(grid->sessions().size(), 1);
    size_t sent = 0;
    for (const Case& c : cases) {
        const QString local = media(c.name, c.bytes);
        // The local path means nothing to a browser on another machine, so upload_path returns the
        // path on the remote side, with the file name kept, and that is what gets typed.
        const QString remote = driver->upload_path(local);
        EXPECT_NE(remote, local);
        EXPECT_TRUE(remote.endsWith(QLatin1Char('/') + c.name)) << remote.toStdString();
        driver->get(site.base() + QStringLiteral("/upload"));
        driver->find_element(browser::By::XPath, QStringLiteral("//input[@id=\"file\"]")).send_keys(remote);
        ++sent;
        // Uploads arrive in their own time, so this polls up to 200 times 25 ms, or 5 seconds, for
        // the count to reach what was sent.
        for (int tries = 0; tries < 200 && site.uploads().size() < sent; ++tries) QThread::msleep(25);
        ASSERT_EQ(site.uploads().size(), sent) << c.name.toStdString();
        const sites::Upload& arrived = site.uploads().back();
        EXPECT_EQ(QString::fromStdString(arrived.file_name), c.name);
        // Compared as a plain condition, so a mismatch prints the two sizes and not megabytes of
        // content.
        EXPECT_TRUE(arrived.bytes == c.bytes.toStdString())
            << c.name.toStdString() << ": " << arrived.bytes.size() << " bytes arrived of " << c.bytes.size();
    }
    driver->quit();
    // The Grid frees the slot a moment after the session ended.
    for (int tries = 0; tries < 100 && !grid->sessions().isEmpty(); ++tries) QThread::msleep(50);
    EXPECT_TRUE(grid->sessions().isEmpty());
}

// The Toutiao publish job on the Grid, logged in by saved cookies, at shortened pauses.
class GridToutiaoTest : public GridTest {
  protected:
    // The order matters: the Grid address goes into the base fixture's app folder, the site must
    // be running before its address is written, and the cookie file is named after the id of the
    // account made just before.
    void SetUp() override {
        GridTest::SetUp();
        require_grid();
        core::set_pause_scale_for_tests(0.01);
        site.start();
        app.write_hosts(site.base());
        account = test_support::make_account(QStringLiteral("toutiao"));
        browser::save_cookie_file(browser::cookie_file_path(QStringLiteral("toutiao_"), account.id),
                                  browser::Json::array({site.session_cookie()}));
    }
    void TearDown() override { core::set_pause_scale_for_tests(1); }

    VideoItem item(const QString& stem, const QString& title, const QByteArray& video) {
        VideoItem made;
        made.video_title = title;
        made.video_desc = title + QStringLiteral("的简介");
        made.video_path = media(stem + QStringLiteral(".mp4"), video);
        made.image_path = media(stem + QStringLiteral(".jpg"), "cover of " + stem.toUtf8());
        made.original = 2;
        return made;
    }
    std::pair<bool, QStringList> publish(const std::vector<VideoItem>& items) {
        test_support::CapturedOutput output;
        const bool result = (*platforms::find_publish_job(QStringLiteral("publish_toutiao_video")))(
            account.gid, account, items);
        return {result, output.messages()};
    }
    // For example, "发布视频成功：" with the title "远程发布一" gives "今日头条发布视频成功：远程发布一".
    static QString line(const char* what, const QString& title) {
        return QStringLiteral("今日头条") + QString::fromUtf8(what) + title;
    }
    bool grid_emptied() {
        for (int tries = 0; tries < 100 && !grid->sessions().isEmpty(); ++tries) QThread::msleep(50);
        return grid->sessions().isEmpty();
    }

    sites::ToutiaoSite site;
    AccountRecord account;
};

TEST_F(GridToutiaoTest, TwoItemsPublishFromOneRemoteBrowserWithTheirFilesByteIdentical) {
    QByteArray video(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(video.data()), video.size() / 4);
    const std::vector<VideoItem> items = {
        item(QStringLiteral("第一"), QStringLiteral("远程发布一"), video),
        item(QStringLiteral("second"), QStringLiteral("远程发布二"), "tiny")};
    const auto [result, messages] = publish(items);

    EXPECT_TRUE(result);
    EXPECT_EQ(messages, QStringList({line("开始发布视频：", items[0].video_title),
                                     line("发布视频成功：", items[0].video_title),
                                     line("开始发布视频：", items[1].video_title),
                                     line("发布视频成功：", items[1].video_title)}));
    ASSERT_TRUE(site.wait_for_submissions(2));
    const std::vector<sites::Upload> uploads = site.uploads();
    ASSERT_EQ(uploads.size(), 4u);
    // The expected arrival order is video then cover, item by item, which makes four uploads for
    // two items.
    const QString sent[] = {items[0].video_path, items[0].image_path, items[1].video_path,
                            items[1].image_path};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(QString::fromStdString(uploads[i].file_name), QFileInfo(sent[i]).fileName());
        EXPECT_TRUE(uploads[i].bytes == test_support::read_bytes(sent[i]).toStdString()) << i;
        EXPECT_EQ(uploads[i].browser, uploads[0].browser) << "item files came from another browser";
    }
    EXPECT_TRUE(grid_emptied());
}

TEST_F(GridToutiaoTest, ABrowserLostOnTheGridFailsEveryItemLeftSayingWhyOnce) {
    // The first video never finishes uploading, so the job is waiting on the page when its browser goes.
    site.refuse_upload_of("a.mp4");
    const std::vector<VideoItem> items = {item(QStringLiteral("a"), QStringLiteral("上传中断开"), "a"),
                                          item(QStringLiteral("b"), QStringLiteral("不会开始"), "b")};
    // The node's browser dies under the job, as when a node machine has trouble.
    std::thread dropper([&] {
        // Waits up to 30 seconds for the first upload, so the browser is killed in mid-job and not
        // before the job has begun.
        for (int tries = 0; tries < 600 && site.uploads().empty(); ++tries) QThread::msleep(50);
        for (const int pid : test_support::descendants_of(static_cast<int>(grid->pid()))) {
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
            command.open(QIODevice::ReadOnly);
            const QByteArray line = command.readAll();
            // Chromium's helper processes carry a --type= argument and the main one does not, so
            // this picks the main process, whose death takes the session with it.
            if (line.contains("chromium") && !line.contains("--type=")) ::kill(pid, SIGKILL);
        }
    });
    const auto [result, messages] = publish(items);
    // Joined before the checks, since destroying a thread that is still joinable would end the
    // program.
    dropper.join();

    EXPECT_FALSE(result);
    // The first item's line carries the reason. The second gets a failure line without a start
    // line or a reason, because no browser is left to begin it.
    EXPECT_EQ(
        messages,
        QStringList({line("开始发布视频：", items[0].video_title),
                     line("发布视频失败：", items[0].video_title + QStringLiteral("（浏览器会话已断开）")),
                     line("发布视频失败：", items[1].video_title)}));
    EXPECT_EQ(site.uploads().size(), 1u);
    EXPECT_TRUE(site.submissions().empty());
    EXPECT_TRUE(grid_emptied());
}

}  // namespace
