/*
 * Drives the video edit dialog with synthetic mouse and wheel events on a real still frame taken
 * from a generated clip. Each test prepares a record, puts it in the second row of the service's
 * list and opens the dialog on that row. The frame arrives some time after the dialog is shown, so
 * open() waits for the view before a test touches it. What was saved is then read from the list,
 * not from the prepared record, and message boxes are caught by a hook that collects their text.
 */
#include "widgets/video_edit_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <memory>

#include "core/worker_pool.h"
#include "store/db.h"
#include "store/first_start.h"
#include "support/app_dir.h"
#include "support/qt_helpers.h"
#include "video/media_fixture.h"
#include "video/processing_service.h"
#include "widgets/components/graphics_pixmap_item.h"
#include "widgets/components/graphics_view.h"
#include "widgets/factories.h"

namespace widgets {

namespace {

using test_support::wait_until;
using test_support::widget;

// The clips are made once for the whole suite because encoding is slow, while the store, the
// service and the dialog are new for each test.
class VideoEditDialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        clips_ = new QTemporaryDir;
        // The dialog shows the frame at five seconds, so the clip has to run longer than that; it
        // lasts six.
        video_test::make_clip(clips_->filePath("wide.mp4"), QStringLiteral("testsrc2=s=1280x720:r=5"), 6);
        QFile broken(clips_->filePath("broken.mp4"));
        broken.open(QIODevice::WriteOnly);
        // The file exists but holds nothing except the letter x, so it has no video header to
        // open.
        broken.write(QByteArray(4096, 'x'));
    }
    static void TearDownTestSuite() { delete clips_; }

