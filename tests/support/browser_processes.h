#pragma once

#include <QStringList>
#include <vector>

namespace test_support {

struct DriverProcess {
    int pid;
    int port;
};

// Running chromedriver processes started by this process (a quit browser leaves none).
std::vector<DriverProcess> chromedriver_processes();
int chromedriver_children();

// Live (not zombie) processes whose command line holds the text, such as a profile folder.
std::vector<int> processes_naming(const QString& text);
// Live processes of the process group.
std::vector<int> processes_in_group(int group);
// Live processes below a process: its children, their children and so on.
std::vector<int> descendants_of(int pid);
// The process group of a process, or 0 when it is gone.
int group_of(int pid);

// Ends the browsers that were left open for the operator, chromedrivers and profiles with them; gives the
// address each of those browsers showed.
QStringList close_left_open_browsers();

}  // namespace test_support
