// zadeviv-process: the processing chain of the program for one video, from a terminal or a script.

#include <QCoreApplication>
#include <cstdio>

#include "chain_mode.h"
#include "core/console.h"
#include "core/error.h"
#include "process_command.h"
#include "shell_command.h"
#include "terminal_bar.h"
#include "usage_error.h"
#include "video/filter_graph.h"
#include "video/option_error.h"
#include "video/video_helper.h"
#include "zadeviv_version.h"

namespace {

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
    if (command.print_command()) {
        const video::EncodeJob job =
            video::build_encode_job(helper.plan(command.options()), command.output());
        std::printf("%s\n", qUtf8Printable(process::shell_command(QStringLiteral("ffmpeg"), job.arguments)));
        return 0;
    }
    helper.use_engine(command.engine());
    process::TerminalBar bar(stderr);
    helper.start(command.options(), command.output(), bar);
    return 0;
}

// --help, --version and the program's own --run-chain are taken only when given alone, before the command
// line is checked.
bool asks_only(const QStringList& arguments, const char* flag) {
    return arguments.size() == 2 && arguments[1] == QLatin1String(flag);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (asks_only(app.arguments(), "--version")) {
        std::printf("zadeviv-process %s\n", ZADEVIV_VERSION);
        return 0;
    }
    if (asks_only(app.arguments(), "--help")) {
        std::printf("%s", qUtf8Printable(process::ProcessCommand::usage()));
        return 0;
    }
    if (asks_only(app.arguments(), "--run-chain")) return process::run_chain_mode();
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
