/*
 * Drives the video publish page through child widgets looked up by object name, then checks what
 * the page shows, what the store holds and which titles reach a replaced publish job. The fixture
 * gives each test a page with its own app directory, worker pool and services, and records message
 * boxes through a hook. Real modal dialogs are answered by a polling helper, which must exist
 * before the click that opens them. Tests that need stored tasks or groups on the page insert them
 * first and then call onShow(), because building the page doesn't read them. Scheduled runs left
 * from earlier are instead picked up by begin() on the schedule service.
 */
#include "widgets/video_publish_widget.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <functional>
#include <mutex>

#include "core/paths.h"
#include "core/worker_pool.h"
#include "platforms/account_service.h"
#include "platforms/publishing_service.h"
#include "platforms/schedule_service.h"
#include "store/db.h"
#include "store/first_start.h"
#include "support/app_dir.h"
#include "support/other_connection.h"
#include "support/qt_helpers.h"
#include "support/replaced_jobs.h"
#include "widgets/character_limit.h"
#include "widgets/cookie_auth_manage.h"
#include "widgets/factories.h"
#include "widgets/publish_dialog.h"
#include "widgets/read_qss.h"
#include "widgets/schedule_time_dialog.h"

namespace widgets {

namespace {

using test_support::answer_modals;
using test_support::wait_until;

// The titles handed to the platform's publish job while the object lives.
class PublishedTitles {
  public:
    // The job installed here captures this and only collects titles, so the object has to be
    // created before the click or begin() that starts publishing and must stay alive until that
    // run is over.
    explicit PublishedTitles(const QString& tag) : jobs_(tag) {
        jobs_.publish([this](qint64, const AccountRecord&, const std::vector<VideoItem>& items) {
            // Held for the whole loop, so a reader sees either none or all of the titles of one
            // call. Tests rely on this when they wait for a non-empty list and then check its full
            // size.
            std::lock_guard guard(lock_);
            for (const VideoItem& item : items) titles_ << item.video_title;
            return true;
        });
    }
    // Returns a copy made under the lock, so the caller can compare it while a job may still be
    // appending.
    QStringList titles() {
        std::lock_guard guard(lock_);
        return titles_;
    }

  private:
    std::mutex lock_;
    QStringList titles_;
    // Declared last, so it is built after the mutex and the list its callback uses, and destroyed
    // before them.
    test_support::ReplacedJobs jobs_;
};

// Fixture around one page. GoogleTest builds a new instance for each test, so recorded boxes, the
// answer to questions and the captured chooser details start afresh every time.
class PublishPageTest : public ::testing::Test {
  protected:
    // The order matters: the store is made ready first, the data directory is then read from its
    // settings, and only then is the page built. The hook comes last, so boxes are recorded from
    // the end of SetUp on.
    void SetUp() override {
        store::work_ready();
        data_dir_ = store::setting_common_select().at(QStringLiteral("zadeviv_data"));
        page_ = std::make_unique<VideoPublishWidget>(publishing_, accounts_, schedule_);
        // Keeps each request and answers at once, so no message box blocks a test. Questions get
        // answer_, which a test may change between clicks; other icons get Ok.
        set_message_box_hook([this](const MessageBoxRequest& request) {
            boxes_.push_back(request);
            return request.icon == QMessageBox::Question ? answer_ : QMessageBox::Ok;
        });
    }
    // The hook outlives a test unless it is reset, while its lambda refers to this fixture or,
    // where a test put in its own, to locals that are gone by now.
    void TearDown() override { set_message_box_hook(nullptr); }

