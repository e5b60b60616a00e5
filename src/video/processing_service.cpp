/*
 * Backs the video processing page: it imports files as rows, starts transcoding batches and
 * fetches music and still frames through the worker pool. The constructor settles the output and
 * temporary folders once, so all batches of one service share the same dated folder. start_batch
 * works in two passes, checking every chosen row before it changes one or queues a job. Music and
 * frame requests pass their result through a shared_ptr that the pool's work fills and the
 * follow-up step reads.
 */
#include "processing_service.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

#include "core/console.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/worker_pool.h"
#include "frame_capture.h"
#include "music_file.h"
#include "option_checks.h"
#include "output_names.h"
#include "store/db.h"
#include "transcoding_job.h"

namespace video {

namespace {

constexpr double kFrameSeconds = 5.0;

// mkpath also creates missing parents and succeeds when the folder is already there, so repeated
// starts on one day are fine.
QString made_folder(const QString& path) {
    if (!QDir().mkpath(path)) throw core::Error("cannot make the folder " + path.toStdString());
    return path;
}

}  // namespace

ProcessingService::ProcessingService(core::WorkerPool& pool, QObject* parent) : QObject(parent), pool_(pool) {
    data_dir_ = store::stored_data_folders().data;
    // Must come before the paths are built: an empty setting would turn them into folders at the
    // root of the file system.
    if (data_dir_.isEmpty()) throw core::Error("the data folder is not set");
    const QString dated = made_folder(data_dir_ + QLatin1Char('/') + files::date(QStringLiteral("%Y%m%d")));
    output_dir_ = made_folder(dated + QStringLiteral("/trans"));
    temp_dir_ = made_folder(data_dir_ + QStringLiteral("/temp"));
}

std::vector<MusicRecord> ProcessingService::music_choices() {
    return store::db_music_datalist();
}

QString ProcessingService::import_title(const QString& path) {
    QStringList pieces =
        files::clear_title_character(path.section(QLatin1Char('/'), -1)).split(QLatin1Char('.'));
    // A name without any dot keeps its whole text rather than becoming empty.
    if (pieces.size() > 1) pieces.removeLast();
    // The inner dots are not put back: the pieces "a", "b" and "mp4" lose the last one and become
    // "ab".
    return pieces.join(QString());
}

void ProcessingService::import_files(const QStringList& paths) {
    std::vector<ProcessingRecord> records(paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        ProcessingRecord& record = records[i];
        record.title = import_title(paths[i]);
        record.filepath = paths[i];
        // preview_music treats id 0 as nothing to play.
        record.options.music_id = 0;
    }
    rows_.replace(std::move(records));
}

void ProcessingService::start_batch(const std::vector<int>& rows, const BatchOptions& values) {
    QStringList titles;
    // Only the output name uses the cleaned title; the job and its label keep the title as the row
    // shows it. Position i means the same row in rows, titles, outputs and options.
    for (int row : rows) titles << files::clear_title_character(rows_.record(row).title);
    const QStringList outputs = batch_output_paths(output_dir_, titles);
    std::vector<VideoOptions> options;
    // Works on copies of the options, so when a check throws for the third row, the first two are
    // still unaltered and no job has been queued.
    for (size_t i = 0; i < rows.size(); ++i) {
        const ProcessingRecord& record = rows_.record(rows[i]);
        VideoOptions& row_options = options.emplace_back(record.options);
        row_options.watermark_filepath = values.watermark_filepath;
        row_options.watermark_position = values.watermark_position;
        row_options.header_filepath = values.header_filepath;
        row_options.tailer_filepath = values.tailer_filepath;
        check_options(row_options);
        check_output(outputs[int(i)], chain_inputs(record.filepath, row_options, QString()));
    }
    std::vector<core::PoolJob> jobs;
    for (size_t i = 0; i < rows.size(); ++i) {
        rows_.change(rows[i], [&](ProcessingRecord& record) { record.options = options[i]; });
        const ProcessingRecord& record = rows_.record(rows[i]);
        // Reset before the pool starts, since a later reset could wipe out what a job has already
        // reported. It also clears an earlier failure, so the poll at the end shows 0% at once.
        record.progress->process_num = 0;
        record.progress->state = RunState::idle;
        TranscodingJob job{record.title, record.filepath, record.options, outputs[int(i)], record.progress};
        jobs.push_back({QStringLiteral("转码视频“%1”").arg(record.title), [job] { transcoding_video(job); }});
    }
    pool_.start(std::move(jobs));
    rows_.watch_progress();
}

void ProcessingService::preview_music(qint64 music_id) {
    if (music_id == 0) return;
    // The record is needed here only for a readable name. Without one the id stands in, and the
    // task still works if the file is already on disk.
    const std::optional<MusicRecord> record = store::db_music_find(music_id);
    const QString name = record ? record->music_name : QString::number(music_id);
    // Stays empty unless the work reaches its last line, so the follow-up step can tell success
    // from failure and emits nothing after a failure.
    auto ready = std::make_shared<QString>();
    pool_.run_then(
        QStringLiteral("下载音乐“%1”").arg(name),
        [music_id, name, ready] {
            const QString path = music_file_path(music_id);
            // A file already there skips the download and its console messages; ensure_music_file
            // takes the lock that keeps simultaneous requests from fetching twice.
            if (!QFileInfo(path).isFile()) {
                print_console(QStringLiteral("下载音乐：") + name);
                ensure_music_file(music_id, path);
                print_console(QStringLiteral("下载成功：") + name);
            }
            *ready = path;
        },
        this,
        [this, ready] {
            if (!ready->isEmpty()) emit music_ready(*ready);
        });
}

void ProcessingService::capture_frame(const QString& title, const QString& video, QObject* receiver,
                                      std::function<void(const StillFrame&)> done) const {
    // Both lambdas hold the same StillFrame, so the size or error set in the pool is what done
    // receives.
    auto frame = std::make_shared<StillFrame>();
    // Made again if removed since; a folder that cannot be made shows as a frame that cannot be saved.
    QDir().mkpath(temp_dir_);
    // For the title "clip" the name is "clip_5.jpg", so capturing again under the same title aims
    // at the same file.
    frame->path = QStringLiteral("%1/%2_%3.jpg").arg(temp_dir_, title).arg(int(kFrameSeconds));
    pool_.run_then(
        QStringLiteral("读取视频画面“%1”").arg(title),
        [frame, video] {
            // Caught here rather than left to the pool, so the failure travels to done as text in
            // the frame. Only the first line of the message is kept for it.
            try {
                frame->size = save_frame(video, frame->path, kFrameSeconds);
            } catch (const std::exception& error) {
                // Told in the dialog, where the frame would have been.
                frame->error = QString::fromUtf8(error.what()).section(QLatin1Char('\n'), 0, 0);
                logger::warning_exception(error, QStringLiteral("still frame of ") + video);
            }
        },
        receiver, [frame, done = std::move(done)] { done(*frame); });
}

}  // namespace video
