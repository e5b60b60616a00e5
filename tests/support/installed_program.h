/*
 * Imitates a program installed where its user cannot write, by taking write permission off the
 * folders and two settings files of a test folder and sending XDG_DATA_HOME to a second temporary
 * folder. The test folder is built completely before its permissions change, and no database is
 * opened in it.
 */
#pragma once

#include <QFile>
#include <QTemporaryDir>

#include "app_dir.h"

namespace test_support {

// An installed program: its folder and its static/ made read only, the user's data folder elsewhere.
class InstalledProgram {
  public:
    InstalledProgram() {
        qputenv("XDG_DATA_HOME", data_home_.path().toUtf8());
        for (const QString& folder : {app_.file("static"), app_.path()})
            QFile::setPermissions(folder, kReadOnlyFolder);
        for (const char* name : {"hosts.json", "publishing.json"})
            QFile::setPermissions(app_.file(QStringLiteral("static/") + name),
                                  QFile::ReadOwner | QFile::ReadOther);
    }
    ~InstalledProgram() {
        // Removing entries needs write permission on the folder that holds them, so it is given
        // back here, before the members are destroyed and delete their folders.
        for (const QString& folder : {app_.path(), app_.file("static")})
            QFile::setPermissions(folder, kOwnerFolder);
        qunsetenv("XDG_DATA_HOME");
    }
    InstalledProgram(const InstalledProgram&) = delete;
    InstalledProgram& operator=(const InstalledProgram&) = delete;

    const TestAppDir& app() const { return app_; }
    QString home() const { return data_home_.filePath("zadeviv"); }

  private:
    // The execute bits stay set because a folder without them cannot be entered.
    static constexpr QFile::Permissions kReadOnlyFolder = QFile::ReadOwner | QFile::ExeOwner |
                                                          QFile::ReadGroup | QFile::ExeGroup |
                                                          QFile::ReadOther | QFile::ExeOther;
    static constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

    TestAppDir app_{false};
    QTemporaryDir data_home_;
};

}  // namespace test_support
