#pragma once

#include <QString>

namespace browser {

// A Chrome user-data folder of one browser: a private (0700) folder named after this program and its process
// id, in memory where the machine allows, removed with the object (and by the browser's guard when this
// program dies). Only the owner may read it, since Chrome keeps the session cookies there in what is
// practically clear text.
class ChromeProfile {
  public:
    // Throws WebDriverError when the folder cannot be made.
    ChromeProfile();
    ~ChromeProfile();
    ChromeProfile(ChromeProfile&& other) noexcept;
    ChromeProfile& operator=(ChromeProfile&& other) noexcept;
    ChromeProfile(const ChromeProfile&) = delete;
    ChromeProfile& operator=(const ChromeProfile&) = delete;

    const QString& path() const { return path_; }

    // Where the profiles are made: os::memory_folder().
    static QString folder();
    // Start of the folder names of the profiles this process makes, inside folder().
    static QString name_prefix(qint64 pid);
    // Removes the profiles that an earlier run left behind, in folder() and in the temporary folder where
    // earlier versions made them: folders of our naming whose process is gone.
    // Profiles of running copies of the program are kept. Gives how many were removed.
    static int remove_stale_profiles();

  private:
    QString path_;
};

}  // namespace browser
