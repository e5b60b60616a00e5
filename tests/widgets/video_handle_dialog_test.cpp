/*
 * Tests the video processing page from its form to finished files, using small clips generated
 * with ffmpeg. The page writes its options into the records of the shared processing service; the
 * table shows those records, and a batch encodes the ticked ones on the worker pool into a dated
 * folder. Tests act through the page's widgets and compare three views of the result: table cells,
 * the records behind them, and the files and console lines a batch leaves. Modal dialogs are
 * answered by a poll that must be set up before the click that opens them. Layout and drawing are
 * checked on the styled page, down to single pixels.
 */
#include "widgets/video_handle_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTableView>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

#include "core/worker_pool.h"
#include "store/db.h"
#include "store/first_start.h"
#include "support/app_dir.h"
#include "support/captured_output.h"
#include "support/qt_helpers.h"
#include "video/media_fixture.h"
#include "video/processing_service.h"
#include "widgets/factories.h"
#include "widgets/read_qss.h"

namespace widgets {

namespace {

using test_support::answer_modals;
using test_support::wait_until;
using test_support::widget;

// Clips are shared by the suite; the store, service and page are built anew for each test. The
// page refers to the service and the service to the pool, so they are declared in the order pool,
// service, page and destroyed in reverse.
class VideoHandlePageTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        clips_ = new QTemporaryDir;
        // The subfolder must exist before a clip is written into it. It lets two source files have
        // titles that clean to the same text.
        QDir().mkpath(clips_->filePath("other"));
        // Two clips whose names clean to the same title, so the batch must keep their outputs apart.
        for (const QString& name : {QStringLiteral("海边-日落.mp4"), QStringLiteral("other/海边日落.mp4"),
                                    QStringLiteral("skipped.mp4")})
            video_test::make_clip(clips_->filePath(name), QStringLiteral("testsrc2=s=160x90:r=10"), 2,
                                  video_test::tone(440, 0.3));
        // The index at the front and the second half missing: it opens at full length and fails while
        // encoding, after the output was begun.
        video_test::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("testsrc2=s=160x90:r=10"), QStringLiteral("-t"),
                            QStringLiteral("4"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                            QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                            clips_->filePath("whole.mp4")});
        // The whole clip is encoded only to be cut: its first half becomes the source that fails
        // midway.
        const QByteArray whole = test_support::read_bytes(clips_->filePath("whole.mp4"));
        QFile broken(clips_->filePath("broken.mp4"));
        broken.open(QIODevice::WriteOnly);
        broken.write(whole.left(whole.size() / 2));
    }
    static void TearDownTestSuite() { delete clips_; }

    void SetUp() override {
        store::work_ready();
        store::db_music_update(
            {{7, QStringLiteral("晨光"), {}, {}, QStringLiteral("http://127.0.0.1:9/7.mp3"), 30}});
        service_ = std::make_unique<video::ProcessingService>(pool_);
        page_ = std::make_unique<VideoHandleDialog>(*service_);
        // Collects the text and answers OK, so a warning cannot block a test that has nobody to
        // close it.
        set_message_box_hook([this](const MessageBoxRequest& request) {
            warnings_ << request.text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override { set_message_box_hook(nullptr); }

    // Clip names hold Chinese characters and are read as UTF-8; widget names are plain ASCII, for
    // which Latin-1 is enough.
    static QString clip(const char* name) { return clips_->filePath(QString::fromUtf8(name)); }
    // Builds the expected folder separately from the page: the data root from the settings, the
    // current day as eight digits, then "trans".
    QString output_dir() const {
        return store::setting_common_select().at(QStringLiteral("zadeviv_data")) + QLatin1Char('/') +
               QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("/trans");
    }

    template <typename W>
    W* find(const char* name) const {
        return widget<W>(*page_, QString::fromLatin1(name));
    }
    QTableView* table() const { return find<QTableView>("tableWidget"); }
    // Columns run as the header test lists them: 0 is the check cell, 1 the title, 2 the status, 3
    // to 9 the options and 10 the edit button.
    QModelIndex at(int row, int column) const { return table()->model()->index(row, column); }
    QString cell(int row, int column) const { return at(row, column).data().toString(); }
    bool ticked(int row) const { return at(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked; }
    // The space bar on the row's check cell, as the operator ticks it from the keyboard.
    void tick(int row, bool on) const {
        // The space bar toggles, so pressing it on a row already in the wanted state would undo
        // that state.
        if (ticked(row) == on) return;
        // The key acts on the table's current cell. This also leaves the check cell selected,
        // which the colour checks after the batch rely on.
        table()->setCurrentIndex(at(row, 0));
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(table(), &space);
        ASSERT_EQ(ticked(row), on);
    }
    // The click returns only after the edit dialog has closed, so whatever answers the dialog must
    // be in place before.
    void edit(int row) const { table()->indexWidget(at(row, 10))->findChild<QPushButton*>()->click(); }
    // The record behind a row, for what the table does not show.
    const video::ProcessingRecord& record(int row) const { return service_->rows().record(row); }
    // A failed row counts as ended too, so a wait for the batch does not hang on a broken source.
    bool ended(int row) const {
        const video::RunState state = record(row).progress->state;
        return state == video::RunState::done || state == video::RunState::failed;
    }

    static inline QTemporaryDir* clips_ = nullptr;
    test_support::TestAppDir app_;
    core::WorkerPool pool_;
    std::unique_ptr<video::ProcessingService> service_;
    std::unique_ptr<VideoHandleDialog> page_;
    QStringList warnings_;
};

TEST_F(VideoHandlePageTest, FormShowsTheDatedOutputFolderAndTheMusicChoices) {
    EXPECT_EQ(page_->objectName(), QStringLiteral("VideoHandle"));
    EXPECT_EQ(page_->windowTitle(), QStringLiteral("视频处理"));
    // The tooltip is compared because the field itself may show a shortened path.
    EXPECT_EQ(find<QLineEdit>("lineEdit_save_dir")->toolTip(), output_dir());
    // The folder exists as soon as the page is built, before any batch has run.
    EXPECT_TRUE(QDir(output_dir()).exists());
    auto* music = find<QComboBox>("comboBox_bgm");
    ASSERT_EQ(music->count(), 2);
    EXPECT_EQ(music->itemText(0), QStringLiteral("-"));
    // The "-" entry carries no id at all, which sets it apart from a piece of music.
    EXPECT_FALSE(music->itemData(0).isValid());
    EXPECT_EQ(music->itemText(1), QStringLiteral("晨光（30秒）"));
    EXPECT_EQ(music->itemData(1).toLongLong(), 7);
    EXPECT_EQ(find<QPushButton>("action_button")->property("class").toString(), QStringLiteral("primary"));
    EXPECT_TRUE(find<QRadioButton>("watermark_lefttop")->isChecked());
    QStringList headers;
    for (int column = 0; column < table()->model()->columnCount(); ++column)
        headers << table()->model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers.join(' '),
              QStringLiteral("# 标题 状态 去片头 去片尾 翻转 黑白化 亮度 速度 背景音乐 操作"));
}

// The page fills the room it is given: in the window's page stack and in a larger one, with and without
// rows, the list takes the width the options leave, its columns fill it exactly with no horizontal scroll
// bar, and the two group boxes reach down to the page's bottom.
TEST_F(VideoHandlePageTest, TheListAndTheOptionsGrowWithThePage) {
    apply_style_sheet(page_.get());
    page_->show();
    auto* options = find<QWidget>("groupBox_3");
    // Keyed by whether the list has rows; holds the table's width at the smaller page size for
    // comparison with the larger.
    std::map<bool, int> table_width_at_stack_size;
    for (bool rows : {false, true}) {
        if (rows) page_->import_videos({clip("海边-日落.mp4"), clip("skipped.mp4")});
        // The small size comes first, because the large one is measured against the width stored
        // for it.
        for (const QSize size : {QSize(1111, 501), QSize(1500, 700)}) {
            SCOPED_TRACE(std::string(rows ? "rows, " : "empty, ") + std::to_string(size.width()));
            page_->resize(size);
            // Resizing only queues the layout work; the sizes below are right once it has run.
            QCoreApplication::processEvents();
            QHeaderView* header = table()->horizontalHeader();
            // Equal lengths mean that the columns leave neither a gap on the right nor anything to
            // scroll to.
            EXPECT_EQ(header->length(), table()->viewport()->width());
            EXPECT_FALSE(table()->horizontalScrollBar()->isVisible());
            for (int column = 0; column < table()->model()->columnCount(); ++column) {
                // The title column takes the spare width, so it must be wider than each of the
                // others.
                if (column == 1) continue;
                EXPECT_GT(header->sectionSize(1), header->sectionSize(column)) << column;
            }
            // The options box ends between 1 and 19 pixels above the page's bottom edge.
            EXPECT_GT(page_->height() - options->geometry().bottom(), 0);
            EXPECT_LT(page_->height() - options->geometry().bottom(), 20);
            EXPECT_GT(table()->width(), options->width());
            if (size.width() == 1111) {
                table_width_at_stack_size[rows] = table()->width();
            } else {
                // The page grows by 389 pixels and the list must get at least half of that, 194 in
                // whole pixels.
                EXPECT_GE(table()->width() - table_width_at_stack_size[rows], (1500 - 1111) / 2);
            }
        }
    }
}

// The arrows of the four option spin boxes are drawn, pointing their way, in a box that can be used and in
// one that cannot.
TEST_F(VideoHandlePageTest, SpinBoxesShowTheirArrowsEnabledAndDisabled) {
    apply_style_sheet(page_.get());
    page_->resize(1111, 501);
    page_->show();
    // Pixels of the button, its border left aside, that stand out from the button's own colour, per row.
    auto arrow_rows = [](QAbstractSpinBox* box, QStyle::SubControl button) {
        // The option is filled by hand because the spin box's own method for it is protected.
        QStyleOptionSpinBox option;
        option.initFrom(box);
        option.subControls = QStyle::SC_All;
        option.frame = box->hasFrame();
        const QRect area =
            box->style()->subControlRect(QStyle::CC_SpinBox, &option, button, box).adjusted(2, 1, -2, -1);
        const QImage image = box->grab().toImage();
        // The corner pixel inside the border stands for the button's own colour, so the arrow must
        // not reach into that corner.
        const int ground = qGray(image.pixel(area.topLeft()));
        std::vector<int> rows;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            // A pixel counts as drawn when its grey differs from the ground by more than 30 in
            // either direction, so light arrows on dark and dark ones on light are both found.
            int ink = 0;
            for (int x = area.left(); x <= area.right(); ++x)
                ink += std::abs(qGray(image.pixel(x, y)) - ground) > 30;
            // Rows without ink are dropped, so the first and last entries are the arrow's own top
            // and bottom rows.
            if (ink > 0) rows.push_back(ink);
        }
        return rows;
    };
    for (const char* name : {"video_start_editor", "video_end_editor", "colorx_editor", "speedx_editor"})
        for (bool enabled : {true, false}) {
            SCOPED_TRACE(std::string(name) + (enabled ? " enabled" : " disabled"));
            auto* box = find<QAbstractSpinBox>(name);
            box->setEnabled(enabled);
            const std::vector<int> up = arrow_rows(box, QStyle::SC_SpinBoxUp);
            const std::vector<int> down = arrow_rows(box, QStyle::SC_SpinBoxDown);
            // Three rows are the least that shows a shape; the check also keeps front() and back()
            // off an empty list.
            ASSERT_GE(up.size(), 3u);
            ASSERT_GE(down.size(), 3u);
            EXPECT_LT(up.front(), up.back()) << "the up arrow widens downwards";
            EXPECT_GT(down.front(), down.back()) << "the down arrow narrows downwards";
        }
}

// The output folder's own name stays in sight: the path is cut on the left to the field's width, follows
// the field's size and is whole in the tooltip.
TEST_F(VideoHandlePageTest, TheOutputFolderFieldShowsTheEndOfThePath) {
    apply_style_sheet(page_.get());
    auto* field = find<QLineEdit>("lineEdit_save_dir");
    page_->resize(1111, 501);
    page_->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(field->toolTip(), output_dir());
    EXPECT_TRUE(field->text().endsWith(QStringLiteral("/trans"))) << field->text().toStdString();
    // The first character is the ellipsis, which shows that the cut was made on the left.
    EXPECT_TRUE(field->text().startsWith(QChar(0x2026))) << field->text().toStdString();
    EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), field->width());
    // At this width the whole path fits, so the field must show it again without the ellipsis.
    page_->resize(4000, 501);
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text(), output_dir());
}

