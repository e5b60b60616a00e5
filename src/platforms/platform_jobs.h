#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "job_runner.h"
#include "jobs.h"

namespace platforms {

// Everything that differs between platforms in their jobs; one entry per publisher class.
template <class Page>
struct PlatformJobs {
    QString tag;           // "toutiao": the job is publish_<tag>_video, the opener is found by tag
    QString display_name;  // start of the console lines, "今日头条"
    QString opener_line;   // "正在打开今日头条..."
    QStringList extra_opener_tags = {};  // more tags that open the same back-office ("bili")
    // Calls publish_video with what this platform takes from the account and the item.
    std::function<bool(Page&, const AccountRecord&, const VideoItem&)> publish_video;
    QString login_job_name = {};  // empty when the platform has no login job
    std::function<void(Page&, const AccountRecord&)> login = {};
};

template <class Page>
PublisherFactory publisher_factory(const PlatformJobs<Page>& jobs) {
    return [publish = jobs.publish_video](browser::WebDriver& driver, const AccountRecord& account) {
        auto page = std::make_shared<Page>(driver, account);
        return BoundPublisher{
            [page] { page->to_home(); },
            [page, publish, account](const VideoItem& item) { return publish(*page, account, item); }};
    };
}

template <class Page>
void register_platform(const PlatformJobs<Page>& jobs) {
    register_publish_job(QStringLiteral("publish_") + jobs.tag + QStringLiteral("_video"),
                         [jobs](qint64, const AccountRecord& account, const std::vector<VideoItem>& items) {
                             return run_publish_job(jobs.tag, jobs.display_name, account, items,
                                                    publisher_factory(jobs));
                         });
    if (!jobs.login_job_name.isEmpty()) {
        register_login_job(jobs.login_job_name, [jobs](qint64, const AccountRecord& account) {
            return run_login_job(
                jobs.login_job_name, account,
                [login = jobs.login](browser::WebDriver& driver, const AccountRecord& record) {
                    Page page(driver, record);
                    login(page, record);
                });
        });
    }
    const auto opener = [line = jobs.opener_line](const AccountRecord& account) {
        run_opener(line, account, [](browser::WebDriver& driver, const AccountRecord& record) {
            Page page(driver, record);
            page.to_home();
        });
    };
    register_opener(jobs.tag, opener);
    for (const QString& tag : jobs.extra_opener_tags) register_opener(tag, opener);
}

}  // namespace platforms
