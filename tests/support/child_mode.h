#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace test_support {

// A part of a test that must run in a process of its own (to be killed, or to end the program): a test binary
// started with --child-mode=NAME runs the function registered under NAME and exits with its status instead
// of running its tests; the arguments after the flag are handed to it.
// Register at namespace scope: const ChildMode hold("hold-browser", [](const QStringList& arguments) { ...
// });
class ChildMode {
  public:
    using Run = std::function<int(const QStringList& arguments)>;
    ChildMode(const char* name, Run run);

    // Starts this test binary in the mode, standard output readable, standard error passed through.
    static std::unique_ptr<QProcess> start(const QString& name, const QStringList& arguments = {});
    // The status of the mode asked for on the command line, or nothing when none was asked for.
    static std::optional<int> run_if_asked(int argc, char** argv);
};

}  // namespace test_support