    void SetUp() override {
        store::work_ready();
        // One piece of music gives the combo box two entries: "-" at index 0 and this one, id 7,
        // at index 1.
        store::db_music_update(
            {{7, QStringLiteral("晨光"), {}, {}, QStringLiteral("http://127.0.0.1:9/7.mp3"), 30}});
        service_ = std::make_unique<video::ProcessingService>(pool_);
        record_.title = QStringLiteral("wide");
        record_.filepath = clips_->filePath("wide.mp4");
        record_.options.music_id = 0;
        // Answering at once keeps a message box from blocking the test. The hook captures the
        // fixture, so TearDown has to clear it before the fixture goes.
        set_message_box_hook([this](const MessageBoxRequest& request) {
            warnings_ << request.text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override {
        // The dialog goes first, while the hook and the service it refers to still exist.
        dialog_.reset();
        set_message_box_hook(nullptr);
    }

    // Opens the dialog on the second row of a list, the record in it, and waits for its still frame.
    void open() {
        make_dialog();
        dialog_->show();
        // The view is created only when the frame is ready; for a source that cannot be opened it
        // never appears and this wait fails.
        ASSERT_TRUE(wait_until([&] { return dialog_->findChild<GraphicsView*>() != nullptr; }));
        view_ = dialog_->findChild<GraphicsView*>();
        item_ = view_->item();
        // The view takes its place in the frame area once its layout has run.
        ASSERT_TRUE(wait_until([&] { return view_->isVisible() && view_->viewport()->width() > 600; }));
    }

    template <typename W>
    W* find(const char* name) const {
        return widget<W>(*dialog_, QString::fromLatin1(name));
    }
    QPushButton* save() const { return find<QPushButton>("btn_save"); }
    // Refills the whole list from record_, so every opening starts from the prepared options and
    // not from what an earlier dialog saved. Row 0 holds an unrelated record that shows whether a
    // save touches its neighbours. An earlier dialog is still alive while the list is replaced and
    // is destroyed by the assignment.
    void make_dialog() {
        video::ProcessingRecord other;
        other.title = QStringLiteral("other");
        service_->rows().replace({other, record_});
        dialog_ = std::make_unique<VideoEditDialog>(service_->rows(), 1, *service_);
    }
    // The dialog's row as the list holds it.
    const video::ProcessingRecord& row() const { return service_->rows().record(1); }

    // Shows the picture at its own size with `point` (picture pixels) in the middle of the view.
    void actual_size_around(QPointF point) const {
        // At the opening scale of 0.5 one view pixel covers two picture pixels. Without the
        // transform they match one to one, so a drag can hit an exact picture pixel.
        view_->resetTransform();
        view_->centerOn(item_->mapToScene(point));
    }
    QPoint on_view(QPointF picture_point) const {
        // The result depends on the current scale and scroll position, so it must be computed
        // after the view has been moved or scaled.
        return view_->mapFromScene(item_->mapToScene(picture_point));
    }
    // `button` is the one whose state changes and `held` are those down after the event. A move
    // therefore passes no button but a held one, and a release the reverse.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) const {
        QMouseEvent event(type, QPointF(at), view_->viewport()->mapToGlobal(QPointF(at)), button, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(view_->viewport(), &event);
    }
    // Press, two moves and release, in view pixels.
    void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) const {
        mouse(QEvent::MouseButtonPress, from, button, button);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
        mouse(QEvent::MouseMove, to, Qt::NoButton, button);
        mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }
    // The turn is a vertical angle in eighths of a degree; 120 is one notch of a usual wheel.
    void wheel(int delta) const {
        const QPointF at(view_->viewport()->rect().center());
        QWheelEvent event(at, view_->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view_->viewport(), &event);
    }

    static inline QTemporaryDir* clips_ = nullptr;
    test_support::TestAppDir app_;
    core::WorkerPool pool_;
    std::unique_ptr<video::ProcessingService> service_;
    video::ProcessingRecord record_;
    std::unique_ptr<VideoEditDialog> dialog_;
    // The view and its item belong to the dialog. They dangle once it is replaced, and open()
    // fetches them again while make_dialog() alone does not.
    GraphicsView* view_ = nullptr;
    GraphicsPixmapItem* item_ = nullptr;
    QStringList warnings_;
};

TEST_F(VideoEditDialogTest, ShowsTheFrameAtFiveSecondsCentredAtHalfSize) {
    open();
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("视频编辑"));
    // The service writes the still under the record's title and the second it was taken from, here
    // "wide" and 5.
    const QImage still(service_->temp_dir() + QStringLiteral("/wide_5.jpg"));
    EXPECT_EQ(still.size(), QSize(1280, 720));
    EXPECT_EQ(item_->pixmap().size(), QSize(1280, 720));
    // The middle of the 1280 by 720 picture lies on the scene's origin, and at half size it covers
    // 640 by 360 view pixels.
    EXPECT_EQ(item_->mapToScene(QPointF(640, 360)), QPointF(0, 0));
    EXPECT_DOUBLE_EQ(view_->transform().m11(), 0.5);
    EXPECT_EQ(view_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    for (const char* name : {"btn_play_video", "btn_choose_zone", "btn_save"})
        EXPECT_TRUE(find<QPushButton>(name)->isEnabled()) << name;
}

TEST_F(VideoEditDialogTest, ARegionSavesTheRectangleDrawnWhicheverWayItWasDragged) {
    struct Case {
        const char* what;
        QPointF from;
        QPointF to;
        video::CropRect saved;
    };
    // Both end pixels belong to the region: from x 100 to 399 is 300 wide, from y 50 to 249 is 200
    // high. A drag that leaves the picture is cut at its edge, so from (300, 200) past the corner
    // covers 0 to 300 and 0 to 200, which gives 301 by 201.
    const Case cases[] = {
        {"down and right", {100, 50}, {399, 249}, {100, 50, 300, 200}},
        {"backwards", {399, 249}, {100, 50}, {100, 50, 300, 200}},
        {"right to left", {399, 50}, {100, 249}, {100, 50, 300, 200}},
        {"bottom to top", {100, 249}, {399, 50}, {100, 50, 300, 200}},
        {"past the picture's corner", {300, 200}, {-40, -30}, {0, 0, 301, 201}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        record_.options.crop_rect.reset();
        open();
        find<QPushButton>("btn_choose_zone")->click();
        EXPECT_EQ(item_->cursor().shape(), Qt::CrossCursor);
        // The middle, such as (249.5, 149.5), is rounded to a whole pixel to keep a half pixel out
        // of the centring.
        actual_size_around(((c.from + c.to) / 2).toPoint());
        drag(on_view(c.from), on_view(c.to));
        ASSERT_TRUE(save()->isEnabled());
        save()->click();
        ASSERT_TRUE(row().options.crop_rect.has_value());
        const video::CropRect& rect = *row().options.crop_rect;
        EXPECT_EQ(QRect(rect.x, rect.y, rect.width, rect.height),
                  QRect(c.saved.x, c.saved.y, c.saved.width, c.saved.height));
        EXPECT_FALSE(dialog_->isVisible());
    }
    EXPECT_TRUE(warnings_.isEmpty());
}

TEST_F(VideoEditDialogTest, ARegionRightOfTheMiddleIsRefusedButTheOtherOptionsAreSaved) {
    // An earlier region is set so that a refused one can be told from a cleared one.
    record_.options.crop_rect = video::CropRect{10, 20, 300, 200};
    open();
    EXPECT_EQ(find<QLineEdit>("lineEdit_choose_zone")->text(), QStringLiteral("(10, 20, 300, 200)"));
    find<QPushButton>("btn_choose_zone")->click();
    actual_size_around({800, 200});
    // The rectangle starts at x 700, right of the picture's middle at 640.
    drag(on_view({700, 100}), on_view({900, 300}));
    find<QDoubleSpinBox>("speedx_editor")->setValue(1.2);
    find<QCheckBox>("checkBox_mirrorx")->setChecked(true);
    find<QComboBox>("comboBox_bgm")->setCurrentIndex(1);
    save()->click();

    EXPECT_EQ(warnings_, QStringList{QStringLiteral("裁剪坐标范围错误")});
    ASSERT_TRUE(row().options.crop_rect.has_value());
    EXPECT_EQ(row().options.crop_rect->x, 10) << "the earlier region stays";
    EXPECT_DOUBLE_EQ(row().options.speed, 1.2);
    EXPECT_TRUE(row().options.mirrorx);
    EXPECT_EQ(row().options.music_id, 7);
    EXPECT_EQ(row().music_name, QStringLiteral("晨光（30秒）"));
    EXPECT_FALSE(service_->rows().record(0).options.mirrorx) << "the other row is left alone";
    EXPECT_FALSE(dialog_->isVisible());
}

TEST_F(VideoEditDialogTest, OptionsLoadFromTheRecordAndOnlySavingWritesThemBack) {
    record_.options.remove_start = 120;
    record_.options.remove_end = 7;
    record_.options.black = true;
    record_.options.light = 0.8;
    record_.music_name = QStringLiteral("晨光（30秒）");
    record_.options.music_id = 7;
    open();
    EXPECT_EQ(find<QSpinBox>("video_start_editor")->value(), 120);
    EXPECT_EQ(find<QSpinBox>("video_end_editor")->value(), 7);
    EXPECT_TRUE(find<QCheckBox>("checkBox_blackwhite")->isChecked());
    EXPECT_DOUBLE_EQ(find<QDoubleSpinBox>("colorx_editor")->value(), 0.8);
    EXPECT_EQ(find<QComboBox>("comboBox_bgm")->currentIndex(), 1);

    // The changed value lives only in the dialog's spin box until Save is clicked.
    find<QSpinBox>("video_start_editor")->setValue(3);
    dialog_->close();
    EXPECT_EQ(row().options.remove_start, 120) << "closing without saving changes nothing";

    // The list is filled from record_ again, so the start value is back at 120 before this second
    // edit.
    open();
    find<QSpinBox>("video_start_editor")->setValue(3);
    find<QComboBox>("comboBox_bgm")->setCurrentIndex(0);
    save()->click();
    EXPECT_EQ(row().options.remove_start, 3);
    EXPECT_EQ(row().options.remove_end, 7);
    EXPECT_TRUE(row().options.black);
    // Here "-" is saved as id 0, whereas the page's own music box leaves the id unset.
    EXPECT_EQ(row().options.music_id, 0);
    EXPECT_EQ(row().music_name, QStringLiteral("-"));
    EXPECT_FALSE(row().options.crop_rect.has_value()) << "no region drawn, none saved";
}

TEST_F(VideoEditDialogTest, PressAndReleaseWithoutMovingDisablesSaveUntilARegionIsDrawn) {
    open();
    // Both rounds use the same dialog, and cut mode stays on after the second, so the drag that
    // follows the loop draws a region.
    for (bool cut_mode : {false, true}) {
        SCOPED_TRACE(cut_mode ? "cut mode" : "pan mode");
        if (cut_mode) find<QPushButton>("btn_choose_zone")->click();
        const QPoint at = on_view({200, 200});
        // No move event is sent between press and release, so there is neither a pan nor a
        // rectangle.
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(save()->isEnabled());
    }
    drag(on_view({200, 200}), on_view({300, 260}));
    EXPECT_TRUE(save()->isEnabled());
}

TEST_F(VideoEditDialogTest, DragsPanUnlessCutModeDrawsAndTheMiddleButtonAlwaysPans) {
    struct Case {
        const char* what;
        bool cut_mode;
        Qt::MouseButton button;
        bool pans;
    };
    const Case cases[] = {
        {"left button, pan mode", false, Qt::LeftButton, true},
        {"middle button, cut mode", true, Qt::MiddleButton, true},
        {"left button, cut mode", true, Qt::LeftButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        if (c.cut_mode) find<QPushButton>("btn_choose_zone")->click();
        const QPointF before = item_->pos();
        const QPointF grabbed(400, 300);
        const QPoint from = on_view(grabbed);
        // At half size these 40 by 20 view pixels stand for 80 by 40 picture pixels.
        const QPoint to = from + QPoint(40, 20);
        drag(from, to, c.button);
        QCoreApplication::processEvents();
        // The grabbed pixel ends under the pointer.
        const QPoint grabbed_at = on_view(grabbed);
        // After a pan the grabbed pixel has followed the pointer to the end; after drawing it is
        // still where the drag began. One pixel is allowed for rounding.
        EXPECT_LE((grabbed_at - (c.pans ? to : from)).manhattanLength(), 1);
        EXPECT_EQ(item_->pos() != before, c.pans);
        // Save is enabled when the dialog opens, so a pan turns it off and only a drawn region
        // leaves it on.
        EXPECT_EQ(save()->isEnabled(), !c.pans);
        EXPECT_EQ(item_->region().has_value(), !c.pans);
    }
    open();
    find<QPushButton>("btn_choose_zone")->click();
    EXPECT_EQ(item_->cursor().shape(), Qt::CrossCursor);
    find<QPushButton>("btn_choose_zone")->click();
    EXPECT_EQ(item_->cursor().shape(), Qt::ArrowCursor) << "toggled twice: back to panning";
}

TEST_F(VideoEditDialogTest, OneWheelStepUpThenDownRestoresTheScale) {
    open();
    wheel(120);
    // A step up multiplies the scale by 1.25, from 0.5 to 0.625, and a step down by 0.8, back to
    // 0.5. The tolerance below is there because 0.8 has no exact binary form.
    EXPECT_DOUBLE_EQ(view_->transform().m11(), 0.625);
    wheel(-120);
    EXPECT_NEAR(view_->transform().m11(), 0.5, 1e-12);
    wheel(0);
    EXPECT_NEAR(view_->transform().m11(), 0.4, 1e-12) << "no upward turn zooms out";
}

TEST_F(VideoEditDialogTest, ASourceThatCannotBeOpenedIsToldInsteadOfAnEmptyFrame) {
    for (const QString& path : {clips_->filePath("broken.mp4"), clips_->filePath("missing.mp4")}) {
        SCOPED_TRACE(path.toStdString());
        record_.filepath = path;
        // open() would wait for a view that never comes, so the dialog is shown directly and the
        // note is awaited instead.
        make_dialog();
        dialog_->show();
        auto* note = find<QLabel>("label_frame_note");
        ASSERT_TRUE(wait_until([&] { return note->text().startsWith(QStringLiteral("无法打开视频")); }));
        EXPECT_TRUE(note->text().contains(path));
        EXPECT_EQ(dialog_->findChild<GraphicsView*>(), nullptr);
        EXPECT_FALSE(save()->isEnabled());
        EXPECT_FALSE(find<QPushButton>("btn_choose_zone")->isEnabled());
    }
}

}  // namespace

}  // namespace widgets
