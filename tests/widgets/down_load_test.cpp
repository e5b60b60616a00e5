/*
 * Drives the download page from its buttons to the rows of its two tables, with the real download
 * service and worker pool behind it. The first fixture points all hosts at a closed port, which
 * suits input checks and failing downloads; the second starts local sites for author searches.
 * Work finishes on other threads, so the tests click, wait until rows appear or settle, and then
 * compare. Message boxes are collected by a hook instead of being shown.
 */
#include "widgets/down_load.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/pause.h"
#include "core/worker_pool.h"
#include "gather/download_service.h"
#include "sites/dayu_site.h"
#include "sites/haokan_site.h"
#include "sites/xigua_site.h"
#include "store/db.h"
#include "store/first_start.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/qt_helpers.h"
#include "support/qt_print.h"
#include "support/site_domains.h"
#include "widgets/factories.h"
#include "widgets/read_qss.h"

namespace widgets {

namespace {

using nlohmann::json;
using test_support::wait_until;

const QString kNowhere = QStringLiteral("http://127.0.0.1:9");

// Every address points at a closed loopback port, so downloads end at once; the site table keeps its
// real domain texts, which the test links carry in their paths.
class DownloadPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Shortens the pauses to a hundredth; the scale is global, so TearDown sets it back to 1.
        core::set_pause_scale_for_tests(0.01);
        // The store is made ready and the hosts are written before the service and the page are
        // built.
        store::work_ready();
        app.write_hosts(kNowhere, test_support::delivered_domains());
        set_message_box_hook([this](const MessageBoxRequest& request) {
            // Title and text are joined with a bar, the form in which the tests write their
            // expected warnings.
            boxes.push_back(request.title + QLatin1Char('|') + request.text);
            return QMessageBox::Ok;
        });
        service = std::make_unique<gather::DownloadService>(pool, gather::DownloadService::todays_folder());
        page = std::make_unique<DownLoad>(*service);
    }
    // The page holds a reference to the service and must go first. Both go while the pool and the
    // application folder still exist, and the hook, which captures this fixture, is removed before
    // the fixture is destroyed.
    void TearDown() override {
        page.reset();
        service.reset();
        set_message_box_hook(nullptr);
        core::set_pause_scale_for_tests(1);
    }

    template <typename W>
    W* find(const char* name) const {
        return test_support::widget<W>(*page, QString::fromLatin1(name));
    }
    QTableWidget* tasks() const { return find<QTableWidget>("tableWidget_task"); }
    QTableWidget* results() const { return find<QTableWidget>("tableWidget"); }
    // A cell without an item reads as empty text, so a row whose state was not yet written can be
    // asked safely for it.
    static QString cell(QTableWidget* table, int row, int column) {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text() : QString();
    }
    // A row is settled once its third column says finished or failed; progress texts and an empty
    // cell both mean it is still open.
    static bool settled(QTableWidget* table, int row) {
        const QString state = cell(table, row, 2);
        return state == QStringLiteral("已完成") || state == QStringLiteral("失败");
    }
    // Checks just the given rows, because the search test leaves some rows without a download.
    bool all_settled(QTableWidget* table, const std::vector<int>& rows) const {
        return std::all_of(rows.begin(), rows.end(), [table](int row) { return settled(table, row); });
    }

    test_support::TestAppDir app;
    core::WorkerPool pool;
    std::unique_ptr<gather::DownloadService> service;
    std::unique_ptr<DownLoad> page;
    QStringList boxes;
};

// The folder's own name stays in sight however long the path: cut on the left, whole in the tooltip.
TEST_F(DownloadPageTest, TheDatedFolderIsMadeAndShown) {
    // The expected path is put together from the stored data folder and today's date, for example
    // a folder ending in /20200501.
    const QString data = store::setting_common_select().at(QStringLiteral("zadeviv_data"));
    const QString day = files::date(QStringLiteral("%Y%m%d"));
    const QString folder = data + QLatin1Char('/') + day;
    apply_style_sheet(page.get());
    page->show();
    auto* field = find<QLineEdit>("lineedit_video_filepath");
    EXPECT_EQ(field->toolTip(), folder);
    EXPECT_TRUE(field->text().endsWith(QLatin1Char('/') + day)) << field->text().toStdString();
    // At 120 pixels the path no longer fits; processing events lets the resize reach the field
    // before its text is read.
    field->setFixedWidth(120);
    QCoreApplication::processEvents();
    // This is the ellipsis character, which shows that the cut was made on the left.
    EXPECT_TRUE(field->text().startsWith(QChar(0x2026))) << field->text().toStdString();
    EXPECT_TRUE(field->text().endsWith(QLatin1Char('/') + day)) << field->text().toStdString();
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_TRUE(QDir(folder).exists());
}