TEST_F(VideoHandlePageTest, ImportTitlesDropTheExtensionDotsAndCleanedCharacters) {
    // In a.b.mp4 only the last suffix is the extension; the dot left in a.b is then removed,
    // giving "ab". The dot in the folder name vid.eos must not be taken for the start of an
    // extension, and a name without one is kept whole apart from its underscore.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/videos/a.b.mp4"), QStringLiteral("ab")},
        {QStringLiteral("/videos/x-y_z.mp4"), QStringLiteral("xyz")},
        {QStringLiteral("/videos/ x-y_z.mp4"), QStringLiteral("xyz")},
        {QStringLiteral("/vid.eos/“引号”的 标题.mp4"), QStringLiteral("引号的标题")},
        {QStringLiteral("/videos/no_extension"), QStringLiteral("noextension")},
    };
    QStringList paths;
    for (const auto& [path, title] : cases) paths << path;
    page_->import_videos(paths);
    ASSERT_EQ(table()->model()->rowCount(), int(std::size(cases)));
    for (int row = 0; row < int(std::size(cases)); ++row) {
        EXPECT_EQ(cell(row, 1), cases[row].second) << cases[row].first.toStdString();
        // Cleaning changes the title alone; the record keeps the source path as it was given.
        EXPECT_EQ(record(row).filepath, cases[row].first);
        EXPECT_TRUE(ticked(row));
    }
}

