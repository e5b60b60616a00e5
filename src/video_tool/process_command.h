#pragma once

#include <QString>
#include <QStringList>

#include "video/chain_engine.h"
#include "video/video_options.h"

namespace process {

// What one run of the command-line processor was asked to do.
class ProcessCommand {
  public:
    // Reads the program's arguments (the program name first); a wrong one throws UsageError, an output that
    // is one of the inputs video::OptionError.
    explicit ProcessCommand(const QStringList& arguments);

    static QString usage();

    const QString& source() const { return source_; }
    const QString& output() const { return output_; }
    const video::VideoOptions& options() const { return options_; }
    const QString& music_file() const { return music_file_; }
    bool print_command() const { return print_command_; }
    video::ChainEngine engine() const { return engine_; }

  private:
    QString source_;
    QString output_;
    video::VideoOptions options_;
    QString music_file_;
    bool print_command_ = false;
    video::ChainEngine engine_ = video::kDefaultChainEngine;
};

}  // namespace process
