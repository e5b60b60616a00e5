#include "tool_run.h"

#include "core/error.h"
#include "core/process_runner.h"
#include "tool_errors.h"

namespace video {

QString local_file_url(const QString& path) {
    return QStringLiteral("file:") + path;
}

QByteArray run_tool(const QString& program, const QStringList& arguments) {
    QByteArray output;
    ToolErrors errors;
    core::ProcessSpec spec;
    spec.program = program;
    spec.arguments = arguments;
    spec.on_stdout_data = [&output](const QByteArray& data) { output += data; };
    spec.on_stderr_line = [&errors](const QString& line) { errors.add(line); };
    const core::ProcessResult result = core::ProcessRunner(std::move(spec)).run();
    if (result.ok()) return output;
    throw errors.failure(program, result.describe());
}

}  // namespace video
