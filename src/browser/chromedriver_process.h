#pragma once

#include <sys/types.h>

#include <QString>
#include <string>

namespace browser {

// A chromedriver on a free loopback port, ready for one new session, with the private profile folder its
// Chrome is to use. chromedriver leads its own process group, and Chrome stays in it; a small guard process
// forked from ours kills that group as soon as this object ends it or our process dies in any way (even by
// SIGKILL), then waits until the whole group has ended. The profile is removed after that.
class ChromedriverProcess {
  public:
    // Throws WebDriverError when the program is missing or does not become ready.
    explicit ChromedriverProcess(const std::string& program);
    // Ends the group (a session should have been deleted first, so Chrome closed cleanly).
    ~ChromedriverProcess();
    ChromedriverProcess(const ChromedriverProcess&) = delete;
    ChromedriverProcess& operator=(const ChromedriverProcess&) = delete;

    // http://127.0.0.1:PORT
    std::string base_url() const;
    // For Chrome's --user-data-dir.
    const QString& profile_path() const { return profile_path_; }

  private:
    bool launch(const std::string& program, int port);
    bool wait_until_ready();
    void stop();

    pid_t guard_ = -1;
    int port_ = 0;
    QString profile_path_;
};

}  // namespace browser
