/*
 * Runs one chain in a child process. The request travels as JSON through an in-memory file used as
 * the child's standard input, and the child's output lines come back through ChainReport and
 * ToolErrors. Once the child has ended, its reported error is thrown first, then a bad exit.
 */
#include "chain_child.h"

#include <sys/mman.h>
#include <unistd.h>

#include "chain_report.h"
#include "core/error.h"
#include "core/process_runner.h"
#include "core/sibling_program.h"

namespace video {

namespace {

// A descriptor to read the bytes from, kept in memory: nothing is left on disk when either side dies.
int memory_file(const QByteArray& bytes) {
    const int fd = ::memfd_create("zadeviv-chain-request", MFD_CLOEXEC);
    if (fd < 0) throw core::Error("cannot make a memory file for the chain child");
    // A write may take fewer bytes than asked, so the loop goes on from done. Afterwards the
    // offset is set back to 0, or a reader would start at the end and see nothing.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote <= 0) {
            ::close(fd);
            throw core::Error("cannot write the chain child's request");
        }
        done += wrote;
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace

void run_chain_child(const ChainRequest& request, FrameBar& bar, ToolErrors& errors) {
    ChainReport report(bar);
    core::ProcessSpec spec;
    spec.program = locations::sibling_program(QString::fromLatin1(kChainProgram));
    spec.arguments = {QStringLiteral("--run-chain")};
    spec.on_stdout_line = [&report](const QString& line) { report.feed(line); };
    spec.on_stderr_line = [&errors](const QString& line) { errors.add(line); };
    spec.stall_limit = request.stall_limit;
    spec.stdin_fd = memory_file(chain_request_json(request));
    const core::ProcessResult result = core::ProcessRunner(std::move(spec)).run();
    // Must come before the exit check: a child that reported an error would otherwise surface only
    // as a general process failure.
    report.rethrow_failure();
    if (!result.ok()) throw errors.failure(QString::fromLatin1(kChainProgram), result.describe());
}

}  // namespace video