// No blank header strip at the right of either table: the last column takes what the others leave.
TEST_F(DownloadPageTest, TheTablesColumnsFillTheirWidth) {
    apply_style_sheet(page.get());
    page->show();
    for (QTableWidget* table : {tasks(), results()}) {
        SCOPED_TRACE(table->objectName().toStdString());
        // Each table is brought to the front first, since a page hidden behind another tab may not
        // have been laid out at its final size.
        find<QTabWidget>("tabWidget")->setCurrentWidget(table->parentWidget());
        QCoreApplication::processEvents();
        // The header length is the sum of the column widths, so equality means neither a blank
        // strip nor a horizontal overflow.
        EXPECT_EQ(table->horizontalHeader()->length(), table->viewport()->width());
    }
}

// Each case fills one text box, clicks one button and expects exactly one warning, the input left
// as typed and no new task row.
TEST_F(DownloadPageTest, RefusedInputIsAnsweredByOneWarningAndQueuesNothing) {
    struct Case {
        const char* name;
        const char* edit;
        QString text;
        const char* button;
        QString warning;
    };
    const QString required = QStringLiteral("提示|视频链接必填，且必须是http://或https://开头");
    const QString unknown = QStringLiteral("提示|请输入正确的链接");
    const std::vector<Case> cases = {
        {"empty link tab", "textEdit_url", QString(), "button_action", required},
        {"no web scheme", "textEdit_url", QStringLiteral("ftp://a/b.mp4\n   \n"), "button_action", required},
        {"no known site", "textEdit_url", kNowhere + QStringLiteral("/unknown.example/x"), "button_action",
         unknown},
        {"blanks before an author link", "textEdit_url_2",
         QStringLiteral("  ") + kNowhere + "/ixigua.com/home/1/", "button_search_byuser", required},
        {"a site without author pages", "textEdit_url_2", kNowhere + QStringLiteral("/v.douyin.com/x"),
         "button_search_byuser", unknown},
        {"rows download before any search", "textEdit_url_2", QString(), "button_search_byuser_download",
         QStringLiteral("提示|请选择要下载的视频")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes add up over the fixture's life, so they are cleared to compare each case with its
        // own warning alone.
        boxes.clear();
        find<QTextEdit>(c.edit)->setPlainText(c.text);
        find<QPushButton>(c.button)->click();
        EXPECT_EQ(boxes, QStringList{c.warning});
        EXPECT_EQ(find<QTextEdit>(c.edit)->toPlainText(), c.text);
        EXPECT_EQ(tasks()->rowCount(), 0);
    }
    // Gives queued events a chance to add result rows before the table is checked to be empty.
    QCoreApplication::processEvents();
    EXPECT_EQ(results()->rowCount(), 0);
}

// One link can give more than one task: the playlist address matches both as m3u8 and as bilibili.
// The m3u8 task comes first although its link is third in the text, the others follow in input
// order, and the unknown address is skipped without a warning.
TEST_F(DownloadPageTest, LinksAreQueuedPlaylistsFirstOncePerKindAndEveryRowEndsWithItsState) {
    const QString douyin = kNowhere + QStringLiteral("/www.iesdouyin.com/share/video/1/");
    const QString playlist = kNowhere + QStringLiteral("/www.bilibili.com/live.m3u8");
    const QString xigua = kNowhere + QStringLiteral("/www.ixigua.com/i123/");
    find<QTextEdit>("textEdit_url")
        ->setPlainText(douyin + QStringLiteral("\n") + kNowhere + QStringLiteral("/unknown.example/x\n   ") +
                       playlist + QStringLiteral("  \n") + xigua);
    // Kept outside the block so that the lines can be checked after the capture has ended.
    QStringList messages;
    {
        test_support::CapturedOutput output;
        find<QPushButton>("button_action")->click();
        messages = output.messages();
    }

    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(messages.contains(QStringLiteral("开始下载视频，请稍候。。。")));
    QTableWidget* table = tasks();
    const std::vector<std::pair<QString, QString>> expected = {
        {playlist, "m3u8"}, {douyin, "douyin"}, {playlist, "bilibili"}, {xigua, "ixigua"}};
    // Must stop on a mismatch, because the loop uses the row number as an index into expected.
    ASSERT_EQ(table->rowCount(), static_cast<int>(expected.size()));
    for (int row = 0; row < table->rowCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell(table, row, 0), expected[row].first);
        EXPECT_EQ(cell(table, row, 1), expected[row].second);
        // The state changes as workers run, so at this point it is only required to say something.
        EXPECT_FALSE(cell(table, row, 2).isEmpty());
    }
    // Nothing answers at the closed port: each task fails on its own and says so in its row.
    ASSERT_TRUE(wait_until([&] { return all_settled(table, {0, 1, 2, 3}); }, 120000));
    for (int row = 0; row < table->rowCount(); ++row) EXPECT_EQ(cell(table, row, 2), QStringLiteral("失败"));
    EXPECT_EQ(table->item(0, 2)->foreground().color(), QColor(Qt::red));
}