    // Reports the name when no child has both that name and type T, then returns null. EXPECT_ is
    // used because GoogleTest's ASSERT_ macros can't appear in a function that returns a value.
    template <typename T>
    T* find(const char* name) const {
        T* widget = page_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* edit(const char* name) const { return find<QLineEdit>(name); }
    QTextEdit* desc() const { return find<QTextEdit>("textEdit_video_desc"); }
    QTableWidget* table() const { return find<QTableWidget>("tableWidget_task"); }
    // click() runs the connected slots before it returns, so results can be checked on the next
    // line. If a slot opens a modal dialog, the call stays blocked until that dialog is closed.
    void click(const char* name) const { find<QPushButton>(name)->click(); }

    // Creates a real one-byte file in the data directory, so the file dialog has something to
    // accept. The QFile closes when the function returns, before the path is used.
    QString make_file(const QString& name) const {
        const QString path = data_dir_ + QLatin1Char('/') + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("x");
        return path;
    }

    // Presses a chooser button and picks the file (or cancels with an empty path) in the real file dialog.
    void choose(const char* button, const QString& path) {
        // poll must stay alive across the click below: the click blocks while the dialog is open,
        // and the handler runs during that time.
        auto poll = answer_modals([this, path](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // Leaves only this lambda, not the test, when another kind of window turns up.
            ASSERT_NE(dialog, nullptr);
            // Taken before the dialog closes, so the test can check title, start directory and
            // filters after choose() returns.
            chooser_title_ = dialog->windowTitle();
            chooser_dir_ = dialog->directory().absolutePath();
            chooser_filters_ = dialog->nameFilters();
            if (path.isEmpty()) return dialog->reject();
            // Typed like an operator would: selectFile() leaves a focused name box empty.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
            // accept() is protected in QFileDialog but public in QDialog, so the call goes through
            // the base type; being virtual, it still runs the file dialog's own checks.
            static_cast<QDialog*>(dialog)->accept();
            // accept() leaves the dialog open when it doesn't take the name. The lines after this
            // record a failure and close it, because otherwise the click would never return.
            if (!dialog->isVisible()) return;
            ADD_FAILURE() << "the file dialog refused " << path.toStdString();
            dialog->reject();
        });
        click(button);
    }

    // Sets the boxes directly, so read-only path boxes can be filled without a chooser.
    // keys.value() gives an empty string for a missing index, which lets a default VideoItem empty
    // all three keyword boxes. original is cast straight to a check state: 0 is unticked, 2 is
    // ticked.
    void fill_form(const VideoItem& item) {
        edit("lineEdit_videofilepath")->setText(item.video_path);
        edit("lineEdit_video_imagepath")->setText(item.image_path);
        edit("lineEdit_video_title")->setText(item.video_title);
        desc()->setPlainText(item.video_desc);
        edit("lineEdit_key1")->setText(item.keys.value(0));
        edit("lineEdit_key2")->setText(item.keys.value(1));
        edit("lineEdit_key3")->setText(item.keys.value(2));
        find<QCheckBox>("checkBoxOriginal")->setCheckState(static_cast<Qt::CheckState>(item.original));
    }

    // An item that passes every check of the add button; tests spoil single fields from here.
    // Title, description and both paths derive from the argument, so items can be told apart.
    static VideoItem complete_item(const QString& title) {
        VideoItem item;
        item.video_path = QStringLiteral("/data/") + title + QStringLiteral(".mp4");
        item.image_path = QStringLiteral("/data/") + title + QStringLiteral(".jpg");
        item.video_title = title;
        item.video_desc = QStringLiteral("描述") + title;
        item.keys = QStringList{QStringLiteral("旅游"), QStringLiteral("美食"), QStringLiteral("风景")};
        return item;
    }

    // Inserts in counting order, so the highest number is the newest: store_items(3) leaves 视频3 as
    // the newest and 视频1 as the oldest.
    static void store_items(int count) {
        for (int i = 1; i <= count; ++i) store::video_insert(complete_item(QStringLiteral("视频%1").arg(i)));
    }

    // Takes the last listed group as the new one, which depends on the store listing groups in the
    // order they were created.
    qint64 add_group(const QString& name) {
        store::account_group_create(name);
        return store::account_group_select().back().id;
    }

    // expires_in counts seconds from now, while the store call takes days: 43200 would be passed
    // as 0.5. Zero skips that call and leaves no expiry, which counts as expired on cookie-login
    // platforms and makes no difference on the others. is_open = 0 stores an account that is
    // switched off.
    static void add_account(qint64 gid, const QString& tag, qint64 expires_in, int is_open = 1) {
        AccountItem item;
        item.platform_tag = tag;
        item.username = QStringLiteral("user_") + tag;
        item.is_open = is_open;
        item.gid = gid;
        store::setting_account_update({item});
        if (expires_in) {
            // The store assigns the id, so the account is read back by its tag before the expiry
            // can be set.
            const qint64 id = store::setting_account_select(gid).at(tag).id;
            store::setting_account_update_cookie_expired_time(id, static_cast<double>(expires_in) / 86400);
        }
    }

    // The newest title as the bytes in db.db, read over a connection of the test's own.
    QByteArray stored_title_bytes() const {
        // Goes around the store's own reading code, so a title cut in the middle of a character
        // would show up as wrong bytes. The connection is read-only and can't disturb the page's
        // data.
        sqlite3* handle = nullptr;
        sqlite3_open_v2(app_.file(QStringLiteral("db.db")).toUtf8().constData(), &handle,
                        SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(handle, "SELECT CAST(video_title AS BLOB) FROM video ORDER BY id DESC LIMIT 1", -1,
                           &statement, nullptr);
        // QByteArray copies the blob, because SQLite's pointer is valid only until the statement
        // is finalized. With no row the result stays empty.
        QByteArray bytes;
        if (sqlite3_step(statement) == SQLITE_ROW)
            bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                               sqlite3_column_bytes(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close(handle);
        return bytes;
    }

    // Gives the texts of all recorded boxes in the order they came, questions included. Tests
    // clear boxes_ to start a new count.
    QStringList warnings() const {
        QStringList texts;
        for (const MessageBoxRequest& box : boxes_) texts << box.text;
        return texts;
    }

    // Presses "开始发布任务" and gives the classes of the modal dialogs it opened.
    QStringList start_publishing(const std::function<void(QDialog*)>& close = [](QDialog* d) {
        d->reject();
    }) {
        // Class names arrive with their namespace, such as "widgets::PublishDialog", in opening
        // order. Message boxes go to the hook instead, so an empty list means that the page at
        // most showed a message. The default closer rejects the dialog, so nothing gets published.
        QStringList opened;
        auto poll = answer_modals([&](QWidget* modal) {
            opened << QString::fromLatin1(modal->metaObject()->className());
            // Saved before close() runs, while the dialog is certain to exist.
            modal_style_ = modal->styleSheet();
            close(qobject_cast<QDialog*>(modal));
        });
        click("pushButton_publish_task");
        return opened;
    }

    // Members are destroyed in reverse order, so this order is needed: the page goes before the
    // services it uses, the services before the pool they were given, and the app directory last.
    test_support::TestAppDir app_;
    core::WorkerPool pool_;
    platforms::PublishingService publishing_{pool_};
    platforms::AccountService accounts_{pool_};
    platforms::ScheduleService schedule_{publishing_};
    QString data_dir_;
    std::unique_ptr<VideoPublishWidget> page_;
    std::vector<MessageBoxRequest> boxes_;
    // Questions are declined unless a test sets this to Yes, so no deletion is confirmed by
    // accident.
    QMessageBox::StandardButton answer_ = QMessageBox::No;
    QString chooser_title_;
    QString chooser_dir_;
    QStringList chooser_filters_;
    QString modal_style_;
};

// Looks at the page as built, before any onShow().
TEST_F(PublishPageTest, BuildsTheFormWithEmptyTaskList) {
    EXPECT_EQ(page_->objectName(), QStringLiteral("VideoPublishWidget"));
    EXPECT_EQ(page_->windowTitle(), QStringLiteral("视频发布"));
    auto* title_limit = qobject_cast<const CharacterLimit*>(edit("lineEdit_video_title")->validator());
    ASSERT_NE(title_limit, nullptr);
    EXPECT_EQ(title_limit->limit(), 30);
    EXPECT_TRUE(edit("lineEdit_videofilepath")->isReadOnly());
    EXPECT_FALSE(find<QCheckBox>("checkBoxOriginal")->isChecked());
    for (const char* name : {"pushButton_choose_videopath", "pushButton_choose_imagepath",
                             "pushButton_insert", "pushButton_publish_task"})
        EXPECT_EQ(find<QPushButton>(name)->cursor().shape(), Qt::PointingHandCursor) << name;
    // Stored after the page was built, so an unchanged table shows that an insert into the store
    // alone doesn't reach it.
    store_items(1);
    EXPECT_EQ(table()->rowCount(), 0) << "the task list is read when the page is first shown";
}

// Each case spoils a complete item so that one particular check is the first to fail. Exactly one
// box per click shows that the checks stop there, and nothing may be stored.
TEST_F(PublishPageTest, AddChecksEachFieldInOrderAndLeavesTheFormAsItWas) {
    struct Case {
        const char* what;
        std::function<void(VideoItem&)> spoil;
        QString warning;
    };
    const Case cases[] = {
        {"everything empty", [](VideoItem& item) { item = VideoItem(); }, QStringLiteral("请选择视频文件")},
        {"no cover",
         [](VideoItem& item) {
             // The title is emptied as well, so getting the cover warning proves that the cover is
             // checked before the title.
             item.image_path.clear();
             item.video_title.clear();
         },
         QStringLiteral("请选择视频主图")},
        {"title of blanks", [](VideoItem& item) { item.video_title = QStringLiteral("   "); },
         QStringLiteral("请输入视频标题")},
        {"description of blanks", [](VideoItem& item) { item.video_desc = QStringLiteral(" \n "); },
         QStringLiteral("请输入视频简述")},
        {"middle keyword empty", [](VideoItem& item) { item.keys[1] = QStringLiteral(" "); },
         QStringLiteral("请输入视频关键词")},
    };
    for (const Case& c : cases) {
        boxes_.clear();
        VideoItem item = complete_item(QStringLiteral("标题"));
        c.spoil(item);
        fill_form(item);
        click("pushButton_insert");
        ASSERT_EQ(boxes_.size(), 1u) << c.what;
        EXPECT_EQ(boxes_[0].text, c.warning) << c.what;
        EXPECT_EQ(boxes_[0].title, QStringLiteral("提示")) << c.what;
        EXPECT_EQ(boxes_[0].icon, QMessageBox::Warning) << c.what;
        // A refused item stays in the form exactly as typed, blanks included, so it can be
        // corrected without entering it again.
        EXPECT_EQ(edit("lineEdit_videofilepath")->text(), item.video_path) << c.what;
        EXPECT_EQ(edit("lineEdit_key2")->text(), item.keys.value(1)) << c.what;
        EXPECT_TRUE(store::video_list().empty()) << c.what;
    }
}

TEST_F(PublishPageTest, AddStoresTrimmedItemClearsFormAndShowsRow) {
    VideoItem item = complete_item(QStringLiteral("海边日落"));
    // Blanks around the title and the keywords are dropped on storing; the expected values below
    // have none.
    item.video_title = QStringLiteral("  海边日落 ");
    item.keys = QStringList{QStringLiteral(" 旅游"), QStringLiteral("美食 "), QStringLiteral("风景")};
    // 2 is Qt::Checked. The page stores that number as it is and shows it in the fourth column as
    // 原创.
    item.original = 2;
    fill_form(item);
    click("pushButton_insert");

    EXPECT_TRUE(boxes_.empty());
    const std::vector<VideoItem> stored = store::video_list();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].video_title, QStringLiteral("海边日落"));
    EXPECT_EQ(stored[0].video_path, item.video_path);
    EXPECT_EQ(stored[0].image_path, item.image_path);
    EXPECT_EQ(stored[0].video_desc, item.video_desc);
    EXPECT_EQ(stored[0].keys, (QStringList{"旅游", "美食", "风景"}));
    EXPECT_EQ(stored[0].original, 2);

    for (const char* name : {"lineEdit_videofilepath", "lineEdit_video_imagepath", "lineEdit_video_title",
                             "lineEdit_key1", "lineEdit_key2", "lineEdit_key3"})
        EXPECT_TRUE(edit(name)->text().isEmpty()) << name;
    EXPECT_TRUE(desc()->toPlainText().isEmpty());
    EXPECT_FALSE(find<QCheckBox>("checkBoxOriginal")->isChecked());

    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(table()->item(0, 0)->text(), QStringLiteral("海边日落"));
    EXPECT_EQ(table()->item(0, 1)->text(), item.video_path);
    EXPECT_EQ(table()->item(0, 2)->text(), QStringLiteral("旅游、美食、风景"));
    EXPECT_EQ(table()->item(0, 3)->text(), QStringLiteral("原创"));
    EXPECT_EQ(table()->columnWidth(0), 300);
    EXPECT_EQ(table()->columnWidth(4), 100);
    auto* remove = table()->cellWidget(0, 4)->findChild<QPushButton*>();
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QStringLiteral("移除"));
    EXPECT_EQ(remove->property("class").toString(), QStringLiteral("link"));

