#pragma once

#include "last_publish_source.h"

namespace platforms {

// The health board's "上次发布" read from the publish ledger: the state and time of the account's newest
// record that has ended.
class LedgerLastPublish : public LastPublishSource {
  public:
    QString last_publish(qint64 account_id) const override;
};

}  // namespace platforms
