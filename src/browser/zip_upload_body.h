#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstddef>

namespace browser {

// The JSON body of a remote end's file upload, {"file":"<base64 of a zip archive>"}, whose archive holds the
// one file stored uncompressed under its own name. Produced piece by piece while it is sent, so a video of
// any size costs a few small buffers. The file is read twice: once for its checksum, once to send it.
class ZipUploadBody {
  public:
    // Throws WebDriverError when the file cannot be read or is too large for a plain zip archive (4 GiB).
    explicit ZipUploadBody(const QString& path);

    // Bytes of the whole body.
    qint64 size() const { return size_; }
    // Fills up to capacity bytes with the next part of the body; 0 once it has all been given. Throws
    // WebDriverError when the file can no longer be read or has changed size.
    size_t read(char* into, size_t capacity);

  private:
    void refill();
    qint64 read_archive(char* into, qint64 capacity);

    QFile file_;
    qint64 file_size_ = 0;
    QByteArray header_;   // the entry's local header
    QByteArray trailer_;  // central directory and its end record
    qint64 archive_size_ = 0;
    qint64 archive_given_ = 0;
    QByteArray carry_;  // archive bytes that wait for a full group of three
    QByteArray ready_;  // body text not yet handed out
    qsizetype ready_at_ = 0;
    bool finished_ = false;
    qint64 size_ = 0;
};

}  // namespace browser
