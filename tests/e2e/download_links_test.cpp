/*
 * Pastes links into the download page, presses its button and checks the files, row states,
 * console lines and server requests that result. SetUp starts the local servers and writes their
 * addresses as the program's hosts; a test then calls make_page(), which builds the service and
 * the page on top of it. download() carries the links through and returns once no row is waiting
 * or downloading. What the servers have seen shows what was really fetched, which the saved files
 * alone cannot tell.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <atomic>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/files.h"
#include "core/pause.h"
#include "core/worker_pool.h"
#include "gather/download_service.h"
#include "gather/media_tools.h"
#include "sites/douyin_site.h"
#include "sites/haokan_site.h"
#include "sites/hls_site.h"
#include "sites/xigua_site.h"
#include "store/first_start.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/loopback_server.h"
#include "support/qt_helpers.h"
#include "support/qt_print.h"
#include "support/site_domains.h"
#include "widgets/down_load.h"

namespace {

using test_support::wait_until;

// The extractor's start-up is silent too, so the stall limit of the stall test still leaves it room on a busy
// machine.
constexpr auto kStallLimit = std::chrono::seconds(20);

QString host_of(const QString& base) {
    return base.mid(QStringLiteral("http://").size());
}

// Stand-ins of every site of the link tab, the page on top of them, and the real ffmpeg and yt-dlp.
class DownloadPageE2E : public ::testing::Test {
  protected:
    // The servers start before the hosts are written, because the entries are made from their
    // addresses.
    void SetUp() override {
        core::set_pause_scale_for_tests(0.01);
        store::work_ready();
        // Promises 1 MiB but sends 64 KiB, so a client keeps waiting for the rest.
        stall.server().Get("/stall.mp4", [this](const httplib::Request&, httplib::Response& response) {
            ++stall_requests;
            response.set_content_provider(1 << 20, "video/mp4",
                                          [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              // The head is sent at the start of the body only; a
                                              // request that begins further in gets no data at
                                              // all.
                                              if (offset == 0) {
                                                  const std::string head(64 * 1024, 'x');
                                                  sink.write(head.data(), head.size());
                                              }
                                              // Then nothing more: a site that hangs mid-video.
                                              while (!released && sink.is_writable())
                                                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                              // False ends the transfer without the promised
                                              // length, once the test has released it or the
                                              // client has gone.
                                              return false;
                                          });
        });
        for (auto* site :
             std::initializer_list<sites::RecordingSite*>{&xigua, &douyin, &haokan, &hls, &media})
            site->start();
        stall.start();
        // The domain_ entries are written without a scheme, the last three as full base addresses.
        // Two entries share the haokan server, and the /group/ path is what sets a share link
        // apart from a video page there. Playback points to the douyin server, so the xigua videos
        // are fetched from it too.
        app.write_hosts(
            QStringLiteral("http://127.0.0.1:9"),
            test_support::delivered_domains(
                {{QStringLiteral("domain_xigua"), host_of(xigua.base())},
                 {QStringLiteral("domain_douyin"), host_of(douyin.base())},
                 {QStringLiteral("domain_baidu"), host_of(haokan.base())},
                 // Share links are only read, never fetched.
                 {QStringLiteral("domain_toutiaoimg"), host_of(haokan.base()) + QStringLiteral("/group/")},
                 {QStringLiteral("domain_bilibili"), host_of(media.base())},
                 {QStringLiteral("domain_youku"), host_of(stall.base())},
                 {QStringLiteral("xigua_mobile"), xigua.base()},
                 {QStringLiteral("douyin_share"), douyin.base()},
                 {QStringLiteral("playback"), douyin.base()}}));
    }
    // Called by each test rather than by SetUp, because the stall test needs its own extractor
    // options. The service has to exist first, since the page is built on a reference to it. The
    // target folder is read from the page itself, so the tests look where the page says it saves.
    void make_page(gather::ExtractorOptions extractor = {}) {
        service = std::make_unique<gather::DownloadService>(pool, gather::DownloadService::todays_folder(),
                                                            extractor);
        page = std::make_unique<widgets::DownLoad>(*service);
        folder = test_support::widget<QLineEdit>(*page, QStringLiteral("lineedit_video_filepath"))->toolTip();
    }
    // The stalled handler is released first so that its loop can end. The page goes before the
    // service it refers to, and the pause scale is put back because it is set for the whole
    // process.
    void TearDown() override {
        released = true;
        page.reset();
        service.reset();
        core::set_pause_scale_for_tests(1);
    }

    QTableWidget* tasks() const {
        return test_support::widget<QTableWidget>(*page, QStringLiteral("tableWidget_task"));
    }
    // Column 2 holds the state text; a row without an item there gives an empty string.
    QString state(int row) const {
        const QTableWidgetItem* item = tasks()->item(row, 2);
        return item ? item->text() : QString();
    }
    QStringList states() const {
        QStringList all;
        for (int row = 0; row < tasks()->rowCount(); ++row) all << state(row);
        return all;
    }
    // A row is unfinished while its text starts with 等待 or 下载中, so even "下载中 100%" is not yet the
    // end. An empty table counts as settled, so the rows must be in place before this is first
    // asked.
    bool settled() const {
        for (const QString& text : states())
            if (text.startsWith(QStringLiteral("等待")) || text.startsWith(QStringLiteral("下载中")))
                return false;
        return true;
    }
    // Pastes the links, clicks "下载" and waits until every row has its final state; the console lines.
    QStringList download(const QStringList& links) {
        // Capturing begins before the click, so lines written while the links are being taken in
        // are included.
        test_support::CapturedOutput output;
        // Polling could miss short-lived texts, so each change of a state cell is recorded as it
        // happens. The page is the context object, which ends the connection when the page is
        // destroyed.
        QObject::connect(tasks()->model(), &QAbstractItemModel::dataChanged, page.get(),
                         [this](const QModelIndex& index) {
                             if (index.column() == 2) shown[index.row()] << index.data().toString();
                         });
        test_support::widget<QTextEdit>(*page, QStringLiteral("textEdit_url"))
            ->setPlainText(links.join('\n'));
        test_support::widget<QPushButton>(*page, QStringLiteral("button_action"))->click();
        // Allows three minutes. The check is a non-fatal one because a function that returns a
        // value cannot use ASSERT; on a time-out the states are printed and the test goes on.
        EXPECT_TRUE(wait_until([this] { return settled(); }, 180000)) << states().join(' ').toStdString();
        return output.messages();
    }
    QByteArray saved(const QString& name) const { return test_support::read_bytes(folder + '/' + name); }

    test_support::TestAppDir app;
    // Declared before the two servers below, whose folders are taken from it during construction.
    QTemporaryDir media_root;
    sites::XiguaSite xigua;
    sites::DouyinSite douyin;
    sites::HaokanSite haokan;
    sites::HlsSite hls{media_root.filePath(QStringLiteral("hls"))};
    sites::HlsSite media{media_root.filePath(QStringLiteral("media"))};
    // This flag and the counter are used by the stall handler on server threads. They are atomic
    // for that reason, and declared before the server so that they are destroyed after it.
    std::atomic<bool> released{false};
    std::atomic<int> stall_requests{0};
    test_support::LoopbackServer stall;
    // Declared before the service that uses it, so it is destroyed later.
    core::WorkerPool pool;
    std::unique_ptr<gather::DownloadService> service;
    std::unique_ptr<widgets::DownLoad> page;
    QString folder;
    // Every state text each row showed, in order.
    std::map<int, QStringList> shown;
};

TEST_F(DownloadPageE2E, EverySiteEndsAsAFileInTheDatedFolder) {
    make_page();
    ASSERT_TRUE(gather_tests::make_hls(media_root.filePath(QStringLiteral("hls")), 3));
    // Makes a real two-second video, since the extractor and the probes need a file that is truly
    // playable.
    ASSERT_EQ(gather_tests::run_tool(
                  QStringLiteral("ffmpeg"),
                  {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2",
                   "-pix_fmt", "yuv420p", media_root.filePath(QStringLiteral("media/clip.mp4"))}),
              QString());
    // The same bytes under a second name serve the haokan row, so one clip is the expected content
    // of two rows.
    ASSERT_TRUE(QFile::copy(media_root.filePath(QStringLiteral("media/clip.mp4")),
                            media_root.filePath(QStringLiteral("media/haokan.mp4"))));
    const QByteArray clip = test_support::read_bytes(media_root.filePath(QStringLiteral("media/clip.mp4")));
    ASSERT_FALSE(clip.isEmpty());
    // The state a haokan page carries in its script: the title becomes the file name, and the
    // single quality entry leads to the copy on the media server.
    const nlohmann::json state = {
        {"curVideoMeta",
         {{"id", "hk1"},
          {"title", "好看一"},
          {"poster", "https://img/hk1"},
          {"publish_time", "2020年05月01日"},
          {"clarityUrl",
           nlohmann::json::array({{{"key", "sd"}, {"url", media.base().toStdString() + "/haokan.mp4"}}})}}}};
    // More script follows the object, so a reader has to find where the JSON ends and not take the
    // rest of the tag.
    haokan.set_video_page("hk1", "<html><script>window.__PRELOADED_STATE__ = " + state.dump() +
                                     ";     document.querySelector('body').x = 1;</script></html>");
    // The share code abc leads to item 111, whose video is vid111; the expected content further
    // down follows from that chain.
    douyin.set_share("abc", "111");
    douyin.set_item("111", "抖音一", "vid111");
    // Puts an empty file where video 200 would be saved. It is still empty at the end if the
    // download left it alone.
    ASSERT_TRUE(QFile(folder + QStringLiteral("/视频200.mp4")).open(QIODevice::WriteOnly));

    const QString playlist = hls.base() + QStringLiteral("/index.m3u8");
    const QString xigua_new = xigua.base() + QStringLiteral("/i100/");
    const QStringList links = {xigua_new,
                               xigua_new,
                               xigua.base() + QStringLiteral("/i200/"),
                               haokan.base() + QStringLiteral("/v/hk1"),
                               douyin.base() + QStringLiteral("/s/abc/"),
                               playlist,
                               media.base() + QStringLiteral("/clip.mp4")};
    const QStringList messages = download(links);

    EXPECT_EQ(states(), (QStringList{"已完成", "已完成", "已跳过（重复链接）", "已完成", "已完成", "已完成",
                                     "已完成"}));
    EXPECT_EQ(saved(QStringLiteral("视频100.mp4")), "video v100");
    EXPECT_EQ(saved(QStringLiteral("视频200.mp4")), QByteArray());
    EXPECT_EQ(saved(QStringLiteral("好看一.mp4")), clip);
    EXPECT_EQ(saved(QStringLiteral("抖音一.mp4")), "video vid111");
    // Named in yt-dlp's usual way, title and then id in brackets; for a plain file address both
    // are the file's base name.
    EXPECT_EQ(saved(QStringLiteral("clip [clip].mp4")), clip);
    // A playlist address gives no title, so the file is named after the MD5 of the address.
    const QString joined = folder + '/' + files::md5str(playlist) + QStringLiteral(".mp4");
    // The joined file has no known bytes to compare with, so its format and length are probed:
    // three seconds, with 0.2 allowed for the joining.
    EXPECT_TRUE(gather_tests::probe_format(joined).contains(QStringLiteral("mp4"))) << joined.toStdString();
    EXPECT_NEAR(gather_tests::probe_duration(joined), 3.0, 0.2);

    // Rows whose downloader counts its progress showed it on the way.
    for (int row : {0, 4, 6}) EXPECT_TRUE(shown[row].contains(QStringLiteral("下载中 100%"))) << row;

    // The repeated link was fetched once; the existing file was not fetched at all.
    int v100 = 0;
    // Xigua playback requests arrive at the douyin server because of the host entries, so its
    // record is the one to search.
    for (const sites::Seen& request : douyin.seen_at("/hotsoon/")) {
        EXPECT_EQ(request.target.find("video_id=v200"), std::string::npos);
        if (request.target.find("video_id=v100") != std::string::npos) ++v100;
    }
    EXPECT_EQ(v100, 1);
    // Whole lines are looked for, in any order, because the rows finish at different times.
    for (const QString& line :
         {QStringLiteral("该链接已在下载中，跳过：") + xigua_new,
          QStringLiteral("已存在视频：视频200.mp4 跳过！"), QStringLiteral("下载视频完成：视频100.mp4"),
          QStringLiteral("下载视频完成：好看一.mp4"), QStringLiteral("抖音视频下载完成"),
          QStringLiteral("下载视频完成：clip [clip].mp4")})
        EXPECT_TRUE(messages.contains(line)) << line.toStdString();
}

TEST_F(DownloadPageE2E, AToutiaoShareLinkIsSavedInPiecesAsTheXiguaVideoItNames) {
    make_page();
    // The link carries a query after the id, which must not end up in the id 300 that is read from
    // the path.
    const QStringList messages = download({haokan.base() + QStringLiteral("/group/300/?app=news")});
    EXPECT_EQ(states(), QStringList{QStringLiteral("已完成")});
    // One request for this page shows that the share link was turned into the xigua video of the
    // same number.
    EXPECT_EQ(xigua.seen_at("/video/300").size(), 1u);
    EXPECT_EQ(saved(QStringLiteral("视频300.mp4")), "video v300");
    EXPECT_TRUE(shown[0].contains(QStringLiteral("下载中 100%")));
    EXPECT_TRUE(messages.contains(QStringLiteral("下载视频完成：视频300.mp4")));
}

TEST_F(DownloadPageE2E, AStalledExtractorIsStoppedAndItsRowFails) {
    // Shortens the allowed silence to 20 seconds, so the test does not depend on the service's
    // default.
    make_page(gather::ExtractorOptions{{}, kStallLimit, 10});
    const QString link = stall.base() + QStringLiteral("/stall.mp4");
    const auto started = std::chrono::steady_clock::now();
    // Returns when the row reaches its final state, so the time measured around it includes the
    // extractor's start, the silence and the stop.
    const QStringList messages = download({link});
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(states(), QStringList{QStringLiteral("失败")});
    EXPECT_TRUE(messages.contains(QStringLiteral("视频下载长时间无响应，已停止：") + link))
        << messages.join('\n').toStdString();
    // The extractor had looked at the address and begun the download before it fell silent.
    EXPECT_GE(stall_requests, 2);
    // Stopped by our limit, well before the extractor's own network time-outs and retries would give up.
    EXPECT_LT(took, kStallLimit + std::chrono::seconds(30));
}

}  // namespace
