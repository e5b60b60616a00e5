#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "core/records.h"

// Publish and login jobs, and the account page's openers, found by name as the dialogs build them.
namespace platforms {

// publish_<tag>_video(gid, account, items)
using PublishJob = std::function<bool(qint64 gid, const AccountRecord& account, const std::vector<VideoItem>& items)>;
// <tag>_login_auth(gid, account)
using LoginJob = std::function<bool(qint64 gid, const AccountRecord& account)>;
// Opens the account's back-office in a visible browser that stays open for the operator.
using Opener = std::function<void(const AccountRecord& account)>;

void register_publish_job(const QString& name, PublishJob job);
void register_login_job(const QString& name, LoginJob job);
void register_opener(const QString& tag, Opener opener);

// Null when nothing is registered under the name.
const PublishJob* find_publish_job(const QString& name);
const LoginJob* find_login_job(const QString& name);
const Opener* find_opener(const QString& tag);

// Registers every platform the program has a publisher for. Idempotent.
void register_all_platforms();

}  // namespace platforms