// Builds one feed entry whose fields all follow from the id: id 1 gives title 西瓜1, video v1 and
// behot_time 99. A higher id gets a lower behot_time, so entries listed by rising id run from
// newest to oldest.
json xigua_element(std::int64_t id) {
    return {{"group_id", id},
            {"title", "西瓜" + std::to_string(id)},
            {"behot_time", 100 - id},
            {"middle_image", {{"url", "https://p3/list/x"}}},
            {"video_detail_info", {{"video_id", "v" + std::to_string(id)}}},
            {"publish_time", 1589000000},
            {"video_duration", 61}};
}

// Builds one listing reply as JSON text, with one result for each vid in the given order. The
// short links start with base, so that reading a video page reaches the local site, and has_more
// tells whether another page follows.
std::string haokan_page(const std::string& base, const std::vector<std::string>& vids, int has_more) {
    json results = json::array();
    for (const std::string& vid : vids)
        results.push_back({{"content",
                            {{"vid", vid},
                             {"title", "好看" + vid},
                             {"video_short_url", base + "/v/" + vid},
                             {"poster", "https://img/" + vid},
                             {"duration", "03:25"}}}});
    return json{{"baijia/listall", {{"data", {{"has_more", has_more}, {"results", results}}}}}}.dump();
}

// Xigua, Dayu and Haokan authors on stand-ins; the search links name one author of each.
class DownloadPageSearchTest : public DownloadPageTest {
  protected:
    // The sites must be started before their addresses are used. The hosts are then written a
    // second time, replacing the closed port for these entries while the rest keep it.
    void SetUp() override {
        DownloadPageTest::SetUp();
        xigua.start();
        dayu.start();
        haokan.start();
        app.write_hosts(kNowhere, test_support::delivered_domains(
                                      {{QStringLiteral("domain_xigua"), xigua.base().mid(7)},
                                       {QStringLiteral("domain_xigua_legacy"), xigua.base().mid(7)},
                                       {QStringLiteral("domain_uc"), dayu.base().mid(7)},
                                       {QStringLiteral("domain_baidu"), haokan.base().mid(7)},
                                       {QStringLiteral("xigua_feed"), xigua.base()},
                                       {QStringLiteral("xigua_legacy"), xigua.base()},
                                       {QStringLiteral("xigua_mobile"), xigua.base()},
                                       {QStringLiteral("dayu"), dayu.base()},
                                       {QStringLiteral("haokan"), haokan.base()},
                                       {QStringLiteral("haokan_api"), haokan.base()}}));
    }

    // Sets the page count and the links before the click that starts the search; the results
    // arrive later, so callers wait for rows.
    void search(int page_choice, const QString& links) {
        find<QComboBox>("comboBox_page")->setCurrentIndex(page_choice);
        find<QTextEdit>("textEdit_url_2")->setPlainText(links);
        find<QPushButton>("button_search_byuser")->click();
    }
    QString haokan_author() const { return haokan.base() + QStringLiteral("/author/a1"); }

    // These outlive the page, which TearDown destroys before the fixture's members go.
    sites::XiguaSite xigua;
    sites::DayuSite dayu;
    sites::HaokanSite haokan;
};