    // original keeps its default here, so the box is unticked. The new item lands in row 0 and
    // pushes the first one down.
    fill_form(complete_item(QStringLiteral("转载的")));
    click("pushButton_insert");
    EXPECT_EQ(table()->item(0, 3)->text(), QStringLiteral("转载")) << "newest first, unticked is a reprint";
}

// The limit of 30 counts whole characters, not UTF-16 units. The emoji takes two units, so a plain
// length limit could cut it in half and store a broken character.
TEST_F(PublishPageTest, PastedTitlesAreStoredWholeCharactersAtTheirLimit) {
    const QString emoji = QStringLiteral("😀");
    struct Case {
        int typed;
        QString pasted;
        QString stored;
    };
    // 29 plain characters and one emoji are 30 characters but 31 units, and are kept whole. 28
    // plus two emoji also make 30. After 30 plain characters the emoji is dropped entirely, and
    // after 29 typed ones only the first of two pasted emoji fits.
    const Case cases[] = {
        {0, QString(29, QChar(0x5B57)) + emoji, QString(29, QChar(0x5B57)) + emoji},
        {28, emoji + emoji, QString(28, QChar(0x5B57)) + emoji + emoji},
        {0, QString(30, QChar(0x5B57)) + emoji, QString(30, QChar(0x5B57))},
        {29, emoji + emoji, QString(29, QChar(0x5B57)) + emoji},
    };
    for (const Case& c : cases) {
        fill_form(complete_item(QStringLiteral("标题")));
        QLineEdit* title = edit("lineEdit_video_title");
        // setText() leaves the cursor at the end, so the paste is appended to the typed
        // characters.
        title->setText(QString(c.typed, QChar(0x5B57)));
        QGuiApplication::clipboard()->setText(c.pasted);
        title->paste();
        click("pushButton_insert");
        // The first case has to give 29 * 3 + 4 = 91 UTF-8 bytes; half an emoji could never match.
        EXPECT_EQ(stored_title_bytes(), c.stored.toUtf8()) << c.typed << " typed";
    }
}

TEST_F(PublishPageTest, AddingWhileAnotherProgramWritesIsToldAndKeepsTheForm) {
    test_support::OtherConnection other(app_.file(QStringLiteral("db.db")));
    // BEGIN IMMEDIATE takes SQLite's write lock at once and the transaction stays open, so the
    // page's insert can't succeed until the rollback.
    other.exec("BEGIN IMMEDIATE");
    other.exec("INSERT INTO account_group (name) VALUES ('other')");
    const VideoItem item = complete_item(QStringLiteral("标题"));
    fill_form(item);
    click("pushButton_insert");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(boxes_[0].text.startsWith(QStringLiteral("添加任务失败："))) << boxes_[0].text.toStdString();
    EXPECT_EQ(edit("lineEdit_video_title")->text(), item.video_title);
    // Frees the lock and discards the other program's row. The second click then sends the form
    // that was kept, without filling it again.
    other.exec("ROLLBACK");
    EXPECT_TRUE(store::video_list().empty());
    click("pushButton_insert");
    EXPECT_EQ(store::video_list().size(), 1u);
}

// The file name without its extension is a suggestion for title and description, each filled
// separately and only when it holds nothing but blanks.
TEST_F(PublishPageTest, ChoosingAVideoFillsOnlyEmptyTitleAndDescription) {
    const QString abc = make_file(QStringLiteral("abc.mp4"));
    choose("pushButton_choose_videopath", abc);
    EXPECT_EQ(chooser_title_, QStringLiteral("请选择视频文件"));
    EXPECT_EQ(chooser_dir_, QDir(data_dir_).absolutePath());
    EXPECT_EQ(chooser_filters_, QStringList{QStringLiteral("Video Files (*.mp4)")});
    EXPECT_EQ(edit("lineEdit_videofilepath")->text(), abc);
    EXPECT_EQ(edit("lineEdit_video_title")->text(), QStringLiteral("abc"));
    EXPECT_EQ(desc()->toPlainText(), QStringLiteral("abc"));

    // An empty path makes choose() cancel. Only the path box is emptied; the title and description
    // suggested before remain.
    choose("pushButton_choose_videopath", QString());
    EXPECT_TRUE(edit("lineEdit_videofilepath")->text().isEmpty()) << "a cancelled chooser empties the box";
    EXPECT_EQ(edit("lineEdit_video_title")->text(), QStringLiteral("abc"));
    EXPECT_EQ(desc()->toPlainText(), QStringLiteral("abc"));

    // Three runs of ten characters plus four more make 34. The title takes the first 30 because of
    // its limit, while the description takes all 34.
    const QString long_name =
        QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十多出来的");
    edit("lineEdit_video_title")->clear();
    // Two blanks count as empty, so the description is replaced.
    desc()->setPlainText(QStringLiteral("  "));
    choose("pushButton_choose_videopath", make_file(long_name + QStringLiteral(".mp4")));
    EXPECT_EQ(edit("lineEdit_video_title")->text(), long_name.left(30));
    EXPECT_EQ(desc()->toPlainText(), long_name);

    // One box is filled and the other empty, which shows that the written title survives while the
    // description still gets its suggestion.
    edit("lineEdit_video_title")->setText(QStringLiteral("已经写好的标题"));
    desc()->clear();
    choose("pushButton_choose_videopath", abc);
    EXPECT_EQ(edit("lineEdit_video_title")->text(), QStringLiteral("已经写好的标题"));
    EXPECT_EQ(desc()->toPlainText(), QStringLiteral("abc"));
}

// Follows the chooser rules of the video button: the dialog starts in the data directory, and
// cancelling empties the box instead of keeping the earlier path.
TEST_F(PublishPageTest, ChoosingACoverFillsOrEmptiesTheImageBox) {
    const QString cover = make_file(QStringLiteral("cover.png"));
    choose("pushButton_choose_imagepath", cover);
    EXPECT_EQ(chooser_title_, QStringLiteral("请选择图片文件"));
    EXPECT_EQ(chooser_dir_, QDir(data_dir_).absolutePath());
    EXPECT_EQ(chooser_filters_, QStringList{QStringLiteral("图片文件 (*.jpg;*.jpeg;*.png;)")});
    EXPECT_EQ(edit("lineEdit_video_imagepath")->text(), cover);
    choose("pushButton_choose_imagepath", QString());
    EXPECT_TRUE(edit("lineEdit_video_imagepath")->text().isEmpty());
}

TEST_F(PublishPageTest, ShowsTheHundredNewestNewestFirstAndPublishesOnlyThose) {
    // One more than the page shows, so 视频1, the oldest, is left out of both the table and the
    // published batch.
    store_items(101);
    const qint64 gid = add_group(QStringLiteral("一组"));
    add_account(gid, QStringLiteral("weibo"), 0);
    PublishedTitles weibo(QStringLiteral("weibo"));
    page_->onShow();

    ASSERT_EQ(table()->rowCount(), 100);
    EXPECT_EQ(table()->item(0, 0)->text(), QStringLiteral("视频101"));
    EXPECT_EQ(table()->item(99, 0)->text(), QStringLiteral("视频2"));

    // The dialog's action button starts the run. The job may finish after the click has returned,
    // hence the wait that follows.
    start_publishing([](QDialog* dialog) { dialog->findChild<QPushButton*>("action_button")->click(); });
    ASSERT_TRUE(wait_until([&] { return !weibo.titles().isEmpty(); }));
    const QStringList published = weibo.titles();
    ASSERT_EQ(published.size(), 100);
    EXPECT_EQ(published.first(), QStringLiteral("视频101"));
    EXPECT_EQ(published.last(), QStringLiteral("视频2"));
}

// Each button has to delete the item its row shows now, not the one that held that position before
// a redraw. Removing row 1 must therefore take 视频3, which stood in row 0 before 视频4 was added.
TEST_F(PublishPageTest, RemovalAsksAndDeletesTheRowShownAfterARedraw) {
    store_items(3);
    page_->onShow();
    fill_form(complete_item(QStringLiteral("视频4")));
    click("pushButton_insert");  // redraws: rows are now 视频4, 视频3, 视频2, 视频1
    // Looks the button up at every call, because a redraw can replace the widgets in the cells.
    auto remove_row = [&](int row) { table()->cellWidget(row, 4)->findChild<QPushButton*>()->click(); };

    answer_ = QMessageBox::No;
    remove_row(1);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, QStringLiteral("删除提示"));
    EXPECT_EQ(boxes_[0].text, QStringLiteral("确定要删除吗？"));
    // No is the default button, so pressing Enter by reflex doesn't delete anything.
    EXPECT_EQ(boxes_[0].default_button, QMessageBox::No);
    EXPECT_EQ(store::video_list().size(), 4u);
    EXPECT_EQ(table()->rowCount(), 4);

