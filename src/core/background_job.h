#pragma once

#include <QString>
#include <functional>

// The error policy of every job that runs away from the interface thread.
namespace core {

// Runs the job; whatever escapes it becomes one console line, "<what>失败：<why>", and its stack goes to the
// log. `what` names the work for the operator ("音乐列表刷新").
void run_guarded(const QString& what, const std::function<void()>& job);

}  // namespace core
