/*
 * Holds both ends of the line protocol between the chain child and its parent. The static
 * functions build the child's lines; feed sorts incoming lines into progress and failure, and
 * rethrow_failure is called once the output has ended.
 */
#include "chain_report.h"

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "option_error.h"

namespace video {

namespace {

const QString kFailureMark = QStringLiteral("failed=");

// The type is a template parameter so that the exception is thrown as that exact class and
// handlers for OptionError still match.
template <typename Error>
[[noreturn]] void throw_with_detail(const std::string& message, const std::string& detail) {
    Error error(message);
    error.add_log_detail("the chain child said:\n" + detail);
    throw error;
}

}  // namespace

QByteArray ChainReport::frames_line(qint64 frames) {
    return "frame=" + QByteArray::number(frames) + '\n';
}

QByteArray ChainReport::failure_line(const std::exception& error) {
    // The type is sent as a flag, since an exception object cannot cross the process border.
    const nlohmann::json failure = {{"option", dynamic_cast<const OptionError*>(&error) != nullptr},
                                    {"message", error.what()},
                                    {"detail", core::describe_exception(error)}};
    // Line feeds are escaped, so the error stays one line; a file name that is not UTF-8 cannot stop it.
    const std::string text = failure.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return kFailureMark.toUtf8() + QByteArray::fromStdString(text) + '\n';
}

void ChainReport::feed(const QString& line) {
    if (!line.startsWith(kFailureMark)) {
        bar_.feed(line);
        return;
    }
    // With exceptions turned off, broken JSON yields a discarded value, which is not an object, so
    // the line is dropped.
    const nlohmann::json failure =
        nlohmann::json::parse(line.mid(kFailureMark.size()).toStdString(), nullptr, false);
    if (!failure.is_object()) return;
    // Missing fields take the defaults given here, and a later failure line replaces an earlier
    // one.
    failure_ = Failure{failure.value("option", false), failure.value("message", std::string()),
                       failure.value("detail", std::string())};
}

void ChainReport::rethrow_failure() const {
    if (!failure_) return;
    if (failure_->option) throw_with_detail<OptionError>(failure_->message, failure_->detail);
    throw_with_detail<core::Error>(failure_->message, failure_->detail);
}

}  // namespace video