    answer_ = QMessageBox::Yes;
    remove_row(1);
    QStringList left;
    for (const VideoItem& item : store::video_list()) left << item.video_title;
    EXPECT_EQ(left, (QStringList{"视频4", "视频2", "视频1"}));
    ASSERT_EQ(table()->rowCount(), 3);
    EXPECT_EQ(table()->item(1, 0)->text(), QStringLiteral("视频2"));

    remove_row(2);
    EXPECT_EQ(store::video_list().size(), 2u);
    EXPECT_EQ(table()->item(1, 0)->text(), QStringLiteral("视频2")) << "the last row's button removes 视频1";
}

TEST_F(PublishPageTest, GroupChoiceListsGroupsWithTheirIds) {
    const qint64 first = add_group(QStringLiteral("甲组"));
    const qint64 second = add_group(QStringLiteral("乙组"));
    page_->onShow();
    auto* groups = find<QComboBox>("comboBox_groups");
    ASSERT_EQ(groups->count(), 2);
    EXPECT_EQ(groups->itemText(0), QStringLiteral("甲组"));
    EXPECT_EQ(groups->itemData(0).toLongLong(), first);
    EXPECT_EQ(groups->itemData(1).toLongLong(), second);
    EXPECT_EQ(groups->currentIndex(), 0);

    // A second onShow() has to rebuild the list rather than add to it: one entry is expected, not
    // three, and the selection moves to the group that is left.
    store::account_group_delete(first);
    page_->onShow();
    ASSERT_EQ(groups->count(), 1);
    EXPECT_EQ(groups->currentData().toLongLong(), second);
}

TEST_F(PublishPageTest, NarrowGroupChoiceOpensAListWideEnoughAndCarriesTheWholeName) {
    // The quotes check that the name reaches the tooltip unchanged, and the second name is far too
    // long for the box.
    const QString quoted = QStringLiteral("头条组 \"A\" 测试");
    const QString longest = QStringLiteral("一个名字很长很长的账号分组用来发布视频");
    add_group(quoted);
    add_group(longest);
    // A style whose lists open no wider than their box by themselves, as on Windows.
    auto* groups = find<QComboBox>("comboBox_groups");
    QStyle* windows = QStyleFactory::create(QStringLiteral("Windows"));
    ASSERT_NE(windows, nullptr);
    windows->setParent(page_.get());  // outlives the choice and its list
    groups->setStyle(windows);
    // The style sheet is applied after the style is set and before the geometry is measured, so
    // the sizes below are those of the styled page.
    apply_style_sheet(page_.get());
    page_->show();
    page_->onShow();
    EXPECT_EQ(groups->geometry(), QRect(60, 210, 69, 22));
    EXPECT_EQ(groups->toolTip(), quoted);
    EXPECT_EQ(groups->itemData(1, Qt::ToolTipRole).toString(), longest);
    groups->setCurrentIndex(1);
    // The tooltip of the closed box follows the selection, since 69 pixels can't show a name of
    // this length.
    EXPECT_EQ(groups->toolTip(), longest);

    groups->showPopup();
    QAbstractItemView* list = groups->view();
    ASSERT_TRUE(wait_until([&] { return list->isVisible(); }));
    // Compares the viewport, which excludes frame and scroll bar, with the widest entry. The check
    // after it demands more than 138 pixels, so a list only as wide as the box would fail.
    EXPECT_GE(list->viewport()->width(), list->sizeHintForColumn(0)) << "the longest name fits";
    EXPECT_GT(list->window()->width(), 69 * 2);
    groups->hidePopup();
}

// Covers both kinds of platform with account records made by hand. With no expiry (0), the
// cookie-login platforms fail and the others pass; toutiao also shows that a time five seconds ago
// fails and one an hour ahead passes.
TEST(CookieCheck, FailsOnlyForExpiredCookieLoginPlatforms) {
    // The check also reads the store's last login checks; these records have none.
    test_support::TestAppDir app;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    struct Case {
        QString tag;
        qint64 expires;
        bool passes;
    };
    const Case cases[] = {
        {"toutiao", 0, false}, {"toutiao", now - 5, false}, {"toutiao", now + 3600, true},
        {"iqiyi", 0, false},   {"bilibili", 0, false},      {"sohu", 0, false},
        {"qq_om", 0, false},   {"douyin", 0, false},        {"kuaishou", 0, false},
        {"weibo", 0, true},    {"eastday", 0, true},        {"xhs", 0, true},
        {"yidian", 0, true},   {"qutoutiao", 0, true},      {"baidu", 0, true},
    };
    for (const Case& c : cases) {
        AccountRecord account;
        account.cookie_expired_at = c.expires;
        EXPECT_EQ(VideoPublishWidget::check_cookie_expired({{c.tag, account}}), c.passes)
            << c.tag.toStdString();
    }
    // One expired login is enough to fail the whole set, even beside a valid one. An empty set
    // passes, because nothing in it has expired.
    AccountRecord valid, expired;
    valid.cookie_expired_at = now + 3600;
    EXPECT_FALSE(VideoPublishWidget::check_cookie_expired({{"toutiao", valid}, {"douyin", expired}}));
    EXPECT_TRUE(VideoPublishWidget::check_cookie_expired({}));
}

// A single expired cookie login holds back the whole group: weibo could publish, yet the login
// dialog opens in place of the platform choice.
TEST_F(PublishPageTest, ExpiredToutiaoOpensTheAuthorisationDialogInstead) {
    store_items(1);
    const qint64 gid = add_group(QStringLiteral("一组"));
    add_account(gid, QStringLiteral("toutiao"), 0);
    add_account(gid, QStringLiteral("weibo"), 0);
    page_->onShow();

    EXPECT_EQ(start_publishing(), QStringList{QStringLiteral("widgets::CookieAuthManage")});
    EXPECT_EQ(modal_style_, ReadQss::readQss(locations::static_path("style.qss")));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(PublishPageTest, SchedulingChecksLoginsFirstAndKeepsTheRunWithItsPlatformsAndPace) {
    store_items(2);
    const qint64 gid = add_group(QStringLiteral("一组"));
    add_account(gid, QStringLiteral("toutiao"), 0);
    add_account(gid, QStringLiteral("weibo"), 0);
    add_account(gid, QStringLiteral("eastday"), 0);
    page_->onShow();
    QStringList opened;
    // Presses the schedule button and answers whatever dialogs follow, noting their classes. The
    // list is cleared first, so it describes the latest press only.
    const auto press_schedule = [&](const QDateTime& due) {
        opened.clear();
        auto poll = answer_modals([&](QWidget* modal) {
            opened << QString::fromLatin1(modal->metaObject()->className());
            if (auto* time = qobject_cast<ScheduleTimeDialog*>(modal)) {
                time->findChild<QDateTimeEdit*>("dateTimeEdit_due")->setDateTime(due);
                time->findChild<QPushButton*>("button_ok")->click();
                // A refused time leaves the dialog open. It has to be closed here, or the click
                // would never return.
                if (time->isVisible()) time->reject();
            } else if (auto* choice = qobject_cast<PublishDialog*>(modal)) {
                // Unticked so that the stored run can be seen to keep the chosen platforms rather
                // than every account of the group.
                choice->findChild<QCheckBox*>("checkBox_eastday")->setChecked(false);
                choice->findChild<QPushButton*>("action_button")->click();
            } else {
                qobject_cast<QDialog*>(modal)->reject();
            }
        });
        click("pushButton_schedule_task");
    };
    const QDateTime due = QDateTime::currentDateTime().addDays(1);
    // toutiao has no expiry yet, so the login dialog comes up before any time is asked for and no
    // run is stored.
    press_schedule(due);
    EXPECT_EQ(opened, QStringList{QStringLiteral("widgets::CookieAuthManage")});
    EXPECT_TRUE(schedule_.runs().empty());

    // Gives toutiao a valid login for 30 days, which lets the next presses get as far as the time
    // dialog.
    store::setting_account_update_cookie_expired_time(store::setting_account_select(gid).at("toutiao").id,
                                                      30);
    // Entered in minutes and stored in seconds: 15 becomes 900.
    find<QSpinBox>("spinBox_pace")->setValue(15);
    // A time already gone is refused; the dialog stays until a later one is given.
    press_schedule(QDateTime::currentDateTime().addSecs(-120));
    EXPECT_EQ(warnings(), QStringList{QStringLiteral("请选择一个将来的时间")});
    EXPECT_TRUE(schedule_.runs().empty());
    press_schedule(due);
    EXPECT_EQ(opened, QStringList({QStringLiteral("widgets::ScheduleTimeDialog"),
                                   QStringLiteral("widgets::PublishDialog")}));
    const std::vector<ScheduledRun> runs = schedule_.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].gid, gid);
    // The dialog works to the minute, so seconds are dropped: 14:05:37 is stored as 14:05:00.
    EXPECT_EQ(runs[0].due, QDateTime(due.date(), QTime(due.time().hour(), due.time().minute())));
    EXPECT_EQ(runs[0].platforms, QStringList({"toutiao", "weibo"}));
    EXPECT_EQ(runs[0].pace_seconds, 15 * 60);
    // The run carries its own copy of the task list, newest first like the table.
    ASSERT_EQ(runs[0].items.size(), 2u);
    EXPECT_EQ(runs[0].items[0].video_title, QStringLiteral("视频2"));
    EXPECT_EQ(find<QTableWidget>("tableWidget_scheduled")->rowCount(), 1);
}