// There are 120 pages with one video each and has_more set to 1, so the listing does not run out
// and the page choice alone ends the search. Even the choice for all pages, 采集所有, stops at 100.
TEST_F(DownloadPageSearchTest, ThePageChoiceIsTheNumberOfPagesAskedOfEachAuthor) {
    for (int page_number = 1; page_number <= 120; ++page_number)
        haokan.set_listing_page(
            page_number, haokan_page(haokan.base().toStdString(), {"h" + std::to_string(page_number)}, 1));
    struct Case {
        int choice;
        const char* text;
        int pages;
    };
    for (const Case& c : {Case{0, "采集1页", 1}, Case{2, "采集3页", 3}, Case{10, "采集所有", 100}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(find<QComboBox>("comboBox_page")->itemText(c.choice), QString::fromUtf8(c.text));
        // The site's log of requests grows across the cases, so each case counts from the number
        // seen before its own search.
        const std::size_t before = haokan.seen_at("/haokan/api").size();
        // Emptied so that the wait below ends on this search's rows and not on those of the case
        // before.
        results()->setRowCount(0);
        search(c.choice, haokan_author());
        ASSERT_TRUE(wait_until([&] { return results()->rowCount() > 0; }, 60000));
        // The wait ends at the first row seen, so this count also relies on all rows of a search
        // appearing together.
        EXPECT_EQ(results()->rowCount(), c.pages);
        EXPECT_EQ(haokan.seen_at("/haokan/api").size() - before, static_cast<std::size_t>(c.pages));
    }
}

// The links name xigua, haokan and dayu in that order, yet the rows are expected as xigua, dayu,
// haokan: the order follows the site, not the input.
TEST_F(DownloadPageSearchTest, ResultRowsCarryTheirMarksAndOnlyTickedRowsAreDownloaded) {
    xigua.set_feed_page(
        "0",
        json{{"message", "success"}, {"data", json::array({xigua_element(1), xigua_element(2)})}}.dump());
    dayu.set_author_page(
        1, json{{"data", json::array({{{"content_id", "c1"},
                                       {"title", "大鱼c1"},
                                       {"cover_url", "https://img/c1"},
                                       {"published_at", "2020-05-01 10:00:00"},
                                       {"body", {{"videos", json::array({{{"duration", 9}}})}}}}})}}
               .dump());
    haokan.set_listing_page(1, haokan_page(haokan.base().toStdString(), {"h2"}, 0));
    search(0, xigua.base() + QStringLiteral("/home/u1/\n") + haokan_author() + QStringLiteral("\n") +
                  dayu.base() + QStringLiteral("/m.html?x=1#!mid=d1"));

    QTableWidget* table = results();
    ASSERT_TRUE(wait_until([&] { return table->rowCount() > 0; }));
    QStringList tips;
    QStringList titles;
    for (int row = 0; row < table->rowCount(); ++row) {
        tips << table->item(row, 0)->toolTip();
        titles << cell(table, row, 1);
        EXPECT_EQ(table->item(row, 0)->checkState(), Qt::Checked);
    }
    // The tooltip of the first column carries a mark made of a site prefix and the video's id: T
    // with 1, Dc1 for c1 and Hh2 for h2. The assertion also fixes the four rows that the indices
    // below depend on.
    ASSERT_EQ(tips, (QStringList{"T1", "T2", "Dc1", "Hh2"}));
    EXPECT_EQ(titles, (QStringList{"西瓜1", "西瓜2", "大鱼c1", "好看h2"}));
    EXPECT_TRUE(find<QCheckBox>("checkBox_all")->isChecked());

    // All rows start ticked, so one click on the box for all of them clears every tick; rows 0 and
    // 3 are then ticked again by hand.
    find<QCheckBox>("checkBox_all")->click();
    for (int row = 0; row < table->rowCount(); ++row)
        EXPECT_EQ(table->item(row, 0)->checkState(), Qt::Unchecked);
    table->item(0, 0)->setCheckState(Qt::Checked);
    table->item(3, 0)->setCheckState(Qt::Checked);
    find<QPushButton>("button_search_byuser_download")->click();

    EXPECT_TRUE(boxes.isEmpty());
    // The skipped rows must stay without a state right after the click, and row 1 is checked again
    // once the downloads have settled.
    EXPECT_TRUE(cell(table, 1, 2).isEmpty());
    EXPECT_TRUE(cell(table, 2, 2).isEmpty());
    // Settled includes failed, so this waits for an end of either kind; the requests each site
    // received show which rows were worked on.
    ASSERT_TRUE(wait_until([&] { return all_settled(table, {0, 3}); }, 60000));
    // The video pages of the ticked rows were read, those of the others never.
    EXPECT_EQ(xigua.seen_at("/video/a1").size(), 1u);
    // Row 1 came from the same author as row 0, so this shows that the choice is made by row and
    // not by author.
    EXPECT_TRUE(xigua.seen_at("/video/a2").empty());
    EXPECT_EQ(haokan.seen_at("/v/h2").size(), 1u);
    EXPECT_TRUE(dayu.seen_at("/contents/c1").empty());
    EXPECT_TRUE(cell(table, 1, 2).isEmpty());
}

}  // namespace

}  // namespace widgets
