#include "chain_mode.h"

#include <QFile>
#include <cstdio>

#include "core/error.h"
#include "video/chain_report.h"
#include "video/chain_request.h"
#include "video/option_error.h"
#include "video_engine/av_log_capture.h"
#include "video_engine/inprocess_chain.h"

namespace process {

namespace {

constexpr int kChainFailed = 1;
// As the command line's refusals: nothing was built or run.
constexpr int kChainRefused = 2;

// Each line at once: the parent's bar moves with it, and its stall watch counts it as life.
void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

video::ChainRequest read_request() {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) throw core::Error("cannot read the chain request");
    return video::parse_chain_request(input.readAll());
}

}  // namespace

int run_chain_mode() {
    try {
        const video::ChainRequest request = read_request();
        // The mode is reachable from a shell too, so a request is checked here as well as before it is sent.
        video::check_chain_request(request);
        video::ToolErrors errors;
        errors.echo_to([](const QString& line) { std::fprintf(stderr, "%s\n", qUtf8Printable(line)); });
        const video::AvLogCapture capture(errors);
        video::InProcessChain::Settings settings;
        settings.stall_limit = request.stall_limit;
        settings.encoder_threads = request.encoder_threads;
        video::InProcessChain(video::plan_chain(request.inputs), errors, settings)
            .run(request.output, [](int64_t frames) { say(video::ChainReport::frames_line(frames)); });
        return 0;
    } catch (const video::OptionError& error) {
        say(video::ChainReport::failure_line(error));
        return kChainRefused;
    } catch (const std::exception& error) {
        say(video::ChainReport::failure_line(error));
        return kChainFailed;
    }
}

}  // namespace process