TEST_F(VideoHandlePageTest, PageWideOptionsWriteEveryRowAndOnlyOnceAListExists) {
    // A change before any import is not carried over to the rows imported later.
    find<QSpinBox>("video_start_editor")->setValue(5);
    page_->import_videos({clip("海边-日落.mp4"), clip("skipped.mp4")});
    // The spin box still says 5, yet the imported row starts from its own default of 0.
    EXPECT_EQ(cell(0, 3), QStringLiteral("0"));
    EXPECT_EQ(cell(0, 7), QStringLiteral("1.0"));
    EXPECT_EQ(cell(0, 9), QStringLiteral("-"));

    struct Case {
        const char* control;
        std::function<void()> change;
        int column;
        QString shown;
    };
    // Qt reports a change only when the value differs, so the 3 for the start box must not equal
    // the 5 set above. The changes are stored as functions and run one by one in the loop.
    const Case cases[] = {
        {"video_start_editor", [this] { find<QSpinBox>("video_start_editor")->setValue(3); }, 3, "3"},
        {"video_end_editor", [this] { find<QSpinBox>("video_end_editor")->setValue(2); }, 4, "2"},
        {"checkBox_mirrorx", [this] { find<QCheckBox>("checkBox_mirrorx")->setChecked(true); }, 5, "是"},
        {"checkBox_blackwhite", [this] { find<QCheckBox>("checkBox_blackwhite")->setChecked(true); }, 6,
         "是"},
        {"colorx_editor", [this] { find<QDoubleSpinBox>("colorx_editor")->setValue(1.2); }, 7, "1.2"},
        {"speedx_editor", [this] { find<QDoubleSpinBox>("speedx_editor")->setValue(0.8); }, 8, "0.8"},
        {"comboBox_bgm", [this] { find<QComboBox>("comboBox_bgm")->setCurrentIndex(1); }, 9, "晨光（30秒）"},
    };
    for (const Case& c : cases) {
        c.change();
        for (int row = 0; row < 2; ++row) EXPECT_EQ(cell(row, c.column), c.shown) << c.control;
    }
    // The changes add up, so the records must hold them all at the end: a later option may not
    // reset an earlier one.
    for (int row = 0; row < 2; ++row) {
        // The local name hides the fixture's method, hence the explicit this.
        const video::ProcessingRecord& record = this->record(row);
        EXPECT_EQ(record.options.remove_start, 3);
        EXPECT_EQ(record.options.remove_end, 2);
        EXPECT_TRUE(record.options.mirrorx && record.options.black);
        EXPECT_DOUBLE_EQ(record.options.light, 1.2);
        EXPECT_DOUBLE_EQ(record.options.speed, 0.8);
        EXPECT_EQ(record.options.music_id, 7);
    }
    // Going back to the first entry has to clear the id and not merely change the name shown.
    find<QComboBox>("comboBox_bgm")->setCurrentIndex(0);
    EXPECT_EQ(record(1).options.music_id, std::nullopt) << "\"-\" means no music";
    EXPECT_EQ(cell(1, 9), QStringLiteral("-"));
}

