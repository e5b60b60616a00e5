#pragma once

#include <QString>

#include "platforms/platform_catalogue.h"

namespace test_support {

// Stand-in jobs in one catalogue row for the life of the object; the row's own jobs come back after.
// Header only, so tests that do not link the platforms layer need not.
class ReplacedJobs {
  public:
    explicit ReplacedJobs(const QString& tag)
        : row_(platforms::platform_for_tests(tag)),
          publish_(row_.publish_job),
          login_(row_.login_job),
          opener_(row_.opener) {}
    ~ReplacedJobs() {
        row_.publish_job = publish_;
        row_.login_job = login_;
        row_.opener = opener_;
    }
    ReplacedJobs(const ReplacedJobs&) = delete;
    ReplacedJobs& operator=(const ReplacedJobs&) = delete;

    ReplacedJobs& publish(platforms::PublishJob job) {
        row_.publish_job = std::move(job);
        return *this;
    }
    ReplacedJobs& login(platforms::LoginJob job) {
        row_.login_job = std::move(job);
        return *this;
    }
    ReplacedJobs& opener(platforms::Opener job) {
        row_.opener = std::move(job);
        return *this;
    }

  private:
    platforms::PlatformInfo& row_;
    const platforms::PublishJob publish_;
    const platforms::LoginJob login_;
    const platforms::Opener opener_;
};

}  // namespace test_support
