/*
 * Streams one file as a stored zip entry, base64-encoded inside a JSON object, without holding the
 * archive in memory. The constructor computes the checksum and builds the bytes before and after
 * the file, so the body length is known before sending starts. read() then hands out text from
 * ready_, refill() encodes the next piece into it, and read_archive() supplies raw bytes from
 * header, file and trailer in turn. All positions move forward only, so an object serves a single
 * pass.
 */
#include "zip_upload_body.h"

#include <zlib.h>

#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "webdriver_error.h"

namespace browser {

namespace {

constexpr qint64 kPiece = 48 * 1024;  // a multiple of three, so pieces encode without padding
constexpr quint16 kVersion = 20;
// Bit 11 declares the entry name to be UTF-8, matching toUtf8() in the constructor.
constexpr quint16 kUtf8Name = 0x0800;
// Years since 1980, month and day: 0, 1, 1 packs to 33, the first of January 1980.
constexpr quint16 kDos1980 = (0 << 9) | (1 << 5) | 1;
const QByteArray kOpen = "{\"file\":\"";
const QByteArray kClose = "\"}";

// Low byte first on any host, as zip demands: 0x0800 becomes the bytes 00 08.
void put16(QByteArray& out, quint16 value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>(value >> 8);
}

void put32(QByteArray& out, quint32 value) {
    put16(out, static_cast<quint16>(value & 0xffff));
    put16(out, static_cast<quint16>(value >> 16));
}

// Leaves the file at its end; an empty file gives 0.
quint32 checksum(QFile& file) {
    uLong crc = crc32(0L, Z_NULL, 0);
    QByteArray piece(kPiece, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(piece.data(), piece.size());
        if (got < 0) throw WebDriverError("cannot read " + file.fileName().toStdString());
        if (got == 0) break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.constData()), static_cast<uInt>(got));
    }
    return static_cast<quint32>(crc);
}

// Version, flags, method, time and date, checksum and both sizes: the part both headers share.
void put_entry_facts(QByteArray& out, quint32 crc, quint32 size) {
    put16(out, kVersion);
    put16(out, kUtf8Name);
    put16(out, 0);  // stored
    put16(out, 0);
    put16(out, kDos1980);
    put32(out, crc);
    put32(out, size);
    put32(out, size);
}

}  // namespace

ZipUploadBody::ZipUploadBody(const QString& path) : file_(path) {
    if (!file_.open(QIODevice::ReadOnly)) throw WebDriverError("cannot read " + path.toStdString());
    file_size_ = file_.size();
    // The size fields have 32 bits, and 0xffffffff itself is reserved as the zip64 mark.
    if (file_size_ >= 0xffffffffLL)
        throw WebDriverError("a file of 4 GiB or more cannot be sent to a remote browser: " +
                             path.toStdString());
    const quint32 crc = checksum(file_);
    // The checksum pass ended at the end of the file, and sending needs it from the start.
    if (!file_.seek(0)) throw WebDriverError("cannot read " + path.toStdString());
    const QByteArray name = QFileInfo(path).fileName().toUtf8();
    const auto size = static_cast<quint32>(file_size_);

    put32(header_, 0x04034b50);
    put_entry_facts(header_, crc, size);
    put16(header_, static_cast<quint16>(name.size()));
    put16(header_, 0);
    header_ += name;

    QByteArray directory;
    put32(directory, 0x02014b50);
    put16(directory, kVersion);  // made by
    put_entry_facts(directory, crc, size);
    put16(directory, static_cast<quint16>(name.size()));
    put16(directory, 0);  // extra field
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, 0);  // where the local header starts
    directory += name;

    // directory stays separate so that its size, without the end record, can be stated below.
    trailer_ = directory;
    put32(trailer_, 0x06054b50);
    put16(trailer_, 0);
    put16(trailer_, 0);
    put16(trailer_, 1);
    put16(trailer_, 1);
    put32(trailer_, static_cast<quint32>(directory.size()));
    put32(trailer_, static_cast<quint32>(header_.size() + file_size_));
    put16(trailer_, 0);

    archive_size_ = header_.size() + file_size_ + trailer_.size();
    // Each started group of three bytes becomes four characters: 100 archive bytes give 102 / 3 *
    // 4 = 136, plus 9 and 2 for the JSON around them, 147. This must equal what read() gives out
    // in total.
    size_ = kOpen.size() + (archive_size_ + 2) / 3 * 4 + kClose.size();
    ready_ = kOpen;
}

// Refills until capacity is met, so a shorter count comes only at the end of the body.
size_t ZipUploadBody::read(char* into, size_t capacity) {
    size_t given = 0;
    while (given < capacity) {
        if (ready_at_ == ready_.size()) {
            if (finished_) break;
            refill();
            continue;
        }
        const size_t part = std::min(capacity - given, static_cast<size_t>(ready_.size() - ready_at_));
        std::memcpy(into + given, ready_.constData() + ready_at_, part);
        ready_at_ += static_cast<qsizetype>(part);
        given += part;
    }
    return given;
}

void ZipUploadBody::refill() {
    QByteArray raw = carry_;
    raw.resize(carry_.size() + kPiece);
    const qint64 got = read_archive(raw.data() + carry_.size(), kPiece);
    raw.resize(carry_.size() + got);
    // Judged by count, not by a short read, so an archive that ends exactly on a piece boundary is
    // closed in this same call.
    const bool last = archive_given_ == archive_size_;
    // Padding is valid only at the very end, so earlier pieces are cut to a multiple of three and
    // any remainder waits in carry_.
    const qsizetype whole = last ? raw.size() : raw.size() / 3 * 3;
    carry_ = raw.mid(whole);
    ready_ = raw.left(whole).toBase64();
    if (last) {
        ready_ += kClose;
        finished_ = true;
    }
    ready_at_ = 0;
}

// One call may cross sections: with a 40-byte header, the first piece takes those 40 bytes and
// then up to 49112 from the file.
qint64 ZipUploadBody::read_archive(char* into, qint64 capacity) {
    qint64 given = 0;
    while (given < capacity && archive_given_ < archive_size_) {
        const qint64 at = archive_given_;
        const qint64 file_end = header_.size() + file_size_;
        qint64 part = 0;
        if (at < header_.size()) {
            part = std::min(capacity - given, header_.size() - at);
            std::memcpy(into + given, header_.constData() + at, static_cast<size_t>(part));
        } else if (at < file_end) {
            part = file_.read(into + given, std::min(capacity - given, file_end - at));
            // The header already states file_size_, so missing bytes cannot be made up for here.
            if (part <= 0)
                throw WebDriverError("the file changed while it was sent: " + file_.fileName().toStdString());
        } else {
            part = std::min(capacity - given, archive_size_ - at);
            std::memcpy(into + given, trailer_.constData() + (at - file_end), static_cast<size_t>(part));
        }
        given += part;
        archive_given_ += part;
    }
    return given;
}

}  // namespace browser