TEST_F(VideoHandlePageTest, APageWideChangeOverridesARowSetInTheDialog) {
    page_->import_videos({clip("海边-日落.mp4"), clip("skipped.mp4")});
    // The poll calls this repeatedly while a dialog is open. It leaves without acting until Save
    // is enabled, which happens once the frame has loaded.
    auto poll = answer_modals([](QWidget* modal) {
        auto* save = modal->findChild<QPushButton*>(QStringLiteral("btn_save"));
        if (!save || !save->isEnabled()) return;  // the still frame is not there yet
        modal->findChild<QDoubleSpinBox*>(QStringLiteral("speedx_editor"))->setValue(1.2);
        save->click();
    });
    edit(1);
    // Ends the poll, so that it cannot answer a later dialog.
    poll.reset();
    EXPECT_EQ(cell(1, 8), QStringLiteral("1.2")) << "the saved row shows its own speed";
    EXPECT_EQ(cell(0, 8), QStringLiteral("1.0"));

    // The page-wide value wins over the 1.2 saved for the second row; the last change made is the
    // one that holds.
    find<QDoubleSpinBox>("speedx_editor")->setValue(1.1);
    EXPECT_EQ(cell(0, 8), QStringLiteral("1.1"));
    EXPECT_EQ(cell(1, 8), QStringLiteral("1.1"));
    EXPECT_DOUBLE_EQ(record(1).options.speed, 1.1);
}

