// The publish ledger at a year's size: 100,000 records written, then the history page opened on them (time to
// its first paint) and the cost of one change of state, each beside a reference in the same run: the page on
// a ledger of 1,000 records, and the store's write of one setting.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "core/worker_pool.h"
#include "platforms/publishing_service.h"
#include "store/db.h"
#include "store/ledger.h"
#include "widgets/publish_history.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kReference = 1000;
constexpr int kChanges = 2000;

double ms_of(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Runs of 10 accounts times 100 items, as a busy operator makes them.
std::vector<qint64> fill(int records) {
    std::vector<qint64> ids;
    for (int run = 0; run < records / 1000; ++run) {
        std::vector<VideoItem> items(100);
        for (int i = 0; i < 100; ++i) {
            items[i].id = i + 1;
            items[i].video_title = QStringLiteral("视频标题 %1-%2").arg(run).arg(i);
        }
        std::vector<LedgerTarget> targets;
        for (int account = 0; account < 10; ++account)
            targets.push_back(
                {QStringLiteral("toutiao"), account + 1, QStringLiteral("账号%1").arg(account), items});
        store::ledger_run_create(run % 5 + 1, QStringLiteral("分组%1").arg(run % 5 + 1), targets);
        for (const LedgerTarget& target : targets)
            for (const VideoItem& item : target.items) ids.push_back(item.ledger_record);
    }
    return ids;
}

// Notes the first paint of the table's rows.
class PaintWatch : public QObject {
  public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

double first_paint_ms(platforms::PublishingService& service) {
    QElapsedTimer timer;
    timer.start();
    widgets::PublishHistory page(service);
    page.resize(1111, 501);
    page.onShow();
    PaintWatch watch;
    page.findChild<QTableView*>()->viewport()->installEventFilter(&watch);
    page.show();
    while (!watch.painted) QApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

void open_store(const QTemporaryDir& dir, const char* name) {
    store::DB::close();
    store::DB::open(dir.filePath(QString::fromLatin1(name)),
                    QStringLiteral(ZADEVIV_SOURCE_DIR "/static/ins.sql"));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    core::WorkerPool pool;
    platforms::PublishingService service(pool);

    open_store(dir, "small.db");
    fill(kReference);
    first_paint_ms(service);  // the first page of the process also loads fonts and styles
    const double small_paint = first_paint_ms(service);

    open_store(dir, "large.db");
    std::vector<qint64> ids;
    const double write_ms = ms_of([&] { ids = fill(kRecords); });
    std::printf("wrote %d records (in runs of 1,000, one transaction a run): %.0f ms\n", kRecords, write_ms);
    const double large_paint = first_paint_ms(service);
    std::printf("history page, first paint: %.1f ms on %d records, %.1f ms on %d (ratio %.2f)\n", large_paint,
                kRecords, small_paint, kReference, large_paint / small_paint);

    const double change_ms =
        ms_of([&] {
            for (int i = 0; i < kChanges; ++i) {
                if (i % 2)
                    store::ledger_finish(ids[static_cast<std::size_t>(i)], LedgerState::published);
                else
                    store::ledger_running(ids[static_cast<std::size_t>(i)], QStringLiteral("上传视频"));
            }
        }) /
        kChanges;
    const double plain_ms =
        ms_of([&] {
            for (int i = 0; i < kChanges; ++i)
                store::setting_common_update({{QStringLiteral("bench"), QString::number(i)}});
        }) /
        kChanges;
    std::printf("one change of state: %.3f ms; a setting written: %.3f ms (ratio %.2f)\n", change_ms,
                plain_ms, change_ms / plain_ms);
    store::DB::close();
    return 0;
}
