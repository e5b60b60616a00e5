#pragma once

#include <QString>
#include <exception>

#include "core/running_job.h"
#include "publish_result.h"

namespace platforms {

// One item's record in the publish ledger while its job works on it: each state and step is written before
// the work goes on. An item published outside a run has no record, and nothing is written for it.
class LedgerEntry : public core::StepObserver {
  public:
    explicit LedgerEntry(qint64 record) : record_(record) {}

    // Running from here on. Throws when the record cannot be written, so the item is not tried.
    void start();
    // Throws when the record cannot be written, so the step (above all the final click) does not go on.
    void step(const QString& step, bool submit) override;
    void note(const QString& warning) override;

    // The final states never throw: a record that cannot be written stays running and is settled at the
    // next start, from whether the final click was reached.
    void finish(PublishResult result);
    // Failed; unconfirmed once the final click was reached, since the item may be out.
    void fail(const QString& reason, const QString& evidence = {});

    // The reason an error gives, as one short line.
    static QString reason_of(const std::exception& failure);

  private:
    qint64 record_;
    bool past_submit_ = false;
};

}  // namespace platforms