TEST_F(VideoHandlePageTest, NoTickedRowWarnsAndStartsNothing) {
    test_support::CapturedOutput console;
    // The first of the two expected warnings comes from an empty list, the second, at the end,
    // from a list with no row ticked.
    find<QPushButton>("action_button")->click();
    page_->import_videos({clip("海边-日落.mp4"), clip("skipped.mp4")});
    tick(0, false);
    // A page-wide change keeps the operator's ticks.
    find<QSpinBox>("video_end_editor")->setValue(1);
    EXPECT_FALSE(ticked(0));
    EXPECT_TRUE(ticked(1));
    // One row is ticked and one is not at this point, and the click must tick both before the next
    // one clears both.
    find<QCheckBox>("checkBox_all")->click();  // ticks every row
    EXPECT_TRUE(ticked(0));
    find<QCheckBox>("checkBox_all")->click();  // clears every row
    EXPECT_FALSE(ticked(0));
    EXPECT_FALSE(ticked(1));
    find<QPushButton>("action_button")->click();

    EXPECT_EQ(warnings_,
              QStringList({QStringLiteral("请选择要处理的视频"), QStringLiteral("请选择要处理的视频")}));
    // The start message and the empty folder together show that the batch never began.
    EXPECT_FALSE(console.text().contains(QStringLiteral("开始转码")));
    EXPECT_TRUE(QDir(output_dir()).isEmpty());
}

