#include "processing_service.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <memory>

#include "core/console.h"
#include "core/db.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "frame_capture.h"
#include "music_file.h"
#include "output_names.h"
#include "transcoding_batch.h"

namespace video {

namespace {

constexpr double kFrameSeconds = 5.0;

QString made_folder(const QString& path) {
    if (!QDir().mkpath(path)) throw core::Error("cannot make the folder " + path.toStdString());
    return path;
}

// Runs `work` on a plain thread of its own, then `done` on the receiver's thread unless the receiver is gone.
void run_detached(QObject* receiver, std::function<void()> work, std::function<void()> done) {
    QThread* thread = QThread::create([work = std::move(work)] {
        try {
            work();
        } catch (const std::exception& error) {
            logger::warning_exception(error);
        } catch (...) {
            logger::warning(QStringLiteral("a preview thread ended with an unknown error"));
        }
    });
    QObject::connect(thread, &QThread::finished, receiver, std::move(done));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

}  // namespace

ProcessingService::ProcessingService(QObject* parent) : QObject(parent) {
    const SettingsMap settings = db::setting_common_select();
    const auto data = settings.find(QStringLiteral("zadeviv_data"));
    if (data == settings.end() || data->second.isEmpty()) throw core::Error("the data folder is not set");
    data_dir_ = data->second;
    const QString dated = made_folder(data_dir_ + QLatin1Char('/') + files::date(QStringLiteral("%Y%m%d")));
    output_dir_ = made_folder(dated + QStringLiteral("/trans"));
    temp_dir_ = made_folder(data_dir_ + QStringLiteral("/temp"));
}

std::vector<MusicRecord> ProcessingService::music_choices() {
    return db::db_music_datalist();
}

QString ProcessingService::import_title(const QString& path) {
    QStringList pieces =
        files::clear_title_character(path.section(QLatin1Char('/'), -1)).split(QLatin1Char('.'));
    // A name without any dot keeps its whole text rather than becoming empty.
    if (pieces.size() > 1) pieces.removeLast();
    return pieces.join(QString());
}

std::vector<ProcessingRecord> ProcessingService::import_files(const QStringList& paths) {
    std::vector<ProcessingRecord> records(paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        ProcessingRecord& record = records[i];
        record.third_id = i;
        record.title = import_title(paths[i]);
        record.filepath = paths[i];
        record.options.music_id = 0;
    }
    return records;
}

void ProcessingService::start_batch(const std::vector<ProcessingRecord*>& rows,
                                    const BatchOptions& values) const {
    QStringList titles;
    for (const ProcessingRecord* record : rows) titles << files::clear_title_character(record->title);
    const QStringList outputs = batch_output_paths(output_dir_, titles);
    std::vector<TranscodingJob> jobs;
    for (size_t i = 0; i < rows.size(); ++i) {
        ProcessingRecord& record = *rows[i];
        record.options.watermark_filepath = values.watermark_filepath;
        record.options.watermark_position = values.watermark_position;
        record.options.header_filepath = values.header_filepath;
        record.options.tailer_filepath = values.tailer_filepath;
        jobs.push_back({record.title, record.filepath, record.options, outputs[int(i)], record.progress});
    }
    TranscodingBatch::start(std::move(jobs));
}

void ProcessingService::preview_music(qint64 music_id) {
    if (music_id == 0) return;
    auto ready = std::make_shared<QString>();
    run_detached(
        this,
        [music_id, ready] {
            const QString path = music_file_path(music_id);
            if (!QFileInfo(path).isFile()) {
                const std::optional<MusicRecord> record = db::db_music_find(music_id);
                const QString name = record ? record->music_name : QString::number(music_id);
                print_console(QStringLiteral("下载音乐：") + name);
                try {
                    ensure_music_file(music_id, path);
                } catch (const std::exception& error) {
                    print_console(
                        QStringLiteral("下载音乐失败：%1：%2").arg(name, QString::fromUtf8(error.what())));
                    throw;
                }
                print_console(QStringLiteral("下载成功：") + name);
            }
            *ready = path;
        },
        [this, ready] {
            if (!ready->isEmpty()) emit music_ready(*ready);
        });
}

void ProcessingService::capture_frame(const QString& title, const QString& video, QObject* receiver,
                                      std::function<void(const StillFrame&)> done) const {
    auto frame = std::make_shared<StillFrame>();
    frame->path = QStringLiteral("%1/%2_%3.jpg").arg(temp_dir_, title).arg(int(kFrameSeconds));
    run_detached(
        receiver,
        [frame, video] {
            try {
                frame->size = save_frame(video, frame->path, kFrameSeconds);
            } catch (const std::exception& error) {
                frame->error = QString::fromUtf8(error.what());
                logger::warning_exception(error, QStringLiteral("still frame of ") + video);
            }
        },
        [frame, done = std::move(done)] { done(*frame); });
}

}  // namespace video
