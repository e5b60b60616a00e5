// zadeviv-process: the processing chain of the program for one video, from a terminal or a script.

#include <QCoreApplication>
#include <cstdio>

#include "core/console.h"
#include "core/error.h"
#include "process_command.h"
#include "shell_command.h"
#include "terminal_bar.h"
#include "usage_error.h"
#include "video/option_error.h"
#include "video/video_helper.h"

namespace {

// A script can tell the two failures apart: 2 means the request was refused as written, 1 covers
// other exceptions that reach main.
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

// A reason may quote a file name; it reaches the terminal without control characters.
void tell(const std::exception& error) {
    std::fprintf(stderr, "zadeviv-process: %s\n",
                 qUtf8Printable(without_controls(QString::fromUtf8(error.what()))));
}

int run(const process::ProcessCommand& command) {
    video::VideoHelper helper(command.source());
    if (!command.music_file().isEmpty()) helper.use_music_file(command.music_file());
    // With print_command set, the job is only planned and start() is not called. The line goes to
    // standard output while errors go to stderr, so a script can capture it alone.
    if (command.print_command()) {
        const video::EncodeJob job = helper.plan(command.options(), command.output());
        std::printf("%s\n", qUtf8Printable(process::shell_command(QStringLiteral("ffmpeg"), job.arguments)));
        return 0;
    }
    process::TerminalBar bar(stderr);
    helper.start(command.options(), command.output(), bar);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The command line is parsed inside the try, so a usage error is caught too. Both specific
    // handlers must stay ahead of std::exception, their base, or bad usage would end with 1
    // instead of 2.
    try {
        return run(process::ProcessCommand(app.arguments()));
    } catch (const process::UsageError& error) {
        tell(error);
        std::fputs(qUtf8Printable(process::ProcessCommand::usage()), stderr);
        return kBadUsage;
    } catch (const video::OptionError& error) {
        tell(error);
        return kBadUsage;
    } catch (const std::exception& error) {
        tell(error);
        return kFailed;
    }
}
