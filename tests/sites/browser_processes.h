#pragma once

namespace sites {

// Running chromedriver processes started by this process (a quit browser leaves none).
int chromedriver_children();

}  // namespace sites
