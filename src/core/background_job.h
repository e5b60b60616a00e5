#pragma once

#include <QString>
#include <functional>

// Work that runs away from the interface thread with nobody waiting for it.
namespace core {

// Runs the job; whatever escapes it becomes one console line, "<what>失败：<why>", and its stack goes to the
// log. `what` names the work for the operator ("音乐列表刷新").
void run_guarded(const QString& what, const std::function<void()>& job);

// run_guarded on a thread of its own.
void run_detached(const QString& what, std::function<void()> job);

}  // namespace core