TEST_F(VideoHandlePageTest, ABatchRunsTickedRowsAndABrokenSourceFailsOnlyItsRow) {
    test_support::CapturedOutput console;
    // Rows 0 and 2 share a cleaned title, row 1 breaks off while encoding and row 3 is left out of
    // the batch.
    page_->import_videos(
        {clip("海边-日落.mp4"), clip("broken.mp4"), clip("other/海边日落.mp4"), clip("skipped.mp4")});
    tick(3, false);
    // Neither the watermark nor the intro file exists. The good rows are still expected to finish
    // at their usual length, so a missing extra does not fail a row.
    find<QLineEdit>("watermark_filepath_editor")->setText(clips_->filePath("no-such-mark.png"));
    find<QRadioButton>("watermark_rightbottom")->setChecked(true);
    find<QLineEdit>("header_filepath")->setText(clips_->filePath("no-such-intro.mp4"));
    find<QPushButton>("action_button")->click();

    // Encoding runs on the pool, so the wait is for the records themselves, with up to a minute
    // for all three rows.
    ASSERT_TRUE(wait_until([&] { return ended(0) && ended(1) && ended(2); }, 60000));
    // The list learns of the ends only through its once-a-second poll.
    ASSERT_TRUE(wait_until([&] { return cell(0, 2) == "100%" && cell(2, 2) == "100%"; }, 3000));
    // The cell's text is for display; this role gives the same percentage as a number, which the
    // drawing check uses below.
    EXPECT_EQ(at(0, 2).data(video::ProcessingRows::kPercentRole), 100);
    EXPECT_EQ(cell(1, 2), QStringLiteral("失败"));
    EXPECT_EQ(record(3).progress->state, video::RunState::idle);
    EXPECT_EQ(cell(3, 2), QStringLiteral("0%"));
    // Each status cell looks as a progress bar of the list would: percent or "失败" on the bar, the style
    // sheet's colours, 78 pixels wide at the cell's left.
    apply_style_sheet(page_.get());
    page_->resize(1111, 501);
    page_->show();
    QCoreApplication::processEvents();
    // Cell rectangles are in viewport coordinates, so the viewport is grabbed and its pixels can
    // be addressed directly. Both images are brought to one format, or equal colours could compare
    // as different values.
    const QImage shown = table()->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Row 2 ended like row 0, so the rows compared cover the three looks: full, failed and not
    // started.
    for (int row : {0, 1, 3}) {
        SCOPED_TRACE(row);
        const QRect cell_area = table()->visualRect(at(row, 2));
        // As a child of the viewport the bar takes the same style sheet as the list. It is made
        // after the list was grabbed and so does not appear in that picture.
        QProgressBar reference(table()->viewport());
        reference.setFixedSize(78, cell_area.height());
        reference.setAlignment(Qt::AlignCenter);
        // The failed row uses its own percentage too, so the filled part of the bar must match
        // behind the failure text.
        reference.setValue(at(row, 2).data(video::ProcessingRows::kPercentRole).toInt());
        reference.setFormat(row == 1 ? QStringLiteral("失败") : QStringLiteral("%p%"));
        const QImage expected = reference.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int differing = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                // Where the bar leaves its corners open, the cell behind it shows.
                differing += qAlpha(expected.pixel(x, y)) == 255 &&
                             expected.pixel(x, y) != shown.pixel(cell_area.topLeft() + QPoint(x, y));
        EXPECT_EQ(differing, 0);
    }
    // The list takes the style sheet's table colours: the cell ticked off last is the selected one.
    EXPECT_EQ(QColor(shown.pixel(table()->visualRect(at(3, 1)).center())), QColor(0xfa, 0xfa, 0xfa));
    // Row 3 was unticked through tick(), which made its check cell the current one. The pixel is
    // taken just inside the corner, clear of the check box.
    EXPECT_EQ(QColor(shown.pixel(table()->visualRect(at(3, 0)).topLeft() + QPoint(1, 1))),
              QColor(0xee, 0xea, 0xff));

    // Nothing of the broken row is left, not even a part-written file.
    const QStringList outputs = QDir(output_dir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // The second output with the same title gets "_2" and does not overwrite the first.
    EXPECT_EQ(outputs, QStringList({QStringLiteral("海边日落.mp4"), QStringLiteral("海边日落_2.mp4")}));
    for (const QString& name : outputs) {
        const QString path = output_dir() + QLatin1Char('/') + name;
        const video::MediaInfo info = video::probe_media(path);
        EXPECT_TRUE(info.has_video() && info.has_audio()) << name.toStdString();
        // No trimming was set and the speed is 1, so the output lasts as long as its two-second
        // source.
        EXPECT_NEAR(info.duration, 2.0, 0.2) << name.toStdString();
        // Decoding the whole file is what playing it needs.
        EXPECT_NO_THROW(video_test::ffmpeg(
            {QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")}));
    }

    const QStringList lines = console.messages();
    EXPECT_TRUE(lines.contains(QStringLiteral("开始转码任务。。。")));
    EXPECT_TRUE(lines.contains(QStringLiteral("转码视频完成：海边日落")));
    // Two rows succeeded, and each reports its end exactly once.
    EXPECT_EQ(lines.filter(QStringLiteral("转码视频完成：")).size(), 2);
    const QStringList failed = lines.filter(QStringLiteral("转码视频“broken”失败："));
    // This has to stop the test when no line matches, because the next check reads the first one.
    ASSERT_EQ(failed.size(), 1) << console.text().toStdString();
    EXPECT_TRUE(failed[0].contains(clip("broken.mp4"))) << failed[0].toStdString();
    EXPECT_FALSE(console.text().contains(QStringLiteral("skipped")));

    // The watermark and intro reach the ticked rows, the failed one included. The trimming, colour
    // and music options differ: those are written to all rows, ticked or not.
    for (int row : {0, 1, 2}) {
        const video::VideoOptions& options = record(row).options;
        EXPECT_EQ(options.watermark_position, QStringLiteral("right_bottom"));
        EXPECT_EQ(options.watermark_filepath, clips_->filePath("no-such-mark.png"));
        EXPECT_EQ(options.header_filepath, clips_->filePath("no-such-intro.mp4"));
    }
    EXPECT_TRUE(record(3).options.watermark_filepath.isEmpty()) << "an unticked row is left alone";
}

TEST_F(VideoHandlePageTest, ChooseButtonsFillTheirPathsAndImportTakesTheChosenFiles) {
    struct Case {
        const char* button;
        const char* edit;
        QString file;
    };
    const Case cases[] = {
        {"header_choose_btn", "header_filepath", clip("海边-日落.mp4")},
        {"tailer_choose_btn", "tailer_filepath", clip("skipped.mp4")},
        {"watermark_openfile_button", "watermark_filepath_editor", clip("mark.png")},
    };
    // The image is made first, so that the file dialog has a real file to accept.
    QImage(8, 8, QImage::Format_ARGB32).save(clip("mark.png"));
    for (const Case& c : cases) {
        auto poll = answer_modals([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // This is the name Qt gives the input field of its own file dialog, so the test
            // depends on that dialog and not on the system's native one.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(c.file);
            // QFileDialog declares accept() protected. Through the base class it can be called,
            // and being virtual it still runs the file dialog's version.
            static_cast<QDialog*>(dialog)->accept();
        });
        find<QPushButton>(c.button)->click();
        EXPECT_EQ(find<QLineEdit>(c.edit)->text(), c.file) << c.button;
    }
    // Cancelling keeps what was there.
    auto cancel = answer_modals([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    find<QPushButton>("header_choose_btn")->click();
    EXPECT_EQ(find<QLineEdit>("header_filepath")->text(), clip("海边-日落.mp4"));
    find<QPushButton>("pushButton_import_local")->click();
    EXPECT_EQ(table()->model()->rowCount(), 0);
    // Left running, this poll would also reject the import dialog opened next.
    cancel.reset();

    QString title;
    auto poll = answer_modals([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The title is copied while the dialog is open, because it can no longer be read after the
        // click returns.
        title = dialog->windowTitle();
        // The names typed next have no folder, so they are looked up in the directory set here.
        dialog->setDirectory(clips_->path());
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("\"skipped.mp4\" \"海边-日落.mp4\""));
        static_cast<QDialog*>(dialog)->accept();
    });
    find<QPushButton>("pushButton_import_local")->click();
    EXPECT_EQ(title, QStringLiteral("请选择导入视频"));
    // The rows keep the order in which the names were typed, not alphabetical order or that of the
    // folder.
    ASSERT_EQ(table()->model()->rowCount(), 2);
    EXPECT_EQ(cell(0, 1), QStringLiteral("skipped"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("海边日落"));
}

}  // namespace

}  // namespace widgets
