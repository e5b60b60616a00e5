#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "core/records.h"

namespace platforms {

// Publishing as the publish page and the platform choice dialog need it: the stored task list, the groups
// and their accounts, and the publish runs. The store calls and the threads live here; the pages build
// their forms, forward clicks and render.
class PublishingService : public QObject {
    Q_OBJECT
  public:
    explicit PublishingService(QObject* parent = nullptr);
    ~PublishingService() override;

    // The data folder setting, where the file choosers start; empty before the first start-up.
    QString data_folder() const;
    std::vector<VideoItem> tasks() const;
    void add_task(const VideoItem& item);
    void remove_task(qint64 id);
    std::vector<GroupRecord> groups() const;
    // The group's switched-on accounts.
    AccountMap accounts(qint64 gid) const;

    // Queues each account's publish job with the whole task list on a pool of three of its own, which
    // outlives the caller; an account whose platform has no publish job gets its console line instead.
    // Every job ends with jobFinished, the last one also with runFinished.
    void publish(qint64 gid, const AccountMap& accounts, const std::vector<VideoItem>& items);

  signals:
    void jobFinished(const QString& tag, bool published);
    void runFinished();

  private:
    struct Link;
    std::shared_ptr<Link> link_;
};

}  // namespace platforms