TEST_F(PublishPageTest, RunsMissedWhileClosedAreAskedAboutAndRunOnlyOnYes) {
    const qint64 gid = add_group(QStringLiteral("一组"));
    add_account(gid, QStringLiteral("weibo"), 0);
    PublishedTitles weibo(QStringLiteral("weibo"));
    // Asked in order of their times: run now, drop, and decide later.
    const QStringList titles{QStringLiteral("现在"), QStringLiteral("不要"), QStringLiteral("以后")};
    const QMessageBox::StandardButton answers[] = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    for (int index = 0; index < titles.size(); ++index) {
        ScheduledRun run;
        // All three times are about ten minutes past and one second apart (-600, -599, -598),
        // which fixes the order of the questions.
        run.due = QDateTime::currentDateTime().addSecs(-600 + index);
        run.gid = gid;
        run.platforms = QStringList{QStringLiteral("weibo")};
        run.items = {complete_item(titles[index])};
        store::scheduled_run_insert(run);
    }
    QStringList asked;
    // Replaces the fixture's hook, so boxes_ stays empty from here on.
    set_message_box_hook([&](const MessageBoxRequest& request) {
        asked << request.title;
        // The title was appended just before, so the first question reads index 0. The cap at 3
        // keeps the index inside the array: a fourth question would get Cancel again.
        return answers[std::min<qsizetype>(asked.size(), 3) - 1];
    });
    schedule_.begin();
    ASSERT_TRUE(wait_until([&] { return asked.size() == 3; }));
    // Waits for started jobs to end, so a run begun after No or Cancel would show up among the
    // titles.
    ASSERT_TRUE(pool_.wait_for_done(10000));
    EXPECT_EQ(asked, QStringList({"定时发布", "定时发布", "定时发布"}));
    EXPECT_EQ(weibo.titles(), QStringList{QStringLiteral("现在")});
    const std::vector<ScheduledRun> left = schedule_.runs();
    // Yes and No both take the run off the schedule; Cancel leaves it waiting. The page's table
    // shows this without a call to onShow().
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].items.at(0).video_title, QStringLiteral("以后"));
    EXPECT_EQ(find<QTableWidget>("tableWidget_scheduled")->rowCount(), 1);
    EXPECT_EQ(find<QTableWidget>("tableWidget_scheduled")->item(0, 1)->text(), QStringLiteral("已到时间"));
}

