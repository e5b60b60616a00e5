#pragma once

#include <QStringList>
#include <vector>

namespace sites {

struct DriverProcess {
    int pid;
    int port;
};

// Running chromedriver processes started by this process (a quit browser leaves none).
std::vector<DriverProcess> chromedriver_processes();
int chromedriver_children();

// Quits the browsers that were left open for the operator and ends their chromedrivers; gives the address
// each of those browsers showed.
QStringList close_left_open_browsers();

}  // namespace sites
