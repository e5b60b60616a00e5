/*
 * Moves one ledger record from running to its final state while a job works on the item. start and
 * step let a failed write throw, which stops the work, whereas note, finish and fail go through
 * write_final, which logs the failure and carries on. A record number of 0 turns the writes off.
 * step also remembers whether the submit was reached, and fail reads that to choose between failed
 * and unconfirmed.
 */
#include "ledger_entry.h"

#include "core/console.h"
#include "core/log.h"
#include "store/ledger.h"

namespace platforms {

namespace {

constexpr int kReasonLength = 200;

// The ledger is the record, not the work: a final state that cannot be written is logged and left to the
// next start's recovery.
template <typename Write>
void write_final(qint64 record, Write write) {
    try {
        write();
    } catch (const std::exception& failure) {
        logger::warning_exception(failure,
                                  QStringLiteral("publish ledger record %1 not written").arg(record));
    }
}

}  // namespace

void LedgerEntry::start() {
    if (record_) store::ledger_running(record_, QStringLiteral("开始发布"));
}

void LedgerEntry::step(const QString& step, bool submit) {
    // Once true it stays true, whatever later steps pass. It is set before the write, so even when
    // that write throws, a following fail() records unconfirmed.
    past_submit_ = past_submit_ || submit;
    if (record_) store::ledger_running(record_, step, submit);
}

void LedgerEntry::note(const QString& warning) {
    if (record_) write_final(record_, [&] { store::ledger_note(record_, warning); });
}

void LedgerEntry::finish(PublishResult result) {
    if (!record_) return;
    switch (result.kind()) {
        case PublishResult::Kind::Published:
            write_final(record_, [&] { store::ledger_finish(record_, LedgerState::published); });
            return;
        case PublishResult::Kind::SavedAsDraft:
            write_final(record_, [&] {
                store::ledger_finish(record_, LedgerState::draft, QStringLiteral("平台未发布，已存为草稿"));
            });
            return;
        case PublishResult::Kind::Unconfirmed:
            // Leaves the switch for the write below, so a kind without its own return is recorded
            // as unconfirmed, not as published.
            break;
    }
    write_final(record_, [&] {
        store::ledger_finish(record_, LedgerState::unconfirmed,
                             QStringLiteral("页面未显示发布成功，请到后台查看"));
    });
}

void LedgerEntry::fail(const QString& reason, const QString& evidence) {
    if (!record_) return;
    // For example, "timeout" before the submit is stored as failed with that text; after it, as
    // unconfirmed with "timeout" inside the warning to check the back-office first.
    const LedgerState state = past_submit_ ? LedgerState::unconfirmed : LedgerState::failed;
    const QString text = past_submit_ ? QStringLiteral("提交之后出错（") + reason +
                                            QStringLiteral("），可能已发布，请先在平台后台确认")
                                      : reason;
    write_final(record_, [&] { store::ledger_finish(record_, state, text, evidence); });
}

QString LedgerEntry::reason_of(const std::exception& failure) {
    // The first line is cut out before the controls are removed, because the line break it is cut
    // at is itself a control character.
    const QString text = without_controls(QString::fromUtf8(failure.what()).section(QLatin1Char('\n'), 0, 0));
    return text.left(kReasonLength);
}

}  // namespace platforms