// Four runs are damaged in different ways beside one good run. The good one shows that the
// schedule really was processed, so the silence about the others means they were held back.
TEST_F(PublishPageTest, AStoredRunThatCannotBeReadBackIsMarkedDamagedNeverStartsAndCanOnlyBeDeleted) {
    const qint64 gid = add_group(QStringLiteral("一组"));
    add_account(gid, QStringLiteral("weibo"), 0);
    PublishedTitles weibo(QStringLiteral("weibo"));
    struct Case {
        const char* name;
        const char* damage;  // with ?1 the run's id
    };
    const Case cases[] = {
        {"items that are not JSON", "UPDATE scheduled_run SET items = '[{\"video_title\":' WHERE id = ?1"},
        {"items that are no list", "UPDATE scheduled_run SET items = '{\"a\":1}' WHERE id = ?1"},
        {"an empty item list", "UPDATE scheduled_run SET items = '[]' WHERE id = ?1"},
        {"a time that is not a time", "UPDATE scheduled_run SET due_at = 'next tuesday' WHERE id = ?1"},
        {"a good run, missed", nullptr},
    };
    test_support::OtherConnection other(app_.file(QStringLiteral("db.db")));
    for (const Case& c : cases) {
        ScheduledRun run;
        run.due = QDateTime::currentDateTime().addSecs(-600);
        run.gid = gid;
        run.platforms = QStringList{QStringLiteral("weibo")};
        run.items = {complete_item(QString::fromUtf8(c.name))};
        const qint64 id = store::scheduled_run_insert(run);
        // The run is first stored properly and then spoiled through a second connection, so only
        // the named column is bad. The id is put into the SQL as text in place of ?1.
        if (c.damage)
            other.exec(QString::fromLatin1(c.damage)
                           .replace(QStringLiteral("?1"), QString::number(id))
                           .toUtf8()
                           .constData());
    }
    QStringList asked;
    set_message_box_hook([&](const MessageBoxRequest& request) {
        asked << request.text;
        // Answers Yes to everything, so a damaged run that was asked about would go on to publish
        // and be caught by the title check.
        return QMessageBox::Yes;
    });
    schedule_.begin();
    ASSERT_TRUE(wait_until([&] { return !asked.isEmpty(); }));
    ASSERT_TRUE(pool_.wait_for_done(10000));
    // The condition is never true, so this simply gives the event loop 200 ms in which further
    // questions could appear. Its result doesn't matter.
    wait_until([] { return false; }, 200);
    ASSERT_EQ(asked.size(), 1) << asked.join('\n').toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("1条视频"))) << asked[0].toStdString();
    EXPECT_EQ(weibo.titles(), QStringList{QStringLiteral("a good run, missed")});

    auto* table = find<QTableWidget>("tableWidget_scheduled");
    // The good run has left the table and the four damaged ones remain, each offering deletion as
    // its only button.
    ASSERT_EQ(table->rowCount(), 4);
    for (int row = 0; row < table->rowCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(table->item(row, 1)->text(), QStringLiteral("已损坏"));
        EXPECT_TRUE(table->item(row, 2)->text().startsWith(QStringLiteral("已损坏")));
        QStringList offered;
        for (QPushButton* button : table->cellWidget(row, 4)->findChildren<QPushButton*>())
            offered << button->text();
        EXPECT_EQ(offered, QStringList{QStringLiteral("删除")});
    }
    asked.clear();
    // The hook still answers Yes, so the one question asked here confirms the deletion, and
    // exactly one run leaves both table and store.
    table->cellWidget(0, 4)->findChild<QPushButton*>()->click();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(schedule_.runs().size(), 3u);
    EXPECT_EQ(weibo.titles().size(), 1) << "nothing damaged ever started";
}

