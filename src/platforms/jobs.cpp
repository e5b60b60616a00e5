#include "jobs.h"

#include <map>
#include <mutex>

namespace platforms {

namespace {

struct Registry {
    std::mutex lock;
    std::map<QString, PublishJob> publish;
    std::map<QString, LoginJob> login;
    std::map<QString, Opener> openers;
};

Registry& registry() {
    static Registry the_registry;
    return the_registry;
}

template <typename Job>
const Job* find_in(const std::map<QString, Job>& table, const QString& name) {
    std::lock_guard guard(registry().lock);
    auto found = table.find(name);
    return found == table.end() ? nullptr : &found->second;
}

}  // namespace

void register_publish_job(const QString& name, PublishJob job) {
    std::lock_guard guard(registry().lock);
    registry().publish[name] = std::move(job);
}

void register_login_job(const QString& name, LoginJob job) {
    std::lock_guard guard(registry().lock);
    registry().login[name] = std::move(job);
}

void register_opener(const QString& tag, Opener opener) {
    std::lock_guard guard(registry().lock);
    registry().openers[tag] = std::move(opener);
}

const PublishJob* find_publish_job(const QString& name) { return find_in(registry().publish, name); }
const LoginJob* find_login_job(const QString& name) { return find_in(registry().login, name); }
const Opener* find_opener(const QString& tag) { return find_in(registry().openers, tag); }

}  // namespace platforms
