#include "partial_output.h"

#include <QCoreApplication>
#include <QFile>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "core/error.h"

namespace video {

namespace {

std::atomic<int> next_number{0};

}  // namespace

// Two jobs may aim at one name at once (two batches, one title): each gets its own temporary file.
PartialOutput::PartialOutput(const QString& final_path)
    : final_path_(final_path),
      path_(QStringLiteral("%1.%2-%3.part")
                .arg(final_path)
                .arg(QCoreApplication::applicationPid())
                .arg(next_number.fetch_add(1))) {}

PartialOutput::~PartialOutput() {
    if (!committed_) QFile::remove(path_);
}

void PartialOutput::commit() {
    std::error_code error;
    // Replaces the old file in one step, where QFile::rename would refuse to.
    std::filesystem::rename(path_.toStdU16String(), final_path_.toStdU16String(), error);
    if (error)
        throw core::Error("cannot move the finished video onto " + final_path_.toStdString() + ": " +
                          error.message());
    committed_ = true;
}

}  // namespace video