// Neither enabled platform needs a cookie login, and the expired toutiao account doesn't count
// while it is switched off, so the platform choice opens directly.
TEST_F(PublishPageTest, PasswordPlatformsGoStraightToTheChoiceDialog) {
    store_items(1);
    const qint64 gid = add_group(QStringLiteral("一组"));
    add_account(gid, QStringLiteral("weibo"), 0);
    add_account(gid, QStringLiteral("eastday"), 0);
    add_account(gid, QStringLiteral("toutiao"), 0, 0);  // expired but switched off
    page_->onShow();

    EXPECT_EQ(start_publishing(), QStringList{QStringLiteral("widgets::PublishDialog")});
    EXPECT_EQ(modal_style_, ReadQss::readQss(locations::static_path("style.qss")));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(PublishPageTest, WarnsForAnEmptyTaskListAndForAGroupWithoutAccounts) {
    const qint64 gid = add_group(QStringLiteral("一组"));
    // This login is expired on purpose: if logins were checked first, a login dialog would open
    // instead of the warning about the empty list.
    add_account(gid, QStringLiteral("toutiao"), 0);
    page_->onShow();
    EXPECT_TRUE(start_publishing().isEmpty()) << "only a warning";
    EXPECT_EQ(warnings(), QStringList{QStringLiteral("请添加视频文件")})
        << "the list is checked before the logins";

    // With the group gone and one task stored, the list check passes and the missing accounts are
    // what stops publishing. The combo box is then empty, so the page must also cope with no group
    // being selected.
    store::account_group_delete(gid);
    store_items(1);
    page_->onShow();
    EXPECT_EQ(find<QComboBox>("comboBox_groups")->count(), 0);
    boxes_.clear();
    EXPECT_TRUE(start_publishing().isEmpty()) << "only a warning";
    EXPECT_EQ(warnings(), QStringList{QStringLiteral("请先在\"自媒体账号\"里面添加账号")});
}

}  // namespace

}  // namespace widgets
