// What the scheduler's look costs the store every tick: reading every waiting run with its items, for a few
// sizes of the waiting list, as a ratio to reading the task list of 100 items (what each visit of the publish
// page reads), in the same store and the same run.

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "store/db.h"

namespace {

constexpr int kRounds = 200;
constexpr int kItems = 100;

VideoItem item(int number) {
    VideoItem made;
    made.video_title = QStringLiteral("第%1条视频的标题，写得和平常一样长").arg(number);
    made.video_desc = made.video_title + QStringLiteral("，简介比标题长一些，写上两三句话。");
    made.video_path = QStringLiteral("/home/operator/zadeviv_data/20260301/video_%1.mp4").arg(number);
    made.image_path = QStringLiteral("/home/operator/zadeviv_data/20260301/cover_%1.jpg").arg(number);
    made.keys = QStringList{QStringLiteral("旅游"), QStringLiteral("美食"), QStringLiteral("风景")};
    return made;
}

// Microseconds per call, averaged over the rounds.
template <typename Fn>
double per_call(Fn&& read) {
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < kRounds; ++round) read();
    return static_cast<double>(timer.nsecsElapsed()) / 1000.0 / kRounds;
}

}  // namespace

int main() {
    QTemporaryDir dir;
    store::DB::open(dir.filePath("db.db"), QStringLiteral(ZADEVIV_SOURCE_DIR "/static/ins.sql"));
    ScheduledRun run;
    run.due = QDateTime::currentDateTime().addDays(1);
    run.platforms = QStringList{QStringLiteral("toutiao"), QStringLiteral("weibo"), QStringLiteral("douyin")};
    for (int number = 0; number < kItems; ++number) {
        run.items.push_back(item(number));
        store::video_insert(item(number));
    }
    const double reference = per_call([] { store::video_list(); });
    std::printf("task list of %d items: %.0f us per read (reference)\n", kItems, reference);
    int stored = 0;
    for (const int waiting : {1, 10, 50}) {
        for (; stored < waiting; ++stored) store::scheduled_run_insert(run);
        const double look = per_call([] { store::scheduled_run_waiting(); });
        std::printf("%2d waiting runs of %d items: %.0f us per look, %.2f x the task list\n", waiting, kItems,
                    look, look / reference);
    }
    store::DB::close();
    return 0;
}
