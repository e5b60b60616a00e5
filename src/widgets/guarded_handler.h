#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace widgets {

// Runs the work of a click; whatever escapes it is logged with its stack and told in a warning box over
// `parent` as "<what>失败：<why>", and the program goes on. True when the work ended normally.
bool run_handler(QWidget* parent, const QString& what, const std::function<void()>& work);

// run_handler as a slot, for connecting a button straight to its guarded work.
std::function<void()> guarded(QWidget* parent, const QString& what, std::function<void()> work);

}  // namespace widgets
