#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/worker_pool.h"
#include "processing_record.h"
#include "processing_rows.h"
#include "store/records.h"

namespace video {

// The page-wide values a batch writes into every record it starts.
struct BatchOptions {
    QString watermark_filepath;
    QString watermark_position = QStringLiteral("left_top");
    QString header_filepath;
    QString tailer_filepath;
};

// The still frame of the region picker, or why there is none.
struct StillFrame {
    QString path;
    QSize size;
    QString error;
};

// What the processing page and its options dialog need below the widgets: the folders, the music choices,
// the imported rows, the batches, and the music preview and still frame that read or fetch files off the
// interface thread.
class ProcessingService : public QObject {
    Q_OBJECT
  public:
    // Reads the data folder from the settings and makes the dated, output and temporary folders.
    explicit ProcessingService(core::WorkerPool& pool, QObject* parent = nullptr);

    const QString& data_dir() const { return data_dir_; }
    const QString& output_dir() const { return output_dir_; }
    const QString& temp_dir() const { return temp_dir_; }

    static std::vector<MusicRecord> music_choices();
    // The title a file is imported under: its cleaned name without the extension and without dots.
    static QString import_title(const QString& path);

    ProcessingRows& rows() { return rows_; }
    const ProcessingRows& rows() const { return rows_; }
    // The files replace the rows, one each, in order, with the import values.
    void import_files(const QStringList& paths);

    // Writes the page-wide values into the given rows and queues them as one batch; returns at once. A row
    // whose options are out of range or whose output would overwrite one of its inputs throws OptionError,
    // and nothing is written or queued.
    void start_batch(const std::vector<int>& rows, const BatchOptions& values);

    // Fetches the catalogue music when its file is missing, then emits music_ready. Nothing for id 0.
    void preview_music(qint64 music_id);
    // Saves the frame at 5 seconds as "<title>_5.jpg" in the temporary folder without blocking this thread;
    // `done` runs on the receiver's thread, and not at all once the receiver is gone.
    void capture_frame(const QString& title, const QString& video, QObject* receiver,
                       std::function<void(const StillFrame&)> done) const;

  signals:
    void music_ready(const QString& path);

  private:
    core::WorkerPool& pool_;
    QString data_dir_;
    QString output_dir_;
    QString temp_dir_;
    ProcessingRows rows_;
};

}  // namespace video
