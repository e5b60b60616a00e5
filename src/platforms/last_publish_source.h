#pragma once

#include <QString>

namespace platforms {

// Where the health board reads the result of an account's last publish (the publish ledger fills it).
class LastPublishSource {
  public:
    virtual ~LastPublishSource() = default;
    // One short text, such as "成功 05-01 09:30"; empty when the account has not published yet.
    virtual QString last_publish(qint64 account_id) const = 0;
};

}  // namespace platforms
