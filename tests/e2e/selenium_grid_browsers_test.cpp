#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include "browser/webdriver_factory.h"
#include "core/log.h"
#include "sites/stand_in_site.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/loopback_server.h"
#include "support/qt_print.h"
#include "support/selenium_grid.h"

namespace {

const QString kStars(48, QLatin1Char('*'));

// Publishing browsers on a Selenium Grid of the test's own. The executable folder has no chromedriver, so
// a browser that starts at all started on the Grid.
class GridTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { grid = new test_support::SeleniumGrid(); }
    static void TearDownTestSuite() {
        delete grid;
        grid = nullptr;
    }
    void SetUp() override {
        QFile::remove(app.file(QStringLiteral("static/extensions/chromedriver")));
        logger::setup(app.file(QStringLiteral("static/log")), STDERR_FILENO);
    }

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

    static inline test_support::SeleniumGrid* grid = nullptr;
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
    test_support::LoopbackServer busy;
    busy.server().Post("/session", [](const httplib::Request&, httplib::Response& response) {
        QThread::msleep(2500);
        response.status = 500;
        response.set_content("{}", "application/json");
    });
    busy.start();
    test_support::LoopbackServer closed;
    closed.start();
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
    QByteArray large(3 * 1024 * 1024 + 1, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(large.data()), large.size() / 4);
    struct Case {
        QString name;
        QByteArray bytes;
    };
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
        const QString remote = driver->upload_path(local);
        EXPECT_NE(remote, local);
        EXPECT_TRUE(remote.endsWith(QLatin1Char('/') + c.name)) << remote.toStdString();
        driver->get(site.base() + QStringLiteral("/upload"));
        driver->find_element(browser::By::XPath, QStringLiteral("//input[@id=\"file\"]")).send_keys(remote);
        ++sent;
        for (int tries = 0; tries < 200 && site.uploads().size() < sent; ++tries) QThread::msleep(25);
        ASSERT_EQ(site.uploads().size(), sent) << c.name.toStdString();
        const sites::Upload& arrived = site.uploads().back();
        EXPECT_EQ(QString::fromStdString(arrived.file_name), c.name);
        EXPECT_TRUE(arrived.bytes == c.bytes.toStdString())
            << c.name.toStdString() << ": " << arrived.bytes.size() << " bytes arrived of " << c.bytes.size();
    }
    driver->quit();
    // The Grid frees the slot a moment after the session ended.
    for (int tries = 0; tries < 100 && !grid->sessions().isEmpty(); ++tries) QThread::msleep(50);
    EXPECT_TRUE(grid->sessions().isEmpty());
}

}  // namespace
