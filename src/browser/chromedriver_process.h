#pragma once

#include <sys/types.h>

#include <string>

namespace browser {

// A chromedriver child process listening on a free loopback port, ready for new sessions.
// The destructor ends it unless it was detached.
class ChromedriverProcess {
  public:
    // Throws WebDriverError when the program is missing or does not become ready.
    explicit ChromedriverProcess(const std::string& program);
    ~ChromedriverProcess();
    ChromedriverProcess(const ChromedriverProcess&) = delete;
    ChromedriverProcess& operator=(const ChromedriverProcess&) = delete;

    // http://127.0.0.1:PORT
    std::string base_url() const;
    // Leaves the process running after this object is gone.
    void detach() { pid_ = -1; }

  private:
    bool launch(const std::string& program, int port);
    bool wait_until_ready();
    void stop();

    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace browser
