/*
 * Lets a test binary start itself again to run one registered function. Registration fills a map
 * before main runs, the parent passes the flag with a name, and the child looks that name up in
 * its own copy of the map.
 */
#include "child_mode.h"

#include <QCoreApplication>
#include <map>
#include <string>

namespace test_support {

namespace {

const std::string kFlag = "--child-mode=";

// The map is a local static so that it exists at its first use, whichever source file registers
// first.
std::map<std::string, ChildMode::Run>& modes() {
    static std::map<std::string, ChildMode::Run> the_modes;
    return the_modes;
}

}  // namespace

ChildMode::ChildMode(const char* name, Run run) {
    modes()[name] = std::move(run);
}

std::unique_ptr<QProcess> ChildMode::start(const QString& name, const QStringList& arguments) {
    auto child = std::make_unique<QProcess>();
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(),
                 QStringList{QString::fromStdString(kFlag) + name} + arguments);
    return child;
}

std::optional<int> ChildMode::run_if_asked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!argument.starts_with(kFlag)) continue;
        auto found = modes().find(argument.substr(kFlag.size()));
        // An unknown name gives status 2 rather than nothing, so the child does not go on to run
        // the tests.
        if (found == modes().end()) return 2;
        QStringList rest;
        for (int j = i + 1; j < argc; ++j) rest << QString::fromLocal8Bit(argv[j]);
        return found->second(rest);
    }
    return std::nullopt;
}

}  // namespace test_support
